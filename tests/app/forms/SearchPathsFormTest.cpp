// The search-paths window from its own layout, offscreen: its texts, the
// list of roots and what Add, Remove, Search, Reset and the boxes do.

#include "app/forms/SearchPathsForm.h"


#include "app/upkeep/Settings.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileCtrl.h"
#include "platform/gui/StdCtrls.h"
#include "support/TestSupport.h"
#include "ViewerKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using controltest::Click;
using controltest::TFormPtr;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

class SearchPathsFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* f : {"music", "music2", "music/Rock", "other"}) fs::create_directories(Dir.Path() / f);
    Roots = Dir.File("Library Paths.txt");
    SetDialogSeam([this](const TDialogRecord& d) {
      Dialogs.push_back(d);
      return mrOk;
    });
    Form.reset(new TSearchPathsForm(Application));
    Form->AfterConstruction();
    Form->Options = &Options;
    Form->RootsFile = Roots;
    Form->StartFolder = Dir.Path().string();
  }
  void TearDown() override { SetDialogSeam(nullptr); }

  std::string Folder(const std::string& name) const { return Dir.File(name); }

  void ShowWith(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    WriteFileBytes(Roots, text);
    Form->Hide();
    Form->Show();
  }

  void AddFolder(const std::string& name) {
    Form->FolderTree->SetDirectory(Folder(name));
    Form->AddBtn->Click();
  }

  TempDir Dir;
  std::string Roots;
  TSettings Options;
  std::vector<TDialogRecord> Dialogs;
  TFormPtr<TSearchPathsForm> Form;
};

TEST_F(SearchPathsFormTest, ShowsTheRootsTheOptionsAndItsTexts) {
  Options.AlwaysSearch = 1;
  Options.UseID3 = 2; // only exactly 1 means on
  ShowWith({Folder("music"), "", Folder("other")});
  EXPECT_EQ(Form->Caption(), "Music Paths - .MP3 Locations");
  EXPECT_EQ(Form->Paths(), (std::vector<std::string>{Folder("music"), Folder("other")}));
  EXPECT_EQ(Form->SelectedIndex(), 0);
  EXPECT_TRUE(Form->AlwaysSearchBox->Checked());
  EXPECT_FALSE(Form->UseID3Box->Checked());
  EXPECT_FALSE(Form->CleanupBox->Checked());
  EXPECT_EQ(Form->PathLabel->Caption(), Dir.Path().string());
  EXPECT_EQ(Form->DriveBox->Drive().empty(), false);
  EXPECT_EQ(Form->PathList->Column(0)->Caption(), "Paths to search for music files");

  struct TText {
    TControl* Control;
    const char* Caption;
    const char* Hint; // nullptr: a text of its own naming Tunebarn
  };
  const TText texts[] = {
      {Form->AddBtn, "Add  ->", "Add selected path at left to search list."},
      {Form->RemoveBtn, "Remove", "Remove selected path from search list."},
      {Form->SearchBtn, "Search", "Start search for MP3 files in search paths."},
      {Form->ResetBtn, "Reset", "Reset any changes to search path list."},
      {Form->QuitBtn, "Quit", "Exit from this panel."},
      {Form->DriveBox, "", "Select drive to be searched for MP3 music files."},
      {Form->FolderTree, "", "Select path in which Artist\\Album\\Track folder tree exists."},
      {Form->PathList, "", nullptr},
      {Form->CleanupBox, "Cleanup Tunebarn database", nullptr},
      {Form->AlwaysSearchBox, "Always search on startup", nullptr},
      {Form->UseID3Box, "Use ID3 Tag info if it exists", nullptr},
  };
  for (const TText& t : texts) {
    EXPECT_EQ(t.Control->Caption(), t.Caption) << t.Control->Name();
    if (t.Hint != nullptr)
      EXPECT_EQ(t.Control->Hint(), t.Hint) << t.Control->Name();
    else
      EXPECT_NE(t.Control->Hint().find("Tunebarn"), std::string::npos) << t.Control->Name();
  }
  EXPECT_NE(Form->PathList->Hint().find("listed first"), std::string::npos);
}

TEST_F(SearchPathsFormTest, AddTakesAFolderOnceAndMatchesWholeFolderNames) {
  ShowWith({Folder("music2"), Folder("other")});
  AddFolder("music"); // "/music2" does not hold "/music"
  EXPECT_EQ(Form->Paths(), (std::vector<std::string>{Folder("music2"), Folder("other"), Folder("music")}));
  EXPECT_EQ(Form->SelectedIndex(), 2);

  AddFolder("music2"); // already listed: selected, not added
  EXPECT_EQ(Form->Paths().size(), 3u);
  EXPECT_EQ(Form->SelectedIndex(), 0);

  // A listed folder below the one added stands for it.
  ShowWith({Folder("other"), Folder("music/Rock")});
  AddFolder("music");
  EXPECT_EQ(Form->Paths(), (std::vector<std::string>{Folder("other"), Folder("music/Rock")}));
  EXPECT_EQ(Form->SelectedIndex(), 1);
}

TEST_F(SearchPathsFormTest, RemoveSelectsTheLineTheRuleNames) {
  const std::vector<std::string> four = {"/a", "/b", "/c", "/d"};
  struct TCase {
    std::vector<std::string> Lines;
    std::int32_t Removed;
    std::int32_t Selected; // after the removal; -1: none
  };
  const TCase cases[] = {
      {four, 0, 1},         // the first removed: the line now second
      {four, 1, 1},         // the line now at the removed place
      {four, 3, 2},         // the last removed: the new last
      {{"/a", "/b"}, 0, 0}, // one line left: that one
      {{"/a"}, 0, -1},
  };
  for (const TCase& c : cases) {
    ShowWith(c.Lines);
    Form->PathList->Items()->Item(c.Removed)->SetSelected(true);
    Form->RemoveBtn->Click();
    std::vector<std::string> left = c.Lines;
    left.erase(left.begin() + c.Removed);
    EXPECT_EQ(Form->Paths(), left) << c.Removed;
    EXPECT_EQ(Form->SelectedIndex(), c.Selected) << ::testing::PrintToString(c.Lines) << " less " << c.Removed;
  }
}

TEST_F(SearchPathsFormTest, SearchSavesTheListOrRefusesAnEmptyOne) {
  ShowWith({});
  ASSERT_TRUE(Form->Paths().empty());
  Form->SearchBtn->Click();
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Text, "No paths have been selected for searching !");
  EXPECT_EQ(Form->ModalResult(), mrNone);

  AddFolder("music");
  AddFolder("other");
  Form->SearchBtn->Click();
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_EQ(ReadFileBytes(Roots), Folder("music") + "\r\n" + Folder("other") + "\r\n");

  Form->SetModalResult(mrNone);
  Form->QuitBtn->Click();
  EXPECT_EQ(Form->ModalResult(), mrCancel);
}

// A roots file that cannot be saved says why, and the window stays for
// another try: the scan would read the old roots.
TEST_F(SearchPathsFormTest, ARootsFileThatCannotBeSavedIsReportedAndTheWindowStays) {
  ShowWith({});
  AddFolder("music");
  std::vector<std::string> failures;
  Form->OnSaveFailed = [&](const std::string& text) { failures.push_back(text); };
  fs::remove(Roots);
  fs::create_directory(Roots); // a folder in the file's place
  Form->SearchBtn->Click();
  EXPECT_EQ(Form->ModalResult(), mrNone);
  const std::string expected =
      "Library Paths.txt could not be saved: Cannot create file \"" + Roots + "\". It is a folder, not a file";
  EXPECT_EQ(failures, std::vector<std::string>{expected});
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Text, expected);
}

TEST_F(SearchPathsFormTest, BoxesFollowTheUserAndResetRestoresWhatIsSaved) {
  ShowWith({Folder("music")});
  const auto click = [](TCheckBox* box) { Click(box, QPoint(3, box->Height() / 2)); };

  click(Form->CleanupBox);
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Text, CleanupWarningText);
  EXPECT_EQ(Dialogs[0].Text,
            "Checking this box will remove the\rinformation from the database\rfor those tracks not found by the\r"
            "the next search !");
  EXPECT_TRUE(Form->CleanupChecked());
  click(Form->CleanupBox); // unchecking warns of nothing
  EXPECT_EQ(Dialogs.size(), 1u);
  Form->CleanupBox->SetChecked(true); // nor does the program
  EXPECT_EQ(Dialogs.size(), 1u);

  click(Form->UseID3Box);
  EXPECT_EQ(Options.UseID3, 1);
  click(Form->AlwaysSearchBox);
  EXPECT_EQ(Options.AlwaysSearch, 1);
  click(Form->UseID3Box);
  EXPECT_EQ(Options.UseID3, 0);

  AddFolder("other");
  Form->ResetBtn->Click();
  EXPECT_EQ(Form->Paths(), (std::vector<std::string>{Folder("music")}));
  EXPECT_FALSE(Form->CleanupChecked());
  EXPECT_TRUE(Form->AlwaysSearchBox->Checked());
  EXPECT_FALSE(Form->UseID3Box->Checked());
  EXPECT_EQ(Options.AlwaysSearch, 1) << "setting the boxes from the options changes no option";
}

// The scan the window may start replaces the library the track window shows
// a record of: showing and Reset ask the main window to close that window.
// Active, the window is the main window's secondary window, and closed no
// longer.
TEST_F(SearchPathsFormTest, ShowingAndResetAskForTheTrackWindowsCloseAndActivationMarksTheWindow) {
  int showings = 0;
  Form->OnShowing = [&] { ++showings; };
  std::vector<bool> marks;
  Form->OnSecondaryActive = [&](bool active) { marks.push_back(active); };
  ShowWith({});
  EXPECT_EQ(showings, 1);
  ASSERT_TRUE(testsupport::PumpUntil([this] { return Form->Active(); }));
  EXPECT_EQ(marks, std::vector<bool>{true});

  Form->ResetBtn->Click();
  EXPECT_EQ(showings, 2);
  marks.clear();
  Form->Hide();
  EXPECT_EQ(marks, std::vector<bool>{false});
}

// Help mode is the main window's: F1 goes to it and no further, every
// control's mouse moves reach it, and in help mode the balloon stands beside
// the main window from the showing (and each Reset) until Search or Quit.
TEST_F(SearchPathsFormTest, HelpModeHearsF1TheMouseAndWhereTheBalloonGoes) {
  std::vector<std::string> calls;
  Form->OnHelpKey = [&] { calls.push_back("help key"); };
  Form->OnHelpPlacement = [&](bool shown) { calls.push_back(shown ? "balloon beside" : "balloon centred"); };
  std::vector<TObject*> moved;
  Form->OnMouseMoved = [&](TObject* sender, TShiftState, std::int32_t, std::int32_t) { moved.push_back(sender); };

  ShowWith({});
  EXPECT_EQ(calls, std::vector<std::string>{"balloon beside"});
  calls.clear();
  ExpectOnlyF1Taken(*Form, calls);
  controltest::KeyStroke(Form->PathList, Qt::Key_F1);
  controltest::KeyStroke(Form->AlwaysSearchBox, Qt::Key_F1);
  EXPECT_EQ(calls, (std::vector<std::string>{"help key", "help key"}));
  calls.clear();

  ASSERT_NO_FATAL_FAILURE(ExpectEveryControlPassesItsMoves(*Form, moved));
  // The lists take the mouse in their viewports: the moves still come.
  moved.clear();
  controltest::MoveTo(Form->PathList, QPoint(40, 40));
  controltest::MoveTo(Form->FolderTree, QPoint(40, 40));
  EXPECT_NE(std::find(moved.begin(), moved.end(), Form->PathList), moved.end());
  EXPECT_NE(std::find(moved.begin(), moved.end(), Form->FolderTree), moved.end());

  struct TButtonCase {
    const char* Name;
    TButton* Button;
    std::vector<std::string> Calls;
  } const buttons[] = {
      {"Reset", Form->ResetBtn, {"balloon beside"}},
      {"Search with no line: the window stays", Form->SearchBtn, {}},
      {"Quit", Form->QuitBtn, {"balloon centred"}},
  };
  for (const TButtonCase& b : buttons) {
    b.Button->Click();
    EXPECT_EQ(calls, b.Calls) << b.Name;
    calls.clear();
  }
  AddFolder("music");
  Form->SearchBtn->Click();
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_EQ(calls, std::vector<std::string>{"balloon centred"});
}

} // namespace
