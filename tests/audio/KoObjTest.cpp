/*
 * Tests for TKoBevel (change events, total drawn width, Assign, published properties) and for
 * LoadResStr message lookup. ChangeCounter hooks a TKoObject's OnChange so a test can count the
 * events a run of setters produces. Under nested BeginUpdate/EndUpdate, the tests expect changes
 * to fold into one event at the outermost EndUpdate.
 */
#include "audio/KoObj.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace {

// Counts OnChange calls; the handler captures this, so the counter must stay alive for as long as
// the attached object can fire.
struct ChangeCounter {
  int Count = 0;
  // Replaces whatever OnChange handler the object had before.
  void Attach(TKoObject& object) {
    object.OnChange = [this](TObject*) { ++Count; };
  }
};

} // namespace

TEST(TKoBevel, ChangesReportOnceOutsideAndAtOutermostEndUpdate) {
  TKoBevel bevel;
  ChangeCounter changes;
  changes.Attach(bevel);

  // Neither setter fires, because bvLowered and clBtnFace are the values a new bevel already
  // holds; only a real change counts.
  bevel.SetBevelOuter(bvLowered); // already the value
  bevel.SetBorderColor(clBtnFace);
  EXPECT_EQ(changes.Count, 0);

  bevel.SetBorderWidth(3);
  EXPECT_EQ(changes.Count, 1);

  // Two nested BeginUpdate calls: the three setters inside fire nothing at the inner EndUpdate,
  // and exactly one event at the outer one (Count 1 -> 2).
  bevel.BeginUpdate();
  bevel.BeginUpdate();
  bevel.SetBevelInner(bvRaised);
  bevel.SetBorderSpace(2);
  bevel.SetInnerLightColor(clRed);
  bevel.EndUpdate();
  EXPECT_EQ(changes.Count, 1);
  bevel.EndUpdate();
  EXPECT_EQ(changes.Count, 2);

  // An unbalanced EndUpdate must not leave the bevel silent afterwards.
  bevel.EndUpdate();
  // The extra EndUpdate must not drive the nesting count below zero, so a plain setter still fires
  // at once (Count 2 -> 3).
  bevel.SetBorderWidth(4);
  EXPECT_EQ(changes.Count, 3);
}

// Only drawn parts count toward the width: each bevel width unless that bevel is bvNone, plus
// border width, border space, and 1 for bsSingle. A new bevel gives 1, its lowered outer bevel at
// width 1.
TEST(TKoBevel, TotalWidthCountsWhatIsDrawn) {
  TKoBevel bevel;
  EXPECT_EQ(bevel.GetTotalWidth(), 1); // the lowered outer bevel only
  bevel.SetBevelInner(bvRaised);
  bevel.SetBevelInnerWidth(2);
  bevel.SetBevelOuterWidth(3);
  bevel.SetBorderWidth(4);
  bevel.SetBorderSpace(5);
  bevel.SetBorderStyle(bsSingle);
  EXPECT_EQ(bevel.GetTotalWidth(), 2 + 3 + 4 + 5 + 1);
  // With both bevels at bvNone, their stored widths of 2 and 3 drop out of the sum.
  bevel.SetBevelOuter(bvNone);
  bevel.SetBevelInner(bvNone);
  EXPECT_EQ(bevel.GetTotalWidth(), 4 + 5 + 1);
  bevel.SetBevelInnerWidth(-3); // a negative width counts as none
  EXPECT_EQ(bevel.BevelInnerWidth(), 0);
}

// Assign copies seven style and size values and six colours, 13 values in all, the same count the
// property test below expects.
TEST(TKoBevel, AssignCopiesEverythingWithOneChange) {
  TKoBevel source;
  source.SetBevelInner(bvSpace);
  source.SetBevelOuter(bvRaised);
  source.SetBevelInnerWidth(2);
  source.SetBevelOuterWidth(3);
  source.SetBorderStyle(bsSingle);
  source.SetBorderWidth(4);
  source.SetBorderSpace(5);
  // Colours 0x10..0x15 differ from each other, so a swapped colour index would show in the check
  // below.
  for (int i = 0; i < 6; ++i) source.SetColor(static_cast<TKoBevelColorIndex>(i), 0x10 + i);

  TKoBevel target;
  ChangeCounter changes;
  changes.Attach(target);
  target.Assign(&source);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(target.BevelInner(), bvSpace);
  EXPECT_EQ(target.BevelOuter(), bvRaised);
  EXPECT_EQ(target.BevelInnerWidth(), 2);
  EXPECT_EQ(target.BevelOuterWidth(), 3);
  EXPECT_EQ(target.BorderStyle(), bsSingle);
  EXPECT_EQ(target.BorderWidth(), 4);
  EXPECT_EQ(target.BorderSpace(), 5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(target.GetColor(static_cast<TKoBevelColorIndex>(i)), 0x10u + i);
  // Assign must leave the nesting count balanced at 0, or later setters would stay silent.
  EXPECT_EQ(target.UpdateCount(), 0);
}

// The error message names both the source class and the target class; a null source raises the
// same error type.
TEST(TKoBevel, AssignFromAnotherClassRaisesTheAssignmentError) {
  TKoBevel bevel;
  TKoObject other;
  try {
    bevel.Assign(&other);
    FAIL() << "no exception";
  } catch (const EAssignError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TKoObject to a TKoBevel");
  }
  EXPECT_THROW(bevel.Assign(nullptr), EAssignError);
}

// No property has an ordinal default, so every one of the 13 is always stored; the TColor
// identifier lookup is checked as well.
TEST(TKoBevel, PublishesEveryPropertyWithoutDefault) {
  TKoBevel bevel;
  const auto props = GetPropList(bevel);
  ASSERT_EQ(props.size(), 13u);
  for (const TPropInfo* p : props) {
    EXPECT_FALSE(p->OrdDefault.has_value()) << p->Name;
  }
  std::int64_t value = 0;
  ASSERT_TRUE(IdentToInt("TColor", "clBtnHighlight", value));
  EXPECT_EQ(value, clBtnHighlight);
}

// Ids missing from the table give an empty string, and 88 + 65536 gives the text for 88, so only
// the low 16 bits of the id select a message.
TEST(LoadResStr, MessagesFromTheTableAndEmptyForMissing) {
  EXPECT_EQ(LoadResStr(60), "Change to property while device was open");
  EXPECT_EQ(LoadResStr(70), "The actual device can''t play this format");
  EXPECT_EQ(LoadResStr(148), "Can't write to file, disk full ?");
  EXPECT_EQ(LoadResStr(88), "Could not create thread");
  EXPECT_EQ(LoadResStr(5), "");
  EXPECT_EQ(LoadResStr(88 + 65536), "Could not create thread");
}
