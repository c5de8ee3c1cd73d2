// The lists' state strips travel in the program's bitmap resources (with the
// controls), and an image list takes them by name.
#include "platform/gui/ImgList.h"

#include <gtest/gtest.h>

namespace {

TEST(StateStripsTest, EachStripLoadsByNameIntoItsCells) {
  const struct {
    const char* Name;
    std::int32_t Cells;
  } strips[] = {{"LIBRARYSTATES", 9}, {"TRACKSTATES", 4}, {"PLAYLISTSTATES", 5}};
  for (const auto& strip : strips) {
    TImageList states(nullptr);
    states.LoadStripFromResourceName(strip.Name, clFuchsia);
    EXPECT_EQ(states.Count(), strip.Cells) << strip.Name;
    EXPECT_EQ(states.Bitmap(0)->Width(), 16) << strip.Name;
  }
}

} // namespace
