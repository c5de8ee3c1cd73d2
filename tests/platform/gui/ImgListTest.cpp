// Strips of pictures cut into an image list, and the committed state strips
// of the library lists and the playlist as the lists draw them.
#include "platform/gui/Canvas.h"
#include "platform/gui/ImgList.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// The pixels picture index of list draws over a background of one colour.
std::vector<TColor> Drawn(TImageList& list, std::int32_t index, TColor background) {
  TBitmap canvas;
  canvas.SetSize(list.Width(), list.Height());
  canvas.Canvas()->Brush()->SetColor(background);
  canvas.Canvas()->FillRect(Rect(0, 0, list.Width(), list.Height()));
  list.Draw(canvas.Canvas(), 0, 0, index);
  std::vector<TColor> pixels(static_cast<std::size_t>(list.Width() * list.Height()));
  for (std::int32_t y = 0; y < list.Height(); ++y)
    canvas.ReadPixels(0, y, list.Width(), pixels.data() + static_cast<std::ptrdiff_t>(y * list.Width()));
  return pixels;
}

TEST(ImgListTest, AStripIsCutIntoCellsLeftToRightWithTheMaskSeeThrough) {
  TImageList list(nullptr);
  list.SetWidth(4);
  list.SetHeight(4);
  TBitmap one;
  one.SetSize(4, 4);
  list.Add(&one);
  // Three cells of 4 x 3 (padded to 4 high) and a rest 2 wide.
  TBitmap strip;
  strip.SetSize(14, 3);
  const TColor colors[] = {clRed, clLime, clBlue};
  for (std::int32_t cell = 0; cell < 3; ++cell) {
    strip.Canvas()->Brush()->SetColor(colors[cell]);
    strip.Canvas()->FillRect(Rect(cell * 4, 0, cell * 4 + 4, 3));
    strip.Canvas()->SetPixels(cell * 4 + 3, 0, clFuchsia);
  }
  std::int32_t changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(list.AddStripMasked(&strip, clFuchsia), 1);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(changes, 1);
  for (std::int32_t cell = 0; cell < 3; ++cell) {
    const std::vector<TColor> pixels = Drawn(list, 1 + cell, clWhite);
    EXPECT_EQ(pixels[0], colors[cell]) << cell;
    EXPECT_EQ(pixels[3], clWhite) << cell;      // the mask colour
    EXPECT_EQ(pixels[3 * 4], clWhite) << cell;  // the padding row
  }
}

TEST(ImgListTest, AMissingStripResourceRaisesAndKeepsTheList) {
  TImageList list(nullptr);
  list.AddBlank();
  EXPECT_THROW(list.LoadStripFromResourceName("NO_SUCH_STRIP", clFuchsia), EResNotFound);
  EXPECT_EQ(list.Count(), 1);
}

// Every state picture differs from every other of its strip and has a
// see-through background; only the cells meant to be blank draw nothing.
TEST(ImgListTest, StatePicturesOfEachStripDrawDistinctPixels) {
  struct TStrip {
    const char* Name;
    std::int32_t Cells;
    std::set<std::int32_t> Blank;
  };
  const TStrip strips[] = {{"LIBRARYSTATES", 9, {}}, {"TRACKSTATES", 4, {2}}, {"PLAYLISTSTATES", 5, {3}}};
  for (const TStrip& s : strips) {
    TBitmap strip;
    strip.LoadFromFile(std::string(TUNEBARN_RESOURCES_DIR) + "/bitmaps/" + s.Name + ".bmp");
    TImageList list(nullptr); // 16 x 16
    list.AddStripMasked(&strip, clFuchsia);
    ASSERT_EQ(list.Count(), s.Cells) << s.Name;
    std::vector<std::vector<TColor>> drawn;
    for (std::int32_t i = 0; i < s.Cells; ++i) {
      const std::vector<TColor> onWhite = Drawn(list, i, clWhite);
      const std::vector<TColor> onBlack = Drawn(list, i, clBlack);
      EXPECT_EQ(onWhite.front(), clWhite) << s.Name << " " << i; // the corner shows the row
      EXPECT_EQ(onBlack.front(), clBlack) << s.Name << " " << i;
      const bool blank = onWhite == std::vector<TColor>(onWhite.size(), clWhite) &&
                         onBlack == std::vector<TColor>(onBlack.size(), clBlack);
      EXPECT_EQ(blank, s.Blank.contains(i)) << s.Name << " " << i;
      for (std::size_t j = 0; j < drawn.size(); ++j)
        EXPECT_NE(onWhite, drawn[j]) << s.Name << ": " << i << " draws as " << j;
      drawn.push_back(onWhite);
    }
  }
}

} // namespace
