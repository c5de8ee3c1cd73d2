#include "platform/gui/Jpeg.h"

#include "platform/gui/RasterOps.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"

#include <csetjmp>
#include <cstdio>
// The library's header needs the C stdio declarations first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <limits>

namespace {

// Decoding to a larger picture is refused: a few hundred bytes of data can
// declare gigabytes of pixels. 16 megapixels are 48 MB at 24 bits.
constexpr std::uint64_t MaxPixels = std::uint64_t{1} << 24;
// The library's own working memory for one picture (a progressive one keeps
// all its coefficients, at full size, whatever the scaling); past it the
// library refuses the picture.
constexpr long MaxLibraryMemory = 128L << 20;

// The library reports a fatal error by calling error_exit, which must not
// return. Throwing a C++ exception through the library's C frames is
// unsafe, so error_exit jumps back to the step that called the library; each
// step below holds only plain C data, so the jump skips no destructor, and
// the exception is raised after it.
struct TJpegError {
  jpeg_error_mgr Manager; // first: the library sees only this part
  std::jmp_buf Jump;
};

struct TJpegDecoder {
  jpeg_decompress_struct Info;
  TJpegError Error;
  bool Created;
};

void ErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  std::longjmp(error->Jump, 1);
}

// Warnings (such as data that ends early) are not failures: the picture
// shows what could be decoded. Nothing is printed.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

// The steps; each answers 0 or the library's message code.
int ReadHeader(TJpegDecoder& d, const std::uint8_t* data, std::size_t size) {
  d.Info.err = jpeg_std_error(&d.Error.Manager);
  d.Error.Manager.error_exit = ErrorExit;
  d.Error.Manager.emit_message = EmitMessage;
  d.Error.Manager.output_message = OutputMessage;
  if (setjmp(d.Error.Jump)) return d.Error.Manager.msg_code;
  jpeg_create_decompress(&d.Info);
  d.Created = true;
  d.Info.mem->max_memory_to_use = MaxLibraryMemory;
  jpeg_mem_src(&d.Info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&d.Info, TRUE);
  return 0;
}

int StartDecompress(TJpegDecoder& d) {
  if (setjmp(d.Error.Jump)) return d.Error.Manager.msg_code;
#ifdef JCS_EXTENSIONS
  d.Info.out_color_space = JCS_EXT_BGR; // the bitmap's own byte order
#else
  d.Info.out_color_space = JCS_RGB;
#endif
  jpeg_start_decompress(&d.Info);
  return 0;
}

int ReadRows(TJpegDecoder& d, std::uint8_t* bits, std::size_t stride) {
  if (setjmp(d.Error.Jump)) return d.Error.Manager.msg_code;
  while (d.Info.output_scanline < d.Info.output_height) {
    JSAMPROW row = bits + static_cast<std::size_t>(d.Info.output_scanline) * stride;
    jpeg_read_scanlines(&d.Info, &row, 1);
  }
  jpeg_finish_decompress(&d.Info);
  return 0;
}

// Owns the decoder's library state.
class TDecoderScope {
public:
  TDecoderScope() : FDecoder{} {}
  ~TDecoderScope() {
    if (FDecoder.Created) jpeg_destroy_decompress(&FDecoder.Info);
  }
  TDecoderScope(const TDecoderScope&) = delete;
  TDecoderScope& operator=(const TDecoderScope&) = delete;
  TJpegDecoder& Decoder() { return FDecoder; }

private:
  TJpegDecoder FDecoder;
};

void Check(int code) {
  if (code != 0) throw EJPEG(Format("JPEG error #%d", code));
}

// The denominator of the library's scaling (1, 2, 4 or 8) that decodes a
// picture of width by height to the smallest size still covering the box;
// 1 for a box of 0 by 0 or one as large as the picture.
unsigned ScaleDenominator(JDIMENSION width, JDIMENSION height, std::int32_t boxWidth, std::int32_t boxHeight) {
  unsigned denominator = 1;
  if (boxWidth <= 0 && boxHeight <= 0) return denominator;
  // The library rounds a scaled size up.
  const auto covers = [](JDIMENSION size, std::int32_t box, unsigned d) {
    return (static_cast<std::uint64_t>(size) + d - 1) / d >= static_cast<std::uint64_t>(std::max(box, 1));
  };
  while (denominator < 8 && covers(width, boxWidth, denominator * 2) && covers(height, boxHeight, denominator * 2))
    denominator *= 2;
  return denominator;
}

int ScaleOutput(TJpegDecoder& d, unsigned denominator) {
  if (setjmp(d.Error.Jump)) return d.Error.Manager.msg_code;
  d.Info.scale_num = 1;
  d.Info.scale_denom = denominator;
  jpeg_calc_output_dimensions(&d.Info);
  return 0;
}

TDib Decode(const std::vector<std::uint8_t>& data, std::int32_t boxWidth, std::int32_t boxHeight) {
  TDecoderScope scope;
  TJpegDecoder& d = scope.Decoder();
  Check(ReadHeader(d, data.data(), data.size()));
  Check(ScaleOutput(d, ScaleDenominator(d.Info.image_width, d.Info.image_height, boxWidth, boxHeight)));
  if (static_cast<std::uint64_t>(d.Info.output_width) * d.Info.output_height > MaxPixels)
    throw EInvalidGraphic("JPEG image is too large");
  Check(StartDecompress(d));
  if (d.Info.output_components != 3) Check(JERR_CONVERSION_NOTIMPL);
  TDib dib(static_cast<std::int32_t>(d.Info.output_width), static_cast<std::int32_t>(d.Info.output_height),
           24, {});
  Check(ReadRows(d, dib.Bits(), static_cast<std::size_t>(dib.Stride())));
#ifndef JCS_EXTENSIONS
  for (std::int32_t y = 0; y < dib.Height(); ++y)
    for (std::int32_t x = 0; x < dib.Width(); ++x) std::swap(dib.Row(y)[x * 3], dib.Row(y)[x * 3 + 2]);
#endif
  return dib;
}

} // namespace

TJPEGImage::TJPEGImage() : FBitmap(std::make_unique<TBitmap>()) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(TPersistent* source) {
  auto* jpeg = dynamic_cast<TJPEGImage*>(source);
  if (source && !jpeg) return TGraphic::Assign(source);
  if (jpeg == this) return;
  FData = jpeg ? jpeg->FData : std::vector<std::uint8_t>{};
  FBitmap->Assign(jpeg ? jpeg->FBitmap.get() : nullptr);
  Changed();
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  const std::int64_t size = std::max<std::int64_t>(stream.Size() - stream.Position(), 0);
  if (size > std::numeric_limits<std::int32_t>::max()) throw EInvalidGraphic("JPEG image is too large");
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  stream.ReadBuffer(data.data(), static_cast<std::int32_t>(size));
  auto bitmap = std::make_unique<TBitmap>();
  TDib dib = Decode(data, FMaxShownWidth, FMaxShownHeight);
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(dib.Width(), dib.Height());
  for (std::int32_t y = 0; y < dib.Height(); ++y) std::copy_n(dib.Row(y), dib.Stride(), bitmap->ScanLine(y));
  FData = std::move(data);
  FBitmap = std::move(bitmap);
  Changed();
}

void TJPEGImage::SetMaxShownSize(std::int32_t width, std::int32_t height) {
  FMaxShownWidth = width;
  FMaxShownHeight = height;
}

void TJPEGImage::SaveToStream(TStream& stream) {
  if (!FData.empty()) stream.WriteBuffer(FData.data(), static_cast<std::int32_t>(FData.size()));
}

void TJPEGImage::AssignTo(TPersistent* dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) return bitmap->Assign(FBitmap.get());
  TGraphic::AssignTo(dest);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
  StretchBlt(&canvas, rect.Left, rect.Top, rect.Width(), rect.Height(), FBitmap->Canvas(), 0, 0, Width(),
             Height(), canvas.CopyMode());
}
