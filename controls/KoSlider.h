#pragma once
// The slider: a focusable, owner-drawn track bar with a bevelled groove, a
// rectangular or owner-drawn thumb, pictures at both ends and a tick scale,
// drawn into an off-screen bitmap that sliders of one size share
// (TBitmapCache). Position may follow a logarithmic curve.

#include "controls/KoCtlUtil.h"
#include "controls/KoObjVis.h"
#include "controls/KoScale.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Timers.h"

#include <cstdint>
#include <functional>
#include <memory>

enum TKoOrientation : std::uint8_t { orVertical, orHorizontal };
inline constexpr const char* KoOrientationNames[] = {"orVertical", "orHorizontal"};
enum TKoFocusAction : std::uint8_t { faNone, faFocusThumb, faFocusRect, faFocusColor, faAll };
inline constexpr const char* KoFocusActionNames[] = {"faNone", "faFocusThumb", "faFocusRect", "faFocusColor",
                                                     "faAll"};
enum TKoScalePos : std::uint8_t { spAboveOrLeft, spBelowOrRight, spBoth };
inline constexpr const char* KoScalePosNames[] = {"spAboveOrLeft", "spBelowOrRight", "spBoth"};
enum TKoThumbStyle : std::uint8_t { tsRect, tsOwnerDraw };
inline constexpr const char* KoThumbStyleNames[] = {"tsRect", "tsOwnerDraw"};
enum TKoGrooveStyle : std::uint8_t { gsRect, gsOwnerDraw };
inline constexpr const char* KoGrooveStyleNames[] = {"gsRect", "gsOwnerDraw"};

// Dragged: the thumb is being dragged; Focused: the focus blink is on.
using TKoThumbDrawEvent =
    std::function<void(TObject* Sender, TCanvas* aCanvas, TRect aRect, bool Dragged, bool Focused)>;
using TKoGrooveDrawEvent = std::function<void(TObject* Sender, TCanvas* aCanvas, TRect& aRect)>;

// The screen cursor of the hand over a thumb.
inline constexpr TCursor crKoHand = 2005;

// Off-screen bitmaps shared by size, counted by their users.
class TBitmapCache {
public:
  // A bitmap of exactly that size, shared with its other users.
  static TBitmap* Acquire(std::int32_t width, std::int32_t height);
  // Gives one back; the last user frees it and bitmap becomes nullptr.
  static void Release(TBitmap*& bitmap);
  // Bitmaps held (0 once the cache is gone).
  static std::int32_t Count();
};

// The logarithmic curve of the sliders over minValue..maxValue with a span
// of sensitivity dB: the value shown for a stored (linear) position, and
// the position stored for a value written. Values at or below 0, and an
// empty range, pass through unchanged (the curve has nothing there).
std::int32_t LogSliderValue(std::int32_t linear, std::int32_t minValue, std::int32_t maxValue,
                            std::int32_t sensitivity);
std::int32_t LogSliderPosition(std::int32_t value, std::int32_t minValue, std::int32_t maxValue,
                               std::int32_t sensitivity);

// The value the slider kinds share: a linear position (keys and mouse move
// it) in MinValue..MaxValue, shown through the logarithmic curve when
// Logarithmic, and its place along a track. The owners' setters decide
// when to repaint and notify.
struct TKoSliderValue {
  std::int32_t Linear = 0;
  std::int32_t MinValue = 0;
  std::int32_t MaxValue = 10;
  std::int32_t LineSize = 1;
  std::int32_t PageSize = 5;
  bool Logarithmic = false;
  std::int32_t Sensitivity = -24;

  // linear inside the range; an inverted range (while loading) holds it at
  // MinValue.
  std::int32_t Clamp(std::int32_t linear) const;
  // The value shown for the stored position.
  std::int32_t Position() const;
  // The linear position to store for a value written.
  std::int32_t LinearFor(std::int32_t value) const;
  // The distance from the zero end, in 0..span, of the position on a track
  // span pixels long; 0 when the track or the range is empty.
  std::int32_t Offset(std::int32_t span) const;
  // The inverse: the linear position at along pixels from the zero end;
  // Linear unchanged when the track or the range is empty.
  std::int32_t LinearAt(long double along, std::int32_t span) const;
};

class TKoCustomSlider : public TKoCustomControl {
public:
  explicit TKoCustomSlider(TComponent* owner);
  ~TKoCustomSlider() override;

  // The value, mapped through the logarithmic curve when Logarithmic.
  std::int32_t Position() const;
  void SetPosition(std::int32_t value);
  // The position as stored (keys and mouse move it).
  std::int32_t LinearPosition() const { return FValue.Linear; }

  std::int32_t MinValue() const { return FValue.MinValue; }
  void SetMinValue(std::int32_t value) { SetRange(value, FValue.MaxValue); }
  std::int32_t MaxValue() const { return FValue.MaxValue; }
  void SetMaxValue(std::int32_t value) { SetRange(FValue.MinValue, value); }
  std::int32_t LineSize() const { return FValue.LineSize; }
  void SetLineSize(std::int32_t value) { FValue.LineSize = value; }
  std::int32_t PageSize() const { return FValue.PageSize; }
  void SetPageSize(std::int32_t value) { FValue.PageSize = value; }
  bool Logarithmic() const { return FValue.Logarithmic; }
  void SetLogarithmic(bool value);
  // Clamped to -96..-20 dB.
  std::int32_t Sensitivity() const { return FValue.Sensitivity; }
  void SetSensitivity(std::int32_t value);

  TKoOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TKoOrientation value);
  TKoFocusAction FocusAction() const { return FFocusAction; }
  void SetFocusAction(TKoFocusAction value);
  std::uint8_t ThumbWidth() const { return FThumbWidth; }
  void SetThumbWidth(std::uint8_t value);
  std::uint8_t ThumbHeight() const { return FThumbHeight; }
  void SetThumbHeight(std::uint8_t value);
  std::uint8_t GrooveSize() const { return FGrooveSize; }
  void SetGrooveSize(std::uint8_t value) { Update(FGrooveSize, value); }
  TColor ThumbColor() const { return FThumbColor; }
  void SetThumbColor(TColor value) { Update(FThumbColor, value); }
  TColor GrooveColor() const { return FGrooveColor; }
  void SetGrooveColor(TColor value) { Update(FGrooveColor, value); }
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor value) { Update(FFocusColor, value); }
  TColor DisabledColor() const { return FDisabledColor; }
  void SetDisabledColor(TColor value) { Update(FDisabledColor, value); }
  bool ThumbBorder() const { return FThumbBorder; }
  void SetThumbBorder(bool value) { Update(FThumbBorder, value); }
  TKoThumbStyle ThumbStyle() const { return FThumbStyle; }
  void SetThumbStyle(TKoThumbStyle value) { Update(FThumbStyle, value); }
  TKoGrooveStyle GrooveStyle() const { return FGrooveStyle; }
  void SetGrooveStyle(TKoGrooveStyle value) { Update(FGrooveStyle, value); }
  std::int32_t ScaleDistance() const { return FScaleDistance; }
  void SetScaleDistance(std::int32_t value) { Update(FScaleDistance, value); }
  TKoScalePos ScalePosition() const { return FScalePosition; }
  void SetScalePosition(TKoScalePos value) { Update(FScalePosition, value); }
  bool HandCursor() const { return FHandCursor; }
  void SetHandCursor(bool value) { FHandCursor = value; }
  TCursor ThumbCursor() const { return FThumbCursor; }
  void SetThumbCursor(TCursor value) { FThumbCursor = value; }

  TKoBevel* Groove() const { return FGroove.get(); }
  TKoScale* Scale() const { return FScale.get(); }
  TBitmap* PicLeft() const { return FPicLeft.get(); }
  TBitmap* PicRight() const { return FPicRight.get(); }

  // The area inside Bevel less the end pictures.
  TRect TrackRect() const;
  // Where the thumb is drawn for the current position.
  TRect ThumbRect() const;
  TRect GrooveRect() const;
  // The linear position under a point of the track.
  std::int32_t PointToPosition(std::int32_t x, std::int32_t y) const;
  // The off-screen bitmap (shared), nullptr before Loaded or a resize.
  TBitmap* CachedBitmap() const { return FBitmap; }
  bool Tracking() const { return FTracking; }
  bool Blink() const { return FBlink; }

  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  void Loaded() override;

  TNotifyEvent OnChange;
  TNotifyEvent OnTrack;
  TNotifyEvent OnTrackEnd;
  TKoThumbDrawEvent OnDrawThumb;
  TKoGrooveDrawEvent OnDrawGroove;

protected:
  void Paint() override;
  void KeyDown(std::uint16_t& key, TShiftState shift) override;
  void KeyUp(std::uint16_t& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void DoEnter() override;
  void DoExit() override;

  virtual void Change();
  virtual void DoTrack();
  virtual void DoTrackEnd();
  virtual void DrawThumb(TCanvas* canvas, const TRect& rect, bool dragged, bool focused);
  virtual void DrawGroove(TCanvas* canvas, TRect& rect);

  // Stores a new linear position (clamped); false when unchanged.
  bool SetLinearPosition(std::int32_t value);

private:
  template <class T>
  void Update(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Invalidate();
  }
  void SetRange(std::int32_t minValue, std::int32_t maxValue);
  bool Horizontal() const { return FOrientation == orHorizontal; }
  bool ScaleAt(TKoScalePos pos) const;
  void AcquireBitmap();
  void UpdateBlink();
  void BlinkTick();
  void PaintPictures(TCanvas& canvas, const TRect& inside);
  void PaintScale(TCanvas& canvas, const TRect& groove);
  void PaintGroove(TCanvas& canvas, TRect groove);
  void PaintRectThumb(TCanvas& canvas, TRect rect);
  bool Running() const;

  TKoSliderValue FValue;
  TKoOrientation FOrientation = orHorizontal;
  TKoFocusAction FFocusAction = faFocusRect;
  std::uint8_t FThumbWidth = 11;
  std::uint8_t FThumbHeight = 23;
  std::uint8_t FGrooveSize = 3;
  TColor FThumbColor = clBtnFace;
  TColor FGrooveColor = clBtnFace;
  TColor FFocusColor = clActiveCaption;
  TColor FDisabledColor = clWhite;
  bool FThumbBorder = true;
  TKoThumbStyle FThumbStyle = tsRect;
  TKoGrooveStyle FGrooveStyle = gsRect;
  std::int32_t FScaleDistance = 10;
  TKoScalePos FScalePosition = spBelowOrRight;
  bool FHandCursor = false;
  TCursor FThumbCursor = 0;
  std::unique_ptr<TKoBevel> FGroove;
  std::unique_ptr<TKoScale> FScale;
  std::unique_ptr<TBitmap> FPicLeft;
  std::unique_ptr<TBitmap> FPicRight;
  TBitmap* FBitmap = nullptr;
  TRect FLastThumb;
  std::int32_t FDragOrigin = 0;
  std::int32_t FDragStart = 0;
  bool FDragging = false;
  bool FTracking = false;
  bool FBlink = false;
};

class TKoSlider : public TKoCustomSlider {
public:
  using TKoCustomSlider::TKoCustomSlider;
};
