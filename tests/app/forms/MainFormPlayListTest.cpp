// The main window's playlist side and what goes with it: the player's clear
// button, the cover box when the sides change, the keys held off by the
// lists, the help sign, and the keys lamp while a secondary window works.

#include "app/forms/MainFormFixture.h"

#include "app/forms/DBViewForm.h"
#include "app/forms/LogDisplayForm.h"
#include "app/play/KeyCommands.h"
#include "controls/KoButton.h"
#include "controls/KoLEDS.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"

#include <functional>

namespace {

using namespace mainformtest;
using testsupport::PumpUntil;

class MainFormPlayListTest : public TMainFormFixture {
protected:
  void OneSecond() { Form->DelayTimerTimer(Form->DelayTimer); }
  // As a press on a transport button does.
  void KeysToWindow() { Form->KeysToWindowMouseDown(Form->PlayButton, mbLeft, {}, 1, 1); }
};

TEST_F(MainFormPlayListTest, ThePlayersClearButtonEmptiesThePlayList) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  AddAllToPlayList();
  ASSERT_EQ(Form->PlayList().Count(), 3);
  Form->ClearPlaylist->Click();
  EXPECT_EQ(Form->PlayList().Count(), 0);
}

// Changing sides closes the floating cover box; it opens again as before.
TEST_F(MainFormPlayListTest, ShowingEitherSideClosesTheCoverBox) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  const std::function<void()> sides[] = {[this] { Form->ShowPlayList(); }, [this] { Form->ShowLibrary(); }};
  for (const auto& showSide : sides) {
    Form->CDCoverMouseDown(Form->CDCover, mbRight, {}, 5, 5);
    ASSERT_TRUE(Form->CDBox->Visible());
    showSide();
    EXPECT_FALSE(Form->CDBox->Visible());
  }
  EXPECT_TRUE(Form->CDLibraryPanel->Visible());
  Form->CDCoverMouseDown(Form->CDCover, mbRight, {}, 5, 5);
  EXPECT_TRUE(Form->CDBox->Visible());
}

// Through the layout's bindings: a column click in either playlist list
// holds the window's keys off, and so does a change while the window has a
// focused control; a change the program makes with nothing focused does not.
TEST_F(MainFormPlayListTest, ThePlayListsColumnClicksAndChangesHoldTheKeysOff) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  AddAllToPlayList();
  Form->ShowPlayList();
  struct TCase {
    const char* Name;
    TListView* List;
    bool ColumnClick;
    bool Focused;
    std::int32_t HoldOff;
  } const cases[] = {
      {"playlist column", Form->PlayListView, true, false, ListKeyHoldOff},
      {"saved playlists column", Form->PlayListNamesView, true, false, ListKeyHoldOff},
      {"playlist change, focused", Form->PlayListView, false, true, ListKeyHoldOff},
      {"saved playlists change, focused", Form->PlayListNamesView, false, true, ListKeyHoldOff},
      {"playlist change, nothing focused", Form->PlayListView, false, false, 0},
      {"saved playlists change, nothing focused", Form->PlayListNamesView, false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    KeysToWindow();
    Form->SetActiveControl(c.Focused ? c.List : nullptr);
    if (c.ColumnClick) {
      ASSERT_TRUE(c.List->OnColumnClick);
      ASSERT_GT(c.List->ColumnCount(), 0);
      c.List->OnColumnClick(c.List, c.List->Column(0));
    } else {
      ASSERT_TRUE(c.List->OnChange);
      c.List->OnChange(c.List, nullptr, ctState);
    }
    EXPECT_EQ(Form->KeyHoldOff(), c.HoldOff);
  }
}

TEST_F(MainFormPlayListTest, ThePressOnTheHelpSignTurnsHelpOnAndOff) {
  Create();
  ASSERT_TRUE(Form->HelpInfo->OnMouseDown);
  Form->HelpInfo->OnMouseDown(Form->HelpInfo, mbLeft, {}, 1, 1);
  EXPECT_TRUE(Form->HelpOn());
  Form->HelpInfo->OnMouseDown(Form->HelpInfo, mbLeft, {}, 1, 1);
  EXPECT_FALSE(Form->HelpOn());
}

// While the log or database viewer is the active window the 1 s tick
// leaves the main window's focus where it is and the keys lamp is out;
// once the viewer has gone the window takes the keys back.
TEST_F(MainFormPlayListTest, WhileAViewerIsActiveTheTickLeavesTheFocusAndTheKeysLampIsOut) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  TFormPtr<TLogDisplayForm> logWindow(new TLogDisplayForm(Application));
  logWindow->AfterConstruction();
  TFormPtr<TDBViewForm> dbWindow(new TDBViewForm(Application));
  dbWindow->AfterConstruction();
  struct TCase {
    const char* Name;
    TForm* Window;
    std::function<void()> Open;
    std::function<void()> Close;
  } const cases[] = {
      {"log viewer", logWindow.get(), [this] { Form->EventLogBtnClick(Form.get()); },
       [&] { logWindow->QuitClick(logWindow->Quit); }},
      {"database viewer", dbWindow.get(), [this] { Form->EditDataBaseClick(Form->EditDataBase); },
       [&] { dbWindow->ExitdbViewBtnClick(dbWindow->ExitdbViewBtn); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    OneSecond();
    ASSERT_TRUE(Form->KeysActiveLED->Enabled());
    Form->SetActiveControl(Form->ArtistList);
    c.Open();
    ASSERT_TRUE(PumpUntil([&] { return c.Window->Active(); }));
    OneSecond();
    EXPECT_FALSE(Form->KeysActiveLED->Enabled());
    EXPECT_EQ(Form->ActiveControl(), Form->ArtistList);
    c.Close();
    ASSERT_FALSE(c.Window->Visible());
    OneSecond();
    EXPECT_TRUE(Form->KeysActiveLED->Enabled());
    EXPECT_EQ(Form->ActiveControl(), nullptr);
  }
}

} // namespace
