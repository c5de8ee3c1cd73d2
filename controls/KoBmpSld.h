#pragma once
// A slider drawn from two bitmaps of a bitmap list: the track (one cell, or
// a strip of NumGlyphs state cells) and the thumb (a strip of
// NumThumbGlyphs cells side by side). It has the slider's value logic with
// a chosen zero side, and takes no focus.
//
// Its geometry: the client is (0, 0, Width, Height); the thumb is centred
// across it and placed along it as the exact inverse of PointToPosition,
// from the zero side; behind the cells lie the inherited bevel and fill
// (nothing with Transparent). Margin is kept for layouts but places
// nothing. The control's own back buffer serves as the off-screen picture.

#include "controls/KoBmpLst.h"
#include "controls/KoSlider.h"

#include <cstdint>

enum TKoZeroPosition : std::uint8_t { zpBottomLeft, zpTopRight };
inline constexpr const char* KoZeroPositionNames[] = {"zpBottomLeft", "zpTopRight"};

class TKoBitmapSlider : public TKoCustomBitmapListControl {
public:
  explicit TKoBitmapSlider(TComponent* owner);

  std::int32_t Position() const;
  void SetPosition(std::int32_t value);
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
  // Clamped to -96..-10 dB.
  std::int32_t Sensitivity() const { return FValue.Sensitivity; }
  void SetSensitivity(std::int32_t value);
  TKoZeroPosition ZeroPosition() const { return FZeroPosition; }
  void SetZeroPosition(TKoZeroPosition value);
  TKoOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TKoOrientation value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  // Clamped to 0..25; stored only.
  std::int32_t Margin() const { return FMargin; }
  void SetMargin(std::int32_t value) { FMargin = std::clamp(value, 0, 25); }
  std::int32_t NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(std::int32_t value);
  std::int32_t NumThumbGlyphs() const { return FNumThumbGlyphs; }
  void SetNumThumbGlyphs(std::int32_t value);
  std::int32_t BitmapThumbIndex() const { return FBitmapThumbIndex; }
  void SetBitmapThumbIndex(std::int32_t value);
  bool HandCursor() const { return FHandCursor; }
  void SetHandCursor(bool value) { FHandCursor = value; }
  TCursor ThumbCursor() const { return FThumbCursor; }
  void SetThumbCursor(TCursor value) { FThumbCursor = value; }

  // The thumb's strip, nullptr without one.
  TBitmap* ThumbBitmap() const;
  // One thumb cell (32 bits: thumbs wider than 255 pixels stay whole).
  TPoint ThumbSize() const { return FThumbSize; }
  TRect ThumbRect() const;
  std::int32_t PointToPosition(std::int32_t x, std::int32_t y) const;
  // The cells drawn now.
  std::int32_t TrackCell() const;
  std::int32_t ThumbCell() const;

  TColor GetAutoTransparentColor() const override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnTrack;
  TNotifyEvent OnTrackEnd;
  TKoGetGylphIndex OnGetGlyphIndex;
  TKoGetGylphIndex OnGetThumbGlyphIndex;

protected:
  void Paint() override;
  void BitmapChanged() override;
  void EnabledChanged() override { Repaint(); }
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  virtual void Change();
  virtual void DoTrack();
  virtual void DoTrackEnd();
  bool SetLinearPosition(std::int32_t value);

private:
  void SetRange(std::int32_t minValue, std::int32_t maxValue);
  bool Horizontal() const { return FOrientation == orHorizontal; }
  // Span along the axis (client less thumb); 0 or less: the thumb cannot move.
  std::int32_t Span() const;
  void Recalculate();
  TRect TrackCellRect(std::int32_t cell) const;

  TKoSliderValue FValue;
  TKoZeroPosition FZeroPosition = zpBottomLeft;
  TKoOrientation FOrientation = orHorizontal;
  bool FAutoSize = false;
  std::int32_t FMargin = 2;
  std::int32_t FNumGlyphs = 1;
  std::int32_t FNumThumbGlyphs = 1;
  std::int32_t FBitmapThumbIndex = -1;
  bool FHandCursor = false;
  TCursor FThumbCursor = 0;
  TPoint FThumbSize;
  TRect FLastThumb;
  std::int32_t FDragOrigin = 0;
  std::int32_t FDragStart = 0;
  bool FDragging = false;
  bool FTracking = false;
};
