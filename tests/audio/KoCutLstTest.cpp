/*
 * Checks TKoCutList, a list of sample ranges given as position and length, and
 * KoCutLst::BuildSegments, which turns a list of cuts into the uncut segments of a span. The
 * helpers build a range, flatten a list into (position, length) pairs for comparison, and record
 * the OnChanging and OnChange events. With those events the tests check that each change is
 * announced once before it happens and once after.
 */
#include "audio/KoCutLst.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TKoCutRange Range(std::int32_t position, std::int32_t length) {
  TKoCutRange r;
  r.Position = position;
  r.Length = length;
  return r;
}

using TStretches = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Reads through GetItem, which throws EListError on a bad index, so the loop stays within
// 0..Count()-1.
TStretches Stretches(const TKoCutList& list) {
  TStretches out;
  for (std::int32_t i = 0; i < list.Count(); ++i)
    out.emplace_back(list.GetItem(i).Position, list.GetItem(i).Length);
  return out;
}

struct TEventLog {
  std::vector<std::string> Events;
  void Attach(TKoCutList& list) {
    // Both lambdas capture this, so the log must outlive every change to the list it watches; a
    // second Attach replaces both handlers.
    list.OnChanging = [this](TObject*) { Events.push_back("changing"); };
    list.OnChange = [this](TObject*) { Events.push_back("change"); };
  }
};

} // namespace

TEST(TKoCutList, AddCutRefusesStartsInsideARangeAndKeepsOrder) {
  TKoCutList list;
  EXPECT_TRUE(list.AddCut(Range(100, 50))); // 100..149
  EXPECT_TRUE(list.AddCut(Range(10, 20)));  // 10..29
  EXPECT_FALSE(list.AddCut(Range(149, 5)));
  EXPECT_FALSE(list.AddCut(Range(100, 1)));
  EXPECT_TRUE(list.AddCut(Range(150, 10))); // just after the last sample
  // Only the start is checked: a range may begin before another and cover it.
  EXPECT_TRUE(list.AddCut(Range(40, 300))); // 40..339
  // A start inside that longer range is refused, though the range starting
  // last before it has ended.
  EXPECT_FALSE(list.AddCut(Range(200, 5)));
  // The list stays sorted by Position, not by the order of adding: the range added fourth lands
  // second.
  EXPECT_EQ(Stretches(list), (TStretches{{10, 20}, {40, 300}, {100, 50}, {150, 10}}));
}

TEST(TKoCutList, FindCutTellsWhichRangeHoldsASample) {
  TKoCutList list;
  list.AddCut(Range(10, 20)); // 10..29
  list.AddCut(Range(30, 5));  // 30..34, right behind it
  list.AddCut(Range(50, 1));  // 50
  // Accepted because 45 lies inside no range yet; the single sample 50 falls inside it afterwards.
  list.AddCut(Range(45, 40)); // 45..84, covering 50
  struct TCase {
    std::int32_t Sample, Index;
  };
  // Where two ranges hold a sample, the one that starts later wins. Sample 50 lies in both 45..84
  // (index 2) and 50 (index 3), and 3 is returned; at 51 only index 2 holds it.
  for (const TCase& c : {TCase{9, -1}, TCase{10, 0}, TCase{29, 0}, TCase{30, 1}, TCase{34, 1}, TCase{35, -1},
                         TCase{50, 3}, TCase{51, 2}, TCase{84, 2}, TCase{85, -1}}) {
    EXPECT_EQ(list.FindCut(c.Sample), c.Index) << c.Sample;
    EXPECT_EQ(list.IsFree(c.Sample), c.Index == -1) << c.Sample;
  }
  TKoCutList empty;
  EXPECT_EQ(empty.FindCut(0), -1);
  EXPECT_EQ(empty.IndexAfter(0), -1);
}

TEST(TKoCutList, ChangesAreAnnouncedBeforeAndAfter) {
  TKoCutList list, other;
  other.Add(Range(1, 1));
  other.Add(Range(5, 1));
  TEventLog log;
  log.Attach(list);
  // Each single Add or Insert gives its own pair of events.
  list.Add(Range(1, 2));
  list.Insert(0, Range(0, 1));
  EXPECT_EQ(log.Events, (std::vector<std::string>{"changing", "change", "changing", "change"}));
  log.Events.clear();
  // Between BeginUpdate and EndUpdate, the Add and the Clear together give one pair.
  list.BeginUpdate();
  list.Add(Range(7, 1));
  list.Clear();
  list.EndUpdate();
  EXPECT_EQ(log.Events, (std::vector<std::string>{"changing", "change"}));
  log.Events.clear();
  list.Assign(&other);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"changing", "change"}));
  EXPECT_EQ(Stretches(list), (TStretches{{1, 1}, {5, 1}}));
  // A null source empties the list.
  list.Assign(nullptr);
  EXPECT_EQ(list.Count(), 0);
  TKoCutList* dying = new TKoCutList;
  log.Attach(*dying);
  dying->Add(Range(1, 1));
  log.Events.clear();
  // Destruction announces nothing, so handlers never see a list being torn down.
  delete dying;
  EXPECT_TRUE(log.Events.empty());
}

TEST(TKoCutList, RefusesIndexesOutOfRange) {
  TKoCutList list;
  list.Add(Range(1, 1));
  // Insert accepts 0..Count: 2 is past the end of a one-item list and -1 is before its start,
  // while 1 appends, as shown below.
  EXPECT_THROW(list.Insert(2, Range(0, 1)), EListError);
  EXPECT_THROW(list.Insert(-1, Range(0, 1)), EListError);
  EXPECT_THROW(list.GetItem(1), EListError);
  list.Insert(1, Range(9, 1));
  EXPECT_EQ(list.GetItem(1).Position, 9);
  list.Clear();
  // Clear releases the storage as well as the items.
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(KoCutLst, SegmentsAreWhatTheCutsLeaveOfTheRange) {
  struct TCase {
    const char* Name;
    std::vector<TKoCutRange> Cuts; // added in this order with Add
    std::int32_t Start, End;
    TStretches Segments;
  };
  // Segments cover Start..End-1 minus every cut. A cut at 400..499 in 0..1000 leaves 0..399 and
  // 500..999, and with four bytes per sample the second has PositionBytes 2000 and LengthBytes
  // 2000. When nothing is left, one empty segment at End stands for the result.
  const TCase cases[] = {
      {"no cuts", {}, 100, 1000, {{100, 900}}},
      {"a cut in the middle", {Range(400, 100)}, 0, 1000, {{0, 400}, {500, 500}}},
      {"start inside a cut", {Range(50, 100)}, 100, 1000, {{150, 850}}},
      {"cut at the start and the end", {Range(0, 10), Range(990, 10)}, 0, 1000, {{10, 980}}},
      {"adjacent cuts merge", {Range(100, 50), Range(150, 50)}, 0, 1000, {{0, 100}, {200, 800}}},
      {"a cut covering a later one", {Range(100, 300), Range(150, 10)}, 0, 1000, {{0, 100}, {400, 600}}},
      {"overlapping cuts", {Range(100, 100), Range(150, 100)}, 0, 1000, {{0, 100}, {250, 750}}},
      {"cuts before the start", {Range(0, 20)}, 50, 100, {{50, 50}}},
      {"cuts past the end", {Range(100, 10), Range(2000, 10)}, 0, 1000, {{0, 100}, {110, 890}}},
      {"cut across the end", {Range(900, 500)}, 0, 1000, {{0, 900}}},
      {"added out of order", {Range(600, 100), Range(100, 100)}, 0, 1000, {{0, 100}, {200, 400}, {700, 300}}},
      {"everything cut", {Range(0, 2000)}, 100, 1000, {{1000, 0}}},
      {"everything cut from the start", {Range(100, 900)}, 100, 1000, {{1000, 0}}},
  };
  for (const TCase& c : cases) {
    TKoCutList cuts, segments;
    for (const TKoCutRange& r : c.Cuts) cuts.Add(r);
    TEventLog log;
    log.Attach(segments);
    // The target is rebuilt in one update, so its events come as a single pair whatever the number
    // of segments.
    KoCutLst::BuildSegments(
        &cuts, c.Start, c.End, [](std::int64_t s) { return s * 4; }, segments);
    EXPECT_EQ(Stretches(segments), c.Segments) << c.Name;
    EXPECT_EQ(log.Events, (std::vector<std::string>{"changing", "change"})) << c.Name;
    for (std::int32_t i = 0; i < segments.Count(); ++i) {
      EXPECT_EQ(segments.GetItem(i).PositionBytes, 4 * segments.GetItem(i).Position) << c.Name;
      EXPECT_EQ(segments.GetItem(i).LengthBytes, 4 * segments.GetItem(i).Length) << c.Name;
    }
  }
  TKoCutList segments;
  // With no cut list the whole span is one segment, and with no conversion its LengthBytes stays
  // zero.
  KoCutLst::BuildSegments(nullptr, 10, 20, nullptr, segments);
  EXPECT_EQ(Stretches(segments), (TStretches{{10, 10}}));
  EXPECT_EQ(segments.GetItem(0).LengthBytes, 0);
}
