// The committed bitmaps are exactly what the generator draws, with the cell
// counts and sizes their users expect.
#include "tools/bitmaps/DesignerButton.h"
#include "tools/bitmaps/LedStrips.h"
#include "tools/bitmaps/StateImages.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string ReadCommitted(const std::string& name) {
  std::ifstream file(std::string(TUNEBARN_RESOURCES_DIR) + "/bitmaps/" + name + ".bmp", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::int32_t Int32At(const std::string& data, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(data[offset + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

void ExpectCommittedBitmap(const std::string& name, const std::string& made, std::int32_t width,
                           std::int32_t height) {
  EXPECT_EQ(made, ReadCommitted(name)) << name << ": run make-bitmaps resources/bitmaps";
  ASSERT_GE(made.size(), 54u);
  EXPECT_EQ(Int32At(made, 18), width) << name;
  EXPECT_EQ(Int32At(made, 22), height) << name;
  EXPECT_EQ(static_cast<std::uint8_t>(made[28]), 4) << name << " bits per pixel";
}

TEST(BitmapsTest, CommittedLedStripsMatchTheGeneratorByteForByte) {
  const auto strips = bitmaps::StripLayouts();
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

} // namespace
