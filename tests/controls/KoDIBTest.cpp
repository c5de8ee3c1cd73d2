/*
 * Checks what KoDIB's factories build: the header fields CreateBitmapInfo fills in for several
 * depths, orientations and sizes, the colour table it writes, its refusal of an image size that
 * does not fit in 32 bits, and the 256-entry palette from CreateSystemPalette. Each test calls a
 * factory and compares the result field by field, with no state shared between tests.
 */
#include "controls/KoDIB.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// A colour-table entry keeps blue first, then green, red and a zero byte, so the arguments are
// given in r, g, b order and stored reversed.
TRGBQuad Quad(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 0}; }

TEST(KoDIBTest, CreateBitmapInfoHeaderFields) {
  // SizeImage is the row length padded to 4 bytes times the height: 8 bits at width 10 gives 10
  // bytes, padded to 12, so 12 * 5; 1 bit at width 33 gives 5 bytes, padded to 8. Orientation -1
  // negates the height, and without WithSize both SizeImage and ClrUsed stay 0.
  const struct {
    std::int32_t Bits, Orientation, Width, Height;
    bool WithSize;
    std::int32_t BitCount, BiWidth, BiHeight;
    std::uint32_t SizeImage, ClrUsed;
  } cases[] = {
      {8, 1, 10, 5, true, 8, 10, 5, 12 * 5, 256},
      {8, -1, 10, 5, true, 8, 10, -5, 12 * 5, 256},
      {4, 1, 3, 2, true, 4, 3, 2, 4 * 2, 16},
      {1, 1, 33, 1, true, 1, 33, 1, 8, 0},
      {24, 1, 5, 3, true, 24, 5, 3, 16 * 3, 0},
      // Depths above 8 become 24.
      {16, 1, 5, 3, true, 24, 5, 3, 16 * 3, 0},
      {32, 1, 1, 1, false, 24, 1, 1, 0, 0},
      // Sizes below 1 become 1.
      {8, 1, 0, -7, true, 8, 1, 1, 4, 256},
  };
  for (const auto& c : cases) {
    const auto info = KoDIB::CreateBitmapInfo(c.Bits, c.Orientation, c.Width, c.Height, c.WithSize);
    const TBitmapInfoHeader& h = info->bmiHeader;
    // Names the case in any failure below, since the loop would otherwise report every case alike.
    SCOPED_TRACE(testing::Message() << c.Bits << " bits " << c.Width << "x" << c.Height);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biBitCount, c.BitCount);
    EXPECT_EQ(h.biWidth, c.BiWidth);
    EXPECT_EQ(h.biHeight, c.BiHeight);
    EXPECT_EQ(h.biSizeImage, c.SizeImage);
    EXPECT_EQ(h.biClrUsed, c.ClrUsed);
  }
}

TEST(KoDIBTest, ColourTableRepeatsTheSixteenStandardColours) {
  const auto info = KoDIB::CreateBitmapInfo(8, 1, 1, 1, false);
  EXPECT_EQ(info->bmiColors[0], Quad(0, 0, 0));
  EXPECT_EQ(info->bmiColors[1], Quad(128, 0, 0));
  EXPECT_EQ(info->bmiColors[7], Quad(192, 192, 192));
  EXPECT_EQ(info->bmiColors[8], Quad(128, 128, 128));
  EXPECT_EQ(info->bmiColors[9], Quad(255, 0, 0));
  EXPECT_EQ(info->bmiColors[15], Quad(255, 255, 255));
  // Every entry from 16 up must equal the entry at its index modulo 16, so 17 matches 1 and 255
  // matches 15.
  for (std::size_t i = 16; i < 256; ++i) EXPECT_EQ(info->bmiColors[i], info->bmiColors[i % 16]) << i;
}

TEST(KoDIBTest, ImageSizeBeyondThirtyTwoBitsIsRefused) {
  // Rows of 2000000000 pixels at 3 bytes each are already past 32 bits, so asking for the size
  // throws, while leaving the size out never computes it.
  EXPECT_THROW(KoDIB::CreateBitmapInfo(24, 1, 2000000000, 2000000000, true), EOutOfResources);
  EXPECT_NO_THROW(KoDIB::CreateBitmapInfo(24, 1, 2000000000, 2000000000, false));
}

TEST(KoDIBTest, SystemPaletteHasTheStaticColoursAtBothEnds) {
  const auto palette = KoDIB::CreateSystemPalette();
  EXPECT_EQ(palette->palVersion, 0x300);
  EXPECT_EQ(palette->palNumEntries, 256);
  const struct {
    std::size_t Index;
    TPaletteEntry Entry;
  } expected[] = {
      {0, {0, 0, 0, 0}},         {1, {128, 0, 0, 0}},       {6, {0, 128, 128, 0}},
      {7, {192, 192, 192, 0}},   {8, {192, 220, 192, 0}},   {9, {166, 202, 240, 0}},
      {246, {255, 251, 240, 0}}, {247, {160, 160, 164, 0}}, {248, {128, 128, 128, 0}},
      {249, {255, 0, 0, 0}},     {252, {0, 0, 255, 0}},     {255, {255, 255, 255, 0}},
  };
  for (const auto& e : expected) EXPECT_EQ(palette->palPalEntry[e.Index], e.Entry) << e.Index;
  // Only entries 0 to 9 and 246 to 255 carry colours; every entry between them is all zeros.
  for (std::size_t i = 10; i < 246; ++i) EXPECT_EQ(palette->palPalEntry[i], TPaletteEntry{}) << i;
}

} // namespace
