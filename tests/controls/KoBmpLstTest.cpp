// Bitmap lists: copies and change notices, loading damaged streams, layouts
// plain and compressed, and the list controls' link, index and
// transparent colour.
#include "controls/KoBmpLst.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using controltest::MakeForm;

// A new w × h bitmap filled with color, owned by the caller.
std::unique_ptr<TBitmap> Filled(std::int32_t w, std::int32_t h, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// Counts the OnChange and OnChanging calls of one list. The lambdas capture this, so the object
// must outlive the list's use of them.
struct TCounts {
  int Changes = 0;
  int Changings = 0;
  void Attach(TKoBitmapList& list) {
    list.OnChange = [this](TObject*) { ++Changes; };
    list.OnChanging = [this](TObject*) { ++Changings; };
  }
};

TEST(KoBmpLstTest, ListKeepsCopiesAndReportsChanges) {
  TKoBitmapList list(nullptr);
  TCounts counts;
  counts.Attach(list);
  auto red = Filled(4, 4, clRed);
  list.Add(red.get());
  // Add stores a copy, so the list's bitmap and the caller's bitmap are different objects.
  EXPECT_NE(list.Get(0), red.get()) << "a copy";
  EXPECT_EQ(counts.Changes, 1);
  // Drawing into the held copy raises the list's OnChange.
  list.Get(0)->Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(counts.Changes, 2) << "drawing into a held bitmap changes the list";
  auto green = Filled(2, 2, clLime);
  // Put also stores a copy; the width of 2 shows the new picture. Starting from 2, Put and the
  // drawing below together bring the count to 4.
  list.Put(0, green.get());
  EXPECT_EQ(list.Get(0)->Width(), 2);
  EXPECT_NE(list.Get(0), green.get());
  list.Get(0)->Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(counts.Changes, 4) << "a put bitmap is hooked like an inserted one";
  list.Add(red.get());
  // Assigning a list to itself must not clear the list first, or the copies would be lost; both
  // bitmaps stay.
  list.Assign(&list);
  EXPECT_EQ(list.Count(), 2) << "assigning a list to itself keeps it";
  // Resets the counters by assignment, which keeps the same object that the lambdas point at.
  counts = {};
  // Clearing two bitmaps gives one OnChanging and one OnChange, not one pair per bitmap.
  list.Clear();
  EXPECT_EQ(counts.Changes, 1);
  EXPECT_EQ(counts.Changings, 1);
}

TEST(KoBmpLstTest, AWrongMagicLeavesTheListEmptyWithOneChange) {
  TKoBitmapList list(nullptr);
  auto red = Filled(4, 4, clRed);
  list.Add(red.get());
  TCounts counts;
  counts.Attach(list);
  TMemoryStream stream;
  // The magic, then a count of 0.
  stream.WriteBuffer("KBMX\0\0\0\0", 8);
  stream.SetPosition(0);
  try {
    list.LoadFromStream(stream);
    FAIL() << "accepted";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Invalid BitmapList stream");
  }
  // The old bitmap is gone even though the stream was refused, and the failed load fires exactly
  // one change.
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(counts.Changes, 1);
  // A later change still fires, so the failed load left its update nesting balanced.
  list.Add(red.get());
  EXPECT_EQ(counts.Changes, 2) << "the update count came back to 0";
}

TEST(KoBmpLstTest, EmptyBitmapsAreEmptyRecordsAndBadPicturesAreRefused) {
  for (const bool compressed : {false, true}) {
    TKoBitmapList list(nullptr);
    list.SetCompressed(compressed);
    TBitmap empty;
    auto red = Filled(3, 3, clRed);
    list.Add(&empty);
    list.Add(red.get());
    TMemoryStream stream;
    list.SaveToStream(stream);
    // Magic and count, then the empty bitmap's record: a size (plain) or a
    // chunk total (compressed) of 0.
    const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
    // Bytes 0–3 are the magic and bytes 4–7 the count, so bytes 8–11 hold the first record's
    // 32-bit length. It is 0 for the empty bitmap in both forms.
    EXPECT_EQ(bytes[8] | bytes[9] | bytes[10] | bytes[11], 0) << "the empty bitmap writes no bytes";
    stream.SetPosition(0);
    TKoBitmapList back(nullptr);
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 2);
    // An empty record loads back as an empty bitmap, so the list's indexes are kept.
    EXPECT_TRUE(back.Get(0)->Empty());
    EXPECT_EQ(back.Get(1)->Width(), 3);
  }
  TKoBitmapList list(nullptr);
  auto red = Filled(3, 3, clRed);
  list.Add(red.get());
  TMemoryStream stream;
  // The magic, a count of 2, an empty first record, then a 3-byte record "abc" that is not a
  // picture.
  stream.WriteBuffer("KBML\2\0\0\0\0\0\0\0\3\0\0\0abc", 19);
  stream.SetPosition(0);
  EXPECT_THROW(list.LoadFromStream(stream), EStreamError);
  // The failed load keeps neither the old red bitmap nor the empty one read before the bad record.
  EXPECT_EQ(list.Count(), 0) << "nothing of a stream with a record that is no picture";
}

TEST(KoBmpLstTest, LayoutsCarryTheListPlainAndCompressed) {
  for (const bool compressed : {false, true}) {
    auto form = MakeForm("object TForm\nend\n");
    // The form owns the list and frees it.
    auto* list = new TKoBitmapList(form.get());
    list->SetName("Pictures");
    // An empty list leaves the ListItems property out of the layout text.
    EXPECT_EQ(WriteComponentResource(form.get()).find("ListItems"), std::string::npos) << "empty: not written";
    list->SetCompressed(compressed);
    auto red = Filled(40, 20, clRed);
    auto blue = Filled(8, 8, clBlue);
    list->Add(red.get());
    list->Add(blue.get());
    const std::string written = WriteComponentResource(form.get());
    // The hex searched for differs with the compressed flag, so the flag decides which stream form
    // the layout holds.
    EXPECT_NE(written.find(compressed ? "4B424D43" : "4B424D4C"), std::string::npos) << written;
    auto again = MakeForm(written);
    auto* read = dynamic_cast<TKoBitmapList*>(again->FindComponent("Pictures"));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Get(0)->Width(), 40);
    EXPECT_EQ(read->Get(1)->Canvas()->Pixels(3, 3), clBlue);
    // Writing the reloaded form gives the same text, so a load and save cycle is stable.
    EXPECT_EQ(WriteComponentResource(again.get()), written);
  }
}

// Counts BitmapChanged calls, then passes each call on to the base class so the control still
// reacts as usual.
class TCountingListControl : public TKoCustomBitmapListControl {
public:
  using TKoCustomBitmapListControl::TKoCustomBitmapListControl;
  int Changes = 0;

protected:
  void BitmapChanged() override {
    ++Changes;
    TKoCustomBitmapListControl::BitmapChanged();
  }
};

TEST(KoBmpLstTest, ListControlsFollowTheirListAndFixTheirTransparentColour) {
  auto form = MakeForm("object TForm\nend\n");
  auto* list = new TKoBitmapList(form.get());
  auto* control = new TCountingListControl(form.get());
  control->SetParent(form.get());
  auto picture = Filled(4, 4, clYellow);
  picture->Canvas()->SetPixels(0, 3, clTeal);
  list->Add(picture.get());
  control->SetBitmapList(list);
  // An index below 0 reads back as -1, meaning no picture, and the transparent colour is then
  // clKoNoColor.
  control->SetBitmapIndex(-5);
  EXPECT_EQ(control->BitmapIndex(), -1);
  EXPECT_FALSE(control->HasBitmap());
  EXPECT_EQ(control->GetTransparentColor(), clKoNoColor);
  control->SetBitmapIndex(0);
  // In automatic mode the transparent colour is the picture's bottom-left pixel, which is (0, 3)
  // in this 4 × 4 picture.
  EXPECT_EQ(control->GetTransparentColor(), clTeal) << "bottom-left pixel";
  const int before = control->Changes;
  // Drawing into the list's copy reaches the control through the list's change event.
  list->Get(0)->Canvas()->SetPixels(1, 1, clRed);
  EXPECT_EQ(control->Changes, before + 1) << "a change of the list reaches the control";

  // Switching to fixed mode keeps the colour that was found automatically.
  control->SetTransparentMode(tmFixed);
  EXPECT_EQ(control->TransparentColor(), clTeal);
  // Setting clKoNoColor turns the mode back to automatic, and setting a real colour turns it to
  // fixed.
  control->SetTransparentColor(clKoNoColor);
  EXPECT_EQ(control->TransparentMode(), tmAuto);
  control->SetTransparentColor(clRed);
  EXPECT_EQ(control->TransparentMode(), tmFixed);

  // Deleting the list clears the control's link to it, so the control no longer has a picture.
  delete list;
  EXPECT_EQ(control->BitmapList(), nullptr);
  EXPECT_FALSE(control->HasBitmap());
}

using TPaintCountingListControl = controltest::TPaintCounting<TKoCustomBitmapListControl>;

// A shown control repaints at once for a new picture; that paint is the
// only one (marking it stale again would paint it twice).
TEST(KoBmpLstTest, AShownListControlPaintsANewPictureOnce) {
  auto form = MakeForm("object TForm\n  Width = 100\n  Height = 100\nend\n");
  auto* list = new TKoBitmapList(form.get());
  auto* control = new TPaintCountingListControl(form.get());
  control->SetParent(form.get());
  control->SetBounds(0, 0, 20, 20);
  auto yellow = Filled(4, 4, clYellow);
  auto teal = Filled(4, 4, clTeal);
  list->Add(yellow.get());
  list->Add(teal.get());
  control->SetBitmapList(list);
  control->SetBitmapIndex(0);
  form->Show();
  // Lets the pending paints from showing the form run before the counter is reset.
  Application->ProcessMessages();
  control->Paints = 0;
  control->SetBitmapIndex(1);
  EXPECT_EQ(control->Paints, 1) << "painted at once";
  // Any paint still queued would run now and raise the count.
  Application->ProcessMessages();
  EXPECT_EQ(control->Paints, 1) << "and not again";
}

} // namespace
