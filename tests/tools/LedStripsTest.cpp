// The committed LED strips are exactly what the generator draws, and each
// strip has the cell count and size the digits expect.
#include "tools/ledstrips/LedStrips.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

// Reads the whole file as bytes; a missing file gives an empty string, so the comparison below
// fails instead of throwing.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads four bytes little-endian and returns them signed, as BMP width and height are stored.
std::int32_t Int32At(const std::string& data, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(data[offset + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

TEST(LedStripsTest, CommittedStripsMatchTheGeneratorByteForByte) {
  const auto specs = ledstrips::StripSpecs();
  ASSERT_EQ(specs.size(), 26u);
  for (const auto& spec : specs) {
    const std::string made = ledstrips::MakeStripBmp(spec);
    // The committed copy is looked up under the resources' bitmaps folder by the spec's name.
    const std::string committed = ReadFile(std::string(TUNEBARN_RESOURCES_DIR) + "/bitmaps/" + spec.Name + ".bmp");
    EXPECT_EQ(made, committed) << spec.Name << ": run make-led-strips resources/bitmaps";
    // 54 bytes (the 14-byte file header plus the 40-byte info header) are needed to read width at
    // 18, height at 22 and bits per pixel at 28.
    ASSERT_GE(made.size(), 54u);
    EXPECT_EQ(Int32At(made, 18), spec.CellWidth * (spec.Signs ? 4 : 11)) << spec.Name;
    EXPECT_EQ(Int32At(made, 22), spec.CellHeight) << spec.Name;
    EXPECT_EQ(static_cast<std::uint8_t>(made[28]), 4) << spec.Name << " bits per pixel";
  }
}

} // namespace
