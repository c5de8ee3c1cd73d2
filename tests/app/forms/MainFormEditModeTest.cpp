// The library's edit mode on the main window, offscreen: the lists turn
// navy and editable and list every item; renames land in the records of
// their run and re-sort the list once the edit is over.

#include "app/forms/MainFormFixture.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryRenames.h"
#include "app/library/NewRecord.h"
#include "controls/KoButton.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/StdCtrls.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

namespace {

using namespace mainformtest;

class MainFormEditModeTest : public TMainFormFixture {
protected:
  void SetEditMode(bool on) {
    Form->EditModeBtn->SetDown(on);
    Form->EditModeBtnClick(Form->EditModeBtn);
  }
  std::vector<std::string> Captions(TListView* list) const {
    std::vector<std::string> captions;
    for (std::int32_t i = 0; i < list->Items()->Count(); ++i) captions.push_back(list->Items()->Item(i)->Caption());
    return captions;
  }
};

// On, the lists are navy and editable and show all items, also those
// outside the view; off, they are as before, show-all too.
TEST_F(MainFormEditModeTest, TheModeShowsEveryItemInEditableNavyListsAndGivesItAllBack) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist B/Album Two/01 Other"}));
  // Artist B leaves the view.
  const std::int32_t b = Form->Library().Database().Count() - 1;
  Form->Library().Database().SetString(b, SetField(Form->Library().Database().Strings(b), std::string(32, '0'), rfViews));
  Form->LoadView();
  ASSERT_EQ(Captions(Form->ArtistList), std::vector<std::string>{"Artist A"});
  const TColor before = Form->ArtistList->Color();
  for (const bool showAllBefore : {false, true}) {
    SCOPED_TRACE(showAllBefore);
    Form->ShowAllBtn->SetDown(showAllBefore);
    Form->ShowAllBtnClick(Form->ShowAllBtn);
    SetEditMode(true);
    EXPECT_EQ(Captions(Form->ArtistList), (std::vector<std::string>{"Artist A", "Artist B"}));
    for (TListView* list : {Form->ArtistList, Form->AlbumList, Form->TrackList}) {
      EXPECT_FALSE(list->ReadOnly());
      EXPECT_EQ(list->Color(), static_cast<TColor>(0x800000));
    }
    const QImage shot = controltest::Grab(Form->ArtistList);
    EXPECT_EQ(controltest::PixelOf(shot, shot.width() - 30, shot.height() - 10), static_cast<TColor>(0x800000));
    SetEditMode(false);
    EXPECT_EQ(Form->ShowAllBtn->Down(), showAllBefore);
    EXPECT_EQ(Captions(Form->ArtistList).size(), showAllBefore ? 2u : 1u);
    EXPECT_TRUE(Form->ArtistList->ReadOnly());
    EXPECT_EQ(Form->ArtistList->Color(), before);
  }
}

// An artist renamed "  X  " stores "X" over its run, shows "X" and moves to
// its sorted place once the edit is over; the album list likewise.
TEST_F(MainFormEditModeTest, ARenameLandsInTheRunAndTheListReSortsAfterTheEdit) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second",
                                    "Artist B/Album Two/01 Other", "Artist B/Album Three/01 Third"}));
  SetEditMode(true);
  std::string typed = "  X  ";
  Form->ArtistList->SetItemIndex(0);
  Form->ArtistListEdited(Form->ArtistList, Form->ArtistList->Items()->Item(0), typed);
  EXPECT_EQ(typed, "X");
  std::int32_t renamed = 0;
  for (std::int32_t line = 0; line < Form->Library().Database().Count(); ++line)
    if (GetField(Form->Library().Database().Strings(line), rfAlbArt) == "X") ++renamed;
  EXPECT_EQ(renamed, 2);
  EXPECT_TRUE(Form->Library().ResortNeeded());
  Form->ArtistList->Items()->Item(0)->SetCaption(typed);
  Form->ArtistListChange(Form->ArtistList, Form->ArtistList->Items()->Item(0), ctText);
  EXPECT_EQ(Captions(Form->ArtistList), (std::vector<std::string>{"Artist B", "X"}));
  EXPECT_EQ(Form->ArtistList->ItemIndex(), 1) << "the renamed artist stays selected";

  // Artist B's albums: "Album Three" renamed "A Three" sorts first.
  Form->ArtistList->SetItemIndex(0);
  Form->ArtistListMouseDown(Form->ArtistList, mbLeft, {}, 40, 2);
  ASSERT_EQ(Captions(Form->AlbumList), (std::vector<std::string>{"Album Three", "Album Two"}));
  typed = "A Three";
  Form->AlbumList->SetItemIndex(0);
  Form->AlbumListEdited(Form->AlbumList, Form->AlbumList->Items()->Item(0), typed);
  Form->AlbumListChange(Form->AlbumList, Form->AlbumList->Items()->Item(0), ctText);
  EXPECT_EQ(Captions(Form->AlbumList), (std::vector<std::string>{"A Three", "Album Two"}));
}

// A state picture shows the share of its run in the view: a track or an
// album put out of the view by its picture changes the pictures of what
// holds it at once, not only after the mode ends.
TEST_F(MainFormEditModeTest, ATogglePutsItsShareIntoThePicturesOfWhatHoldsIt) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second",
                                    "Artist A/Album Two/01 Third", "Artist A/Album Two/02 Fourth"}));
  SetEditMode(true);
  const auto images = [this](TListView* list) {
    std::vector<std::int32_t> shown;
    for (std::int32_t i = 0; i < list->Items()->Count(); ++i) shown.push_back(list->Items()->Item(i)->StateIndex());
    return shown;
  };
  ASSERT_EQ(Captions(Form->TrackList), (std::vector<std::string>{"01 First", "02 Second", "01 Third", "02 Fourth"}));
  struct TCase {
    const char* Label;
    TListView* List;
    std::int32_t Row;
    std::vector<std::int32_t> Artists, Albums, Tracks;
  } const cases[] = {
      // One track of four out: its album shows 2 + 1 x 7 div 2, the artist 2 + 3 x 7 div 4.
      {"a track out", Form->TrackList, 0, {7}, {5, 1}, {0, 1, 1, 1}},
      // The second album out too (its tracks listed again): one of four is left.
      {"an album out", Form->AlbumList, 1, {3}, {5, 0}, {0, 0}},
      {"the album back", Form->AlbumList, 1, {7}, {5, 1}, {1, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    c.List->SetItemIndex(c.Row);
    if (c.List == Form->TrackList)
      Form->TrackListMouseDown(c.List, mbLeft, {}, 4, 2);
    else
      Form->AlbumListMouseDown(c.List, mbLeft, {}, 4, 2);
    EXPECT_EQ(images(Form->ArtistList), c.Artists);
    EXPECT_EQ(images(Form->AlbumList), c.Albums);
    EXPECT_EQ(images(Form->TrackList), c.Tracks);
  }
}

// The headings above the album and track lists name what they list as it
// is now: after a rename in edit mode, and empty after a view that lists
// nothing.
TEST_F(MainFormEditModeTest, TheListHeadingsFollowARenameAndAViewThatEmptiesTheLists) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album Two/01 Other"}));
  SetEditMode(true);
  ASSERT_EQ(Form->AlbumListCaption->Caption(), "Artist A");
  ASSERT_EQ(Form->TrackListCaption->Caption(), "Artist A") << "two albums: the artist";
  std::string typed = "Quartet, Harbour";
  Form->ArtistListEdited(Form->ArtistList, Form->ArtistList->Items()->Item(0), typed);
  EXPECT_EQ(Form->AlbumListCaption->Caption(), "Harbour Quartet");
  EXPECT_EQ(Form->TrackListCaption->Caption(), "Harbour Quartet");

  Form->AlbumList->SetItemIndex(1);
  Form->AlbumListMouseDown(Form->AlbumList, mbLeft, {}, 40, 2);
  ASSERT_EQ(Form->TrackListCaption->Caption(), "Album Two");
  typed = "A Two";
  Form->AlbumListEdited(Form->AlbumList, Form->AlbumList->Items()->Item(1), typed);
  EXPECT_EQ(Form->TrackListCaption->Caption(), "A Two");
  Form->AlbumListChange(Form->AlbumList, Form->AlbumList->Items()->Item(1), ctText);
  ASSERT_EQ(Captions(Form->AlbumList), (std::vector<std::string>{"A Two", "Album One"}));
  EXPECT_EQ(Form->TrackListCaption->Caption(), "A Two") << "the album keeps its heading at its new place";

  // View 2 holds nothing: no list, no heading.
  SetEditMode(false);
  Form->UserButtonClick(Form->UserButtons[1]);
  EXPECT_EQ(Form->ArtistList->Items()->Count(), 0);
  EXPECT_EQ(Form->AlbumListCaption->Caption(), "");
  EXPECT_EQ(Form->TrackListCaption->Caption(), "");
}

// "|" separates a record's fields: typed into a caption being edited it
// does nothing, and the rest of the name is renamed over the run.
TEST_F(MainFormEditModeTest, APipeTypedIntoACaptionDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second"}));
  SetEditMode(true);
  Form->ArtistList->SetItemIndex(0);
  ASSERT_TRUE(Form->ArtistList->Items()->Item(0)->EditCaption());
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  auto type = [&](int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
  };
  type(Qt::Key_N, "N");
  type(Qt::Key_Bar, "|");
  type(Qt::Key_O, "o");
  type(Qt::Key_Return, "\r");
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Form->ArtistList->Items()->Item(0)->Caption() == "No"; }))
      << Form->ArtistList->Items()->Item(0)->Caption();
  for (std::int32_t line = 0; line < Form->Library().Database().Count(); ++line)
    EXPECT_EQ(GetField(Form->Library().Database().Strings(line), rfAlbArt), "No");
  EXPECT_TRUE(Form->KeyPreview()) << "the keys are the window's again";
}

// Edit mode leaves the window's keys live: Pause from a list pauses. Only
// an open caption keeps the keys for itself: Pause and "x" typed there
// reach neither the player nor the switch.
TEST_F(MainFormEditModeTest, TheWindowsKeysStayLiveInEditModeButNotInAnOpenCaption) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second"}));
  PlayAll();
  SetEditMode(true);
  Form->ArtistList->SetItemIndex(0);
  controltest::KeyStroke(Form->ArtistList, Qt::Key_Pause);
  EXPECT_TRUE(Contains(Port->Calls, "Pause"));
  const std::size_t calls = Port->Calls.size();
  // No hold-off left from the list's keys: "x" would switch off, were it the window's.
  Form->KeysToWindowMouseDown(Form->ArtistList, mbLeft, {}, 0, 0);
  ASSERT_TRUE(Form->ArtistList->Items()->Item(0)->EditCaption());
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  for (const auto& [key, text] : {std::pair{Qt::Key_Pause, QString()}, std::pair{Qt::Key_X, QString("x")}}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
  }
  EXPECT_EQ(Port->Calls.size(), calls);
  EXPECT_FALSE(Form->SwitchedOff());
  EXPECT_FALSE(Form->KeyPreview());
}

// Coming back to the window (from the track window, say) keeps edit mode's
// mark: the 1 s tick leaves an open caption its focus instead of ending
// the rename half typed.
TEST_F(MainFormEditModeTest, TheTickLeavesAnOpenCaptionItsFocusAfterTheWindowComesBack) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  SetEditMode(true);
  Form->ArtistList->SetItemIndex(0);
  ASSERT_TRUE(Form->ArtistList->Items()->Item(0)->EditCaption());
  Form->FormActivate(Form.get());
  Form->KeysToWindowMouseDown(Form->ArtistList, mbLeft, {}, 0, 0);
  for (int i = 0; i < 3; ++i) Form->DelayTimerTimer(Form->DelayTimer);
  EXPECT_TRUE(Form->ArtistList->IsEditing());
}

// During library work (a scan's pump) a rename would go with the lists the
// work swaps in when it returns: it is refused, the caption stays, and the
// user is told.
TEST_F(MainFormEditModeTest, ARenameDuringLibraryWorkIsRefusedAloud) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  SetEditMode(true);
  const std::string before = Form->Library().Database().Text();
  std::string typed = "Renamed";
  {
    TLibraryDb::TWork work(Form->Library());
    Form->ArtistListEdited(Form->ArtistList, Form->ArtistList->Items()->Item(0), typed);
  }
  EXPECT_EQ(typed, "Artist A");
  EXPECT_EQ(Form->Library().Database().Text(), before);
  EXPECT_TRUE(Form->TempMsgPanel->Visible());
  EXPECT_EQ(Form->TempMsgDisplay->Caption(), SortingDatabaseText);
}

} // namespace
