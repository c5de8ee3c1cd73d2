/*
 * Tests how TBitmap reads and writes BMP data and edits its pixels, palette and pixel format.
 * BuildBmp assembles a BMP image from TBmpParts without any checks, so tests can make both
 * well-formed and damaged files. LoadBytes and SaveBytes pass bytes through a TMemoryStream to
 * LoadFromStream and SaveToStream. AllPixels reads a bitmap back, top row first, for comparison.
 * Damage tests also require that each refused file raises EInvalidGraphic with a set message and
 * leaves the target bitmap and its OnChange count untouched.
 */
#include "platform/gui/Bitmap.h"

#include "PixelTestSupport.h"
#include "support/TestSupport.h"
#include "platform/gui/BmpFile.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using pixeltest::MakeBitmap;
using pixeltest::PixelAt;
using pixeltest::Rows;

// Appends the low 16 bits of v in little-endian order: 0x1234 gives the bytes 0x34 then 0x12.
void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low half first, so the 32-bit value is little-endian: 0x11223344 gives 44 33 22 11.
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The parts of a BMP file image, written as given (no checks).
struct TBmpParts {
  // 12 makes BuildBmp write the short core header with 16-bit fields; 40 writes the info header; a
  // larger size is padded out to that many bytes with Masks and then zeros.
  std::uint32_t HeaderSize = 40;
  std::int32_t Width = 2;
  std::int32_t Height = 2;
  std::uint32_t Planes = 1;
  std::uint32_t BitCount = 24;
  std::uint32_t Compression = 0;
  std::uint32_t ColorsUsed = 0;
  std::vector<std::uint32_t> Masks{};   // after a 40-byte header, or inside a larger one
  std::vector<std::uint32_t> Palette{}; // 0xRRGGBB
  std::string Gap{};                    // between colour table and pixels
  std::string Pixels{};                 // the rows as stored
  std::int64_t OffsetDelta = 0;         // added to the true pixel offset
  std::string Magic = "BM";
};

// Lays out, in order, the 14-byte file header, the info header, the colour table, Gap and Pixels.
// The size and offset fields are computed from the parts, except where OffsetDelta skews the
// offset.
std::string BuildBmp(const TBmpParts& parts) {
  std::string info;
  Put32(info, parts.HeaderSize);
  // The core header has 16-bit width and height fields, so Width and Height are cut to their low
  // 16 bits here.
  if (parts.HeaderSize == 12) {
    Put16(info, static_cast<std::uint32_t>(parts.Width));
    Put16(info, static_cast<std::uint32_t>(parts.Height));
    Put16(info, parts.Planes);
    Put16(info, parts.BitCount);
  } else {
    Put32(info, static_cast<std::uint32_t>(parts.Width));
    Put32(info, static_cast<std::uint32_t>(parts.Height));
    Put16(info, parts.Planes);
    Put16(info, parts.BitCount);
    Put32(info, parts.Compression);
    // The image-size field is always the length of Pixels as given, whatever the width, height and
    // depth claim.
    Put32(info, static_cast<std::uint32_t>(parts.Pixels.size()));
    Put32(info, 0);
    Put32(info, 0);
    Put32(info, parts.ColorsUsed);
    Put32(info, 0);
    // With a 40-byte header the masks follow it and are not counted in the header size. This is
    // where bit-field masks sit for such files.
    if (parts.HeaderSize == 40)
      for (std::uint32_t m : parts.Masks) Put32(info, m);
    // Fills a larger header 4 bytes at a time. For 108 the info grows from 40 to 108 bytes, which
    // is 17 words: the three masks, then 14 zeros.
    for (std::size_t i = 0; parts.HeaderSize > 40 && info.size() < parts.HeaderSize; ++i)
      Put32(info, i < parts.Masks.size() ? parts.Masks[i] : 0);
  }
  std::string palette;
  // Each 0xRRGGBB entry is stored as blue, green, red. Info-style tables add a fourth zero byte
  // per entry, and core tables do not.
  for (std::uint32_t c : parts.Palette) {
    palette += static_cast<char>(c & 0xFF);
    palette += static_cast<char>((c >> 8) & 0xFF);
    palette += static_cast<char>((c >> 16) & 0xFF);
    if (parts.HeaderSize != 12) palette += '\0';
  }
  // The true pixel offset. For the default 2x2 24-bit file with no palette or gap it is 14 + 40 =
  // 54.
  const std::int64_t offset = 14 + static_cast<std::int64_t>(info.size() + palette.size() + parts.Gap.size());
  std::string file = parts.Magic;
  // File-size field: the pixel offset plus the pixel bytes, which is the whole length when
  // OffsetDelta is 0.
  Put32(file, static_cast<std::uint32_t>(offset + static_cast<std::int64_t>(parts.Pixels.size())));
  Put32(file, 0);
  // OffsetDelta moves only the stored offset, so it can point past the end or back into the
  // headers while the bytes stay where they are.
  Put32(file, static_cast<std::uint32_t>(offset + parts.OffsetDelta));
  return file + info + palette + parts.Gap + parts.Pixels;
}

// Rewinding to 0 makes the load start at the magic. Empty input skips the write, leaving a
// zero-length stream.
void LoadBytes(TBitmap& bitmap, const std::string& bytes) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  bitmap.LoadFromStream(stream);
}

std::string SaveBytes(TBitmap& bitmap) {
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  // Copies the stream's whole buffer, so the result is exactly what SaveToStream wrote.
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// Row y lands at index y * Width, so the vector is row-major with the top row first, the same
// order as the expected pixel lists.
std::vector<TColor> AllPixels(const TBitmap& bitmap) {
  std::vector<TColor> pixels(static_cast<std::size_t>(bitmap.Width()) *
                             static_cast<std::size_t>(bitmap.Height()));
  for (std::int32_t y = 0; y < bitmap.Height(); ++y)
    bitmap.ReadPixels(0, y, bitmap.Width(), &pixels[static_cast<std::size_t>(y * bitmap.Width())]);
  return pixels;
}

// Each int becomes one char, so values 0..255 give those raw bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(BmpRoundTripTest, EveryDepthReadsBackItsPixelsAndPalette) {
  testsupport::TempDir dir;
  // Every supported depth is written to a real file and read back. Width 13 makes each row's byte
  // count need padding to a multiple of 4.
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    // An odd width exercises the row padding.
    auto bitmap = MakeBitmap(13, 5, clWhite, format);
    const std::vector<TColor> palette = bitmap->Palette();
    for (std::int32_t y = 0; y < 5; ++y)
      for (std::int32_t x = 0; x < 13; ++x) {
        // Indexed formats take colours from their own palette, so every pixel can be stored
        // exactly. Direct formats use a gradient that differs per pixel.
        const TColor c = palette.empty()
                             ? RGB(static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 50), 77)
                             : palette[static_cast<std::size_t>(x * 7 + y) % palette.size()];
        bitmap->WritePixels(x, y, 1, &c);
      }
    const std::string file = dir.File("round.bmp");
    bitmap->SaveToFile(file);
    TBitmap read;
    read.LoadFromFile(file);
    EXPECT_EQ(read.PixelFormat(), format);
    EXPECT_EQ(read.Width(), 13);
    EXPECT_EQ(read.Height(), 5);
    EXPECT_EQ(read.Palette(), palette);
    EXPECT_EQ(AllPixels(read), AllPixels(*bitmap)) << "format " << format;
    // Saving the reloaded copy must give the same bytes, so the read brings back everything the
    // writer stores.
    EXPECT_EQ(SaveBytes(read), SaveBytes(*bitmap));
  }
}

TEST(BmpRoundTripTest, EmptyBitmapWritesNothingAndEmptyDataReadsEmpty) {
  TBitmap empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(SaveBytes(empty), "");
  auto bitmap = MakeBitmap(2, 2);
  // Loading zero bytes empties a bitmap that had pixels, instead of raising.
  LoadBytes(*bitmap, "");
  EXPECT_TRUE(bitmap->Empty());
}

TEST(BmpReadTest, HeaderKindsOrdersAndBitFields) {
  const TColor red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = clWhite;
  // Expected colours are listed top row first. For the bottom-up case each 2-pixel row is 6 bytes
  // padded to 8. The first stored row (blue, green) is the bottom row, so the top is red, white.
  // In the 4-bit case byte 0x21 gives index 2 (blue) then 1 (green), and the next high nibble
  // gives 0 (red). In the short-table case index 7 has no entry and reads as black. In 5-5-5,
  // 0x7C00 is full red and 0x001F full blue.
  const struct {
    const char* Name;
    TBmpParts Parts;
    std::vector<TColor> Pixels; // top row first
  } cases[] = {
      {"24-bit bottom-up",
       {.Pixels = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0})},
       {red, white, blue, green}},
      {"24-bit top-down",
       {.Height = -2, .Pixels = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0})},
       {blue, green, red, white}},
      {"core header, 8 bits",
       {.HeaderSize = 12,
        .BitCount = 8,
        .Palette = std::vector<std::uint32_t>(256, 0x0000FF),
        .Pixels = Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
       {blue, blue, blue, blue}},
      {"8 bits, short colour table",
       {.Width = 3,
        .Height = 1,
        .BitCount = 8,
        .ColorsUsed = 2,
        .Palette = {0xFF0000, 0x00FF00},
        .Pixels = Bytes({1, 0, 7, 0})},
       {green, red, clBlack}},
      {"4 bits",
       {.Width = 3,
        .Height = 1,
        .BitCount = 4,
        .ColorsUsed = 3,
        .Palette = {0xFF0000, 0x00FF00, 0x0000FF},
        .Pixels = Bytes({0x21, 0x00, 0, 0})},
       {blue, green, red}},
      {"1 bit",
       {.Width = 9,
        .Height = 1,
        .BitCount = 1,
        .Palette = {0x000000, 0xFFFFFF},
        .Pixels = Bytes({0xA0, 0x80, 0, 0})},
       {white, clBlack, white, clBlack, clBlack, clBlack, clBlack, clBlack, white}},
      {"16 bits, 5-5-5",
       {.Width = 2, .Height = 1, .BitCount = 16, .Pixels = Bytes({0x00, 0x7C, 0x1F, 0x00})},
       {red, blue}},
      {"16 bits, 5-6-5 bit fields",
       {.Width = 2,
        .Height = 1,
        .BitCount = 16,
        .Compression = 3,
        .Masks = {0xF800, 0x07E0, 0x001F},
        .Pixels = Bytes({0xE0, 0x07, 0xFF, 0xFF})},
       {green, white}},
      {"32 bits, bit fields inside a later header",
       {.HeaderSize = 108,
        .Width = 2,
        .Height = 1,
        .BitCount = 32,
        .Compression = 3,
        .Masks = {0x000000FF, 0x0000FF00, 0x00FF0000},
        .Pixels = Bytes({0xFF, 0, 0, 0, 0, 0, 0xFF, 0})},
       {red, blue}},
      {"32 bits, plain",
       {.Width = 1, .Height = 1, .BitCount = 32, .Pixels = Bytes({0xFF, 0x00, 0x00, 0x00})},
       {blue}},
      {"pixels after a gap",
       {.Width = 1, .Height = 1, .Gap = "gapgap", .Pixels = Bytes({0, 0xFF, 0, 0})},
       {green}},
  };
  for (const auto& c : cases) {
    TBitmap bitmap;
    // ASSERT stops the test at the first case whose file is refused, naming it.
    ASSERT_NO_THROW(LoadBytes(bitmap, BuildBmp(c.Parts))) << c.Name;
    EXPECT_EQ(AllPixels(bitmap), c.Pixels) << c.Name;
  }
}

TEST(BmpReadTest, DamagedFilesAreRefusedAndLeaveTheBitmapAsItWas) {
  const std::string rle = "RLE compressed bitmaps are not supported";
  const std::string invalid = "Bitmap image is not valid";
  // A valid 2x2 24-bit file; its prefixes give the cut-header and cut-pixel cases.
  const std::string good = BuildBmp({.Pixels = std::string(16, '\x10')});
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Message;
  } cases[] = {
      {"wrong magic", BuildBmp({.Pixels = std::string(16, 0), .Magic = "MB"}), invalid},
      {"file header cut", good.substr(0, 10), invalid},
      {"info header cut", good.substr(0, 30), invalid},
      {"unknown header size", BuildBmp({.HeaderSize = 20, .Pixels = std::string(16, 0)}), invalid},
      {"two planes", BuildBmp({.Planes = 2, .Pixels = std::string(16, 0)}), invalid},
      {"zero width", BuildBmp({.Width = 0, .Pixels = std::string(16, 0)}), invalid},
      {"negative width", BuildBmp({.Width = -2, .Pixels = std::string(16, 0)}), invalid},
      {"zero height", BuildBmp({.Height = 0, .Pixels = std::string(16, 0)}), invalid},
      {"7 bits per pixel", BuildBmp({.BitCount = 7, .Pixels = std::string(16, 0)}), invalid},
      {"RLE8", BuildBmp({.BitCount = 8, .Compression = 1, .Palette = {0}, .Pixels = std::string(4, 0)}), rle},
      {"RLE4", BuildBmp({.BitCount = 4, .Compression = 2, .Palette = {0}, .Pixels = std::string(4, 0)}), rle},
      {"embedded JPEG", BuildBmp({.Compression = 4, .Pixels = std::string(16, 0)}), invalid},
      {"bit fields at 24 bits",
       BuildBmp({.Compression = 3, .Masks = {1, 2, 4}, .Pixels = std::string(16, 0)}), invalid},
      {"scattered mask",
       BuildBmp(
           {.BitCount = 16, .Compression = 3, .Masks = {0xF00F, 0x0FF0, 0}, .Pixels = std::string(8, 0)}),
       invalid},
      {"huge colour table", BuildBmp({.BitCount = 8, .ColorsUsed = 0x40000000, .Pixels = std::string(8, 0)}),
       invalid},
      {"pixels cut by a byte", good.substr(0, good.size() - 1), invalid},
      {"huge width", BuildBmp({.Width = 0x7FFFFFFF, .Height = 1, .Pixels = std::string(16, 0)}), invalid},
      {"huge height", BuildBmp({.Width = 1, .Height = 0x7FFFFFFF, .Pixels = std::string(16, 0)}), invalid},
      {"most negative height",
       BuildBmp(
           {.Width = 1, .Height = std::numeric_limits<std::int32_t>::min(), .Pixels = std::string(16, 0)}),
       invalid},
      {"pixel offset past the end", BuildBmp({.Pixels = std::string(16, 0), .OffsetDelta = 100}), invalid},
      {"pixel offset inside the header", BuildBmp({.Pixels = std::string(16, 0), .OffsetDelta = -30}),
       invalid},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh 3x1 red bitmap, so the checks after the load can tell whether
    // a refused file changed anything.
    auto bitmap = MakeBitmap(3, 1, clRed);
    int changes = 0;
    bitmap->OnChange = [&](TObject*) { ++changes; };
    try {
      LoadBytes(*bitmap, c.Bytes);
      // Reached only when the load did not throw. An exception of another type is not caught and
      // fails the test.
      ADD_FAILURE() << c.Name << " was accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Name;
    }
    // Width, the last pixel and the change count must all be as before the failed load.
    EXPECT_EQ(bitmap->Width(), 3) << c.Name;
    EXPECT_EQ(PixelAt(*bitmap, 2, 0), clRed) << c.Name;
    EXPECT_EQ(changes, 0) << c.Name;
  }
}

TEST(BmpReadTest, DamagedBytesNeverGetPastTheException) {
  TBitmap source;
  // An 8-bit source makes the file carry a colour table as well as headers and pixels.
  source.SetPixelFormat(pf8bit);
  source.SetSize(7, 3);
  const std::string good = SaveBytes(source);
  // Every cut of a valid file, then bytes changed at random.
  for (std::size_t n = 0; n < good.size(); ++n) {
    TBitmap bitmap;
    try {
      LoadBytes(bitmap, good.substr(0, n));
    } catch (const EInvalidGraphic&) {}
  }
  // A fixed seed makes the same damaged files every run, so a failure can be reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    // Three bytes in each copy are overwritten, all within the first 60 bytes of the file.
    for (int k = 0; k < 3; ++k) bytes[random() % 60] = static_cast<char>(random());
    TBitmap bitmap;
    try {
      LoadBytes(bitmap, bytes);
    } catch (const EInvalidGraphic&) {}
  }
}

// Shrinking to 3x1 keeps the overlapping top-left red pixels and fills the new column with white.
// Setting the width to its current value does not notify, so changes stays 1. A negative height
// empties the bitmap but keeps its pixel format.
TEST(BitmapTest, ResizeKeepsTheTopLeftAndAddsWhite) {
  auto bitmap = MakeBitmap(2, 2, clRed, pf24bit);
  int changes = 0;
  bitmap->OnChange = [&](TObject*) { ++changes; };
  bitmap->SetSize(3, 1);
  EXPECT_EQ(Rows(*bitmap, {{clRed, 'r'}, {clWhite, '.'}}), std::vector<std::string>{"rr."});
  bitmap->SetWidth(3);
  EXPECT_EQ(changes, 1);
  bitmap->SetHeight(-4);
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
}

// Going from 32-bit to 4-bit maps each colour to the nearest of 16 table entries: (250,5,5)
// becomes red and (130,130,120) gray. The test expects turning monochrome off to return to
// pf32bit.
TEST(BitmapTest, PixelFormatChangesKeepColorsAsNearAsTheTableAllows) {
  auto bitmap = MakeBitmap(3, 1, clWhite, pf32bit);
  const TColor colors[] = {RGB(250, 5, 5), clTeal, RGB(130, 130, 120)};
  bitmap->WritePixels(0, 0, 3, colors);
  bitmap->SetPixelFormat(pf4bit);
  EXPECT_EQ(bitmap->Palette().size(), 16u);
  EXPECT_EQ(AllPixels(*bitmap), (std::vector<TColor>{clRed, clTeal, clGray}));
  bitmap->SetMonochrome(true);
  EXPECT_EQ(bitmap->PixelFormat(), pf1bit);
  // Gray (128) lies nearer to white than to black.
  EXPECT_EQ(AllPixels(*bitmap), (std::vector<TColor>{clBlack, clBlack, clWhite}));
  bitmap->SetMonochrome(false);
  EXPECT_EQ(bitmap->PixelFormat(), pf32bit);
  EXPECT_EQ(DefaultPalette(8).size(), 256u);
}

// The stored palette is red and blue. Byte 0x40 has bit 7 clear (index 0, red) and bit 6 set
// (index 1, blue). A 1-bit format alone does not make the bitmap count as monochrome.
TEST(BitmapTest, OneBitWithOtherColorsIsNotMonochrome) {
  TBitmap bitmap;
  LoadBytes(bitmap, BuildBmp({.Width = 2,
                              .Height = 1,
                              .BitCount = 1,
                              .Palette = {0xFF0000, 0x0000FF},
                              .Pixels = Bytes({0x40, 0, 0, 0})}));
  EXPECT_EQ(bitmap.PixelFormat(), pf1bit);
  EXPECT_FALSE(bitmap.Monochrome());
  EXPECT_EQ(AllPixels(bitmap), (std::vector<TColor>{RGB(255, 0, 0), RGB(0, 0, 255)}));
  bitmap.SetMonochrome(true);
  EXPECT_TRUE(bitmap.Monochrome());
}

// Scan-line bytes are blue, green, red per 24-bit pixel, so pixel 1 of row 2 holds 3, 2, 1 at
// offsets 3..5. Clearing byte 0 of row 0 takes the blue out of white, which leaves yellow. Valid
// rows are 0..Height-1.
TEST(BitmapTest, ScanLinesAreRowsInThePlatformLayout) {
  auto bitmap = MakeBitmap(2, 3, clWhite, pf24bit);
  bitmap->Canvas()->SetPixels(1, 2, RGB(1, 2, 3));
  const std::uint8_t* row = bitmap->ScanLine(2);
  EXPECT_EQ(row[3], 3);
  EXPECT_EQ(row[4], 2);
  EXPECT_EQ(row[5], 1);
  bitmap->ScanLine(0)[0] = 0; // blue of pixel (0, 0)
  EXPECT_EQ(PixelAt(*bitmap, 0, 0), RGB(255, 255, 0));
  EXPECT_THROW(bitmap->ScanLine(3), EInvalidGraphicOperation);
  EXPECT_THROW(bitmap->ScanLine(-1), EInvalidGraphicOperation);
}

// The pixel stores palette index 0, so replacing entry 0 recolours it without touching pixel data.
TEST(BitmapTest, PaletteChangeRecolorsIndexedPixels) {
  auto bitmap = MakeBitmap(1, 1, clBlack, pf8bit);
  std::vector<TColor> palette = bitmap->Palette();
  palette[0] = clFuchsia;
  bitmap->SetPalette(palette);
  EXPECT_EQ(PixelAt(*bitmap, 0, 0), clFuchsia);
}

// Between BeginSilentEdit and EndSilentEdit neither drawing nor resizing notifies. A later load
// notifies once more.
TEST(BitmapTest, ChangesNotifyUnlessEditedSilently) {
  auto bitmap = MakeBitmap(4, 4);
  int changes = 0;
  bitmap->OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, bitmap.get());
    ++changes;
  };
  bitmap->Canvas()->FillRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(changes, 1);
  bitmap->BeginSilentEdit();
  bitmap->Canvas()->FillRect(Rect(0, 0, 2, 2));
  bitmap->SetSize(5, 5);
  bitmap->EndSilentEdit();
  EXPECT_EQ(changes, 1);
  LoadBytes(*bitmap, BuildBmp({.Pixels = std::string(16, 0)}));
  EXPECT_EQ(changes, 2);
}

// Assign copies the format and transparency settings, and drawing on the copy leaves the original
// red. Assign(nullptr) empties the copy.
TEST(BitmapTest, AssignCopiesPixelsAndTransparency) {
  auto original = MakeBitmap(2, 2, clRed, pf8bit);
  original->SetTransparentColor(clBlue);
  original->SetTransparent(true);
  TBitmap copy;
  copy.Assign(original.get());
  EXPECT_EQ(copy.PixelFormat(), pf8bit);
  EXPECT_EQ(copy.TransparentColor(), clBlue);
  EXPECT_TRUE(copy.Transparent());
  copy.Canvas()->SetPixels(0, 0, clLime);
  EXPECT_EQ(PixelAt(*original, 0, 0), clRed);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

// The resource name is quoted in the EResNotFound message.
TEST(BitmapTest, MissingResourceRaises) {
  TBitmap bitmap;
  try {
    bitmap.LoadFromResourceName("NO_SUCH_BITMAP");
    ADD_FAILURE() << "no exception";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource NO_SUCH_BITMAP not found");
  }
}

} // namespace
