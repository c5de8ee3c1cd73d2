#pragma once
// The envelope editor: a breakpoint curve (X, Y) over a marker panel's value
// range, its points joined by straight lines. Points are added by a double
// click on empty space and deleted by a double click on them; they are
// selected singly, by range (Shift), by toggling (Ctrl) or with a rubber
// band, and the selection is dragged. The point list stores itself in a
// layout as "Points.ObjectContainer".
//
// Point-list stream (little-endian): "ENV" and a zero byte, the list byte,
// RangeMinX, RangeMaxX, RangeMinY, RangeMaxY (signed 32-bit, the envelope's
// at writing), a 16-bit count, then each point in the object-list format
// (class name, X, Y, the selected flag).

#include "audio/KoObjLst.h"
#include "audio/KoObsrv.h"
#include "controls/KoDIBCv.h"
#include "controls/KoPanel.h"

#include <cstdint>
#include <functional>
#include <memory>

class TKoEnvelope;

class TKoEnvelopePoint : public TObject {
public:
  TKoEnvelopePoint() = default;
  TKoEnvelopePoint(std::int32_t x, std::int32_t y, bool selected = false) : X(x), Y(y), Selected(selected) {}

  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool Selected = false;
};

// The value ranges points are kept in; those of the owning envelope, or the
// marker panel's defaults for a list without one.
struct TKoEnvelopeRanges {
  std::int32_t MinX = 0;
  std::int32_t MaxX = 1000;
  std::int32_t MinY = 0;
  std::int32_t MaxY = 1000;
};

// The points sorted by X, owned. Changes are reported through the owning
// envelope.
class TKoEnvelopePointList : public TObjectList {
public:
  explicit TKoEnvelopePointList(TKoEnvelope* envelope = nullptr) : FEnvelope(envelope) {}

  TKoEnvelope* Envelope() const { return FEnvelope; }
  // The envelope goes: the list reports to no one and keeps the default
  // ranges.
  void Detach() { FEnvelope = nullptr; }
  TKoEnvelopePoint* Point(std::int32_t index) const;
  std::uint8_t ListByte() const { return FListByte; }
  void SetListByte(std::uint8_t value) { FListByte = value; }
  TKoEnvelopeRanges Ranges() const;

  // -1 for an empty list; Count when the last X is below x; else the first
  // index whose X exceeds x.
  std::int32_t FindInsertIndex(std::int32_t x) const;
  // Moves every point from the old ranges onto the new ones: the first
  // point to the new MinX, the last to MaxX, the others scaled, every value
  // held inside the new ranges.
  void Rescale(const TKoEnvelopeRanges& from, const TKoEnvelopeRanges& to);

  // Another point list: its points copied (new objects, not selected) in
  // one change; anything else goes to the object list's assign.
  void Assign(TPersistent* source) override;

  // Raises EStreamError "Invalid Object stream" for a wrong magic, stored
  // ranges whose maximum is not above the minimum, or an object that is
  // not a point. The count is held to the envelope's RangeMaxX - RangeMinX
  // + 1; the points are rescaled from the stored ranges.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) override;

  bool Reading() const { return FReading; }

protected:
  void Changed() override;

private:
  TKoEnvelope* FEnvelope;
  std::uint8_t FListByte = 0;
  bool FReading = false;
};

enum TKoEnvelopeKind : std::uint8_t { ekRectangle, ekCircle, ekOwnerDraw };
inline constexpr const char* KoEnvelopeKindNames[] = {"ekRectangle", "ekCircle", "ekOwnerDraw"};

using TKoEnvelopeDrawPoint =
    std::function<void(TObject* Sender, TKoDIBCanvas* Canvas, const TRect& Rect, bool Selected)>;

class TKoEnvelope : public TKoMarkerPanel {
public:
  explicit TKoEnvelope(TComponent* owner);
  ~TKoEnvelope() override;

  std::int32_t GetPointCount() const { return FPoints->Count(); }
  TKoEnvelopePoint* Points(std::int32_t index) const { return FPoints->Point(index); }
  TKoEnvelopePointList* Points() const { return FPoints.get(); }
  // Copies the other list's points into the own list.
  void SetPoints(TKoEnvelopePointList* value);

  // The two end points (RangeMinX, BaseY) and (RangeMaxX, BaseY).
  void ResetPoints();
  // A copy of point goes in X order. Accepted when there are fewer than two
  // points, or when X lies strictly between the end points and on no
  // existing point. With interpolate (and two neighbours) its Y is taken
  // from the line between them.
  bool AddPoint(const TKoEnvelopePoint& point, bool interpolate);
  // Inner points only.
  void DeletePoint(std::int32_t index);
  // Leaves the end points, at BaseY.
  void ClearInnerPoints();
  std::int32_t FindInsertIndex(std::int32_t x) const { return FPoints->FindInsertIndex(x); }

  bool IsSelected(std::int32_t index) const;
  // Only for the points that may move (see MoveFirstPoint, MoveLastPoint).
  void SetSelected(std::int32_t index, bool value);
  void SelectAll(bool value);
  void SelectRange(std::int32_t from, std::int32_t to, bool value);
  void MoveSelected(std::int32_t dx, std::int32_t dy);
  // The point under the pixel, -1 for none.
  std::int32_t PointAt(std::int32_t x, std::int32_t y) const;

  TKoEnvelopeKind Kind() const { return FKind; }
  void SetKind(TKoEnvelopeKind value) { SetOption(FKind, value); }
  bool DrawMidLine() const { return FDrawMidLine; }
  void SetDrawMidLine(bool value) { SetOption(FDrawMidLine, value); }
  TColor MidLineColor() const { return FMidLineColor; }
  void SetMidLineColor(TColor value) { SetOption(FMidLineColor, value); }
  TColor LineColor() const { return FLineColor; }
  void SetLineColor(TColor value) { SetOption(FLineColor, value); }
  TColor PointColor() const { return FPointColor; }
  void SetPointColor(TColor value) { SetOption(FPointColor, value); }
  TColor SelectedColor() const { return FSelectedColor; }
  void SetSelectedColor(TColor value) { SetOption(FSelectedColor, value); }
  // Even, 4..20.
  std::int32_t PointSize() const { return FPointSize; }
  void SetPointSize(std::int32_t value);
  bool MoveFirstPoint() const { return FMoveFirstPoint; }
  void SetMoveFirstPoint(bool value) { FMoveFirstPoint = value; }
  bool MoveLastPoint() const { return FMoveLastPoint; }
  void SetMoveLastPoint(bool value) { FMoveLastPoint = value; }

  // Change observers, notified with every reported change.
  TKoObservable* Observable() { return &FObservable; }
  // Notifies the observers and fires OnChange, unless loading or reading.
  virtual void Change();

  // Rescales every point from the old ranges to the new.
  void SetRange(std::int32_t minX, std::int32_t maxX, std::int32_t baseY, std::int32_t maxY,
                std::int32_t minY) override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  TCursor GetCursor(TPoint point) override;

  TKoDIBCanvas* DIBCanvas() const { return FDIB.get(); }

  TNotifyEvent OnChange;
  TKoEnvelopeDrawPoint OnDrawPoint;

protected:
  void Paint() override;
  void DrawGridLineX(TCanvas* canvas, std::int32_t x, TColor color, std::int32_t y1, std::int32_t y2) override;
  void DrawGridLineY(TCanvas* canvas, std::int32_t y, TColor color, std::int32_t x1, std::int32_t x2) override;
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  virtual void DrawPoint(const TKoEnvelopePoint& point, bool selected);

private:
  template <class V>
  void SetOption(V& field, V value) {
    if (field == value) return;
    field = value;
    Invalidate();
  }
  void PaintCurve();
  TRect PointRect(const TKoEnvelopePoint& point) const;
  // The first and last index a selected point may have.
  std::int32_t FirstMovable() const;
  std::int32_t LastMovable() const;
  // The value under the pointer, held in the range (between the markers
  // when corralled).
  void PointerValue(std::int32_t x, std::int32_t y, std::int32_t& vx, std::int32_t& vy) const;
  void PressOnEmpty(TShiftState shift, std::int32_t x, std::int32_t y);
  void PressOnPoint(TShiftState shift, std::int32_t index);
  void StartDrag(std::int32_t x, std::int32_t y);
  void Drag(TShiftState shift, std::int32_t x, std::int32_t y);
  void Band(std::int32_t x, std::int32_t y);
  void ConfineMouse(bool on);

  std::unique_ptr<TKoDIBCanvas> FDIB;
  std::unique_ptr<TKoEnvelopePointList> FPoints;
  TKoEnvelopeKind FKind = ekRectangle;
  std::int32_t FPointSize = 6;
  std::int32_t FAnchor = -1;
  std::int32_t FHit = -1;
  bool FClickedSelected = false;
  bool FDragging = false;
  std::int32_t FDragX = 0, FDragY = 0;
  std::int64_t FMinDX = 0, FMaxDX = 0, FMinDY = 0, FMaxDY = 0;
  bool FBanding = false;
  TPoint FBandStart;
  TRect FBand;
  bool FDrawMidLine = true;
  TColor FMidLineColor = clBlack;
  TColor FLineColor = clBlack;
  TColor FPointColor = clWhite;
  TColor FSelectedColor = clBlack;
  bool FMoveFirstPoint = true;
  bool FMoveLastPoint = true;
  TKoObservable FObservable;
};
