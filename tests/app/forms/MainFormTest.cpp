// The main window from its own layout, offscreen, on a User Files folder of
// its own: what its creation does and how the message panel comes and goes.

#include "app/forms/MainForm.h"

#include "app/forms/MainFormFixture.h"

#include "app/forms/DBViewForm.h"
#include "app/forms/LogDisplayForm.h"
#include "app/library/LibraryDb.h"
#include "app/play/PlayList.h"
#include "app/upkeep/UserFiles.h"
#include "audio/KoHTimer.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Grids.h"
#include "platform/gui/RichEdit.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using controltest::TFormPtr;
using testsupport::Lines;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

class MainFormTest : public mainformtest::TUserFilesSuite {
protected:
  void TearDown() override {
    if (Form) Form->DelayTimer->SetEnabled(false);
    Form.reset();
    Application->OnException = nullptr;
  }
  void Create() {
    Form.reset(new TMainForm(Application));
    Form->AfterConstruction();
    Form->Show();
  }
  // The main window on a library of three tracks: "Artist A" with "01
  // First" and "02 Second", "Artist B" with "01 Other".
  void CreateOnThreeTracks(const TempDir& music) {
    for (const char* file : {"Artist A/Album One/01 First.mp3", "Artist A/Album One/02 Second.mp3",
                             "Artist B/Album Two/01 Other.mp3"}) {
      const std::filesystem::path path = music.Path() / file;
      std::filesystem::create_directories(path.parent_path());
      WriteFileBytes(path.string(), ReadFileBytes(testsupport::Fixture("cbr-stereo-44k.mp3")));
    }
    WriteFileBytes(UserFiles + "/Library Paths.txt", music.Path().string() + "\r\n");
    Create();
    Form->FindFiles(UserFiles + "/Library Paths.txt");
    ASSERT_TRUE(Form->LoadView());
  }

  TFormPtr<TMainForm> Form;
};

TEST_F(MainFormTest, CreationStartsTheProgramAndMessagesComeAndGo) {
  const std::string userFiles = UserFiles;
  WriteFileBytes(userFiles + "/DupLog.txt", "stale\r\n");
  Create();
  TMainForm* form = Form.get();
  EXPECT_EQ(form->Caption(), "Tunebarn");
  EXPECT_EQ(form->Width(), 800);
  EXPECT_EQ(form->Height(), 550);
  EXPECT_TRUE(form->KeyPreview());
  EXPECT_EQ(form->Version->Caption(), "V1.02.627");
  EXPECT_FALSE(form->EditDataBase->Enabled()) << "an empty library";
  EXPECT_TRUE(form->Library().Loaded());
  EXPECT_TRUE(form->DelayTimer->Enabled());
  EXPECT_TRUE(form->FirstTick());
  // An empty library asks for a scan on the panel.
  EXPECT_TRUE(form->MessagePanel->Visible());
  EXPECT_EQ(Lines(*form->Messages->Lines()),
            (std::vector<std::string>(std::begin(EmptyLibraryMessages), std::end(EmptyLibraryMessages))));
  form->ClearMessages();
  EXPECT_FALSE(std::filesystem::exists(userFiles + "/DupLog.txt"));
  EXPECT_NE(ReadFileBytes(userFiles + "/EventLog.txt").find("Tunebarn started"), std::string::npos);

  // Shown at once, without the message loop.
  form->WriteMessage("one", 0);
  form->WriteMessage("two", 2);
  EXPECT_TRUE(form->MessagePanel->Visible());
  EXPECT_EQ(Lines(*form->Messages->Lines()), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(form->MessageCount(), 2);
  form->DelayTimerTimer(form->DelayTimer); // the first tick: nothing to scan, no window to ask
  EXPECT_FALSE(form->FirstTick());
  EXPECT_FALSE(form->DelayTimerBusy());
  EXPECT_TRUE(form->MessagePanel->Visible());
  form->DelayTimerTimer(form->DelayTimer);
  EXPECT_FALSE(form->MessagePanel->Visible());
  EXPECT_TRUE(form->Messages->Lines()->Count() == 0);

  // 0 seconds: until cleared.
  form->WriteMessage("three", 0);
  for (int i = 0; i < 3; ++i) form->DelayTimerTimer(form->DelayTimer);
  EXPECT_TRUE(form->MessagePanel->Visible());
  form->ClearMessages();
  EXPECT_FALSE(form->MessagePanel->Visible());
  EXPECT_EQ(form->Messages->Lines()->Count(), 0);

}

TEST_F(MainFormTest, AnArgumentThatNamesNoFolderIsReportedOnTheEventLogAndThePanel) {
  struct TArgs {
    TArgs() {
      const char* const argv[] = {"tunebarn", "/r", "no such folder", "/s"};
      SetCommandLine(4, argv);
    }
    ~TArgs() { SetCommandLine(0, nullptr); }
  } args;
  Create();
  Form->DelayTimerTimer(Form->DelayTimer); // the first tick reads the arguments
  const std::string text = "\"no such folder\" is not a folder: it was not searched for music files";
  const std::string log = ReadFileBytes(UserFiles + "/EventLog.txt");
  EXPECT_NE(log.find(text), std::string::npos) << log;
  EXPECT_EQ(log.find("/s\""), std::string::npos) << "a switch is no folder to report";
  EXPECT_TRUE(Form->MessagePanel->Visible());
  EXPECT_EQ(Lines(*Form->Messages->Lines()).back(), text);
}

// A line of megabytes in a user file once went whole to the message panel
// and the view buttons, and laying it out held the window for minutes.
TEST_F(MainFormTest, LongTextsFromTheUserFilesReachThePanelsAndButtonsCut) {
  TempDir music;
  std::filesystem::create_directories(music.Path() / "A/B");
  const std::string huge(10 * 1024 * 1024, 'x');
  WriteFileBytes(UserFiles + "/Library Paths.txt", "/" + huge + "\r\n" + music.Path().string() + "\r\n");
  WriteFileBytes(UserFiles + "/User Names.txt", huge + "\r\nSecond\r\n");
  WriteFileBytes(UserFiles + "/Tunebarn.set", "AlwaysSearch = 1\r\n");
  Create();
  Form->DelayTimerTimer(Form->DelayTimer); // the first tick scans
  const std::size_t bound = ShownTextLimit + 100;
  const std::vector<std::string> shown = Lines(*Form->Messages->Lines());
  ASSERT_FALSE(shown.empty());
  for (const std::string& line : shown) EXPECT_LT(line.size(), bound) << line.substr(0, 80);
  EXPECT_LT(Form->UserButtons[0]->Caption().size(), bound);
  EXPECT_EQ(Form->UserButtons[1]->Caption(), "Second");
  EXPECT_LT(Form->CurrentViewName->Caption().size(), bound);
  Form->DisplayTemporaryMessage(huge, 2);
  EXPECT_LT(Form->TempMsgDisplay->Caption().size(), bound);
}

// What the user must read about their files (here: a database this version
// cannot read, set aside) is still on the panel after a scan cleared it.
TEST_F(MainFormTest, AFileNoticeOutlivesTheStartUpScan) {
  TempDir music;
  std::filesystem::create_directories(music.Path() / "A/B");
  WriteFileBytes(UserFiles + "/Tunebarn.db", "DBV999\r\n");
  WriteFileBytes(UserFiles + "/Library Paths.txt", music.Path().string() + "\r\n");
  Create();
  const std::string notice = "Tunebarn.db is not a library this version can read: it was kept as \"" + UserFiles +
                             "/Tunebarn.db.damaged\"; the library starts empty";
  EXPECT_EQ(Lines(*Form->Messages->Lines()).front(), notice);
  Form->FindFiles(UserFiles + "/Library Paths.txt");
  const std::vector<std::string> shown = Lines(*Form->Messages->Lines());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), notice);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), notice), 1);
  EXPECT_TRUE(Form->MessagePanel->Visible());
}

// A window close while a scan runs without music (no message pump of its
// own) still gets through, stops the scan and switches off.
TEST_F(MainFormTest, AWindowCloseDuringAScanStopsItAndSwitchesOff) {
  TempDir music;
  std::string roots;
  std::filesystem::create_directories(music.Path() / "A/B");
  for (int i = 0; i < 20000; ++i) roots += music.Path().string() + "\r\n";
  WriteFileBytes(UserFiles + "/Library Paths.txt", roots);
  Create();
  // Posted: it arrives only through the event loop, as a close from the window system does.
  const HWND closer = AllocateHWnd([this](TMessage&) { Form->Close(); });
  PostMessage(closer, 0x0400, 0, 0);
  Form->FindFiles(UserFiles + "/Library Paths.txt");
  DeallocateHWnd(closer);
  EXPECT_TRUE(Form->SwitchedOff());
  // The 100 ms tick finishes the close (no track fades out).
  EXPECT_TRUE(Form->ClosePending());
  Form->HiTimerTimer(Form->HiTimer);
  const std::string log = ReadFileBytes(UserFiles + "/EventLog.txt");
  EXPECT_NE(log.find("The scan was stopped before its end"), std::string::npos) << log;
  EXPECT_NE(log.find("Tunebarn ended"), std::string::npos) << log;
}

// A press on a row, as the user's press comes: through the list's viewport.
void PressRow(TListView* list, int row, Qt::MouseButton button) {
  auto* view = qobject_cast<QAbstractItemView*>(list->Widget());
  ASSERT_NE(view, nullptr);
  const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
  QWidget* viewport = view->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, button,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(viewport->mapToGlobal(at)), button,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
}

// The 16 x 16 pixels at the left of a row as the window shows them.
QImage StatePicture(TListView* list, int row) {
  auto* view = qobject_cast<QAbstractItemView*>(list->Widget());
  const QRect rect = view->visualRect(view->model()->index(row, 0));
  const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return shown.copy(0, rect.center().y() - 7, 16, 16);
}

int ColoursIn(const QImage& image) {
  std::vector<QRgb> seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (std::find(seen.begin(), seen.end(), image.pixel(x, y)) == seen.end()) seen.push_back(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

// The library lists as the user's mouse drives them: a left press on an
// artist shows its albums and tracks, a right press adds the artist to the
// playlist, a right press on a track adds that track.
TEST_F(MainFormTest, ALeftPressShowsAnArtistsAlbumsAndARightPressAddsIt) {
  TempDir music;
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks(music));
  ASSERT_EQ(Form->ArtistList->Items()->Count(), 2);
  EXPECT_EQ(Form->AlbumListCaption->Caption(), "Artist A");

  PressRow(Form->ArtistList, 1, Qt::LeftButton);
  EXPECT_EQ(Form->AlbumListCaption->Caption(), "Artist B");
  EXPECT_EQ(Form->TrackList->Items()->Count(), 1);
  EXPECT_EQ(Form->PlayList().Count(), 0) << "a left press adds nothing";
  EXPECT_EQ(Form->KeyHoldOff(), 8);

  // A press on an album shows its cover (drawn: there is no picture) until
  // the hold-off is over.
  PressRow(Form->AlbumList, 0, Qt::LeftButton);
  EXPECT_EQ(Form->FakeAlbumS->Caption(), "Album Two");
  EXPECT_TRUE(Form->CoverPending());

  // The add shows the hourglass while it runs, and only then.
  std::vector<TCursor> cursors;
  const auto listChanged = Form->PlayList().OnListChanged;
  Form->PlayList().OnListChanged = [&] {
    cursors.push_back(Screen->Cursor());
    if (listChanged) listChanged();
  };
  PressRow(Form->ArtistList, 0, Qt::RightButton);
  Form->PlayList().OnListChanged = listChanged;
  EXPECT_EQ(cursors, std::vector<TCursor>{crHourGlass});
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(Form->AlbumListCaption->Caption(), "Artist A");
  ASSERT_EQ(Form->PlayList().Count(), 2);
  EXPECT_EQ(Form->PlayListView->Items()->Count(), 2);
  EXPECT_EQ((*Form->PlayListView->Items())[1]->SubItems()->Strings(2), "02 Second");
  EXPECT_EQ(Form->TotalTracksDisplay->Caption(), "2");

  PressRow(Form->TrackList, 0, Qt::RightButton);
  EXPECT_EQ(Form->PlayList().Count(), 3);
  EXPECT_EQ(Form->PlayList().Items(2).Track, "01 First");

  // Each row's state picture is drawn in its leftmost 16 pixels: the
  // pictures differ from the list's background and from one another. (The
  // 100 ms tick would play the list and change the marks.)
  Form->HiTimer->SetEnabled(false);
  QApplication::processEvents();
  const QImage artist = StatePicture(Form->ArtistList, 0);
  EXPECT_GT(ColoursIn(artist), 1) << "artist row: a picture, not a blank";
  EXPECT_GT(ColoursIn(StatePicture(Form->TrackList, 0)), 1);
  PressRow(Form->TrackList, 1, Qt::RightButton);
  ASSERT_EQ(Form->PlayList().Count(), 4);
  Form->ShowPlayList();
  const TPlayState states[] = {psUnplayed, psPlayed, psPlaying, psNotAvailable};
  for (std::int32_t i = 0; i < 4; ++i) Form->PlayList().SetItemState(i, states[i]);
  QApplication::processEvents();
  std::vector<QImage> pictures;
  for (std::int32_t i = 0; i < 4; ++i) {
    pictures.push_back(StatePicture(Form->PlayListView, i));
    EXPECT_GT(ColoursIn(pictures.back()), 1) << "playlist state " << states[i];
    for (std::int32_t j = 0; j < i; ++j)
      EXPECT_NE(pictures[static_cast<std::size_t>(i)], pictures[static_cast<std::size_t>(j)])
          << "states " << states[i] << " and " << states[j] << " look alike";
  }
}

// The playlist's list view shows the model's lines as they are now, with
// no copy of its own: a line's new state, a move, a deletion and a clear,
// and the selection the model asks for.
TEST_F(MainFormTest, ThePlayListViewShowsTheModelsLinesAsTheyChange) {
  TempDir music;
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks(music));
  PressRow(Form->ArtistList, 0, Qt::RightButton);
  PressRow(Form->TrackList, 0, Qt::RightButton);
  TListView& view = *Form->PlayListView;
  TPlayList& list = Form->PlayList();
  ASSERT_EQ(list.Count(), 3);
  auto* qview = qobject_cast<QAbstractItemView*>(view.Widget());
  ASSERT_NE(qview, nullptr);
  const auto shown = [&](int row, int column) {
    return qview->model()->data(qview->model()->index(row, column)).toString().toStdString();
  };
  const auto tracks = [&] {
    std::vector<std::string> texts;
    for (int row = 0; row < qview->model()->rowCount(); ++row) texts.push_back(shown(row, 3));
    return texts;
  };
  EXPECT_TRUE(view.OwnerData());
  EXPECT_EQ(view.Items()->Capacity(), 0) << "no items of its own";
  EXPECT_EQ(tracks(), (std::vector<std::string>{"01 First", "02 Second", "01 First"}));
  EXPECT_EQ(shown(2, 0), list.Items(2).Caption);
  EXPECT_NE(shown(2, 0).find('3'), std::string::npos);

  const auto picture = [&](int row) {
    return qview->model()->data(qview->model()->index(row, 0), Qt::DecorationRole).value<QPixmap>().toImage();
  };
  const QImage unplayed = picture(1);
  ASSERT_FALSE(unplayed.isNull());
  list.SetItemState(1, psPlayed);
  EXPECT_NE(picture(1), unplayed);
  EXPECT_EQ(view.Items()->Item(1)->StateIndex(), psPlayed);

  view.SetItemIndex(1);
  Form->DemoteBtnClick(nullptr);
  EXPECT_EQ(tracks(), (std::vector<std::string>{"01 First", "01 First", "02 Second"}));
  EXPECT_EQ(view.ItemIndex(), 2) << "the moved line stays selected";
  Form->DeleteTrackBtnClick(nullptr);
  EXPECT_EQ(tracks(), (std::vector<std::string>{"01 First", "01 First"}));
  EXPECT_EQ(view.Items()->Count(), 2);
  EXPECT_EQ(view.ItemIndex(), 1) << "the new last line";
  Form->ClearPlayListBtnClick(nullptr);
  EXPECT_EQ(qview->model()->rowCount(), 0);
  EXPECT_EQ(view.ItemIndex(), -1);
}

TEST_F(MainFormTest, ACloseDuringLibraryWorkWaitsUntilTheWorkHasReturned) {
  Create();
  TMainForm* form = Form.get();
  {
    // As seen from a message pump inside a sort or scan.
    TLibraryDb::TWork work(form->Library());
    form->Close();
    EXPECT_FALSE(form->SwitchedOff());
    form->DelayTimerTimer(form->DelayTimer);
    EXPECT_FALSE(form->SwitchedOff());
    EXPECT_FALSE(std::filesystem::exists(UserFiles + "/Tunebarn.set"));
  }
  // The next tick finds the work done: the switch-off saves and the close
  // is finished once that tick has returned.
  form->DelayTimerTimer(form->DelayTimer);
  EXPECT_TRUE(form->SwitchedOff());
  EXPECT_TRUE(std::filesystem::exists(UserFiles + "/Tunebarn.set"));
  form->HiTimerTimer(form->HiTimer);
  EXPECT_FALSE(form->DelayTimer->Enabled());
  EXPECT_FALSE(form->HiTimer->Enabled());
  EXPECT_NE(ReadFileBytes(UserFiles + "/EventLog.txt").find("Tunebarn ended"), std::string::npos);
  // A second close does nothing more.
  form->Close();
  const std::string log = ReadFileBytes(UserFiles + "/EventLog.txt");
  EXPECT_EQ(log.find("Tunebarn ended"), log.rfind("Tunebarn ended"));
}

// With the 100 ms tick off (stopped by an exception, say) the close does
// not wait for it; inside the 1 s tick it waits for that tick to return.
TEST_F(MainFormTest, ACloseInsideTheTickIsFinishedWhenTheOutermostTickReturns) {
  Create();
  TMainForm* form = Form.get();
  form->HiTimer->SetEnabled(false);
  struct TSeen {
    bool BusyAfterNestedTick = false;
    bool TimerOnAfterSwitchOff = false;
    bool SwitchedOff = false;
  } seen;
  MainFormSeams().StartupDone = [&](TMainForm& f) {
    f.DelayTimerTimer(f.DelayTimer); // as a modal box inside the tick runs one
    seen.BusyAfterNestedTick = f.DelayTimerBusy();
    f.SwitchOff();
    seen.SwitchedOff = f.SwitchedOff();
    seen.TimerOnAfterSwitchOff = f.DelayTimer->Enabled();
  };
  form->DelayTimerTimer(form->DelayTimer);
  MainFormSeams().StartupDone = nullptr;
  EXPECT_TRUE(seen.BusyAfterNestedTick);
  EXPECT_TRUE(seen.SwitchedOff);
  EXPECT_TRUE(seen.TimerOnAfterSwitchOff) << "the rest of the close waits for the tick";
  EXPECT_FALSE(form->DelayTimerBusy());
  EXPECT_FALSE(form->DelayTimer->Enabled());
  EXPECT_TRUE(std::filesystem::exists(UserFiles + "/Tunebarn.set"));
}

// An exception from the 100 ms tick's timer reaches the event log under the
// timer's name, as one from the 1 s tick does. Initialize installs the
// runtime's handler for good, so this runs in a child process.
TEST_F(MainFormTest, TheEventLogButtonShowsTheLogWindowOnTheUserFiles) {
  TFormPtr<TLogDisplayForm> logWindow(new TLogDisplayForm(Application));
  logWindow->AfterConstruction();
  Create();
  Form->EventLogBtnClick(Form.get());
  EXPECT_TRUE(logWindow->Visible());
  EXPECT_EQ(logWindow->FileLabel1->Caption(), UserFiles + "/EventLog.txt");
  EXPECT_NE(logWindow->EventLogDisplay->Text().find("Tunebarn started"), std::string::npos);
}

// The database button opens the viewer on the library and closes it again;
// without a loaded library it does nothing.
TEST_F(MainFormTest, TheDatabaseButtonShowsAndClosesTheViewerOnTheLibrary) {
  TFormPtr<TDBViewForm> viewer(new TDBViewForm(Application));
  viewer->AfterConstruction();
  const TempDir music;
  CreateOnThreeTracks(music);
  ASSERT_TRUE(Form->EditDataBase->Enabled());
  const auto click = [this] {
    controltest::Click(Form->EditDataBase, QPoint(Form->EditDataBase->Width() / 2, Form->EditDataBase->Height() / 2));
  };
  click();
  ASSERT_TRUE(viewer->Visible());
  EXPECT_EQ(viewer->DBView->RowCount(), 4);
  EXPECT_EQ(viewer->DBView->Cells(2, 1), "Artist A");
  EXPECT_EQ(viewer->DBView->Cells(4, 3), "01 Other");
  // The load's temporary message went to the main window's panel and was cleared there.
  EXPECT_FALSE(Form->TempMsgPanel->Visible());
  ASSERT_TRUE(viewer->OnTemporaryMessage);
  viewer->OnTemporaryMessage("Reading database", 999);
  EXPECT_TRUE(Form->TempMsgPanel->Visible());
  EXPECT_EQ(Form->TempMsgDisplay->Caption(), "Reading database");
  viewer->OnTemporaryMessage("", 0);

  click();
  EXPECT_FALSE(viewer->Visible());
  EXPECT_EQ(viewer->CopiedRecords(), 0);

  ASSERT_TRUE(Form->CloseDB());
  Form->EditDataBaseClick(Form->EditDataBase);
  EXPECT_FALSE(viewer->Visible()) << "no library loaded";
}

TEST_F(MainFormTest, AHiTimerExceptionIsLoggedUnderTheTimersName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Application->Initialize();
        Create();
        // The window's own 100 ms tick, as a record field that is not a number makes it raise.
        TKoHiTimer* timer = Form->HiTimer;
        timer->SetOnTimer([](TObject*) { throw EConvertError("'x' is not a valid integer value"); });
        timer->SetEnabled(true);
        const std::string log = UserFiles + "/EventLog.txt";
        const bool logged = testsupport::PumpUntil([&] {
          return ReadFileBytes(log).find("HiTimer : 'x' is not a valid integer value") != std::string::npos;
        });
        std::fprintf(stderr, "%s\n", logged ? "ok" : ReadFileBytes(log).c_str());
        std::fflush(stderr);
        std::_Exit(logged ? 0 : 1);
      },
      testing::ExitedWithCode(0), "ok");
}

} // namespace
