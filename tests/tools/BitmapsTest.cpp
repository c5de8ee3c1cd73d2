// The committed bitmaps and cursors are exactly what the generator draws,
// with the cell counts and sizes their users expect.
#include "tools/bitmaps/DesignerButton.h"
#include "tools/bitmaps/DragCursors.h"
#include "tools/bitmaps/LedStrips.h"
#include "tools/bitmaps/StateImages.h"
#include "tools/bitmaps/TransportGlyphs.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

// Builds the path under TUNEBARN_RESOURCES_DIR from folder, name and extension, then reads the
// whole file; a missing file reads as an empty string, so the byte comparison fails instead of
// throwing.
std::string ReadCommitted(const std::string& name, const std::string& folder = "bitmaps",
                          const std::string& extension = ".bmp") {
  std::ifstream file(std::string(TUNEBARN_RESOURCES_DIR) + "/" + folder + "/" + name + extension, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint16_t Int16At(const std::string& data, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[offset]) |
                                    static_cast<std::uint8_t>(data[offset + 1]) << 8);
}

// Reads four bytes little-endian, from the highest byte down, and returns them signed, as the BMP
// width and height fields are stored.
std::int32_t Int32At(const std::string& data, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(data[offset + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// Compares the whole file first, then reads the made file's header: width at 18 and height at 22
// in the info header after the 14-byte file header, and bits per pixel at 28. The ASSERT only
// leaves this helper, so the caller's loop still checks the remaining strips.
void ExpectCommittedBitmap(const std::string& name, const std::string& made, std::int32_t width,
                           std::int32_t height) {
  EXPECT_EQ(made, ReadCommitted(name)) << name << ": run make-bitmaps resources";
  ASSERT_GE(made.size(), 54u);
  EXPECT_EQ(Int32At(made, 18), width) << name;
  EXPECT_EQ(Int32At(made, 22), height) << name;
  EXPECT_EQ(static_cast<std::uint8_t>(made[28]), 4) << name << " bits per pixel";
}

TEST(BitmapsTest, CommittedLedStripsMatchTheGeneratorByteForByte) {
  const auto strips = bitmaps::StripLayouts();
  // Each strip is expected to be CellWidth times 4 cells wide when Signs is set and CellWidth
  // times 11 otherwise.
  ASSERT_EQ(strips.size(), 26u);
  for (const auto& strip : strips)
    ExpectCommittedBitmap(strip.Name, bitmaps::MakeStripBmp(strip), strip.CellWidth * (strip.Signs ? 4 : 11),
                          strip.CellHeight);
}

TEST(BitmapsTest, CommittedDesignerButtonMatchesTheGeneratorByteForByte) {
  ExpectCommittedBitmap("BTN_DESIGNER", bitmaps::MakeDesignerButtonBmp(), 2 * bitmaps::DesignerButtonCell,
                        bitmaps::DesignerButtonCell);
}

TEST(BitmapsTest, CommittedStateStripsMatchTheGeneratorByteForByte) {
  const auto strips = bitmaps::StateStripLayouts();
  ASSERT_EQ(strips.size(), 3u);
  for (const auto& strip : strips)
    ExpectCommittedBitmap(strip.Name, bitmaps::MakeStateStripBmp(strip),
                          bitmaps::StateCell * static_cast<std::int32_t>(strip.Cells.size()), bitmaps::StateCell);
}

TEST(BitmapsTest, CommittedTransportGlyphsMatchTheGeneratorByteForByte) {
  const auto glyphs = bitmaps::TransportGlyphs();
  ASSERT_EQ(glyphs.size(), 7u);
  for (const auto& glyph : glyphs)
    ExpectCommittedBitmap(glyph.Name, bitmaps::MakeTransportGlyphBmp(glyph.Sign), bitmaps::TransportCell,
                          bitmaps::TransportCell);
}

// A cursor file: one 32 x 32 picture of 16 colours with its hot spot at the
// arrow's tip, its colours and see-through mask after the header.
TEST(BitmapsTest, CommittedDragCursorsMatchTheGeneratorByteForByte) {
  const auto cursors = bitmaps::DragCursors();
  ASSERT_EQ(cursors.size(), 4u);
  for (const auto& cursor : cursors) {
    SCOPED_TRACE(cursor.Name);
    const std::string made = bitmaps::MakeDragCursorFile(cursor.Carried);
    EXPECT_EQ(made, ReadCommitted(cursor.Name, "cursors", ".cur")) << "run make-bitmaps resources";
    // 6 directory + 16 entry + 40 info header + 64 palette + 32 rows of 16 colour bytes + 32 rows
    // of 4 mask bytes = 766 bytes.
    ASSERT_EQ(made.size(), 6u + 16 + 40 + 64 + 32 * 16 + 32 * 4);
    EXPECT_EQ(Int16At(made, 2), 2) << "a cursor, not an icon";
    EXPECT_EQ(Int16At(made, 4), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(made[6]), 32);
    EXPECT_EQ(static_cast<std::uint8_t>(made[7]), 32);
    // Both drag cursors are expected to have their hot spot at (0, 0).
    EXPECT_EQ(Int16At(made, 10), 0);
    EXPECT_EQ(Int16At(made, 12), 0);
    // The picture's byte count is everything after the 22 bytes of directory and entry, and it
    // starts at offset 22.
    EXPECT_EQ(Int32At(made, 14), static_cast<std::int32_t>(made.size() - 22));
    EXPECT_EQ(Int32At(made, 18), 22);
    // The info header's height is 64 because it counts the 32 colour rows plus the 32 mask rows.
    EXPECT_EQ(Int32At(made, 22 + 8), 64) << "colour rows and mask rows";
  }
}

// The mask marks exactly the see-through pixels, bottom row first.
TEST(BitmapsTest, CursorMaskMarksTheClearPixels) {
  bitmaps::TPixels pixels(32, 2);
  pixels.Fill({0, 0, 32, 2}, bitmaps::Fuchsia);
  pixels.Set(0, 0, bitmaps::White); // top row, first pixel
  pixels.Set(9, 1, bitmaps::Navy);  // bottom row, tenth pixel
  const std::string file = bitmaps::EncodeCur4(pixels, bitmaps::Fuchsia, 3, 4);
  EXPECT_EQ(Int16At(file, 10), 3);
  EXPECT_EQ(Int16At(file, 12), 4);
  // 126 = 22 bytes of directory and entry + 40-byte header + 64-byte palette; each 4-bit row of 32
  // pixels takes 16 bytes, so the mask begins after two such rows.
  const std::size_t colours = 22 + 40 + 64;
  const std::size_t mask = colours + 2 * 16;
  // Colours: the bottom row (Navy at 9) first; see-through pixels are black.
  EXPECT_EQ(static_cast<std::uint8_t>(file[colours + 4]), 0x04);
  // The top row comes second: White (15) at x = 0 takes the high nibble of its first byte, and the
  // see-through x = 1 gives 0, so the byte is 0xF0.
  EXPECT_EQ(static_cast<std::uint8_t>(file[colours + 16]), 0xF0);
  // Bottom row mask: every bit is set except x = 9, which is byte 1, bit 6, giving 0xBF.
  EXPECT_EQ(file.substr(mask, 4), std::string("\xFF\xBF\xFF\xFF", 4));
  // Top row mask: only x = 0, the highest bit of byte 0, is clear, giving 0x7F.
  EXPECT_EQ(file.substr(mask + 4, 4), std::string("\x7F\xFF\xFF\xFF", 4));
}

} // namespace
