/*
 * Checks the marker list, which keeps its markers ordered by Position: Add and SetPosition re-sort
 * it, FindPosition finds the first index past a value, and FindLinked follows a marker's LinkId to
 * another marker's Id. It also checks that bad indexes throw EListError, and that nested
 * BeginUpdate and EndUpdate calls send a single OnChange.
 */
#include "controls/KoMrkLst.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Builds a marker at a position. Both ids default to 0, which gives no link.
TKoMarker At(std::int32_t position, std::int32_t id = 0, std::int32_t linkId = 0) {
  TKoMarker m;
  m.Position = position;
  m.Id = id;
  m.LinkId = linkId;
  return m;
}

std::vector<std::int32_t> Positions(const TKoMarkerList& list) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Items(i).Position);
  return out;
}

// Gaps follow 1, 4, 13, 40 and grow while the gap is at most count div 9. For 116, the limit is
// 12, so the gap stops at 13. For 117, the limit is 13, so it goes on to 40.
TEST(KoMarkerList, ShellSortGapsStartAboveCountDivNine) {
  struct TCase {
    std::int32_t count;
    std::int32_t gap;
  };
  for (const TCase& c : {TCase{0, 1}, TCase{2, 1}, TCase{8, 1}, TCase{9, 4}, TCase{36, 13}, TCase{100, 13},
                         TCase{116, 13}, TCase{117, 40}})
    EXPECT_EQ(TKoMarkerList::FirstGap(c.count), c.gap) << c.count;
}

TEST(KoMarkerList, AddAndSetPositionKeepTheListSorted) {
  TKoMarkerList list(nullptr);
  std::mt19937 random(7);
  // The fixed seed gives 100 markers with positions from -300 to 699 and ids 1 to 100.
  for (int i = 0; i < 100; ++i) list.Add(At(static_cast<std::int32_t>(random() % 1000) - 300, i + 1));
  std::vector<std::int32_t> positions = Positions(list);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  // 5000 is beyond every other position, so the marker must move to the last index.
  list.SetPosition(0, 5000);
  EXPECT_EQ(list.Items(99).Position, 5000);
  positions = Positions(list);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

// Equal positions count as not beyond the value. With positions 10, 20, 20, 30, the value 20 gives
// index 3, and any value past the end gives Count.
TEST(KoMarkerList, FindPositionAnswersTheFirstIndexBeyondTheValue) {
  TKoMarkerList list(nullptr);
  EXPECT_EQ(list.FindPosition(0), -1) << "empty";
  for (std::int32_t p : {20, 10, 30, 20}) list.Add(At(p));
  struct TCase {
    std::int32_t value;
    std::int32_t index;
  };
  for (const TCase& c : {TCase{5, 0}, TCase{10, 1}, TCase{19, 1}, TCase{20, 3}, TCase{29, 3}, TCase{30, 4},
                         TCase{1000, 4}})
    EXPECT_EQ(list.FindPosition(c.value), c.index) << c.value;
}

// FindLinked returns -1 for a LinkId below 1 and for a LinkId that no marker has as its Id.
TEST(KoMarkerList, LinksAndBadIndexes) {
  TKoMarkerList list(nullptr);
  list.Add(At(100, 1, 2));
  list.Add(At(200, 2, 0));
  list.Add(At(300, 3, 9));
  EXPECT_EQ(list.FindLinked(0), 1);
  EXPECT_EQ(list.FindLinked(1), -1) << "LinkId below 1";
  EXPECT_EQ(list.FindLinked(2), -1) << "no such Id";
  EXPECT_THROW(list.Items(3), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
  EXPECT_THROW(list.SetPosition(3, 0), EListError);
  EXPECT_THROW(list.FindLinked(-1), EListError);
  EXPECT_THROW(list.Delete(5), EListError);
}

// Nothing is sent while any update is open. Only the outermost EndUpdate sends one notice, and a
// change made outside an update sends its own.
TEST(KoMarkerList, OneChangeNoticePerOutermostUpdate) {
  TKoMarkerList list(nullptr);
  int changes = 0;
  list.OnChange = [&changes](TObject*) { ++changes; };
  list.BeginUpdate();
  list.Add(At(1));
  list.Add(At(2));
  list.BeginUpdate();
  list.SetPosition(0, 5);
  list.EndUpdate();
  EXPECT_EQ(changes, 0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.Delete(0);
  EXPECT_EQ(changes, 2);
}

} // namespace
