/*
 * Implements TGraphic's file and change-notice plumbing and TBitmap, which keeps its pixels in one
 * TDib. The pixels are reachable three ways: clipped colour spans, raw scan lines, and a lazily
 * made TCanvas that draws through the private TSurface adapter. Replacing the DIB goes through
 * SetDib, which fires Changed, and TBitmap::Changed stays quiet while a silent edit is open.
 * Transparent drawing builds a monochrome mask with ColorMask and combines three stretched blits.
 * Streams carry the DIB as BMP data through ReadBmp and WriteBmp.
 */
#include "platform/gui/Bitmap.h"

#include "platform/gui/BmpFile.h"
#include "platform/gui/QtGraphics.h"
#include "platform/gui/RasterOps.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <optional>

// ---- TGraphic --------------------------------------------------------------------

void TGraphic::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  Changed();
}

void TGraphic::SetMaxShownSize(std::int32_t, std::int32_t) {}

void TGraphic::LoadFromFile(const std::string& fileName) {
  // A failing LoadFromStream propagates from here, and the file stream closes as the exception
  // unwinds.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  // The whole image is built in memory first, so a failing SaveToStream leaves the existing file
  // untouched.
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(fileName);
}

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

// ---- The bitmap as a canvas surface ----------------------------------------------

class TBitmap::TSurface : public TCanvasSurface {
public:
  explicit TSurface(TBitmap& owner) : FOwner(owner) {}

  std::int32_t Width() const override { return FOwner.FDib.Width(); }
  std::int32_t Height() const override { return FOwner.FDib.Height(); }
  bool Monochrome() const override { return FOwner.FDib.Monochrome(); }
  void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const override {
    FOwner.FDib.ReadPixels(x, y, count, pixels);
  }
  void WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) override {
    FOwner.FDib.WritePixels(x, y, count, pixels);
  }

  // A 32-bit bitmap is painted in place; other depths through an RGB copy
  // that EndPainting stores back.
  QImage& BeginPainting() override {
    TDib& dib = FOwner.FDib;
    if (dib.BitCount() == 32) {
      // This QImage wraps the DIB's own buffer without copying, so painting writes straight into
      // the pixels; EndPainting drops the wrapper again.
      FImage = QImage(dib.Bits(), dib.Width(), dib.Height(), dib.Stride(), QImage::Format_RGB32);
      return FImage;
    }
    FImage = QImage(dib.Width(), dib.Height(), QImage::Format_RGB32);
    std::vector<TColor> line(static_cast<std::size_t>(dib.Width()));
    for (std::int32_t y = 0; y < dib.Height(); ++y) {
      dib.ReadPixels(0, y, dib.Width(), line.data());
      auto* out = reinterpret_cast<QRgb*>(FImage.scanLine(y));
      // Each row is read as colours and converted one pixel at a time through ColorToQRgb.
      std::transform(line.begin(), line.end(), out, ColorToQRgb);
    }
    return FImage;
  }

  void EndPainting() override {
    TDib& dib = FOwner.FDib;
    // A 32-bit image was painted in place, so only the copy needs writing back row by row.
    if (dib.BitCount() != 32) {
      std::vector<TColor> line(static_cast<std::size_t>(dib.Width()));
      for (std::int32_t y = 0; y < dib.Height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(FImage.constScanLine(y));
        std::transform(in, in + line.size(), line.begin(), QRgbToColor);
        dib.WritePixels(0, y, dib.Width(), line.data());
      }
    }
    // Releasing the image also drops any view it held of the DIB buffer.
    FImage = QImage();
  }

private:
  TBitmap& FOwner;
  QImage FImage;
};

namespace {

// Sets a canvas's text and background colours for a while.
class TBlitColors {
public:
  TBlitColors(TCanvas& canvas, TColor text, TColor background)
      : FCanvas(canvas), FText(canvas.SetTextColor(text)), FBk(canvas.SetBkColor(background)) {}
  ~TBlitColors() {
    FCanvas.SetTextColor(FText);
    FCanvas.SetBkColor(FBk);
  }
  TBlitColors(const TBlitColors&) = delete;
  TBlitColors& operator=(const TBlitColors&) = delete;

private:
  TCanvas& FCanvas;
  TColor FText;
  TColor FBk;
};

std::int32_t BitCountOf(TPixelFormat format) {
  // Indexed by the enum's value: pf1bit is 0, so pf24bit (3) maps to 24.
  static constexpr std::int32_t Counts[] = {1, 4, 8, 24, 32};
  return Counts[format];
}

} // namespace

// ---- TBitmap ---------------------------------------------------------------------

TBitmap::TBitmap() : FSurface(std::make_unique<TSurface>(*this)) {}

TBitmap::~TBitmap() = default;

void TBitmap::Assign(TPersistent* source) {
  if (!source) {
    SetDib(TDib());
    return;
  }
  auto* bitmap = dynamic_cast<TBitmap*>(source);
  if (!bitmap) return TGraphic::Assign(source);
  // Self-assignment returns without copying and fires no notice.
  if (bitmap == this) return;
  // The DIB is copied directly rather than through SetDib, so the single Changed at the end is the
  // only notice.
  FDib = bitmap->FDib;
  FTransparentColor = bitmap->FTransparentColor;
  FTransparentMode = bitmap->FTransparentMode;
  // SetTransparent notifies only on a change; one notice is enough.
  BeginSilentEdit();
  SetTransparent(bitmap->Transparent());
  EndSilentEdit();
  Changed();
}

void TBitmap::SetDib(TDib dib) {
  FDib = std::move(dib);
  Changed();
}

void TBitmap::SetSize(std::int32_t width, std::int32_t height) {
  // Negative sizes clamp to 0, so SetSize(-5, 3) asks for 0 by 3.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;
  SetDib(FDib.Resized(width, height, clWhite));
}

TPixelFormat TBitmap::PixelFormat() const {
  // Any depth other than 1, 4, 8 or 24 reports as pf32bit.
  switch (FDib.BitCount()) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == PixelFormat()) return;
  SetDib(FDib.Converted(BitCountOf(value)));
}

void TBitmap::SetMonochrome(bool value) {
  if (value == Monochrome()) return;
  // Leaving monochrome always goes to 32 bits, whatever the depth was before.
  if (!value) return SetPixelFormat(pf32bit);
  // A 1-bit picture with other colours is converted, not relabelled.
  TDib dib = FDib.BitCount() == 1 ? FDib.Converted(32) : FDib;
  SetDib(dib.Converted(1));
}

void TBitmap::SetPalette(const std::vector<TColor>& palette) {
  // Only depths of 8 bits or fewer carry a table; above that the call returns without touching
  // anything or firing Changed.
  if (FDib.BitCount() > 8) return;
  FDib.SetPalette(palette);
  Changed();
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TCanvas>();
    FCanvas->SetSurface(FSurface.get());
    // Canvas drawing reports through the bitmap's own Changed, so a silent edit mutes canvas
    // drawing too.
    FCanvas->OnChange = [this](TObject*) { Changed(); };
  }
  return FCanvas.get();
}

std::uint8_t* TBitmap::ScanLine(std::int32_t row) {
  // Writes made through the returned row pointer fire no Changed.
  if (row < 0 || row >= Height()) throw EInvalidGraphicOperation("Scan line index out of range");
  return FDib.Row(row);
}

const std::uint8_t* TBitmap::ScanLine(std::int32_t row) const {
  if (row < 0 || row >= Height()) throw EInvalidGraphicOperation("Scan line index out of range");
  return FDib.Row(row);
}

namespace {

// The part of a span inside [0, width); false when none.
bool ClipSpan(std::int32_t width, std::int32_t& x, std::int32_t& count, std::int32_t& skip) {
  // skip counts the caller's buffer entries left of column 0. Example: width 10, x = -3, count 5
  // gives skip 3, end = min(2, 10) = 2, x = 0, count 2, so entries 3 and 4 map to columns 0 and 1.
  skip = x < 0 ? -x : 0;
  // The sum is taken in 64 bits, so a large x plus count cannot overflow.
  const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(x) + count, width);
  x = std::max(x, 0);
  count = static_cast<std::int32_t>(std::max<std::int64_t>(end - x, 0));
  return count > 0;
}

} // namespace

void TBitmap::ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const {
  std::int32_t skip;
  // A row outside the bitmap, or a span wholly outside it, leaves the buffer untouched.
  if (y < 0 || y >= Height() || !ClipSpan(Width(), x, count, skip)) return;
  // Offsetting by skip lines the buffer up with the first visible column.
  FDib.ReadPixels(x, y, count, pixels + skip);
}

void TBitmap::WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) {
  std::int32_t skip;
  if (y < 0 || y >= Height() || !ClipSpan(Width(), x, count, skip)) return;
  FDib.WritePixels(x, y, count, pixels + skip);
}

TColor TBitmap::TransparentColor() const {
  if (FTransparentMode == tmFixed) return FTransparentColor;
  if (Empty()) return clDefault;
  TColor color;
  // Row Height() - 1 is the bottom row, since row 0 is the top.
  FDib.ReadPixels(0, Height() - 1, 1, &color);
  return color;
}

void TBitmap::SetTransparentColor(TColor value) {
  // The mode follows the colour: clDefault means tmAuto, anything else tmFixed.
  const TTransparentMode mode = value == clDefault ? tmAuto : tmFixed;
  if (value == FTransparentColor && mode == FTransparentMode) return;
  FTransparentColor = value;
  FTransparentMode = mode;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
  if (value == FTransparentMode) return;
  // Switching to tmFixed pins whatever TransparentColor reports now. On an empty bitmap that is
  // clDefault, so the mode stays tmAuto.
  SetTransparentColor(value == tmAuto ? clDefault : TransparentColor());
}

// ReadBmp builds the whole DIB before SetDib runs, so a throw leaves this bitmap as it was.
void TBitmap::LoadFromStream(TStream& stream) { SetDib(ReadBmp(stream)); }

void TBitmap::SaveToStream(TStream& stream) { WriteBmp(stream, FDib); }

void TBitmap::LoadFromResourceName(const std::string& name) {
  const std::optional<std::string> data = LoadResourceData(":/bitmaps/" + name + ".bmp");
  if (!data) throw EResNotFound("Resource " + name + " not found");
  TMemoryStream stream;
  // The resource bytes are copied into a memory stream and rewound, so LoadFromStream starts at
  // the BMP header.
  stream.WriteBuffer(data->data(), static_cast<std::int32_t>(data->size()));
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TBitmap::DefineProperties(TFiler& filer) {
  TGraphic::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "Data", [this](TStream& stream) { LoadFromStream(stream); },
      [this](TStream& stream) { SaveToStream(stream); }, !Empty());
}

void TBitmap::Changed() {
  if (FSilentEdits == 0) TGraphic::Changed();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty()) return;
  if (Transparent()) return DrawTransparent(canvas, rect);
  // Plain drawing stretches the whole bitmap into rect using the destination canvas's copy mode.
  StretchBlt(&canvas, rect.Left, rect.Top, rect.Width(), rect.Height(), Canvas(), 0, 0, Width(), Height(),
             canvas.CopyMode());
}

void TBitmap::DrawTransparent(TCanvas& canvas, const TRect& rect) {
  // The mask is white where a pixel equals the transparent colour and black elsewhere.
  const std::unique_ptr<TBitmap> mask = ColorMask(*this, TransparentColor());
  // dest ^ src, kept only under the mask, ^ src again: the destination
  // where transparent, the picture elsewhere; the picture is not touched.
  const auto blit = [&](TCanvas* source, std::uint32_t rop) {
    StretchBlt(&canvas, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0, Width(), Height(),
               rop);
  };
  blit(Canvas(), SRCINVERT);
  {
    // A monochrome source blits its white bits as the background colour and its black bits as the
    // text colour. Under SRCAND, white keeps the xor-ed destination where the picture is
    // transparent and black clears it elsewhere.
    const TBlitColors colors(canvas, clBlack, clWhite);
    blit(mask->Canvas(), SRCAND);
  }
  blit(Canvas(), SRCINVERT);
}

std::unique_ptr<TBitmap> ColorMask(const TBitmap& bitmap, TColor color) {
  // The key is resolved first, so a system colour matches the pixels it was drawn as.
  const TColor match = ColorToDrawRGB(color);
  auto mask = std::make_unique<TBitmap>();
  mask->SetMonochrome(true);
  mask->SetSize(bitmap.Width(), bitmap.Height());
  std::vector<TColor> line(static_cast<std::size_t>(bitmap.Width()));
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    bitmap.ReadPixels(0, y, bitmap.Width(), line.data());
    // White marks the pixels to treat as transparent.
    for (TColor& c : line) c = c == match ? clWhite : clBlack;
    mask->WritePixels(0, y, bitmap.Width(), line.data());
  }
  return mask;
}
