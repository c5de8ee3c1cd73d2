/*
 * Implements the canvas's drawing operations on a lazily acquired surface, using two strategies.
 * Thin pens, rectangles, solid fills and focus frames are drawn pixel by pixel through BlendSpan
 * and FillPattern, which read a row of surface pixels, combine them with the pen mode's raster
 * function and write them back. Wide lines, ellipses, polygon fills and text go through a QPainter
 * session held by TPaintScope. Every drawing operation opens a TDrawScope first, which requires a
 * surface and brackets the work with the OnChanging and OnChange notifications. Brush and font
 * changes feed the background colour, background mode and text colour that the drawing code reads.
 */
#include "platform/gui/Canvas.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/QtGraphics.h"
#include "platform/gui/RasterOps.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

// ---- Helpers ----------------------------------------------------------------------------

namespace {

// The dash patterns of thin styled pens, in pixels: on, off, on, ...
struct TDashPattern {
  // Dash and gap lengths alternate, starting with a dash; only the first Count entries are used.
  std::int32_t Lengths[6];
  std::int32_t Count;
};

// Returns null for psSolid, psClear, psInsideFrame and any other style, which all draw as solid
// lines where they draw at all.
const TDashPattern* DashPatternOf(TPenStyle style) {
  static constexpr TDashPattern Dash{{18, 6}, 2};
  static constexpr TDashPattern Dot{{3, 3}, 2};
  static constexpr TDashPattern DashDot{{9, 6, 3, 6}, 4};
  static constexpr TDashPattern DashDotDot{{9, 3, 3, 3, 3, 3}, 6};
  switch (style) {
    case psDash: return &Dash;
    case psDot: return &Dot;
    case psDashDot: return &DashDot;
    case psDashDotDot: return &DashDotDot;
    default: return nullptr;
  }
}

// Whether pixel number index of a styled line is in a dash (else a gap).
bool InDash(const TDashPattern& pattern, std::int32_t index) {
  // The period is the sum of all lengths, for example 18 + 6 = 24 for psDash.
  std::int32_t period = 0;
  for (std::int32_t i = 0; i < pattern.Count; ++i) period += pattern.Lengths[i];
  // With psDash, index 20 gives at = 20, which passes the dash of 18 with 2 left over and lands in
  // the gap (odd entry), so the pixel is a gap. The index is never negative, because callers
  // reduce it modulo 0x40000000.
  std::int32_t at = index % period;
  for (std::int32_t i = 0; i < pattern.Count; ++i) {
    if (at < pattern.Lengths[i]) return i % 2 == 0;
    at -= pattern.Lengths[i];
  }
  return false;
}

QPainter::CompositionMode CompositionOf(TPenMode mode) {
  static constexpr QPainter::CompositionMode Modes[] = {
      QPainter::RasterOp_ClearDestination,       QPainter::RasterOp_SetDestination,
      QPainter::CompositionMode_Destination,     QPainter::RasterOp_NotDestination,
      QPainter::CompositionMode_SourceOver,      QPainter::RasterOp_NotSource,
      QPainter::RasterOp_SourceOrNotDestination, QPainter::RasterOp_SourceAndNotDestination,
      QPainter::RasterOp_NotSourceOrDestination, QPainter::RasterOp_NotSourceAndDestination,
      QPainter::RasterOp_SourceOrDestination,    QPainter::RasterOp_NotSourceAndNotDestination,
      QPainter::RasterOp_SourceAndDestination,   QPainter::RasterOp_NotSourceOrNotDestination,
      QPainter::RasterOp_SourceXorDestination,   QPainter::RasterOp_NotSourceXorDestination,
  };
  // The table is indexed by the numeric value of the pen mode, so its order must follow the
  // TPenMode enumerators; a value past the end uses pmCopy's entry.
  return Modes[mode < std::size(Modes) ? mode : pmCopy];
}

// Extents in 64 bits: rectangles may reach far beyond the surface.
std::int64_t WideWidth(const TRect& r) { return static_cast<std::int64_t>(r.Right) - r.Left; }
// For example, Right = 2^31 - 1 and Left = -2 would overflow a 32-bit difference, but give 2^31 +
// 1 here.
std::int64_t WideHeight(const TRect& r) { return static_cast<std::int64_t>(r.Bottom) - r.Top; }

// Corners sorted, and held within a range no surface reaches, so that the
// pen's band around them cannot overflow.
constexpr std::int32_t CoordinateLimit = 1 << 29;
// A wide pen adds at most PenWidthLimit / 2 = 2^27 on either side of a clamped corner, so 2^29 +
// 2^27 stays well inside 32 bits.
constexpr std::int32_t PenWidthLimit = 1 << 28;

// Swapped corners are put in order, so (10, 10, 0, 0) becomes (0, 0, 10, 10) before each
// coordinate is clamped.
TRect Normalized(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  const auto limit = [](std::int32_t v) { return std::clamp(v, -CoordinateLimit, CoordinateLimit); };
  return {limit(std::min(left, right)), limit(std::min(top, bottom)), limit(std::max(left, right)),
          limit(std::max(top, bottom))};
}

// The pen as Qt draws it, for shapes Qt rasterises (ellipses, polygons and
// wide lines). Wide pens are solid, as on the classic platform.
QPen QtPenOf(const TPen& pen) {
  // A clear pen yields no outline; shapes filled through Qt still get their brush.
  if (pen.Style() == psClear) return Qt::NoPen;
  const std::int32_t width = std::max(pen.Width(), 1);
  QPen result(ColorToQColor(pen.Color()), width);
  // Only pens wider than one pixel get round caps; a one-pixel line with flat caps does not
  // overhang its end points.
  result.setCapStyle(width > 1 ? Qt::RoundCap : Qt::FlatCap);
  result.setJoinStyle(Qt::RoundJoin);
  if (width == 1) {
    // Cosmetic keeps the one-pixel width regardless of any painter transform, and only those pens
    // take the dash pattern.
    result.setCosmetic(true);
    if (const TDashPattern* pattern = DashPatternOf(pen.Style())) {
      QList<qreal> dashes;
      for (std::int32_t i = 0; i < pattern->Count; ++i) dashes.push_back(pattern->Lengths[i]);
      result.setDashPattern(dashes);
    }
  }
  return result;
}

// The brush as Qt fills with it: a colour, or one period of its pattern as
// a texture tiled from the surface's origin.
QBrush QtBrushOf(const TPatternSource& pattern) {
  // An empty pattern means no fill at all, as with a clear brush.
  if (pattern.Empty()) return Qt::NoBrush;
  if (pattern.Solid()) {
    TColor c = 0;
    // A solid pattern has the same colour everywhere, so its pixel at the origin stands for all of
    // them.
    pattern.At(0, 0, c);
    return QBrush(QColor::fromRgb(ColorToQRgb(c)));
  }
  QImage texture(pattern.PeriodX(), pattern.PeriodY(), QImage::Format_ARGB32);
  for (std::int32_t y = 0; y < pattern.PeriodY(); ++y)
    for (std::int32_t x = 0; x < pattern.PeriodX(); ++x) {
      TColor c = 0;
      // Pixels the pattern leaves out become fully transparent, so the destination shows through
      // them.
      texture.setPixel(x, y, pattern.At(x, y, c) ? ColorToQRgb(c) : 0u);
    }
  return QBrush(texture);
}

// ---- Text layout for DrawText -----------------------------------------------------------

struct TTextLine {
  QString Text;
  // -1 means no underline; otherwise the index is into Text after the prefix characters are
  // removed.
  qsizetype Underline = -1; // index of the character shown underlined
};

class TTextFormatter {
public:
  // The tab stop is eight average character widths, and at least 1, so that the division in
  // ForEachSegment never divides by zero.
  TTextFormatter(const QFont& font, std::uint32_t flags)
      : FMetrics(font), FFlags(flags), FTabWidth(std::max(1, 8 * FMetrics.averageCharWidth())) {}

  std::int32_t LineHeight() const { return FMetrics.height(); }
  std::int32_t Ascent() const { return FMetrics.ascent(); }

  // Width of a line, tabs expanded when asked.
  std::int32_t Width(const QString& text) const {
    std::int32_t x = 0;
    // The result is the x where the last segment ends: its tab-stop start plus its own advance.
    ForEachSegment(text, [&](const QString& segment, std::int32_t at) { x = at + Advance(segment); });
    return x;
  }

  // Each paragraph has its prefixes stripped before wrapping, so the underline index moves with
  // the text. The ellipsis is applied to every line afterwards, including lines produced by
  // wrapping.
  std::vector<TTextLine> Lines(const QString& text, std::int32_t width) const {
    std::vector<TTextLine> lines;
    for (const QString& paragraph : Paragraphs(text)) {
      const TTextLine line = StripPrefix(paragraph);
      if ((FFlags & DT_WORDBREAK) && !(FFlags & DT_SINGLELINE))
        Wrap(line, width, lines);
      else
        lines.push_back(line);
    }
    if (FFlags & DT_END_ELLIPSIS)
      for (TTextLine& line : lines) EndEllipsis(line, width);
    return lines;
  }

  void Draw(QPainter& painter, const TTextLine& line, std::int32_t x, std::int32_t y) const {
    const std::int32_t baseline = y + Ascent();
    ForEachSegment(line.Text, [&](const QString& segment, std::int32_t at) {
      painter.drawText(QPoint(x + at, baseline), segment);
    });
    // The underline is a one-pixel bar one pixel below the baseline, as wide as the marked
    // character, in the painter's pen colour. Its x counts the tab expansion of the text before
    // it.
    if (line.Underline < 0 || line.Underline >= line.Text.size()) return;
    const std::int32_t from = x + Width(line.Text.left(line.Underline));
    const std::int32_t w = Advance(line.Text.mid(line.Underline, 1));
    painter.fillRect(QRect(from, baseline + 1, w, 1), painter.pen().color());
  }

private:
  std::int32_t Advance(const QString& s) const { return FMetrics.horizontalAdvance(s); }

  // Calls f(segment, x) for each run between tabs; a tab moves x to the next stop.
  template <class F>
  void ForEachSegment(const QString& text, F&& f) const {
    std::int32_t x = 0;
    qsizetype start = 0;
    for (;;) {
      // Without DT_EXPANDTABS the whole text is one segment; Paragraphs has already turned its
      // tabs into blanks.
      const qsizetype tab = (FFlags & DT_EXPANDTABS) ? text.indexOf(u'\t', start) : -1;
      const QString segment = text.mid(start, tab < 0 ? -1 : tab - start);
      f(segment, x);
      if (tab < 0) return;
      // The next stop is strictly past the segment's end. With FTabWidth = 64 and a segment ending
      // at 70, x becomes (70 / 64 + 1) * 64 = 128; a segment ending exactly at 64 also moves on to
      // 128.
      x = ((x + Advance(segment)) / FTabWidth + 1) * FTabWidth;
      start = tab + 1;
    }
  }

  std::vector<QString> Paragraphs(QString text) const {
    if (!(FFlags & DT_EXPANDTABS)) text.replace(u'\t', u' ');
    // On a single line, breaks are removed outright rather than turned into blanks, so "a\nb"
    // becomes "ab".
    if (FFlags & DT_SINGLELINE) {
      text.remove(u'\r');
      text.remove(u'\n');
      return {text};
    }
    // "\r\n" is collapsed first so that it gives one break and not two; a lone "\r" then counts as
    // a break of its own.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    std::vector<QString> paragraphs;
    // Empty paragraphs are kept, so "a\n\nb" gives three lines, the middle one blank.
    for (const QString& p : text.split(u'\n')) paragraphs.push_back(p);
    return paragraphs;
  }

  // "&&" is a literal "&"; "&x" shows x underlined (the last such wins).
  TTextLine StripPrefix(const QString& text) const {
    // "&File" becomes "File" with Underline 0, and "a&&b" becomes "a&b" with no underline.
    if (FFlags & DT_NOPREFIX) return {text, -1};
    TTextLine line;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] != u'&') {
        line.Text += text[i];
        continue;
      }
      // A lone "&" at the end is dropped.
      if (++i >= text.size()) break;
      if (text[i] != u'&') line.Underline = line.Text.size();
      line.Text += text[i];
    }
    return line;
  }

  // The longest start of the line that fits width with "..." after it
  // (only "..." when none does); a line that fits stays as it is.
  void EndEllipsis(TTextLine& line, std::int32_t width) const {
    if (Width(line.Text) <= width) return;
    const QString dots = QStringLiteral("...");
    // Halving, not a character at a time: each try measures the whole start,
    // and a long caption would take seconds to paint.
    qsizetype keep = 0;
    // Prefix lengths 1 through size - 1 are searched. This relies on a longer prefix with "..."
    // never being narrower than a shorter one; keep stays 0 when no length fits.
    for (qsizetype low = 1, high = line.Text.size() - 1; low <= high;) {
      const qsizetype mid = low + (high - low) / 2;
      if (Width(line.Text.left(mid) + dots) <= width) {
        keep = mid;
        low = mid + 1;
      } else {
        high = mid - 1;
      }
    }
    line.Text = line.Text.left(keep) + dots;
    // The underlined character was cut away, so no underline is drawn.
    if (line.Underline >= keep) line.Underline = -1;
  }

  // Breaks a paragraph at blanks so that each line fits width; a word longer
  // than the width stands alone on its line.
  void Wrap(const TTextLine& paragraph, std::int32_t width, std::vector<TTextLine>& lines) const {
    const QString& text = paragraph.Text;
    qsizetype start = 0;
    // The loop runs at least once, so an empty paragraph still gives one empty line.
    do {
      // The last blank (or the end) before which the line still fits.
      qsizetype end = -1;
      // The candidate break points are each blank after start and the end of the text. Each
      // candidate is measured with its surrounding blanks trimmed.
      for (qsizetype k = start + 1; k <= text.size(); ++k) {
        if (k < text.size() && text[k] != u' ') continue;
        const bool fits = Width(text.mid(start, k - start).trimmed()) <= width;
        // The first candidate that does not fit ends the search. When an earlier candidate fitted,
        // end stays at that one; otherwise this candidate becomes the end, which puts the
        // over-wide word alone on its line.
        if (!fits && end >= 0) break;
        end = k;
        if (!fits) break;
      }
      if (end < 0) end = text.size();
      TTextLine line{text.mid(start, end - start), -1};
      while (line.Text.endsWith(u' ')) line.Text.chop(1);
      // The underline goes only to the line that contains its character, re-based to that line's
      // start.
      if (paragraph.Underline >= start && paragraph.Underline < end)
        line.Underline = paragraph.Underline - start;
      lines.push_back(line);
      start = end;
      while (start < text.size() && text[start] == u' ') ++start;
    } while (start < text.size());
  }

  // Measures the font passed to the constructor; every width and height above comes from it.
  QFontMetrics FMetrics;
  // The DT_ flags given to DrawText, which choose tab expansion, prefix handling, wrapping and
  // ellipsis.
  std::uint32_t FFlags;
  std::int32_t FTabWidth;
};

} // namespace

// ---- Scopes --------------------------------------------------------------------------------

// A QPainter session on a surface: aliased, ended before the surface keeps
// what was painted.
class TCanvas::TPaintScope {
public:
  // FSurface is declared before FPainter, so BeginPainting is called before the painter is
  // constructed on the device it returns.
  explicit TPaintScope(TCanvasSurface& surface) : FSurface(surface), FPainter(&surface.BeginPainting()) {
    // Antialiasing is turned off so that Qt's shapes and text keep hard pixel edges, matching the
    // pixels drawn directly.
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
  }
  ~TPaintScope() {
    // The painter must end before EndPainting, so that everything Qt drew has reached the device
    // when the surface takes it back.
    FPainter.end();
    FSurface.EndPainting();
  }
  TPaintScope(const TPaintScope&) = delete;
  TPaintScope& operator=(const TPaintScope&) = delete;
  QPainter& Painter() { return FPainter; }

private:
  // The surface whose BeginPainting opened this session and whose EndPainting closes it.
  TCanvasSurface& FSurface;
  QPainter FPainter;
};

// Changing before a drawing operation, Changed after it.
class TCanvas::TDrawScope {
public:
  // RequireSurface throws before Changing is called, so a canvas without a surface sends no
  // notifications at all.
  explicit TDrawScope(TCanvas& canvas) : FCanvas(canvas), FSurface(canvas.RequireSurface()) {
    FCanvas.Changing();
  }
  // Not after a failed operation, and never throwing out of unwinding.
  ~TDrawScope() {
    // Comparing against the count taken at construction tells whether an exception is leaving the
    // scope's own operation. In that case OnChange is skipped, which also keeps a throwing handler
    // from terminating the program during unwinding.
    if (std::uncaught_exceptions() == FExceptions) FCanvas.Changed();
  }
  TDrawScope(const TDrawScope&) = delete;
  TDrawScope& operator=(const TDrawScope&) = delete;
  TCanvasSurface& Surface() { return FSurface; }
  // A surface with no width or no height exists, but nothing can be painted on it; operations
  // still update their pen position and send both notifications.
  bool Paintable() const { return FSurface.Width() > 0 && FSurface.Height() > 0; }

private:
  TCanvas& FCanvas;
  TCanvasSurface& FSurface;
  // Initialised when the scope is constructed, after FSurface, so it records how many exceptions
  // were already in flight then.
  const int FExceptions = std::uncaught_exceptions();
};

// ---- TCanvas -------------------------------------------------------------------------------

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
  // Only the font and the brush are watched, so their colours and the background mode are cached
  // each time they change.
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FBrush->OnChange = [this](TObject*) { BrushChanged(); };
  // The initial calls give the cached colours and mode their first values from the default font
  // and brush.
  FontChanged();
  BrushChanged();
}

TCanvas::~TCanvas() = default;

TCanvasSurface* TCanvas::AcquireSurface() {
  // The handle is created lazily on first use; CreateHandle may still leave no surface, in which
  // case null is returned.
  if (!FSurface) CreateHandle();
  return FSurface;
}

TCanvasSurface& TCanvas::RequireSurface() {
  if (TCanvasSurface* surface = AcquireSurface()) return *surface;
  throw EInvalidOperation("Canvas does not allow drawing");
}

TRect TCanvas::ClipRect() const {
  // With no surface the clip is an empty rectangle, so every intersection with it fails.
  if (!FSurface) return {};
  return {0, 0, FSurface->Width(), FSurface->Height()};
}

void TCanvas::Lock() {
  // FLockCount counts entries, so a thread that locks twice must unlock twice.
  FLock.Enter();
  ++FLockCount;
}

void TCanvas::Unlock() {
  --FLockCount;
  FLock.Leave();
}

bool TCanvas::TryLock() {
  // Returns at once without waiting; the count changes only when the lock was taken.
  if (!FLock.TryEnter()) return false;
  ++FLockCount;
  return true;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::FontChanged() { FTextColor = FFont->Color(); }

void TCanvas::BrushChanged() {
  FBkColor = FBrush->Color();
  // The background is transparent only for a clear brush without a bitmap; a bitmap brush keeps it
  // opaque.
  FBkMode = FBrush->Style() == bsClear && !FBrush->Bitmap() ? TRANSPARENT : OPAQUE;
}

// Each setter returns the previous value so that callers such as BrushCopy can restore it.
TColor TCanvas::SetBkColor(TColor color) { return std::exchange(FBkColor, color); }
TColor TCanvas::SetTextColor(TColor color) { return std::exchange(FTextColor, color); }
std::int32_t TCanvas::SetBkMode(std::int32_t mode) { return std::exchange(FBkMode, mode); }

bool TCanvas::ThinPen() const { return FPen->Width() <= 1; }

// ---- Pixel drawing -------------------------------------------------------------------------

void TCanvas::BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, TColor color, TPenMode mode) {
  // Requires a surface; callers reach here only inside a TDrawScope. A row above or below the
  // surface is skipped, and the span is clipped to [0, Width) horizontally.
  if (y < 0 || y >= FSurface->Height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, FSurface->Width());
  if (x0 >= x1) return;
  const std::uint8_t function = PenModeFunction(mode);
  // Lines come here pixel by pixel: no allocation for a single one.
  const std::int32_t count = x1 - x0;
  TColor single = 0;
  std::vector<TColor> many;
  if (count > 1) many.resize(static_cast<std::size_t>(count));
  TColor* row = count > 1 ? many.data() : &single;
  FSurface->ReadPixels(x0, y, count, row);
  // Each destination pixel is combined with color by the pen mode's raster function.
  for (std::int32_t i = 0; i < count; ++i) row[i] = ApplyRop(function, color, 0, row[i]);
  FSurface->WritePixels(x0, y, count, row);
}

void TCanvas::FillPattern(const TRect& rect, TPenMode mode, const TColor* solid) {
  TRect r;
  // Only the part on the surface is filled; a rectangle wholly off it does nothing.
  if (!IntersectRect(r, rect, ClipRect())) return;
  const TPatternSource pattern(*this, false);
  // A given solid colour replaces the brush pattern; without one, an empty pattern fills nothing.
  if (!solid && pattern.Empty()) return;
  const std::uint8_t function = PenModeFunction(mode);
  std::vector<TColor> row(static_cast<std::size_t>(r.Width()));
  for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
    FSurface->ReadPixels(r.Left, y, r.Width(), row.data());
    for (std::int32_t x = r.Left; x < r.Right; ++x) {
      TColor p = solid ? ColorToDrawRGB(*solid) : 0;
      // The pattern is looked up at surface coordinates, so tiles line up from the surface origin.
      // Pixels the pattern omits keep their destination value.
      if (!solid && !pattern.At(x, y, p)) continue;
      TColor& d = row[static_cast<std::size_t>(x - r.Left)];
      d = ApplyRop(function, p, 0, d);
    }
    FSurface->WritePixels(r.Left, y, r.Width(), row.data());
  }
}

// Draws from from up to, but not including, to, so joined segments share no pixel; a second XOR
// pass over a joint would undo it. styleOffset carries the dash position from one segment to the
// next.
void TCanvas::ThinLine(TPoint from, TPoint to, std::int32_t& styleOffset) {
  const std::int64_t dx = static_cast<std::int64_t>(to.X) - from.X;
  const std::int64_t dy = static_cast<std::int64_t>(to.Y) - from.Y;
  const std::int64_t steps = std::max(std::abs(dx), std::abs(dy));
  const std::int32_t offset = styleOffset;
  // The offset advances by the full length even when the segment is clear or off the surface, and
  // is reduced modulo 0x40000000 so that it stays inside 32 bits.
  styleOffset = static_cast<std::int32_t>((offset + steps) % 0x40000000);
  if (steps == 0 || FPen->Style() == psClear) return;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const std::int64_t major0 = xMajor ? from.X : from.Y;
  const std::int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  // Only the steps whose major coordinate lies on the surface are walked.
  const std::int64_t limit = xMajor ? FSurface->Width() : FSurface->Height();
  // first and last are the step numbers whose major coordinate lies in [0, limit). For example,
  // major0 = -5, a positive step and limit = 10 give first = 5 and last = 14, which is then cut to
  // steps - 1.
  std::int64_t first = majorStep > 0 ? -major0 : major0 - (limit - 1);
  std::int64_t last = majorStep > 0 ? limit - 1 - major0 : major0;
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, steps - 1);

  const TColor color = ColorToDrawRGB(FPen->Color());
  const TColor gap = ColorToDrawRGB(FBkColor);
  const TDashPattern* dashes = DashPatternOf(FPen->Style());
  const std::int64_t minorDelta = xMajor ? dy : dx;
  for (std::int64_t i = first; i <= last; ++i) {
    // The minor coordinate rounded to the nearest pixel, halves away from the start.
    const __int128 num = static_cast<__int128>(2 * i) * std::abs(minorDelta) + steps;
    // From (0, 0) to (4, 1): steps = 4 and minorDelta = 1, so i = 0..3 gives num = 4, 6, 8, 10 and
    // minor offsets 0, 0, 1, 1. The pixels drawn are (0,0), (1,0), (2,1) and (3,1).
    const auto minorOffset = static_cast<std::int64_t>(num / (2 * steps)) * (minorDelta < 0 ? -1 : 1);
    const std::int64_t major = major0 + i * majorStep;
    const std::int64_t minor = (xMajor ? from.Y : from.X) + minorOffset;
    const auto px = static_cast<std::int32_t>(xMajor ? major : minor);
    const auto py = static_cast<std::int32_t>(xMajor ? minor : major);
    // The minor coordinate can still fall off the surface, so each pixel is checked as well.
    if (px < 0 || py < 0 || px >= FSurface->Width() || py >= FSurface->Height()) continue;
    if (dashes && !InDash(*dashes, static_cast<std::int32_t>((offset + i) % 0x40000000))) {
      // Gaps take the background colour only when the background is opaque; a transparent
      // background leaves gap pixels untouched.
      if (FBkMode == OPAQUE) BlendSpan(py, px, px + 1, gap, FPen->Mode());
      continue;
    }
    BlendSpan(py, px, px + 1, color, FPen->Mode());
  }
}

void TCanvas::ThinOutline(std::span<const TPoint> points, bool closed) {
  std::int32_t styleOffset = 0;
  // One styleOffset runs through every segment, so dashes continue across corners instead of
  // restarting at each vertex.
  for (std::size_t i = 1; i < points.size(); ++i) ThinLine(points[i - 1], points[i], styleOffset);
  // The closing edge runs from the last point back to the first; because it excludes its end, the
  // first point is not drawn twice.
  if (closed && points.size() > 1) ThinLine(points.back(), points.front(), styleOffset);
}

void TCanvas::WideRectangleFrame(const TRect& outer, std::int32_t width, TRect& inner) {
  inner = outer;
  // inner is the hole left by the frame; the caller fills it. For outer (0,0,10,10) and width 3 it
  // is (3,3,7,7).
  InflateRect(inner, -width, -width);
  const TColor color = ColorToDrawRGB(FPen->Color());
  const std::int32_t top = std::max(outer.Top, 0), bottom = std::min(outer.Bottom, FSurface->Height());
  for (std::int32_t y = top; y < bottom; ++y) {
    // In that example, rows 0-2 and 7-9 are whole spans, while rows 3-6 paint [0,3) and [7,10). A
    // width too large for the rectangle leaves inner empty, so every row is whole.
    if (y >= inner.Top && y < inner.Bottom && inner.Left < inner.Right) {
      BlendSpan(y, outer.Left, inner.Left, color, FPen->Mode());
      BlendSpan(y, inner.Right, outer.Right, color, FPen->Mode());
    } else {
      BlendSpan(y, outer.Left, outer.Right, color, FPen->Mode());
    }
  }
}

// ---- Drawing operations -----------------------------------------------------------------

void TCanvas::LineTo(std::int32_t x, std::int32_t y) {
  TDrawScope scope(*this);
  const TPoint from = FPenPos;
  // The pen position moves to the end point even when nothing is drawn.
  FPenPos = {x, y};
  if (!scope.Paintable() || FPen->Style() == psClear) return;
  if (ThinPen()) {
    std::int32_t styleOffset = 0;
    // A fresh offset of 0 starts the dash pattern anew on each LineTo.
    ThinLine(from, FPenPos, styleOffset);
    return;
  }
  TPaintScope paint(scope.Surface());
  // The pen mode is mapped to a Qt composition or raster operation, so wide lines combine with the
  // destination too.
  paint.Painter().setCompositionMode(CompositionOf(FPen->Mode()));
  paint.Painter().setPen(QtPenOf(*FPen));
  paint.Painter().drawLine(from.X, from.Y, x, y);
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  TDrawScope scope(*this);
  if (!scope.Paintable() || points.size() < 2 || FPen->Style() == psClear) return;
  // Thin pens go through ThinOutline, pixel exact, with the dash pattern continuing along the
  // whole polyline.
  if (ThinPen()) return ThinOutline(points, false);
  QPolygon polygon;
  for (const TPoint& p : points) polygon << QPoint(p.X, p.Y);
  TPaintScope paint(scope.Surface());
  paint.Painter().setCompositionMode(CompositionOf(FPen->Mode()));
  paint.Painter().setPen(QtPenOf(*FPen));
  paint.Painter().drawPolyline(polygon);
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  TDrawScope scope(*this);
  // Two points are enough for a polygon; the edge back to the first point is drawn as well.
  if (!scope.Paintable() || points.size() < 2) return;
  QPolygon polygon;
  for (const TPoint& p : points) polygon << QPoint(p.X, p.Y);
  {
    TPaintScope paint(scope.Surface());
    QPainter& painter = paint.Painter();
    painter.setCompositionMode(CompositionOf(FPen->Mode()));
    // The composition mode set from the pen also applies to the brush fill.
    painter.setBrush(QtBrushOf(TPatternSource(*this, false)));
    // Thin outlines are drawn below, pixel exact.
    painter.setPen(ThinPen() ? QPen(Qt::NoPen) : QtPenOf(*FPen));
    // Odd-even filling leaves holes where the outline crosses itself.
    painter.drawPolygon(polygon, Qt::OddEvenFill);
  }
  // The painting session ended at the close of the inner block, so the fill has reached the
  // surface before the outline reads and rewrites its pixels.
  if (ThinPen()) ThinOutline(points, true);
}

void TCanvas::Rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  TDrawScope scope(*this);
  const TRect r = Normalized(left, top, right, bottom);
  // A rectangle with no width or height draws nothing, not even its outline.
  if (!scope.Paintable() || IsRectEmpty(r)) return;
  TRect inside = r;
  if (FPen->Style() == psClear) {
    // The classic platform leaves the last column and row unfilled here.
    inside = {r.Left, r.Top, r.Right - 1, r.Bottom - 1};
  } else if (ThinPen()) {
    const TPoint corners[] = {
        {r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1}};
    const TColor penColor = FPen->Color();
    // A rectangle one pixel wide or tall is filled with the pen colour in one pass. Tracing its
    // outline would visit the same pixels twice, and an XOR pen would cancel itself out.
    if (WideWidth(r) == 1 || WideHeight(r) == 1)
      FillPattern(r, FPen->Mode(), &penColor);
    else
      ThinOutline(corners, true);
    // The brush fills only inside the one-pixel outline.
    InflateRect(inside, -1, -1);
  } else {
    // A wide pen straddles the outline, or stays inside with psInsideFrame.
    const std::int32_t w = std::min(FPen->Width(), PenWidthLimit);
    // For w = 3, before = after = 1, so the band covers one pixel on each side of the edge pixels.
    // For w = 4, before = 1 and after = 2.
    const std::int32_t before = (w - 1) / 2, after = w - 1 - before;
    TRect outer = r;
    if (FPen->Style() != psInsideFrame)
      outer = {r.Left - before, r.Top - before, r.Right + after, r.Bottom + after};
    // WideRectangleFrame also returns the inner rectangle, which the brush then fills.
    WideRectangleFrame(outer, w, inside);
  }
  FillPattern(inside, FPen->Mode());
}

void TCanvas::Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  TDrawScope scope(*this);
  const TRect r = Normalized(left, top, right, bottom);
  if (!scope.Paintable() || IsRectEmpty(r)) return;
  TPaintScope paint(scope.Surface());
  QPainter& painter = paint.Painter();
  painter.setCompositionMode(CompositionOf(FPen->Mode()));
  painter.setBrush(QtBrushOf(TPatternSource(*this, false)));
  painter.setPen(QtPenOf(*FPen));
  // The box is one pixel smaller than the rectangle in each dimension.
  QRect box(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
  if (FPen->Style() == psInsideFrame && FPen->Width() > 1) {
    // With an inside-frame pen of width 6, the box shrinks by 3 on each side, so the stroke
    // straddling its edge stays within the rectangle.
    const std::int32_t inset = FPen->Width() / 2;
    box.adjust(inset, inset, -inset, -inset);
  }
  painter.drawEllipse(box);
}

void TCanvas::FillRect(const TRect& rect) {
  TDrawScope scope(*this);
  // The brush is laid down with pmCopy whatever the pen mode is; parts off the surface are clipped
  // away.
  FillPattern(rect, pmCopy);
}

void TCanvas::FrameRect(const TRect& rect) {
  TDrawScope scope(*this);
  if (IsRectEmpty(rect)) return;
  // The top and bottom rows come first. For a rectangle one pixel tall they are the same row.
  FillPattern({rect.Left, rect.Top, rect.Right, rect.Top + 1}, pmCopy);
  FillPattern({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, pmCopy);
  // At a height of two or less the two rows already cover every pixel, so no side columns are
  // drawn.
  if (WideHeight(rect) <= 2) return;
  FillPattern({rect.Left, rect.Top + 1, rect.Left + 1, rect.Bottom - 1}, pmCopy);
  FillPattern({rect.Right - 1, rect.Top + 1, rect.Right, rect.Bottom - 1}, pmCopy);
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  TDrawScope scope(*this);
  if (IsRectEmpty(rect)) return;
  // Pixels of the frame where x + y is even, each inverted once; only the
  // part on the surface is walked.
  const auto invert = [this](std::int32_t x, std::int32_t y) {
    // x + y is tested for evenness, so a negative odd sum (remainder -1) is skipped just as a
    // positive one is. XOR with white makes a second call on the same rectangle restore the
    // pixels.
    if ((x + y) % 2 == 0) BlendSpan(y, x, x + 1, clWhite, pmXor);
  };
  const TRect clip = ClipRect();
  for (std::int32_t x = std::max(rect.Left, clip.Left); x < std::min(rect.Right, clip.Right); ++x) {
    invert(x, rect.Top);
    // The bottom row is skipped when it is the top row, so no pixel is inverted twice.
    if (WideHeight(rect) > 1) invert(x, rect.Bottom - 1);
  }
  // The side columns leave out the top and bottom rows, which are already done.
  for (std::int32_t y = std::max(rect.Top + 1, clip.Top); y < std::min(rect.Bottom - 1, clip.Bottom); ++y) {
    invert(rect.Left, y);
    if (WideWidth(rect) > 1) invert(rect.Right - 1, y);
  }
}

TColor TCanvas::Pixels(std::int32_t x, std::int32_t y) {
  TCanvasSurface& surface = RequireSurface();
  // A point off the surface gives CLR_INVALID; a missing surface throws in RequireSurface instead.
  if (!PtInRect(ClipRect(), {x, y})) return CLR_INVALID;
  TColor color = 0;
  surface.ReadPixels(x, y, 1, &color);
  return color;
}

void TCanvas::SetPixels(std::int32_t x, std::int32_t y, TColor color) {
  TDrawScope scope(*this);
  if (!PtInRect(ClipRect(), {x, y})) return;
  // The colour is converted for drawing before it is written, unlike the raw value that Pixels
  // returns.
  const TColor c = ColorToDrawRGB(color);
  scope.Surface().WritePixels(x, y, 1, &c);
}

// ---- Text --------------------------------------------------------------------------------------

std::int32_t TCanvas::TextWidth(const std::string& text) const {
  return QFontMetrics(QtFont(*FFont)).horizontalAdvance(QtText(text));
}

// The height is the font's line height, whatever the text.
std::int32_t TCanvas::TextHeight(const std::string&) const { return QFontMetrics(QtFont(*FFont)).height(); }

void TCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text) {
  TDrawScope scope(*this);
  const std::int32_t width = TextWidth(text);
  // The pen position moves to the end of the text on the same y, even when nothing is painted.
  FPenPos = {x + width, y};
  if (!scope.Paintable()) return;
  const QFont font = QtFont(*FFont);
  const QFontMetrics metrics(font);
  TPaintScope paint(scope.Surface());
  QPainter& painter = paint.Painter();
  painter.translate(x, y);
  // Orientation is given in tenths of a degree; the negative angle turns the text
  // counter-clockwise on the y-down surface.
  if (FFont->Orientation() != 0) painter.rotate(-FFont->Orientation() / 10.0);
  // The background box is filled after the rotation, so it turns with the text.
  if (FBkMode == OPAQUE) painter.fillRect(QRect(0, 0, width, metrics.height()), ColorToQColor(FBkColor));
  painter.setFont(font);
  painter.setPen(ColorToQColor(FTextColor));
  painter.drawText(QPoint(0, metrics.ascent()), QtText(text));
}

void TCanvas::TextRect(const TRect& rect, std::int32_t x, std::int32_t y, const std::string& text) {
  TDrawScope scope(*this);
  if (!scope.Paintable()) return;
  const QFont font = QtFont(*FFont);
  TPaintScope paint(scope.Surface());
  QPainter& painter = paint.Painter();
  const QRect clip(rect.Left, rect.Top, rect.Width(), rect.Height());
  painter.setClipRect(clip);
  // When opaque, the whole clip rectangle is filled, not just the text's extent.
  if (FBkMode == OPAQUE) painter.fillRect(clip, ColorToQColor(FBkColor));
  painter.setFont(font);
  painter.setPen(ColorToQColor(FTextColor));
  // (x, y) is the top left of the text, so the baseline lies one ascent below y.
  painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), QtText(text));
}

std::int32_t TCanvas::DrawText(const std::string& text, TRect& rect, std::uint32_t flags) {
  const QFont font = QtFont(*FFont);
  const TTextFormatter formatter(font, flags);
  // Wrapping and ellipsis use the rectangle's width as given, DT_CALCRECT included. Empty text
  // gives no lines and a height of 0.
  const std::vector<TTextLine> lines =
      text.empty() ? std::vector<TTextLine>{} : formatter.Lines(QtText(text), rect.Width());
  const std::int32_t lineHeight = formatter.LineHeight();
  const auto height = static_cast<std::int32_t>(lines.size()) * lineHeight;
  // Measuring needs no surface and sends no notifications: only Right and Bottom are changed, to
  // the widest line and the total height.
  if (flags & DT_CALCRECT) {
    std::int32_t width = 0;
    for (const TTextLine& line : lines) width = std::max(width, formatter.Width(line.Text));
    rect.Right = rect.Left + width;
    rect.Bottom = rect.Top + height;
    return height;
  }
  TDrawScope scope(*this);
  if (!scope.Paintable() || lines.empty()) return height;
  std::int32_t y = rect.Top;
  // Vertical alignment applies only to single-line text; otherwise lines start at the top.
  if (flags & DT_SINGLELINE) {
    if (flags & DT_BOTTOM)
      y = rect.Bottom - lineHeight;
    else if (flags & DT_VCENTER)
      y = rect.Top + (rect.Height() - lineHeight) / 2;
  }
  TPaintScope paint(scope.Surface());
  QPainter& painter = paint.Painter();
  if (!(flags & DT_NOCLIP)) painter.setClipRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
  painter.setFont(font);
  painter.setPen(ColorToQColor(FTextColor));
  for (const TTextLine& line : lines) {
    const std::int32_t w = formatter.Width(line.Text);
    std::int32_t x = rect.Left;
    if (flags & DT_RIGHT)
      x = rect.Right - w;
    else if (flags & DT_CENTER)
      x = rect.Left + (rect.Width() - w) / 2;
    // When opaque, each line gets a background just as wide as its own text.
    if (FBkMode == OPAQUE) painter.fillRect(QRect(x, y, w, lineHeight), ColorToQColor(FBkColor));
    formatter.Draw(painter, line, x, y);
    y += lineHeight;
  }
  // The height returned is the lines times the line height, whether or not anything was painted.
  return height;
}

// ---- Pictures and blits -----------------------------------------------------------------------

void TCanvas::Draw(std::int32_t x, std::int32_t y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  // The picture keeps its own size, placed with its top left at (x, y).
  StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  TDrawScope scope(*this);
  // The graphic paints itself onto this canvas inside the rectangle; the scope brackets it with
  // one pair of notifications.
  graphic->Draw(*this, rect);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  TDrawScope scope(*this);
  // The canvas's FCopyMode decides how the source pixels combine with the destination.
  StretchBlt(this, dest.Left, dest.Top, dest.Width(), dest.Height(), canvas, source.Left, source.Top,
             source.Width(), source.Height(), FCopyMode);
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) {
  if (!bitmap || bitmap->Empty()) return;
  TDrawScope scope(*this);
  // The picture, then the brush laid down where a mask of color is white:
  // (mask AND brush) OR (NOT mask AND dest).
  const std::unique_ptr<TBitmap> mask = ColorMask(*bitmap, color);
  StretchBlt(this, dest.Left, dest.Top, dest.Width(), dest.Height(), bitmap->Canvas(), source.Left,
             source.Top, source.Width(), source.Height(), SRCCOPY);
  // Black text and white background colours are set for the mask pass, then restored afterwards
  // from the returned previous values.
  const TColor oldText = SetTextColor(clBlack);
  const TColor oldBk = SetBkColor(clWhite);
  StretchBlt(this, dest.Left, dest.Top, dest.Width(), dest.Height(), mask->Canvas(), source.Left, source.Top,
             source.Width(), source.Height(), 0x00E20746);
  SetTextColor(oldText);
  SetBkColor(oldBk);
}

// ---- Frame3D ------------------------------------------------------------------------------------

void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, std::int32_t width) {
  // A null canvas does nothing; a width of zero or less draws nothing and leaves rect as it is.
  if (!canvas) return;
  TCanvas::TDrawScope scope(*canvas);
  for (std::int32_t ring = 0; ring < width; ++ring) {
    const TRect& r = rect;
    if (!IsRectEmpty(r)) {
      // Top row and left column, each without its last pixel, in topColor;
      // bottom row and right column whole in bottomColor.
      canvas->FillSolid({r.Left, r.Top, r.Right - 1, r.Top + 1}, topColor);
      canvas->FillSolid({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, topColor);
      // The bottom row and right column are whole, so they own the corner pixels that the top row
      // and left column leave out.
      canvas->FillSolid({r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomColor);
      canvas->FillSolid({r.Right - 1, r.Top, r.Right, r.Bottom - 1}, bottomColor);
    }
    // The rectangle shrinks by one on each side after every ring, so the caller gets back the
    // inner rectangle. For example, (0,0,10,10) with width 2 ends as (2,2,8,8); an empty rectangle
    // is not drawn but still shrinks.
    InflateRect(rect, -1, -1);
  }
}
