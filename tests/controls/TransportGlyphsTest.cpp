// The transport buttons' glyphs travel in the program's bitmap resources
// (with the controls) and load by name, each a visible sign on the
// see-through Fuchsia.
#include "platform/gui/Bitmap.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(TransportGlyphsTest, EachGlyphLoadsByNameAndShowsASign) {
  std::set<std::vector<TColor>> pictures;
  for (const char* name : {"BTN_PLAY", "BTN_PAUSE", "BTN_STOP", "BTN_NEXT", "BTN_PREV"}) {
    SCOPED_TRACE(name);
    TBitmap glyph;
    glyph.LoadFromResourceName(name);
    ASSERT_EQ(glyph.Width(), 16);
    ASSERT_EQ(glyph.Height(), 16);
    std::vector<TColor> pixels(16 * 16);
    for (std::int32_t y = 0; y < 16; ++y) glyph.ReadPixels(0, y, 16, &pixels[static_cast<std::size_t>(16 * y)]);
    int sign = 0;
    for (const TColor pixel : pixels) {
      EXPECT_TRUE(pixel == clFuchsia || pixel == clBlack) << std::hex << pixel;
      sign += pixel == clBlack ? 1 : 0;
    }
    // A sign of some size, with the background round it (the corners).
    EXPECT_GE(sign, 30);
    for (const std::size_t corner : {0, 15, 240, 255}) EXPECT_EQ(pixels[corner], clFuchsia);
    pictures.insert(pixels);
  }
  EXPECT_EQ(pictures.size(), 5u) << "each button has a sign of its own";
}

} // namespace
