#pragma once
// The plain containers of the library (the bevelled panel and a windowless
// bevelled frame) and the marker panel: a panel that maps an integer value
// range onto its client area and lets the user drag vertical lines over
// it: a locator, a help locator following the mouse, markers A and B, and
// the markers of an attached marker list.

#include "controls/KoObjVis.h"
#include "platform/rtl/ComponentLink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TBitmap;
class TKoMarkerList;

class TKoPanel : public TKoCustomPanel {
public:
  explicit TKoPanel(TComponent* owner) : TKoCustomPanel(owner) {}
};

class TKoBorder : public TKoGraphicControl {
public:
  explicit TKoBorder(TComponent* owner);
};

// The tracking modes; the two-marker modes' ordinals are the Shift value
// OnMarkersChanged gets.
enum TMarkerShift : std::uint8_t {
  tmNone,
  tmLocator,
  tmMarkerA,
  tmMarkerB,
  tmBothByA,
  tmBothByB,
  tmListMarker
};

using TMarkerChangeEvent = std::function<void(TObject* Sender, std::int32_t& Value)>;
using TMarkersChangeEvent =
    std::function<void(TObject* Sender, TMarkerShift Shift, std::int32_t& ValueA, std::int32_t& ValueB)>;
using TRangeChangeEvent = std::function<void(TObject* Sender, std::int32_t Min, std::int32_t Max)>;

// Cursor numbers over a draggable line, with and without grips.
inline constexpr TCursor crKoGripLine = 2001;
inline constexpr TCursor crKoPlainLine = 2011;

class TKoCustomMarkerPanel : public TKoCustomPanel {
public:
  explicit TKoCustomMarkerPanel(TComponent* owner);
  ~TKoCustomMarkerPanel() override;

  // ---- Ranges and the display window. Each maximum stays above its minimum.
  std::int32_t RangeMinX() const { return FRangeMinX; }
  void SetRangeMinX(std::int32_t v) { SetRange(v, FRangeMaxX, FBaseY, FRangeMaxY, FRangeMinY); }
  std::int32_t RangeMaxX() const { return FRangeMaxX; }
  void SetRangeMaxX(std::int32_t v) { SetRange(FRangeMinX, v, FBaseY, FRangeMaxY, FRangeMinY); }
  std::int32_t RangeMinY() const { return FRangeMinY; }
  void SetRangeMinY(std::int32_t v) { SetRange(FRangeMinX, FRangeMaxX, FBaseY, FRangeMaxY, v); }
  std::int32_t RangeMaxY() const { return FRangeMaxY; }
  void SetRangeMaxY(std::int32_t v) { SetRange(FRangeMinX, FRangeMaxX, FBaseY, v, FRangeMinY); }
  std::int32_t BaseY() const { return FBaseY; }
  void SetBaseY(std::int32_t v) { SetRange(FRangeMinX, FRangeMaxX, v, FRangeMaxY, FRangeMinY); }
  std::int32_t DispMinX() const { return FDispMinX; }
  void SetDispMinX(std::int32_t v) { SetDisplay(v, FDispMaxX, FDispMinY, FDispMaxY); }
  std::int32_t DispMaxX() const { return FDispMaxX; }
  void SetDispMaxX(std::int32_t v) { SetDisplay(FDispMinX, v, FDispMinY, FDispMaxY); }
  std::int32_t DispMinY() const { return FDispMinY; }
  void SetDispMinY(std::int32_t v) { SetDisplay(FDispMinX, FDispMaxX, v, FDispMaxY); }
  std::int32_t DispMaxY() const { return FDispMaxY; }
  void SetDispMaxY(std::int32_t v) { SetDisplay(FDispMinX, FDispMaxX, FDispMinY, v); }

  virtual void SetRange(std::int32_t minX, std::int32_t maxX, std::int32_t baseY, std::int32_t maxY,
                        std::int32_t minY);
  virtual void SetDisplay(std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY);
  virtual void SetDisplayX(std::int32_t minX, std::int32_t maxX);
  virtual void SetDisplayY(std::int32_t minY, std::int32_t maxY);

  // ---- Grids.
  float GridWidthX() const { return FGridWidthX; }
  virtual void SetGridWidthX(float value);
  float GridWidthY() const { return FGridWidthY; }
  virtual void SetGridWidthY(float value);
  bool DrawGridX() const { return FDrawGridX; }
  virtual void SetDrawGridX(bool value);
  bool DrawGridY() const { return FDrawGridY; }
  virtual void SetDrawGridY(bool value);
  TColor GridColor() const { return FGridColor; }
  void SetGridColor(TColor value) { SetColour(FGridColor, value); }
  bool SnapToGrid() const { return FSnapToGrid; }
  void SetSnapToGrid(bool value) { FSnapToGrid = value; }
  // Pixels.
  std::int32_t SnapRange() const { return FSnapRange; }
  void SetSnapRange(std::int32_t value) { FSnapRange = value; }

  // ---- Lines (-1: not set).
  std::int32_t Locator() const { return FLocator; }
  void SetLocator(std::int32_t value);
  std::int32_t HelpLocator() const { return FHelpLocator; }
  void SetHelpLocator(std::int32_t value);
  std::int32_t MarkerA() const { return FMarkerA; }
  void SetMarkerA(std::int32_t value);
  std::int32_t MarkerB() const { return FMarkerB; }
  void SetMarkerB(std::int32_t value);
  TColor HelpLocatorColor() const { return FLineColors[lkHelp]; }
  void SetHelpLocatorColor(TColor value) { SetColour(FLineColors[lkHelp], value); }
  TColor LocatorColor() const { return FLineColors[lkLocator]; }
  void SetLocatorColor(TColor value) { SetColour(FLineColors[lkLocator], value); }
  TColor MarkerAColor() const { return FLineColors[lkMarkerA]; }
  void SetMarkerAColor(TColor value) { SetColour(FLineColors[lkMarkerA], value); }
  TColor MarkerBColor() const { return FLineColors[lkMarkerB]; }
  void SetMarkerBColor(TColor value) { SetColour(FLineColors[lkMarkerB], value); }

  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool value) { FAutoScroll = value; }
  bool CorralLocator() const { return FCorralLocator; }
  void SetCorralLocator(bool value) { FCorralLocator = value; }
  bool UseHelpLocator() const { return FUseHelpLocator; }
  void SetUseHelpLocator(bool value);
  bool UseLocator() const { return FUseLocator; }
  void SetUseLocator(bool value) { SetLineOption(FUseLocator, value); }
  bool UseMarkers() const { return FUseMarkers; }
  void SetUseMarkers(bool value) { SetLineOption(FUseMarkers, value); }
  // Lines drawn over the saved background instead of by inversion.
  bool DrawSolid() const { return FDrawSolid; }
  void SetDrawSolid(bool value) { SetLineOption(FDrawSolid, value); }
  // A grip shape, 10 pixels wide, on each line.
  bool DrawGriff() const { return FDrawGriff; }
  void SetDrawGriff(bool value) { SetLineOption(FDrawGriff, value); }
  const std::string& DefaultHint() const { return FDefaultHint; }
  void SetDefaultHint(const std::string& value);

  // The user markers shown (not owned; cleared when the list goes).
  TKoMarkerList* MarkerList() const { return FMarkerList; }
  void SetMarkerList(TKoMarkerList* value);

  // ---- Mapping between values and pixels.
  virtual std::int32_t ValueToPixelX(std::int32_t value) const;
  virtual std::int32_t ValueToPixelXClamped(std::int32_t value) const;
  virtual std::int32_t PixelToValueX(std::int32_t pixel) const;
  virtual std::int32_t ValueToPixelY(std::int32_t value) const;
  virtual std::int32_t ValueToPixelYClamped(std::int32_t value) const;
  virtual std::int32_t PixelToValueY(std::int32_t pixel) const;
  // The value at the pixel, caught by a grid line within SnapRange pixels
  // when SnapToGrid holds; true when it was caught.
  virtual bool SnapX(std::int32_t pixel, std::int32_t& value) const;
  virtual bool SnapY(std::int32_t pixel, std::int32_t& value) const;

  // Holds [min, max] at least span wide inside [lower, upper] (the whole
  // range when that is narrower than span).
  virtual void LimitWindow(std::int32_t& min, std::int32_t& max, std::int32_t span, std::int32_t upper,
                           std::int32_t lower) const;
  // Moves the display window so that the value shows, when it is near an
  // edge and there is more range beyond.
  virtual void ScrollIntoView(std::int32_t value);

  // The text and cursor for a point of the panel.
  virtual void GetHint(TPoint point, std::string& text);
  virtual TCursor GetCursor(TPoint point);

  TMarkerShift Tracking() const { return FTracking; }

  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  void Invalidate() override;
  void Notification(TComponent* component, TOperation operation) override;

  TNotifyEvent OnTrackBegin;
  TNotifyEvent OnTrack;
  TNotifyEvent OnTrackEnd;
  TMarkerChangeEvent OnHelpLocatorChanged;
  TMarkerChangeEvent OnLocatorChanged;
  TMarkerChangeEvent OnMarkerAChanged;
  TMarkerChangeEvent OnMarkerBChanged;
  TMarkersChangeEvent OnMarkersChanged;
  TRangeChangeEvent OnRangeChanged;

protected:
  enum TLineKind : std::uint8_t { lkLocator, lkMarkerA, lkMarkerB, lkHelp, lkList, lkLinkedBefore, lkLinkedAfter };

  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseLeave() override;
  void CancelMode() override;
  bool GetHintText(TPoint clientPos, std::string& text) override;

  virtual void DrawGridLineX(TCanvas* canvas, std::int32_t x, TColor color, std::int32_t y1, std::int32_t y2);
  virtual void DrawGridLineY(TCanvas* canvas, std::int32_t y, TColor color, std::int32_t x1, std::int32_t x2);
  virtual void DrawGridX(TCanvas* canvas, std::int32_t from, std::int32_t to);
  virtual void DrawGridY(TCanvas* canvas, std::int32_t from, std::int32_t to);
  // The list markers, the markers and the locators over what Paint drew.
  void PaintLines();

private:
  static constexpr std::size_t TrackedLines = 4;

  void SetColour(TColor& field, TColor value);
  void SetLineOption(bool& field, bool value);
  void ApplyDisplay(std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY);
  std::int32_t SpanX() const;
  std::int32_t SpanY() const;
  bool LineShows(std::int32_t pixel) const;
  bool Corralled() const;
  std::int32_t& LineValue(TLineKind kind);
  bool LineUsed(TLineKind kind) const;
  // Draws a tracked line at its pixel and remembers where; erases it
  // first (inversion) or puts the saved background back (DrawSolid).
  void DrawLineAt(TLineKind kind, std::int32_t pixel);
  void EraseLine(TLineKind kind);
  void RedrawLine(TLineKind kind);
  void StrokeLine(TLineKind kind, std::int32_t x, TColor color, bool invert);
  void DrawGrip(TLineKind kind, std::int32_t x, TColor color, bool invert);
  void PaintListMarkers();
  void FreeStrips();
  // The line under x: a tracking mode for the press, or tmNone; for a list
  // marker its index.
  TMarkerShift LineAt(std::int32_t x, bool draggableOnly, std::int32_t& listIndex) const;
  bool NearLine(std::int32_t x, std::int32_t value, std::int32_t before, std::int32_t after) const;
  void BeginTracking(TMarkerShift mode, std::int32_t listIndex);
  void EndTracking();
  void TrackTo(std::int32_t value);
  void TrackPair(std::int32_t leader);
  void ChangeLine(TLineKind kind, std::int32_t value);

  std::int32_t FRangeMinX = 0, FRangeMaxX = 1000, FRangeMinY = 0, FRangeMaxY = 1000, FBaseY = 500;
  std::int32_t FDispMinX = 0, FDispMaxX = 1000, FDispMinY = 0, FDispMaxY = 1000;
  float FGridWidthX = 100.0f;
  float FGridWidthY = 100.0f;
  bool FDrawGridX = false;
  bool FDrawGridY = false;
  TColor FGridColor = clGray;
  bool FSnapToGrid = false;
  std::int32_t FSnapRange = 3;
  bool FAutoScroll = true;
  bool FCorralLocator = true;
  bool FUseHelpLocator = true;
  bool FUseLocator = true;
  bool FUseMarkers = false;
  std::int32_t FHelpLocator = -1;
  std::int32_t FLocator = -1;
  std::int32_t FMarkerA = -1;
  std::int32_t FMarkerB = -1;
  std::array<TColor, TrackedLines> FLineColors{clLime, clRed, clRed, clSilver};
  bool FDrawSolid = false;
  bool FDrawGriff = false;
  std::string FDefaultHint;
  TComponentLink<TKoMarkerList> FMarkerList{this};
  // Where each tracked line is drawn now (-1: nowhere) and, with
  // DrawSolid, the background it covers.
  std::array<std::int32_t, TrackedLines> FDrawnAt{-1, -1, -1, -1};
  std::array<std::unique_ptr<TBitmap>, TrackedLines> FStrips;
  bool FBufferPainted = false;
  TMarkerShift FTracking = tmNone;
  std::int32_t FTrackedIndex = -1;
  std::int32_t FTrackedValue = 0;
  bool FLeftDown = false;
  bool FRightDown = false;
  TPoint FLastMouse;
};

class TKoMarkerPanel : public TKoCustomMarkerPanel {
public:
  explicit TKoMarkerPanel(TComponent* owner) : TKoCustomMarkerPanel(owner) {}
};
