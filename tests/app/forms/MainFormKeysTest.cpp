// The keyboard and the saved playlists on the main window, offscreen: keys
// go through the window's key path as the user types them.

#include "app/forms/MainFormFixture.h"

#include "app/play/SavedPlayLists.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/KeyCodes.h"
#include "platform/gui/StdCtrls.h"

#include <QApplication>
#include <QKeyEvent>

#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace mainformtest;

class MainFormKeysTest : public TMainFormFixture {
protected:
  void OneSecond() { Form->DelayTimerTimer(Form->DelayTimer); }
  void Key(TControl* at, int qtKey, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    controltest::KeyStroke(at, qtKey, text, modifiers);
  }
  std::int32_t NextCalls() const {
    return static_cast<std::int32_t>(std::count(Port->Calls.begin(), Port->Calls.end(), "FadeOutNow 2000"));
  }
  // The saved playlist "One" of a one-track library, its name being edited
  // in the list; the playlist empty.
  void EditSavedPlayListName() {
    ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
    OneSecond();
    AddAllToPlayList();
    ASSERT_TRUE(Form->SavedPlayLists().SaveUserPlayList("One"));
    Form->PlayList().ClearPlayList();
    Form->PlayListNamesView->SetItemIndex(0);
    ASSERT_TRUE(Form->PlayListNamesView->Items()->Item(0)->EditCaption());
  }
};

// Within the hold-off after a click in a list Page Down does nothing;
// afterwards it skips. Pause works all the while.
TEST_F(MainFormKeysTest, WindowKeysWaitForTheHoldOffExceptPause) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second",
                                    "Artist A/Album One/03 Third"}));
  OneSecond();
  PlayAll();
  Port->PositionShown = 8000;
  Form->ArtistListMouseDown(Form->ArtistList, mbLeft, {}, 40, 2);
  ASSERT_EQ(Form->KeyHoldOff(), 8);
  std::uint16_t key = VK_NEXT;
  Form->FormKeyDown(Form.get(), key, {});
  EXPECT_EQ(key, VK_NEXT) << "not taken during the hold-off";
  EXPECT_EQ(NextCalls(), 0);
  key = VK_PAUSE;
  Form->FormKeyDown(Form.get(), key, {});
  EXPECT_TRUE(Contains(Port->Calls, "Pause"));
  key = VK_PAUSE;
  Form->FormKeyDown(Form.get(), key, {});
  while (Form->KeyHoldOff() > 0) OneSecond();
  key = VK_NEXT;
  Form->FormKeyDown(Form.get(), key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(NextCalls(), 1);
}

// Typing a playlist's name types letters: "x" does not switch off, and
// Enter saves under the typed name; the saved playlist is listed.
TEST_F(MainFormKeysTest, ANameTypedForASavedPlayListIsTheNamesAndEnterSavesIt) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second"}));
  OneSecond();
  AddAllToPlayList();
  Form->ShowPlayList();
  Form->SaveButtonClick(Form->SaveButton);
  ASSERT_TRUE(Form->PlayListNameEditPanel->Visible());
  Form->PlayListNameEditEnter(Form->PlayListNameEdit);
  for (const char c : std::string("Mix: x?")) {
    const int key = c == ' ' ? static_cast<int>(Qt::Key_Space) : QChar(c).toUpper().unicode();
    Key(Form->PlayListNameEdit, key, QString(QChar(c)));
  }
  EXPECT_FALSE(Form->SwitchedOff());
  EXPECT_EQ(Form->PlayListNameEdit->Text(), "Mix: x?");
  Key(Form->PlayListNameEdit, Qt::Key_Return, "\r");
  EXPECT_TRUE(std::filesystem::exists(UserFiles + "/Mix&3 x&5.kol"));
  ASSERT_EQ(Form->PlayListNamesView->Items()->Count(), 1);
  EXPECT_EQ(Form->PlayListNamesView->Items()->Item(0)->Caption(), "Mix: x?");
  EXPECT_FALSE(Form->PlayListNameEditPanel->Visible());
}

// Loading replaces the playlist with the saved one and skips to its top;
// Delete on the list removes it, file and line.
TEST_F(MainFormKeysTest, ASavedPlayListLoadsIntoThePlayListAndDeleteRemovesIt) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second"}));
  OneSecond();
  Form->PlayList().AddItemToPlayList(1);
  ASSERT_TRUE(Form->SavedPlayLists().SaveUserPlayList("Second only"));
  AddAllToPlayList();
  ASSERT_EQ(Form->PlayList().Count(), 3);
  Form->PlayListNamesView->SetItemIndex(0);
  Form->LoadButtonClick(Form->PlayListNamesView);
  ASSERT_EQ(Form->PlayList().Count(), 1);
  EXPECT_EQ(Form->PlayList().Items(0).Track, "02 Second");
  EXPECT_EQ(Form->TempMsgDisplay->Caption(), "Replaced playlist with \" Second only \"");

  std::uint16_t key = VK_DELETE;
  Form->PlayListNamesViewKeyDown(Form->PlayListNamesView, key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Form->PlayListNamesView->Items()->Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(UserFiles + "/Second only.kol"));
}

// A rename onto another saved playlist's name is refused: the old caption
// stays and a message says why.
TEST_F(MainFormKeysTest, ARenameOntoAnotherSavedPlayListIsRefusedWithItsReason) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  OneSecond();
  AddAllToPlayList();
  ASSERT_TRUE(Form->SavedPlayLists().SaveUserPlayList("One"));
  ASSERT_TRUE(Form->SavedPlayLists().SaveUserPlayList("Two"));
  TListItem* one = Form->PlayListNamesView->Items()->Item(0);
  ASSERT_EQ(one->Caption(), "One");
  std::string typed = "two";
  Form->PlayListNamesViewEdited(Form->PlayListNamesView, one, typed);
  EXPECT_EQ(typed, "One");
  EXPECT_TRUE(Form->TempMsgPanel->Visible());
  EXPECT_FALSE(Form->TempMsgDisplay->Caption().empty());
  EXPECT_TRUE(std::filesystem::exists(UserFiles + "/One.kol"));
}

// A saved playlist that cannot be read is named on the message panel as
// well as in the event log: the user sees why it is not listed in full.
TEST_F(MainFormKeysTest, ASavedPlayListThatCannotBeReadIsNamedOnScreen) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  OneSecond();
  // Root reads every file: the permission bits count for this thread only here.
  testsupport::TPermissionBits bits;
  if (!bits.Active()) GTEST_SKIP() << "permission bits cannot be made to count here";
  WriteFileBytes(UserFiles + "/Locked.kol", "0|00:00:00|1|0|0|\r\nAlbum One/01 First.mp3\r\n");
  ASSERT_EQ(chmod((UserFiles + "/Locked.kol").c_str(), 0), 0);
  Form->ClearMessages();
  Form->GetSavedPlayLists();
  EXPECT_TRUE(Form->MessagePanel->Visible());
  EXPECT_NE(Form->Messages->Text().find("Locked.kol"), std::string::npos) << Form->Messages->Text();
  EXPECT_NE(ReadFileBytes(UserFiles + "/EventLog.txt").find("Locked.kol"), std::string::npos);
}

// Keys typed into a saved playlist's name being edited are the name's:
// Delete and Shift+Enter there neither delete nor add the playlist.
TEST_F(MainFormKeysTest, DeleteAndShiftEnterInANameBeingEditedAreTheNames) {
  ASSERT_NO_FATAL_FAILURE(EditSavedPlayListName());
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Delete, Qt::NoModifier}, std::pair{Qt::Key_Return, Qt::ShiftModifier}}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(editor, &press);
  }
  EXPECT_TRUE(std::filesystem::exists(UserFiles + "/One.kol"));
  ASSERT_EQ(Form->PlayListNamesView->Items()->Count(), 1);
  EXPECT_EQ(Form->PlayList().Count(), 0) << "nothing added";
}

// A rename opened by the click before a double click ends with the load:
// the name stays, the keys are the jukebox's again.
TEST_F(MainFormKeysTest, ALoadEndsAnOpenRenameOfTheSavedPlaylist) {
  ASSERT_NO_FATAL_FAILURE(EditSavedPlayListName());
  ASSERT_TRUE(Form->PlayListNamesView->IsEditing());
  Form->PlayListNamesViewDblClick(Form->PlayListNamesView);
  EXPECT_FALSE(Form->PlayListNamesView->IsEditing());
  EXPECT_TRUE(testsupport::PumpUntil([this] { return Form->KeyPreview(); })) << "the keys are the jukebox's again";
  EXPECT_EQ(Form->PlayList().Count(), 1);
  EXPECT_EQ(Form->PlayListNamesView->Items()->Item(0)->Caption(), "One");
  EXPECT_TRUE(std::filesystem::exists(UserFiles + "/One.kol"));
}

// A save that fails (a folder stands under the playlist's file name) keeps
// the name entry open with the typed name for another try.
TEST_F(MainFormKeysTest, AFailedSaveKeepsTheNameEntryOpenWithTheName) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  OneSecond();
  AddAllToPlayList();
  std::filesystem::create_directories(UserFiles + "/Blocked.kol/inside");
  Form->SaveButtonClick(Form->SaveButton);
  Form->PlayListNameEdit->SetText("Blocked");
  Form->SaveButtonClick(Form->SaveButton);
  EXPECT_TRUE(Form->PlayListNameEditPanel->Visible());
  EXPECT_EQ(Form->PlayListNameEdit->Text(), "Blocked");
  EXPECT_NE(EventLog().find("Blocked.kol"), std::string::npos) << EventLog();
}

} // namespace
