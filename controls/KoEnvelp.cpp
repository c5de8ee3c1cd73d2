/*
 * An envelope editor: a list of points kept in X order by AddPoint and the drag limits, drawn onto
 * a 24-bit off-screen DIB and edited with the mouse. A click selects a point, Shift extends and
 * Ctrl toggles the selection, and a drag moves the selected points. On empty space a drag draws a
 * selection band; a double-click adds a point, and a double-click on an inner point deletes it.
 * The point list saves itself as a tagged binary block that includes the ranges it was written
 * under, and rescales the points to the current ranges when read. List edits reach the envelope
 * through Changed, which calls Change once no update scope is open; Change tells observers and
 * OnChange unless loading or reading.
 */
#include "controls/KoEnvelp.h"

#include "platform/gui/Mouse.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// The tag that opens a point list's stream; ReadData rejects any stream that begins otherwise.
constexpr std::array<char, 4> EnvelopeMagic{'E', 'N', 'V', '\0'};
// The open limit for a drag delta; the limits are 64-bit, so Drag's subtractions from this value
// stay in range.
constexpr std::int64_t NoLimit = std::numeric_limits<std::int32_t>::max();

std::uint8_t ReadByte(TStream& stream) {
  std::uint8_t b = 0;
  stream.ReadBuffer(&b, 1);
  return b;
}

void WriteByte(TStream& stream, std::uint8_t b) { stream.WriteBuffer(&b, 1); }

// Assembles size bytes, little-endian, from the last byte down, e.g. bytes 0x34, 0x12 with size 2
// give 0x1234; size is at most 4, the buffer's length.
std::uint32_t ReadLE(TStream& stream, std::int32_t size) {
  std::array<std::uint8_t, 4> bytes{};
  stream.ReadBuffer(bytes.data(), size);
  std::uint32_t v = 0;
  for (std::int32_t i = size - 1; i >= 0; --i) v = (v << 8) | bytes[i];
  return v;
}

// Writes the low size bytes of value, least significant first: 0x1234 with size 2 writes 0x34 then
// 0x12.
void WriteLE(TStream& stream, std::uint32_t value, std::int32_t size) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::int32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  stream.WriteBuffer(bytes.data(), size);
}

std::int32_t ReadInt32(TStream& stream) { return static_cast<std::int32_t>(ReadLE(stream, 4)); }
void WriteInt32(TStream& stream, std::int32_t value) { WriteLE(stream, static_cast<std::uint32_t>(value), 4); }

// a * b / c rounded half away from zero, as the multiply-divide helper does,
// but over 64-bit operands: offsets between 32-bit values need 33 bits.
std::int64_t MulDivRound64(std::int64_t a, std::int64_t b, std::int64_t c) {
  // The product needs more than 64 bits: two 33-bit differences multiply to up to 66 bits.
  const __int128 p = static_cast<__int128>(a) * b;
  const __int128 q = p / c;
  const __int128 r = p % c;
  // Division truncates, so q and r share p's sign, and 2r/c adds one step away from zero when the
  // remainder is at least half of c: 7/2 gives q 3, r 1, result 4; -7/2 gives -4. c must not be 0.
  return static_cast<std::int64_t>(q + (2 * r) / c);
}

// Maps v linearly from oldMin..oldMax onto newMin..newMax, rounded and clamped to the new range:
// 50 in 0..100 becomes 500 in 0..1000. oldMax must differ from oldMin.
std::int32_t ScaleInto(std::int32_t v, std::int32_t oldMin, std::int32_t oldMax, std::int32_t newMin,
                       std::int32_t newMax) {
  const std::int64_t scaled =
      MulDivRound64(std::int64_t{v} - oldMin, std::int64_t{newMax} - newMin, std::int64_t{oldMax} - oldMin) + newMin;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, newMin, newMax));
}

// A point is stored as X and Y, each four little-endian bytes, then one byte for Selected;
// WritePoint writes the same layout.
void ReadPoint(TKoEnvelopePoint& point, TStream& stream) {
  point.X = ReadInt32(stream);
  point.Y = ReadInt32(stream);
  point.Selected = ReadByte(stream) != 0;
}

void WritePoint(const TKoEnvelopePoint& point, TStream& stream) {
  WriteInt32(stream, point.X);
  WriteInt32(stream, point.Y);
  WriteByte(stream, point.Selected ? 1 : 0);
}

// Registers the point's reader and writer at static initialisation; ReadData and WriteData rely on
// this through KoObjLst::ReadObject and WriteObject.
const bool pointRegistered = [] {
  KoObjLst::RegisterObjectClass<TKoEnvelopePoint>(ReadPoint, WritePoint);
  return true;
}();

} // namespace

// ---- TKoEnvelopePointList -------------------------------------------------------------------

TKoEnvelopePoint* TKoEnvelopePointList::Point(std::int32_t index) const {
  // An unchecked cast: Assign and ReadData add only points to the list.
  return static_cast<TKoEnvelopePoint*>(Get(index));
}

// All zero when the list has no envelope.
TKoEnvelopeRanges TKoEnvelopePointList::Ranges() const {
  if (FEnvelope == nullptr) return {};
  return {FEnvelope->RangeMinX(), FEnvelope->RangeMaxX(), FEnvelope->RangeMinY(), FEnvelope->RangeMaxY()};
}

// Binary search for the first point whose X exceeds x, so it lands after any equal X. Returns -1
// on an empty list and Count when x is at or past the last point. With Xs 0, 10, 20: x 10 gives 2
// and x 5 gives 1.
std::int32_t TKoEnvelopePointList::FindInsertIndex(std::int32_t x) const {
  if (Count() == 0) return -1;
  if (Point(Count() - 1)->X <= x) return Count();
  std::int32_t lo = 0;
  std::int32_t hi = Count() - 1;
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (Point(mid)->X > x)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

void TKoEnvelopePointList::Rescale(const TKoEnvelopeRanges& from, const TKoEnvelopeRanges& to) {
  const std::int32_t last = Count() - 1;
  for (std::int32_t i = 0; i <= last; ++i) {
    TKoEnvelopePoint& p = *Point(i);
    if (i == 0)
      p.X = to.MinX;
    else if (i == last)
      p.X = to.MaxX;
    else
      p.X = ScaleInto(p.X, from.MinX, from.MaxX, to.MinX, to.MaxX);
    p.Y = ScaleInto(p.Y, from.MinY, from.MaxY, to.MinY, to.MaxY);
  }
}

// Copies only X and Y into fresh, unselected points, inside an update scope while which Changed
// does not call the envelope. Copying from itself returns early, because FreeAll would free the
// source's points first.
void TKoEnvelopePointList::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TKoEnvelopePointList*>(source);
  if (other == nullptr) {
    TObjectList::Assign(source);
    return;
  }
  if (other == this) return;
  TKoUpdateScope update(*this);
  FreeAll();
  for (std::int32_t i = 0; i < other->Count(); ++i) {
    const TKoEnvelopePoint* p = other->Point(i);
    Add(new TKoEnvelopePoint(p->X, p->Y, false));
  }
}

void TKoEnvelopePointList::Changed() {
  TObjectList::Changed();
  if (UpdateCount() == 0 && FEnvelope != nullptr) FEnvelope->Change();
}

// Layout: tag, list byte, the stored MinX, MaxX, MinY and MaxY as 32-bit values, a 16-bit count,
// then the point objects.
void TKoEnvelopePointList::ReadData(TStream& stream) {
  std::array<char, 4> magic{};
  stream.ReadBuffer(magic.data(), static_cast<std::int32_t>(magic.size()));
  if (magic != EnvelopeMagic) throw EStreamError("Invalid Object stream");
  // While FReading is set, Change returns at once, so clearing and refilling the list does not
  // reach observers as edits.
  FReading = true;
  // The guard is declared before the update scope, so it is destroyed after it: whatever closing
  // the scope reports still sees Reading set. It also resets the flag when an exception leaves.
  struct TResetReading {
    bool& Flag;
    ~TResetReading() { Flag = false; }
  } reset{FReading};
  TKoUpdateScope update(*this);
  FreeAll();
  FListByte = ReadByte(stream);
  TKoEnvelopeRanges stored;
  stored.MinX = ReadInt32(stream);
  stored.MaxX = ReadInt32(stream);
  stored.MinY = ReadInt32(stream);
  stored.MaxY = ReadInt32(stream);
  // The rescale divides by the stored spans.
  if (stored.MaxX <= stored.MinX || stored.MaxY <= stored.MinY) throw EStreamError("Invalid Object stream");
  const TKoEnvelopeRanges now = Ranges();
  const std::int64_t count =
      std::min<std::int64_t>(ReadLE(stream, 2), std::int64_t{now.MaxX} - now.MinX + 1);
  for (std::int64_t i = 0; i < count; ++i) {
    std::unique_ptr<TObject> object = KoObjLst::ReadObject(stream);
    auto* point = dynamic_cast<TKoEnvelopePoint*>(object.get());
    // A non-point object is freed by its unique_ptr before the error is raised.
    if (point == nullptr) throw EStreamError("Invalid Object stream");
    point->Selected = false;
    Add(object.release());
  }
  // Points arrive in the stored ranges' units and are moved to the current ones.
  Rescale(stored, now);
}

// Mirrors ReadData, writing the envelope's current ranges; the count is written as 16 bits.
void TKoEnvelopePointList::WriteData(TStream& stream) {
  stream.WriteBuffer(EnvelopeMagic.data(), static_cast<std::int32_t>(EnvelopeMagic.size()));
  WriteByte(stream, FListByte);
  const TKoEnvelopeRanges r = Ranges();
  for (std::int32_t v : {r.MinX, r.MaxX, r.MinY, r.MaxY}) WriteInt32(stream, v);
  WriteLE(stream, static_cast<std::uint32_t>(Count()), 2);
  for (std::int32_t i = 0; i < Count(); ++i) KoObjLst::WriteObject(At(i), stream);
}

// ---- TKoEnvelope: points --------------------------------------------------------------------

TKoEnvelope::TKoEnvelope(TComponent* owner)
    : TKoMarkerPanel(owner), FDIB(std::make_unique<TKoDIBCanvas>()),
      FPoints(std::make_unique<TKoEnvelopePointList>(this)) {
  // FDIB already exists here, so the SetBounds call that follows sizes it to 200 x 100 together
  // with the control.
  FDIB->SetBitsPerPixel(24);
  SetBounds(Left(), Top(), 200, 100);
  SetColor(clBtnFace);
  SetParentColor(false);
  ResetPoints();
}

// Releases capture and any cursor clip that a drag in progress set.
TKoEnvelope::~TKoEnvelope() {
  ConfineMouse(false);
  // The list must not report to a half-destroyed envelope.
  FPoints->Detach();
}

// The envelope keeps its own list; value's points are copied, not taken over.
void TKoEnvelope::SetPoints(TKoEnvelopePointList* value) { FPoints->Assign(value); }

// Adds two points at the X range's ends on BaseY to whatever the list holds; the constructor calls
// it on an empty list.
void TKoEnvelope::ResetPoints() {
  FPoints->Add(new TKoEnvelopePoint(RangeMinX(), BaseY()));
  FPoints->Add(new TKoEnvelopePoint(RangeMaxX(), BaseY()));
}

// With two or more points, X must lie strictly between the ends and must not equal an existing X.
// FindInsertIndex returns the slot after any equal X, so only Points(at - 1) can match: with Xs 0,
// 10, 20, adding 10 gives at 2 and Points(1) matches.
bool TKoEnvelope::AddPoint(const TKoEnvelopePoint& point, bool interpolate) {
  const std::int32_t count = FPoints->Count();
  if (count >= 2) {
    if (point.X <= Points(0)->X || point.X >= Points(count - 1)->X) return false;
    const std::int32_t at = FindInsertIndex(point.X);
    if (Points(at - 1)->X == point.X) return false;
  } else if (count == 1 && Points(0)->X == point.X) {
    return false;
  }
  // X order also with fewer than two points; a single point has no line
  // to interpolate on.
  const std::int32_t index = count == 0 ? 0 : FindInsertIndex(point.X);
  auto copy = std::make_unique<TKoEnvelopePoint>(point.X, point.Y, point.Selected);
  if (interpolate && index > 0 && index < count) {
    const TKoEnvelopePoint& prev = *Points(index - 1);
    const TKoEnvelopePoint& next = *Points(index);
    // Y on the line between the neighbours: with prev (0, 0), next (20, 100) and X 5, Y is 0 +
    // round(5 * 100 / 20) = 25.
    copy->Y = static_cast<std::int32_t>(
        prev.Y + MulDivRound64(std::int64_t{point.X} - prev.X, std::int64_t{next.Y} - prev.Y,
                               std::int64_t{next.X} - prev.X));
  }
  FPoints->Insert(index, copy.release());
  Invalidate();
  return true;
}

// The end points are never deleted; hit and anchor are cleared because indexes shift.
void TKoEnvelope::DeletePoint(std::int32_t index) {
  if (index <= 0 || index >= FPoints->Count() - 1) return;
  FPoints->Delete(index);
  FHit = -1;
  FAnchor = -1;
  Invalidate();
}

void TKoEnvelope::ClearInnerPoints() {
  {
    TKoUpdateScope update(*FPoints);
    // Deleting from the high index down keeps the lower indexes valid while deleting.
    for (std::int32_t i = FPoints->Count() - 2; i >= 1; --i) FPoints->Delete(i);
    FPoints->Pack();
    for (std::int32_t i = 0; i < FPoints->Count(); ++i) Points(i)->Y = BaseY();
  }
  FHit = -1;
  FAnchor = -1;
  Invalidate();
}

// The selectable index range: end points are excluded unless MoveFirstPoint or MoveLastPoint is
// set; with 5 points and MoveLastPoint false, LastMovable is 3.
std::int32_t TKoEnvelope::FirstMovable() const { return FMoveFirstPoint ? 0 : 1; }
std::int32_t TKoEnvelope::LastMovable() const { return FPoints->Count() - (FMoveLastPoint ? 1 : 2); }

bool TKoEnvelope::IsSelected(std::int32_t index) const {
  return index >= 0 && index < FPoints->Count() && Points(index)->Selected;
}

void TKoEnvelope::SetSelected(std::int32_t index, bool value) {
  // Locked end points and indexes out of range are ignored, so SelectAll, SelectRange and Band
  // never select a locked end.
  if (index < FirstMovable() || index > LastMovable()) return;
  TKoEnvelopePoint& p = *Points(index);
  if (p.Selected == value) return;
  p.Selected = value;
  Invalidate();
}

void TKoEnvelope::SelectAll(bool value) { SelectRange(0, FPoints->Count() - 1, value); }

void TKoEnvelope::SelectRange(std::int32_t from, std::int32_t to, bool value) {
  if (from > to) std::swap(from, to);
  for (std::int32_t i = from; i <= to; ++i) SetSelected(i, value);
}

// No checks here; Drag keeps the deltas within the limits that StartDrag computed.
void TKoEnvelope::MoveSelected(std::int32_t dx, std::int32_t dy) {
  for (std::int32_t i = 0; i < FPoints->Count(); ++i) {
    TKoEnvelopePoint& p = *Points(i);
    if (!p.Selected) continue;
    p.X += dx;
    p.Y += dy;
  }
  Invalidate();
}

// ---- Options and notices --------------------------------------------------------------------

void TKoEnvelope::SetPointSize(std::int32_t value) {
  // Clamped to 4..20 and made even: 7 becomes 6 and 21 becomes 20.
  value = std::clamp(value, 4, 20) & ~1;
  SetOption(FPointSize, value);
}

void TKoEnvelope::Change() {
  // Silent while loading or reading, before the list exists and while the list is being read from
  // a stream; otherwise observers are told before OnChange.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading) || FPoints == nullptr ||
      FPoints->Reading())
    return;
  FObservable.Notify(this);
  if (OnChange) OnChange(this);
}

void TKoEnvelope::SetRange(std::int32_t minX, std::int32_t maxX, std::int32_t baseY, std::int32_t maxY,
                           std::int32_t minY) {
  // The list's ranges are taken before and after the panel changes them; the points are rescaled
  // only when one of the four changed.
  const TKoEnvelopeRanges old = FPoints->Ranges();
  TKoMarkerPanel::SetRange(minX, maxX, baseY, maxY, minY);
  const TKoEnvelopeRanges now = FPoints->Ranges();
  if (old.MinX == now.MinX && old.MaxX == now.MaxX && old.MinY == now.MinY && old.MaxY == now.MaxY) return;
  FPoints->Rescale(old, now);
  Change();
  Invalidate();
}

void TKoEnvelope::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  TKoMarkerPanel::SetBounds(left, top, width, height);
  // The DIB is resized only to a size of at least 1 x 1 that differs from its own.
  if (FDIB == nullptr || Width() < 1 || Height() < 1) return;
  if (FDIB->Width() == Width() && FDIB->Height() == Height()) return;
  FDIB->SetExtent(0, 0, Width(), Height());
  Invalidate();
}

// ---- Painting -------------------------------------------------------------------------------

void TKoEnvelope::DrawGridLineX(TCanvas* canvas, std::int32_t x, TColor color, std::int32_t y1, std::int32_t y2) {
  // On the DIB a grid line is dotted with step 2; any other canvas is drawn by the panel.
  auto* dib = dynamic_cast<TKoDIBCanvas*>(canvas);
  if (dib == nullptr) return TKoMarkerPanel::DrawGridLineX(canvas, x, color, y1, y2);
  dib->SetDrawColor(color);
  DIB_DottedVLine(dib, x, y1, y2, 2);
}

void TKoEnvelope::DrawGridLineY(TCanvas* canvas, std::int32_t y, TColor color, std::int32_t x1, std::int32_t x2) {
  auto* dib = dynamic_cast<TKoDIBCanvas*>(canvas);
  if (dib == nullptr) return TKoMarkerPanel::DrawGridLineY(canvas, y, color, x1, x2);
  dib->SetDrawColor(color);
  DIB_DottedHLine(dib, x1, x2, y, 2);
}

TRect TKoEnvelope::PointRect(const TKoEnvelopePoint& point) const {
  const std::int32_t half = FPointSize / 2;
  const std::int32_t px = ValueToPixelXClamped(point.X);
  const std::int32_t py = ValueToPixelYClamped(point.Y);
  // A square of FPointSize + 1 pixels centred on the point, right and bottom exclusive: size 6 at
  // (40, 30) gives (37, 27)-(44, 34).
  return Rect(px - half, py - half, px + half + 1, py + half + 1);
}

void TKoEnvelope::DrawPoint(const TKoEnvelopePoint& point, bool selected) {
  const TRect r = PointRect(point);
  const std::int32_t half = FPointSize / 2;
  const std::int32_t cx = r.Left + half;
  const std::int32_t cy = r.Top + half;
  TKoDIBCanvas* dib = FDIB.get();
  // Owner-draw hands the DIB and rectangle to OnDrawPoint and draws nothing itself.
  if (FKind == ekOwnerDraw) {
    if (OnDrawPoint) OnDrawPoint(this, dib, r, selected);
    return;
  }
  dib->SetDrawColor(selected ? FSelectedColor : FPointColor);
  if (FKind == ekCircle)
    DIB_FillEllipse(dib, cx, cy, half, half);
  else
    DIB_FillRect(dib, r);
  // Only unselected points get an outline in the line colour.
  if (selected) return;
  dib->SetDrawColor(FLineColor);
  if (FKind == ekCircle)
    DIB_Arc(dib, cx, cy, 0, 360, half, half);
  else
    DIB_FrameRect(dib, r.Left, r.Top, r.Right, r.Bottom);
}

// The stretch of the curve that can show, joined point to point.
void TKoEnvelope::PaintCurve() {
  TKoDIBCanvas* dib = FDIB.get();
  const std::int32_t count = FPoints->Count();
  if (count == 0) return;
  // Starts two points before the first point past DispMinX and ends at the first point past
  // DispMaxX, so the segments that cross the view's edges are drawn; count is above 0, so
  // FindInsertIndex does not return -1.
  const std::int32_t from = std::max(FindInsertIndex(DispMinX()) - 2, 0);
  const std::int32_t to = std::min(FindInsertIndex(DispMaxX()), count - 1);
  dib->SetDrawColor(FLineColor);
  DIB_MoveTo(dib, ValueToPixelXClamped(Points(from)->X), ValueToPixelYClamped(Points(from)->Y));
  for (std::int32_t i = from + 1; i <= to; ++i)
    DIB_LineTo(dib, ValueToPixelXClamped(Points(i)->X), ValueToPixelYClamped(Points(i)->Y));
  // Unselected points are drawn first, so selected ones lie on top.
  for (bool selected : {false, true})
    for (std::int32_t i = 0; i < count; ++i)
      if (Points(i)->Selected == selected) DrawPoint(*Points(i), selected);
}

void TKoEnvelope::Paint() {
  if (Width() < 1 || Height() < 1) return;
  const std::int32_t b = BevelExtent();
  {
    // Background, mid line at BaseY, grids and curve all go into the DIB. The bevel, the panel's
    // lines and the band are drawn on the control's canvas after the blit, over it.
    TKoDIBDrawScope scope(*FDIB);
    TKoDIBCanvas* dib = FDIB.get();
    dib->SetDrawColor(Color());
    DIB_FillRect(dib, ClientRect());
    if (FDrawMidLine) {
      dib->SetDrawColor(FMidLineColor);
      DIB_DottedHLine(dib, b, Width() - b, ValueToPixelYClamped(BaseY()), 2);
    }
    if (DrawGridX()) DrawGridX(dib, DispMinX(), DispMaxX());
    if (DrawGridY()) DrawGridY(dib, DispMinY(), DispMaxY());
    PaintCurve();
  }
  FDIB->DrawTo(Canvas(), Rect(0, 0, Width(), Height()), 0, 0);
  TRect inner;
  PaintBevel(*Bevel(), *Canvas(), ClientRect(), inner, DrawBorder());
  PaintLines();
  if (FBanding) Canvas()->DrawFocusRect(FBand);
}

// ---- Mouse ----------------------------------------------------------------------------------

std::int32_t TKoEnvelope::PointAt(std::int32_t x, std::int32_t y) const {
  const std::int32_t count = FPoints->Count();
  if (count == 0) return -1;
  const std::int32_t half = FPointSize / 2;
  // Only points whose X lies within half a point of the pointer, plus one neighbour to the left,
  // are tested.
  const std::int32_t from = std::max(FindInsertIndex(PixelToValueX(x - half)) - 1, 0);
  const std::int32_t to = std::min(FindInsertIndex(PixelToValueX(x + half)), count - 1);
  std::int64_t best = 2000000000;
  std::int32_t hit = -1;
  for (std::int32_t i = from; i <= to; ++i) {
    const std::int64_t dx = ValueToPixelXClamped(Points(i)->X) - x;
    const std::int64_t dy = ValueToPixelYClamped(Points(i)->Y) - y;
    const std::int64_t d = dx * dx + dy * dy;
    // A circle hits when the squared distance is below (size / 2)^2, e.g. under 9 for size 6; a
    // square hits within half a point on both axes. The nearest hit wins.
    const bool inside = FKind == ekCircle ? d < std::int64_t{FPointSize} * FPointSize / 4
                                          : std::abs(dx) <= half && std::abs(dy) <= half;
    if (inside && d < best) {
      best = d;
      hit = i;
    }
  }
  return hit;
}

TCursor TKoEnvelope::GetCursor(TPoint point) {
  // The hand cursor over a point, except during a drag or a band.
  if (!FDragging && !FBanding && PointAt(point.X, point.Y) >= 0) return crHandPoint;
  return TKoMarkerPanel::GetCursor(point);
}

// On, the control takes the mouse capture and the cursor is clipped to the area inside the bevel,
// in screen coordinates. Off, capture is released and any clip the system reports is removed.
void TKoEnvelope::ConfineMouse(bool on) {
  if (!on) {
    if (MouseCapture()) SetMouseCapture(false);
    TRect clip;
    if (GetClipCursor(clip)) ClipCursor(nullptr);
    return;
  }
  SetMouseCapture(true);
  const std::int32_t b = BevelExtent();
  const TPoint topLeft = ClientToScreen(Point(b, b));
  const TPoint bottomRight = ClientToScreen(Point(Width() - b, Height() - b));
  const TRect r = Rect(topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y);
  ClipCursor(&r);
}

void TKoEnvelope::PointerValue(std::int32_t x, std::int32_t y, std::int32_t& vx, std::int32_t& vy) const {
  SnapX(x, vx);
  SnapY(y, vy);
  std::int32_t lo = RangeMinX();
  std::int32_t hi = RangeMaxX();
  if (UseMarkers() && CorralLocator()) {
    if (MarkerA() >= 0) lo = std::max(lo, MarkerA());
    // A negative marker is unset. hi never falls below lo: with range 0..1000, A 200 and B 100, X
    // is held at 200.
    if (MarkerB() >= 0) hi = std::max(std::min(hi, MarkerB()), lo);
  }
  vx = std::clamp(vx, lo, hi);
  vy = std::clamp(vy, RangeMinY(), RangeMaxY());
}

void TKoEnvelope::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoMarkerPanel::MouseDown(button, shift, x, y);
  // Only the left button acts, and only while the panel is not tracking anything of its own.
  if (button != mbLeft || Tracking() != tmNone) return;
  ConfineMouse(true);
  const std::int32_t hit = PointAt(x, y);
  if (hit < 0)
    PressOnEmpty(shift, x, y);
  else
    PressOnPoint(shift, hit);
  // StartDrag returns at once unless PressOnPoint began a drag; a press on a locked end point
  // returns without one.
  if (FDragging || hit < 0) StartDrag(x, y);
}

void TKoEnvelope::PressOnEmpty(TShiftState shift, std::int32_t x, std::int32_t y) {
  FHit = -1;
  // A double-click adds a point at the pointer's value without interpolation and reports it; a
  // single press starts a band. The selection is cleared either way.
  if (shift.Contains(ssDouble)) {
    std::int32_t vx = 0;
    std::int32_t vy = 0;
    PointerValue(x, y, vx, vy);
    if (AddPoint(TKoEnvelopePoint(vx, vy), false)) Change();
  } else {
    FBanding = true;
    FBandStart = Point(x, y);
    FBand = Rect(x, y, x, y);
  }
  SelectAll(false);
  Repaint();
}

void TKoEnvelope::PressOnPoint(TShiftState shift, std::int32_t index) {
  const std::int32_t last = FPoints->Count() - 1;
  // Presses on locked end points are ignored.
  if ((index == 0 && !FMoveFirstPoint) || (index == last && !FMoveLastPoint)) return;
  if (shift.Contains(ssDouble)) {
    if (index > 0 && index < last) {
      DeletePoint(index);
      Change();
    }
    return;
  }
  FHit = index;
  if (shift.Contains(ssShift)) {
    // A stale or unset anchor restarts the range at this point.
    if (FAnchor < 0 || FAnchor > last) FAnchor = index;
    SelectAll(false);
    SelectRange(FAnchor, index, true);
  } else if (shift.Contains(ssCtrl)) {
    SetSelected(index, !IsSelected(index));
  } else {
    FAnchor = index;
    if (IsSelected(index)) {
      // A plain click on a selected point keeps the selection so a drag moves all of it; MouseUp
      // narrows the selection to this point if no move happens.
      FClickedSelected = true;
    } else {
      SelectAll(false);
      SetSelected(index, true);
    }
  }
  FDragging = true;
}

// The limits keep every selected point inside the Y range, the end points
// at their X, and each point at least 1 away from an unselected neighbour.
void TKoEnvelope::StartDrag(std::int32_t x, std::int32_t y) {
  if (!FDragging) return;
  PointerValue(x, y, FDragX, FDragY);
  FMinDX = FMinDY = -NoLimit;
  FMaxDX = FMaxDY = NoLimit;
  const std::int32_t last = FPoints->Count() - 1;
  for (std::int32_t i = 0; i <= last; ++i) {
    const TKoEnvelopePoint& p = *Points(i);
    if (!p.Selected) continue;
    FMinDY = std::max(FMinDY, std::int64_t{RangeMinY()} - p.Y);
    FMaxDY = std::min(FMaxDY, std::int64_t{RangeMaxY()} - p.Y);
    if (i == 0 || i == last) {
      FMinDX = std::max<std::int64_t>(FMinDX, 0);
      FMaxDX = std::min<std::int64_t>(FMaxDX, 0);
      continue;
    }
    // A selected point at X 50 between unselected neighbours at 40 and 70 gives X deltas limited
    // to -9..19.
    if (!Points(i - 1)->Selected) FMinDX = std::max(FMinDX, std::int64_t{Points(i - 1)->X} + 1 - p.X);
    if (!Points(i + 1)->Selected) FMaxDX = std::min(FMaxDX, std::int64_t{Points(i + 1)->X} - 1 - p.X);
  }
  Repaint();
}

void TKoEnvelope::Drag(TShiftState shift, std::int32_t x, std::int32_t y) {
  std::int32_t vx = 0;
  std::int32_t vy = 0;
  PointerValue(x, y, vx, vy);
  // Deltas are measured from the last applied value. max(FMinDX, FMaxDX) keeps clamp's bounds in
  // order when the limits cross. Shift locks X and Ctrl locks Y.
  std::int64_t dx = std::clamp(std::int64_t{vx} - FDragX, FMinDX, std::max(FMinDX, FMaxDX));
  std::int64_t dy = std::clamp(std::int64_t{vy} - FDragY, FMinDY, std::max(FMinDY, FMaxDY));
  if (shift.Contains(ssShift)) dx = 0;
  if (shift.Contains(ssCtrl)) dy = 0;
  if (dx == 0 && dy == 0) return;
  FClickedSelected = false;
  MoveSelected(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
  Repaint();
  FDragX = static_cast<std::int32_t>(FDragX + dx);
  FDragY = static_cast<std::int32_t>(FDragY + dy);
  // The limits shrink by the applied delta and stay relative to the points' new place: limits
  // -9..19 with a delta of 19 become -28..0.
  FMinDX -= dx;
  FMaxDX -= dx;
  FMinDY -= dy;
  FMaxDY -= dy;
}

void TKoEnvelope::Band(std::int32_t x, std::int32_t y) {
  const std::int32_t half = FPointSize / 2;
  // The band runs from the press to the pointer, widened by half a point on each side; each point
  // inside is selected and each one outside is deselected.
  FBand = Rect(std::min(FBandStart.X, x) - half, std::min(FBandStart.Y, y) - half,
               std::max(FBandStart.X, x) + half, std::max(FBandStart.Y, y) + half);
  for (std::int32_t i = 0; i < FPoints->Count(); ++i) {
    const std::int32_t px = ValueToPixelXClamped(Points(i)->X);
    const std::int32_t py = ValueToPixelYClamped(Points(i)->Y);
    SetSelected(i, px >= FBand.Left && px <= FBand.Right && py >= FBand.Top && py <= FBand.Bottom);
  }
  Repaint();
}

void TKoEnvelope::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  if (FDragging)
    Drag(shift, x, y);
  else if (FBanding)
    Band(x, y);
  TKoMarkerPanel::MouseMove(shift, x, y);
}

void TKoEnvelope::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  // Evaluated before the base handler runs, with the same condition that MouseDown checked.
  const bool mine = button == mbLeft && Tracking() == tmNone;
  TKoMarkerPanel::MouseUp(button, shift, x, y);
  if (!mine) return;
  ConfineMouse(false);
  // A click on an already selected point, with no movement, leaves that point selected alone.
  if (FClickedSelected && FHit >= 0 && FHit < FPoints->Count()) {
    SelectAll(false);
    SetSelected(FHit, true);
  }
  FClickedSelected = false;
  if (FDragging) {
    FDragging = false;
    // A whole drag reports one Change, at release.
    Change();
  }
  if (FBanding) {
    FBanding = false;
    Repaint();
  }
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

const bool registered = [] {
  RegisterClassInfo<TKoEnvelopePointList, TObjectList>("TKoEnvelopePointList");
  using E = TKoEnvelope;
  // Property names, accessors and defaults; Width, Height, Color and ParentColor match the
  // constructor, and PointSize 6 lies within SetPointSize's even 4..20.
  RegisterClassInfo<E, TKoMarkerPanel>("TKoEnvelope")
      .Integer("Width", &E::Width, &E::SetWidth, 200)
      .Integer("Height", &E::Height, &E::SetHeight, 100)
      .Color("Color", &E::Color, &E::SetColor, clBtnFace)
      .Bool("ParentColor", &E::ParentColor, &E::SetParentColor, false)
      .Enum("Kind", &E::Kind, &E::SetKind, KoEnvelopeKindNames, ekRectangle)
      .Color("MidLineColor", &E::MidLineColor, &E::SetMidLineColor, clBlack)
      .Color("LineColor", &E::LineColor, &E::SetLineColor, clBlack)
      .Color("PointColor", &E::PointColor, &E::SetPointColor, clWhite)
      .Color("SelectedColor", &E::SelectedColor, &E::SetSelectedColor, clBlack)
      .Integer("PointSize", &E::PointSize, &E::SetPointSize, 6)
      .Bool("DrawMidLine", &E::DrawMidLine, &E::SetDrawMidLine, true)
      .Bool("MoveFirstPoint", &E::MoveFirstPoint, &E::SetMoveFirstPoint, true)
      .Bool("MoveLastPoint", &E::MoveLastPoint, &E::SetMoveLastPoint, true)
      .Persistent("Points", static_cast<TKoEnvelopePointList* (E::*)() const>(&E::Points))
      .Event("OnChange", &E::OnChange)
      .Event("OnDrawPoint", &E::OnDrawPoint);
  return true;
}();

} // namespace
