// The main window as a whole, offscreen: its arrangement at each size, the
// size button, the two visual panels, the floating cover box, the preset
// cover, the keyboard lamp and the help text.

#include "app/forms/MainFormFixture.h"

#include "app/forms/BlankScreen.h"
#include "app/forms/DragCursors.h"
#include "app/forms/FilterForm.h"
#include "app/forms/HelpForm.h"

#include "app/library/DrawnCover.h"
#include "app/library/LibraryRenames.h"
#include "app/play/RestartPlayList.h"
#include "app/play/TrackPresets.h"
#include "app/upkeep/Settings.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "controls/KoLEDS.h"
#include "controls/KoSlider.h"
#include "controls/KoSpectr.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Picture.h"
#include "platform/gui/StdCtrls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QImage>
#include <QWidget>
#include <QTimer>

#include <functional>

#include <cstdlib>

namespace {

using namespace mainformtest;

class MainFormWindowTest : public TMainFormFixture {
protected:
  void Resize(std::int32_t clientWidth, std::int32_t clientHeight) {
    Form->SetClientWidth(clientWidth);
    Form->SetClientHeight(clientHeight);
    ASSERT_EQ(Form->ClientWidth(), clientWidth);
    ASSERT_EQ(Form->ClientHeight(), clientHeight);
  }
  void OneSecond() { Form->DelayTimerTimer(Form->DelayTimer); }
  // The visuals shown and where: 1 clock, 2 spectrum, 3 cover, by panel.
  std::pair<std::int32_t, std::int32_t> Shown() const {
    std::pair<std::int32_t, std::int32_t> shown{0, 0};
    TPanel* const visuals[] = {Form->ClockPanel, Form->SpectrumPanel, Form->CDCoverPanel};
    for (std::int32_t i = 0; i < 3; ++i) {
      if (!visuals[i]->Visible()) continue;
      if (visuals[i]->Parent() == Form->VisualPanel1) shown.first = i + 1;
      if (visuals[i]->Parent() == Form->VisualPanel2) {
        EXPECT_EQ(shown.second, 0) << "two visuals in panel 2";
        shown.second = i + 1;
      }
    }
    return shown;
  }
};

// ---- Arrangement -----------------------------------------------------------------------------

// The strip stays 800 by 177 at the top left; the filler takes the rest of
// the width and shows the second visual panel from 167 pixels; the library
// and the playlist fill what is below the strip, the library's lists sized
// from their panels.
TEST_F(MainFormWindowTest, TheWindowArrangesItsSidesForEachSize) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  struct TCase {
    std::int32_t Width;
    std::int32_t Height;
    bool Visual2;
  } const cases[] = {{800, 550, false}, {640, 177, false}, {640, 202, false}, {966, 600, false}, {967, 600, true}, {1280, 760, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    ASSERT_NO_FATAL_FAILURE(Resize(c.Width, c.Height));
    EXPECT_EQ(Form->CDPlayer->BoundsRect(), TRect(0, 0, 800, 177));
    EXPECT_EQ(Form->FillerPanel->Left(), 800);
    EXPECT_EQ(Form->FillerPanel->Width(), std::max(c.Width - 800, 0));
    EXPECT_EQ(Form->VisualPanel2->Visible(), c.Visual2);
    if (c.Visual2) {
      EXPECT_EQ(Form->VisualPanel2->Width(), c.Width - 816);
    }
    for (TPanel* side : {Form->CDLibraryPanel, Form->PlayListPanel})
      EXPECT_EQ(side->BoundsRect(), TRect(0, 177, c.Width, c.Height));
    // Sizes below nothing are held at 0 (the compact window shows no library).
    auto atLeast0 = [](std::int32_t n) { return std::max(n, 0); };
    EXPECT_EQ(Form->Panel9->Height(), atLeast0(c.Height - 177 - 50));
    EXPECT_EQ(Form->AlbumViewPanel->Height(), Form->Panel10->Height() / 3);
    EXPECT_EQ(Form->TrackViewPanel->Height(),
              atLeast0(Form->Panel10->Height() - Form->AlbumViewPanel->Height() - 5));
    EXPECT_EQ(Form->ArtistList->Height(), atLeast0(Form->ArtistViewPanel->Height() - 29));
    EXPECT_EQ(Form->TrackList->Height(), atLeast0(Form->TrackViewPanel->Height() - 29));
    EXPECT_EQ(Form->UserSelectionPanel->Width(), c.Width - 8);
    EXPECT_EQ(Form->UsersRight->Left(), Form->KoBorder1->Left() + Form->KoBorder1->Width() - 4);
  }
}

// The playlist header gives up its totals as it narrows (the window's
// minimum width keeps it wider, so its side is narrowed by hand); the
// playlist's name columns share what the number, time and key leave.
TEST_F(MainFormWindowTest, ThePlayListHeaderAndColumnsFollowTheirWidths) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  Form->ShowPlayList();
  struct TCase {
    std::int32_t Width;
    bool Tracks;
    bool Time;
  } const cases[] = {{800, true, true}, {450, true, true}, {449, false, true}, {400, false, true}, {399, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Width);
    Form->PlayListPanel->SetWidth(c.Width);
    ASSERT_EQ(Form->PlayListHeaderPanel->Width(), c.Width);
    EXPECT_EQ(Form->PLTotalTracksPanel->Visible(), c.Tracks);
    EXPECT_EQ(Form->PLTotalTimePanel->Visible(), c.Time);
    EXPECT_EQ(Form->PLTotalTimePanel->Left(), c.Width - 82);
  }
  ASSERT_NO_FATAL_FAILURE(Resize(1000, 500));
  TListView& list = *Form->PlayListView;
  EXPECT_EQ(list.Column(1)->Width(), list.Width() / 5);
  EXPECT_EQ(list.Column(2)->Width(), list.Width() / 5);
  EXPECT_EQ(list.Column(3)->Width(),
            list.Width() - list.Column(0)->Width() - 2 * (list.Width() / 5) - list.Column(4)->Width() - 20);
}

// ---- Size button -----------------------------------------------------------------------------

// Full screen without a title bar and back to the bounds it had; a normal
// size that is the screen's own becomes the compact player. The bounds
// before the full screen are what the settings keep for it.
TEST_F(MainFormWindowTest, TheSizeButtonGoesToTheFullScreenAndBack) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  Form->SetBounds(30, 40, 760, 520);
  Form->SetSizeBtnClick(Form->SetSizeBtn);
  EXPECT_EQ(Form->WindowState(), wsMaximized);
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Form->Width() == Screen->Width(); }));
  EXPECT_EQ(Form->SetSizeBtn->BitmapIndex(), 1);
  const TSettingsBounds kept = Form->Settings().NormalBounds;
  EXPECT_EQ(TRect(kept.Left, kept.Top, kept.Left + kept.Width, kept.Top + kept.Height), TRect(30, 40, 790, 560));

  Form->SetSizeBtnClick(Form->SetSizeBtn);
  EXPECT_EQ(Form->WindowState(), wsNormal);
  EXPECT_EQ(Form->BorderStyle(), bsSizeable);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Form->BoundsRect() == TRect(30, 40, 790, 560); }));
  EXPECT_EQ(Form->SetSizeBtn->BitmapIndex(), 0);

  Form->SetBounds(0, 0, Screen->Width() - 4, Screen->Height() - 4);
  Form->SetSizeBtnClick(Form->SetSizeBtn);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Form->Width() == Screen->Width(); }));
  Form->SetSizeBtnClick(Form->SetSizeBtn);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Form->BoundsRect() == TRect(20, 20, 660, 197); }));
  EXPECT_EQ(Form->Widget()->size(), QSize(640, 177));
  EXPECT_EQ(Form->ClientHeight(), Form->CDPlayer->Height()) << "the player strip alone";
}

// The window states a window goes through, as Qt reports them.
class TStateWatch : public QObject {
public:
  explicit TStateWatch(QWidget* window) : FWindow(window) { window->installEventFilter(this); }
  ~TStateWatch() override { FWindow->removeEventFilter(this); }
  std::vector<Qt::WindowStates> States;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) States.push_back(FWindow->windowState());
    return false;
  }

private:
  QWidget* FWindow;
};

// Back from the full screen the window never passes through the maximized
// state: a window manager puts a maximized window back to the size it had
// when it was shown (the full screen), over the bounds the button gives
// back. It comes back at those bounds.
TEST_F(MainFormWindowTest, TheSizeButtonComesBackWithoutPassingThroughMaximized) {
  Create();
  Form->SetBounds(30, 40, 760, 520);
  Form->SetSizeBtnClick(Form->SetSizeBtn);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Form->Width() == Screen->Width(); }));
  TStateWatch watch(Form->Widget());
  Form->SetSizeBtnClick(Form->SetSizeBtn);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Form->BoundsRect() == TRect(30, 40, 790, 560); }));
  EXPECT_TRUE(Form->Widget()->isVisible());
  EXPECT_EQ(Form->WindowState(), wsNormal);
  for (const Qt::WindowStates state : watch.States) EXPECT_FALSE(state.testFlag(Qt::WindowMaximized)) << state;
}

// Every number of the settings at a 32-bit limit: each is held to what
// its part of the window can take (the window to the screen, the view
// strip to its scroll, the grey shade to its slider, the timer switch to
// the day, the view to 1..32) and saved so.
TEST_F(MainFormWindowTest, SettingsAtThe32BitLimitsAreHeldToWhatTheWindowCanTake) {
  const char* const keys[] = {"CurrentUser",  "UserButtonPos",  "ClockStartTime", "ClockStopTime", "Visual1",
                              "Visual2",      "SpectrumKind",   "Colour",         "MainFormLeft",  "MainFormTop",
                              "MainFormWidth", "MainFormHeight"};
  for (const std::int32_t limit : {INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(limit);
    std::string text;
    for (const char* key : keys) text += std::string(key) + " = " + std::to_string(limit) + "\r\n";
    WriteFileBytes(UserFiles + "/Tunebarn.set", text);
    Create();
    const TRect screen = Screen->MonitorBounds(0);
    EXPECT_LE(Form->Width(), screen.Width());
    EXPECT_LE(Form->Height(), screen.Height());
    TRect common;
    EXPECT_TRUE(IntersectRect(common, Form->BoundsRect(), screen));
    // The strip's right end stays within a scroll step (64) of the window's.
    const TPanel& strip = *Form->UserButtonContainer;
    EXPECT_LE(strip.Left(), 0);
    EXPECT_GE(strip.Left() + strip.Width(), Form->UserButtonWindow->Width() - 64);
    if (limit > 0) EXPECT_EQ(strip.Left(), 0);
    EXPECT_EQ(Form->Colour->Position(), limit < 0 ? 10 : 100);
    EXPECT_EQ(Form->View().CurrentView(), 1);
    Form->SaveSettings();
    const std::vector<std::string> saved = testsupport::FileLines(UserFiles + "/Tunebarn.set");
    const std::int32_t minute = limit < 0 ? 0 : 1439;
    for (const std::string& line :
         {"ClockStartTime = " + std::to_string(minute), "ClockStopTime = " + std::to_string(minute),
          "MainFormWidth = " + std::to_string(Form->Width()), "MainFormHeight = " + std::to_string(Form->Height())})
      EXPECT_NE(std::find(saved.begin(), saved.end(), line), saved.end()) << line;
    Form.reset();
  }
}

// A window larger than the screen is saved no larger than the screen, in
// normal state and while full screen.
TEST_F(MainFormWindowTest, BoundsSavedAreNeverLargerThanTheScreen) {
  Create();
  const TRect screen = Screen->MonitorBounds(0);
  Form->SetBounds(screen.Left + 10, screen.Top + 10, screen.Width() + 300, screen.Height() + 200);
  Form->SaveSettings();
  TSettings saved;
  ASSERT_TRUE(saved.LoadFromFile(UserFiles + "/Tunebarn.set"));
  EXPECT_EQ(std::make_tuple(saved.MainFormLeft, saved.MainFormTop, saved.MainFormWidth, saved.MainFormHeight),
            std::make_tuple(screen.Left, screen.Top, screen.Width(), screen.Height()));
  Form->SetSizeBtnClick(Form->SetSizeBtn);
  ASSERT_EQ(Form->WindowState(), wsMaximized);
  Form->SaveSettings();
  ASSERT_TRUE(saved.LoadFromFile(UserFiles + "/Tunebarn.set"));
  EXPECT_LE(saved.MainFormWidth, screen.Width());
  EXPECT_LE(saved.MainFormHeight, screen.Height());
}

// ---- Visuals ---------------------------------------------------------------------------------

// With both panels showing, stepping panel 1 passes over panel 2's visual;
// taking the visual panel 2 shows leaves panel 2 blank. The same visual
// never shows twice.
TEST_F(MainFormWindowTest, TheTwoVisualPanelsNeverShowTheSameVisual) {
  WriteFileBytes(UserFiles + "/Tunebarn.set", "Visual1 = 2\r\nVisual2 = 3\r\n");
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  ASSERT_NO_FATAL_FAILURE(Resize(1100, 550));
  EXPECT_EQ(Shown(), std::make_pair(2, 3));
  Form->SpectrumDblClick(Form->SpectrumPanel);
  EXPECT_EQ(Shown(), std::make_pair(1, 3));
  Form->ClockPanelDblClick(Form->ClockPanel);
  EXPECT_EQ(Shown(), std::make_pair(2, 3));
  // Panel 2 steps over panel 1's: cover -> blank -> clock -> (spectrum is in 1) cover.
  Form->CDCoverDblClick(Form->CDCover);
  EXPECT_EQ(Shown(), std::make_pair(2, 0));
  EXPECT_TRUE(Form->BlankVisual2->Visible());
  Form->BlankVisual2DblClick(Form->BlankVisual2);
  EXPECT_EQ(Shown(), std::make_pair(2, 1));
  Form->ClockPanelDblClick(Form->ClockPanel);
  EXPECT_EQ(Shown(), std::make_pair(2, 3));
  // The cover in panel 2 stands 2 from its top, centred.
  const TPanel& panel = *Form->VisualPanel2;
  EXPECT_EQ(Form->CDCoverPanel->Top(), 2);
  EXPECT_EQ(Form->CDCoverPanel->Height(), panel.ClientHeight() - 4);
  EXPECT_EQ(Form->CDCoverPanel->Left(), (panel.ClientWidth() - Form->CDCoverPanel->Width()) / 2);
  Form->SaveSettings();
  const std::string saved = ReadFileBytes(UserFiles + "/Tunebarn.set");
  EXPECT_NE(saved.find("Visual1 = 2\r\nVisual2 = 3"), std::string::npos) << saved;
  // With panel 2 out of sight panel 1 may take its visual; panel 2 is blank
  // when it comes back.
  ASSERT_NO_FATAL_FAILURE(Resize(800, 550));
  Form->SpectrumDblClick(Form->SpectrumPanel);
  EXPECT_EQ(Shown().first, 3);
  ASSERT_NO_FATAL_FAILURE(Resize(1100, 550));
  EXPECT_EQ(Shown(), std::make_pair(3, 0));
  EXPECT_TRUE(Form->BlankVisual2->Visible());
}

// ---- Cover box -------------------------------------------------------------------------------

// A right press on the cover opens the box with the cover, inside the
// window; a left drag moves it; a left click without a move closes it, and
// so does a second right press on the cover.
TEST_F(MainFormWindowTest, TheCoverBoxOpensMovesAndCloses) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  Form->CDBox->SetBounds(-50, 2000, Form->CDBox->Width(), Form->CDBox->Height());
  Form->ShowCDCover(0);
  Form->CDCoverMouseDown(Form->CDCover, mbRight, {}, 5, 5);
  ASSERT_TRUE(Form->CDBox->Visible());
  EXPECT_TRUE(Form->CoverBoxOn());
  EXPECT_EQ(Form->CDBox->Left(), 10);
  EXPECT_EQ(Form->CDBox->Top(), Form->ClientHeight() - Form->CDBox->Height() - 40);
  EXPECT_TRUE(Form->FakeArtist->Visible());
  EXPECT_LT(Form->FakeArtist->Width(), 411);

  const TPoint before{Form->CDBox->Left(), Form->CDBox->Top()};
  Form->CDBoxPictureMouseDown(Form->CDBoxPicture, mbLeft, {}, 100, 100);
  Form->CDBoxPictureMouseMove(Form->CDBoxPicture, {ssLeft}, 130, 90);
  Form->CDBoxPictureMouseUp(Form->CDBoxPicture, mbLeft, {}, 100, 100);
  EXPECT_EQ(Form->CDBox->Left(), before.X + 30);
  EXPECT_EQ(Form->CDBox->Top(), before.Y - 10);
  EXPECT_TRUE(Form->CDBox->Visible()) << "a drag leaves it open";

  Form->CDBoxPictureMouseDown(Form->CDBoxPicture, mbLeft, {}, 100, 100);
  Form->CDBoxPictureMouseUp(Form->CDBoxPicture, mbLeft, {}, 100, 100);
  EXPECT_FALSE(Form->CDBox->Visible());
  EXPECT_FALSE(Form->CoverBoxOn());

  Form->CDCoverMouseDown(Form->CDCover, mbRight, {}, 5, 5);
  EXPECT_EQ(Form->CDBox->Left(), before.X + 30) << "where it was left";
  Form->CDCoverMouseDown(Form->CDCover, mbRight, {}, 5, 5);
  EXPECT_FALSE(Form->CDBox->Visible());
}

// A very long artist name shrinks on the box until it fits in 411 pixels;
// the visual panel's copy is the same name at about a third of the size.
TEST_F(MainFormWindowTest, ALongArtistNameOnTheDrawnCoverShrinksToFit) {
  ASSERT_NO_FATAL_FAILURE(
      CreateOn({"Artist With A Name Far Longer Than Any Cover Could Hold At Its Size/Album One/01 First"}));
  Form->ShowCDCover(0);
  EXPECT_LT(Form->FakeArtist->Width(), 411);
  EXPECT_LT(Form->FakeArtist->Font()->Size(), 48);
  EXPECT_EQ(Form->FakeArtistS->Font()->Size(), Form->FakeArtist->Font()->Size() * 100 / 283);
  EXPECT_EQ(Form->CDBox->Color(), Form->CDCoverPanel->Color());
}

// ---- Messages ------------------------------------------------------------------------------

// A temporary message stays its seconds on the 1 s tick, one of 0 seconds
// until another text or an empty one replaces it; the message panel
// likewise.
TEST_F(MainFormWindowTest, MessagesStayTheirSecondsAndZeroUntilReplaced) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  OneSecond();
  Form->ClearMessages();
  Form->DisplayTemporaryMessage("Three seconds", 3);
  for (int i = 0; i < 2; ++i) OneSecond();
  EXPECT_TRUE(Form->TempMsgPanel->Visible());
  OneSecond();
  EXPECT_FALSE(Form->TempMsgPanel->Visible());

  Form->DisplayTemporaryMessage("For good", 0);
  for (int i = 0; i < 100; ++i) OneSecond();
  EXPECT_TRUE(Form->TempMsgPanel->Visible());
  EXPECT_EQ(Form->TempMsgDisplay->Caption(), "For good");
  Form->DisplayTemporaryMessage("", 0);
  EXPECT_FALSE(Form->TempMsgPanel->Visible());

  Form->WriteMessage("Kept", 0);
  Form->WriteMessage("Two seconds", 2);
  OneSecond();
  EXPECT_TRUE(Form->MessagePanel->Visible());
  OneSecond();
  EXPECT_FALSE(Form->MessagePanel->Visible());
  EXPECT_EQ(Form->Messages->Lines()->Count(), 0);
}

// ---- Preset cover, keyboard lamp, help ---------------------------------------------------------

// Opened to its strip, the cover closes itself after a minute, but not
// while presets are unsaved.
TEST_F(MainFormWindowTest, ThePresetCoverClosesAfterAMinuteUnlessPresetsAreUnsaved) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  OneSecond();
  const std::int32_t closed = Form->PresetCoverPanel->Width();
  ASSERT_EQ(closed, Form->PresetControls->Left() + Form->PresetControls->Width() + 4);
  Form->PresetCoverPanelClick(Form->PresetCoverPanel);
  EXPECT_EQ(Form->PresetCoverPanel->Width(), 13);
  for (int i = 0; i < 59; ++i) OneSecond();
  EXPECT_EQ(Form->PresetCoverPanel->Width(), 13);
  OneSecond();
  EXPECT_EQ(Form->PresetCoverPanel->Width(), closed);

  Form->PresetCoverPanelClick(Form->PresetCoverPanel);
  Form->Presets().SliderMoved();
  for (int i = 0; i < 90; ++i) OneSecond();
  EXPECT_EQ(Form->PresetCoverPanel->Width(), 13);
  Form->Presets().Discard();
  Form->PresetCoverPanelClick(Form->PresetCoverPanel);
  EXPECT_EQ(Form->PresetCoverPanel->Width(), closed);
}

// While the search-paths window is the active one the keys are its own: the
// lamp is out; once it has closed the window takes the keys back.
TEST_F(MainFormWindowTest, TheKeyboardLampIsOutWhileTheSearchPathsWindowIsActive) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  Paths.reset(new TSearchPathsForm(Application));
  Paths->AfterConstruction();
  OneSecond(); // the first tick's start-up work
  std::optional<bool> lampWhileOpen;
  MainFormSeams().ModalShowing = [&](TCustomForm& window) {
    QTimer::singleShot(0, [&] {
      if (testsupport::PumpUntil([&] { return window.Active(); })) {
        OneSecond();
        lampWhileOpen = Form->KeysActiveLED->Enabled();
      }
      window.SetModalResult(mrCancel);
    });
  };
  Form->ScanForFilesClick(Form->ScanForFiles);
  ASSERT_TRUE(lampWhileOpen.has_value()) << "the window did not become active";
  EXPECT_FALSE(*lampWhileOpen);
  OneSecond();
  EXPECT_TRUE(Form->KeysActiveLED->Enabled());
}

// After a list's last use the lamp stays out for the hold-off, then the
// window takes the keys back and the playing track's cover replaces the
// selected album's.
TEST_F(MainFormWindowTest, TheKeyboardLampAndTheAlbumCoverWaitForTheHoldOff) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist B/Album Two/01 Other"}));
  OneSecond();
  PlayAll();
  const std::int32_t playing = Form->Library().CurrentLine();
  const std::string playingArtist = Form->FakeArtistS->Caption();
  Form->ArtistList->Items()->Item(1)->SetSelected(true);
  Form->ArtistListMouseDown(Form->ArtistList, mbLeft, {}, 20, 2);
  Form->AlbumList->Items()->Item(0)->SetSelected(true);
  Form->DisplaySelectedAlbumsCDCover();
  EXPECT_NE(Form->FakeArtistS->Caption(), playingArtist);
  EXPECT_TRUE(Form->CoverPending());
  EXPECT_GT(Form->KeyHoldOff(), 0);
  while (Form->KeyHoldOff() > 0) {
    OneSecond();
    EXPECT_FALSE(Form->KeysActiveLED->Enabled());
  }
  OneSecond();
  EXPECT_TRUE(Form->KeysActiveLED->Enabled());
  EXPECT_FALSE(Form->CoverPending());
  EXPECT_EQ(Form->FakeArtistS->Caption(), playingArtist);
  EXPECT_EQ(Form->Library().CurrentLine(), playing);
}

// In help mode a control's text is its own hint, else its parent's, else
// its grandparent's.
TEST_F(MainFormWindowTest, HelpTextsComeFromTheControlOrItsParents) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  Form->CDPlayerHelpBtnClick(Form->CDPlayerHelpBtn);
  ASSERT_TRUE(Form->HelpOn());
  Form->MouseMove(Form->PlayButton, {}, 1, 1);
  EXPECT_EQ(Form->HelpText(), Form->PlayButton->Hint());
  // The digits have no hint: their panel's explains them.
  Form->MouseMove(Form->sslLED, {}, 1, 1);
  EXPECT_EQ(Form->HelpText(), Form->TimePanel->Hint());
  ASSERT_FALSE(Form->TimePanel->Hint().empty());
  Form->CDPlayerHelpBtnClick(Form->CDPlayerHelpBtn);
  Form->MouseMove(Form->PlayButton, {}, 1, 1);
  EXPECT_EQ(Form->HelpText(), Form->TimePanel->Hint()) << "help off: nothing changes";
}

} // namespace

namespace {

// ---- Help balloon and blank screen -------------------------------------------------------------

// The help button shows the balloon in the middle of the screen with the
// text of what the mouse is over; a click on the balloon turns help off.
TEST_F(MainFormWindowTest, TheHelpBalloonShowsTheTextsAndAClickOnItEndsHelp) {
  TFormPtr<THelpForm> balloon(new THelpForm(Application));
  balloon->AfterConstruction();
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  Form->CDPlayerHelpBtnClick(Form->CDPlayerHelpBtn);
  ASSERT_TRUE(balloon->Visible());
  EXPECT_EQ(balloon->Left(), (Screen->Width() - balloon->Width()) / 2);
  Form->MouseMove(Form->PlayButton, {}, 1, 1);
  EXPECT_EQ(balloon->HelpText->Caption(), Form->PlayButton->Hint());
  balloon->HelpTextMouseDown(balloon->HelpText, mbLeft, {}, 5, 5);
  balloon->HelpTextMouseUp(balloon->HelpText, mbLeft, {}, 5, 5);
  EXPECT_FALSE(Form->HelpOn());
  EXPECT_FALSE(balloon->Visible());
}

// The library's headings read at every grey the shade slider gives them,
// from the start (the layout's grey is the slider's first position) on.
TEST_F(MainFormWindowTest, TheHeadingsReadAtEveryShade) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  // Brightness as the eye weighs red, green and blue (0 to 255).
  const auto brightness = [](TColor colour) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(ColorToRGB(colour));
    return ((rgb & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + ((rgb >> 16) & 0xFF) * 114) / 1000;
  };
  const auto expectReadable = [&](std::int32_t shade) {
    for (const char* name : {"ArtistHeading", "AlbumHeading", "TrackHeading"}) {
      const auto* heading = dynamic_cast<TLabel*>(Form->FindComponent(name));
      ASSERT_NE(heading, nullptr) << name;
      EXPECT_EQ(static_cast<std::uint32_t>(ColorToRGB(heading->Color())), Grey(shade)) << name << " at " << shade;
      const std::int32_t text = static_cast<std::int32_t>(brightness(heading->Font()->Color()));
      EXPECT_GE(std::abs(text - static_cast<std::int32_t>(brightness(heading->Color()))), 125)
          << name << " at " << shade;
    }
  };
  ASSERT_EQ(Form->Colour->Position(), 20);
  expectReadable(20);
  for (std::int32_t shade : {10, 55, 100, 20}) {
    Form->Colour->SetPosition(shade);
    expectReadable(shade);
  }
}

// "Fade Out" shows whole, clear of the player strip's other parts.
TEST_F(MainFormWindowTest, TheFadeOutNoteStandsClearOfThePlayersParts) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  Form->ShortMsg->Show();
  const TRect note = Form->ShortMsg->BoundsRect();
  ASSERT_GT(note.Width(), 0);
  for (std::int32_t i = 0; i < Form->CDPlayer->ControlCount(); ++i) {
    const TControl* other = Form->CDPlayer->Controls(i);
    if (other == Form->ShortMsg || !other->Visible()) continue;
    TRect overlap;
    EXPECT_FALSE(IntersectRect(overlap, note, other->BoundsRect())) << other->Name();
  }
}

// The filter window sends the balloon above and left of itself while it
// shows in help mode, and back afterwards; help switched on inside it ends
// with "Quit", and stays after "Filter On".
TEST_F(MainFormWindowTest, TheFilterWindowMovesTheBalloonAndQuitEndsHelpOpenedInIt) {
  TFormPtr<THelpForm> balloon(new THelpForm(Application));
  balloon->AfterConstruction();
  TFormPtr<TFilterForm> filter(new TFilterForm(Application));
  filter->AfterConstruction();
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  const TPoint centre((Screen->Width() - balloon->Width()) / 2, (Screen->Height() - balloon->Height()) / 2);
  const auto balloonAt = [&] { return TPoint(balloon->Left(), balloon->Top()); };
  struct TCase {
    const char* Name;
    bool HelpAtShow;
    bool F1Inside;
    bool Quit;
    bool HelpAfter;
  } const cases[] = {
      {"help on: Quit", true, false, true, true},
      {"help on: Filter On", true, false, false, true},
      {"help from F1 inside: Quit", false, true, true, false},
      {"help from F1 inside: Filter On", false, true, false, true},
      {"no help", false, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (Form->HelpOn() != c.HelpAtShow) Form->CDPlayerHelpBtnClick(Form->CDPlayerHelpBtn);
    Form->FilterBtnClick(Form->FilterBtn);
    ASSERT_TRUE(filter->Visible());
    const TPoint beside(filter->Left() - 100, filter->Top() - 60);
    EXPECT_EQ(balloon->Visible(), c.HelpAtShow);
    if (c.HelpAtShow) EXPECT_EQ(balloonAt(), beside);
    if (c.F1Inside) {
      std::uint16_t key = VK_F1;
      filter->FormKeyDown(filter.get(), key, {});
      ASSERT_TRUE(Form->HelpOn());
      EXPECT_TRUE(filter->Visible());
    }
    (c.Quit ? static_cast<TButton*>(filter->Quit) : filter->CloseFilterForm)->Click();
    EXPECT_FALSE(filter->Visible());
    EXPECT_EQ(Form->HelpOn(), c.HelpAfter);
    EXPECT_EQ(balloon->Visible(), c.HelpAfter);
    if (c.HelpAtShow || c.F1Inside) EXPECT_EQ(balloonAt(), centre);
  }
}

// Closed by the window manager rather than by its buttons, the filter
// window still gives the keys back and sends the balloon back.
TEST_F(MainFormWindowTest, TheFilterWindowClosedAnotherWayGivesTheKeysAndTheBalloonBack) {
  TFormPtr<THelpForm> balloon(new THelpForm(Application));
  balloon->AfterConstruction();
  TFormPtr<TFilterForm> filter(new TFilterForm(Application));
  filter->AfterConstruction();
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  OneSecond(); // the first tick's start-up work
  const TPoint centre((Screen->Width() - balloon->Width()) / 2, (Screen->Height() - balloon->Height()) / 2);
  Form->CDPlayerHelpBtnClick(Form->CDPlayerHelpBtn);
  ASSERT_TRUE(Form->HelpOn());
  Form->FilterBtnClick(Form->FilterBtn);
  ASSERT_TRUE(filter->Visible());
  ASSERT_EQ(TPoint(balloon->Left(), balloon->Top()), TPoint(filter->Left() - 100, filter->Top() - 60));
  OneSecond();
  ASSERT_FALSE(Form->KeysActiveLED->Enabled());

  filter->Close();
  EXPECT_FALSE(filter->Visible());
  EXPECT_EQ(TPoint(balloon->Left(), balloon->Top()), centre);
  EXPECT_TRUE(Form->HelpOn());
  OneSecond();
  EXPECT_TRUE(Form->KeysActiveLED->Enabled());
}

// A right click on the open box puts it alone on the blank screen, where
// keys still reach the window's handlers and the box moves on clockwise
// every 61st second; a click brings the window back and closes the box.
TEST_F(MainFormWindowTest, TheCoverBoxOnTheBlankScreenHopsAndAClickBringsTheWindowBack) {
  TFormPtr<TBlankScreen> blank(new TBlankScreen(Application));
  blank->AfterConstruction();
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  OneSecond();
  std::vector<std::uint16_t> keys;
  Form->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) { keys.push_back(key); };
  Form->ShowCDCover(0);
  Form->CDCoverMouseDown(Form->CDCover, mbRight, {}, 5, 5);
  Form->CDBoxPictureMouseUp(Form->CDBoxPicture, mbRight, {}, 5, 5);
  ASSERT_TRUE(blank->Visible());
  EXPECT_EQ(Form->CDBox->Parent(), blank.get());
  EXPECT_TRUE(Form->CDBox->Visible());

  std::uint16_t key = VK_NEXT;
  blank->FormKeyDown(blank.get(), key, {});
  EXPECT_EQ(keys, std::vector<std::uint16_t>{VK_NEXT});
  EXPECT_EQ(key, 0) << "consumed";

  // From the top-left corner: top-right, bottom-right, bottom-left, top-left.
  const std::int32_t w = Form->CDBox->Width();
  const std::int32_t h = Form->CDBox->Height();
  const std::int32_t sw = Screen->Width();
  const std::int32_t sh = Screen->Height();
  Form->CDBox->SetBounds(80, 80, w, h);
  const TPoint corners[] = {{sw - w - 80, 80}, {sw - w - 80, sh - h - 80}, {80, sh - h - 80}, {80, 80}};
  for (const TPoint& corner : corners) {
    const TPoint before{Form->CDBox->Left(), Form->CDBox->Top()};
    for (int i = 0; i < 60; ++i) OneSecond();
    EXPECT_EQ(TPoint(Form->CDBox->Left(), Form->CDBox->Top()), before) << "not before the 61st second";
    OneSecond();
    EXPECT_EQ(TPoint(Form->CDBox->Left(), Form->CDBox->Top()), corner);
  }

  blank->FormMouseUp(blank.get(), mbLeft, {}, 5, 5);
  EXPECT_FALSE(blank->Visible());
  EXPECT_EQ(Form->CDBox->Parent(), Form.get());
  EXPECT_FALSE(Form->CDBox->Visible());
  EXPECT_FALSE(Form->CoverBoxOn());
}

} // namespace

namespace {

// ---- Dragging music onto the player ------------------------------------------------------------

class MainFormDragTest : public MainFormWindowTest {
protected:
  // Drags the list's selection to the middle of target and lets go there
  // (nullptr: far outside any control).
  void DragTo(TListView* list, TControl* target) {
    list->BeginDrag(true);
    QPoint at(-5000, -5000);
    if (target != nullptr) {
      const TPoint p = list->ScreenToClient(target->ClientToScreen(Point(target->Width() / 2, target->Height() / 2)));
      at = QPoint(p.X, p.Y);
    }
    controltest::MoveTo(list, at, Qt::LeftButton);
    controltest::Release(list, at);
  }
  void Select(TListView* list, std::int32_t index) { list->Items()->Item(index)->SetSelected(true); }
  bool DragShows(TCursor cursor) const {
    return Screen->Cursors(crDrag) == Screen->Cursors(cursor) && Screen->Cursors(crNoDrop) == Screen->Cursors(cursor);
  }
};

// The cursor says what is carried: an artist of two albums shows two discs,
// of one album one; the library is disabled during the drag and usable
// again however it ends.
TEST_F(MainFormDragTest, TheCursorShowsWhatIsCarriedAndTheLibraryComesBackAfterAnyDrag) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album Two/01 Second",
                                    "Artist B/Album Three/01 Third"}));
  struct TCase {
    std::int32_t Artist;
    TCursor Cursor;
  } const cases[] = {{0, cr2CDs}, {1, cr1CD}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Artist);
    Select(Form->ArtistList, c.Artist);
    bool disabledWhileDragging = false;
    Form->ArtistList->OnStartDrag = [&](TObject* sender, TDragObject*& object) {
      Form->ArtistListStartDrag(sender, object);
      disabledWhileDragging = !Form->CDLibraryPanel->Enabled();
    };
    DragTo(Form->ArtistList, nullptr);
    EXPECT_TRUE(DragShows(c.Cursor));
    EXPECT_TRUE(disabledWhileDragging);
    EXPECT_TRUE(Form->CDLibraryPanel->Enabled()) << "a drag ending outside gives the library back";
  }
}

// An album dropped on anything of the player replaces the playlist with its
// tracks and fades the playing track out; a library track dropped on the
// playlist does nothing.
TEST_F(MainFormDragTest, AnAlbumOnThePlayerReplacesThePlayListAndATrackOnThePlayListDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second",
                                    "Artist B/Album Two/01 Other"}));
  OneSecond();
  PlayAll();
  for (int i = 0; i < 60 && Port->Position() < 5500; ++i) Form->ProcessOtherMessages(1);
  Port->PositionShown = 6000;
  Select(Form->ArtistList, 1);
  Form->ArtistListMouseDown(Form->ArtistList, mbLeft, {}, 20, 20);
  Select(Form->AlbumList, 0);
  DragTo(Form->AlbumList, Form->TimePanel);
  EXPECT_TRUE(Contains(Port->Calls, "FadeOutNow 2000"));
  ASSERT_EQ(Form->PlayList().Count(), 1);
  EXPECT_EQ(Form->PlayList().Items(0).Track, "01 Other");
  EXPECT_TRUE(Form->CDLibraryPanel->Enabled());

  Form->ShowPlayList();
  Form->ShowLibrary();
  Select(Form->TrackList, 0);
  Form->ShowPlayList();
  DragTo(Form->TrackList, Form->PlayListView);
  EXPECT_EQ(Form->PlayList().Count(), 1);
}

} // namespace

namespace {

// ---- Commands during library work ---------------------------------------------------------------

// While a sort or a scan is on the stack its message pump runs the user's
// commands. Those that would change the playlist or the library are
// refused whole there, before their first step, and the temporary message
// says why; the player's own commands still run. They used to be turned
// away only in part: a dropped album skipped to the next track of the old
// playlist, started again from its top; Play on the empty playlist spent
// the restore of the restart playlist for the whole run.
class MainFormLibraryWorkTest : public MainFormDragTest {
protected:
  // The command comes as a posted message, run by the pump of library
  // work lower on the stack.
  void InsideThePump(const std::function<void()>& command) {
    TLibraryDb& library = Form->Library();
    TLibraryDb::TWork work(library);
    bool ran = false;
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(library.Busy());
      command();
      ran = true;
    });
    for (int i = 0; i < 100 && !ran; ++i) library.PumpMessages();
    ASSERT_TRUE(ran);
  }
  bool Refused() const {
    return Form->TempMsgPanel->Visible() && Form->TempMsgDisplay->Caption() == SortingDatabaseText;
  }
  void ClearMessage() { Form->DisplayTemporaryMessage("", 0); }
  std::vector<std::string> PlayListKeys() const {
    std::vector<std::string> keys;
    for (const TPlayListItem& item : Form->PlayList().ItemList()) keys.push_back(item.Key);
    return keys;
  }
  void WriteRestartPlayList() {
    TRestartPlayList saved;
    for (std::int32_t line = 0; line < 3; ++line) saved.Entries.push_back({Key(line), 0});
    WriteFileBytes(UserFiles + "/" + RestartPlayListFileName, FormatRestartPlayList(saved));
  }
};

TEST_F(MainFormLibraryWorkTest, AnAlbumDroppedOnThePlayerIsRefusedWholeAndTakenAfterTheWork) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  OneSecond();
  PlayAll();
  Port->PositionShown = 6000;
  const std::vector<std::string> before = PlayListKeys();
  Select(Form->ArtistList, 1);
  Form->ArtistListMouseDown(Form->ArtistList, mbLeft, {}, 20, 20);
  Select(Form->AlbumList, 0);
  InsideThePump([&] { DragTo(Form->AlbumList, Form->TimePanel); });
  EXPECT_TRUE(Refused());
  EXPECT_EQ(PlayListKeys(), before);
  EXPECT_FALSE(Form->PlayList().RestartFromTop());
  EXPECT_FALSE(Contains(Port->Calls, "FadeOutNow 2000")) << "the playing track goes on";
  EXPECT_TRUE(Form->TrackActive());
  EXPECT_TRUE(Form->CDLibraryPanel->Enabled());

  ClearMessage();
  DragTo(Form->AlbumList, Form->TimePanel);
  EXPECT_FALSE(Refused());
  EXPECT_EQ(PlayListKeys(), (std::vector<std::string>{Key(2)}));
  EXPECT_TRUE(Contains(Port->Calls, "FadeOutNow 2000"));
}

TEST_F(MainFormLibraryWorkTest, PlayOnTheEmptyPlayListKeepsTheRestoreForAfterTheWork) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  WriteRestartPlayList();
  InsideThePump([&] { controltest::Click(Form->PlayButton, QPoint(5, 5)); });
  EXPECT_TRUE(Refused());
  EXPECT_EQ(Form->PlayList().Count(), 0);

  ClearMessage();
  controltest::Click(Form->PlayButton, QPoint(5, 5));
  EXPECT_FALSE(Refused());
  EXPECT_EQ(PlayListKeys(), (std::vector<std::string>{Key(0), Key(1), Key(2)}));
}

// The filter window stays open through library work: its "Filter On"
// there stores nothing and turns nothing on, and works once the work is done.
TEST_F(MainFormLibraryWorkTest, FilterOnFromAnOpenFilterWindowIsRefusedWhole) {
  TFormPtr<TFilterForm> filter(new TFilterForm(Application));
  filter->AfterConstruction();
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  Form->FilterBtnClick(Form->FilterBtn);
  ASSERT_TRUE(filter->Visible());
  filter->Edit1->SetText("First");
  const TLibraryFilter before = Form->View().Filter();
  InsideThePump([&] { filter->CloseFilterForm->Click(); });
  EXPECT_TRUE(Refused());
  EXPECT_EQ(Form->View().Filter(), before);
  EXPECT_FALSE(Form->FilterOnOffBtn->Down());
  EXPECT_TRUE(filter->Visible());

  ClearMessage();
  filter->CloseFilterForm->Click();
  EXPECT_FALSE(Refused());
  EXPECT_TRUE(Form->View().Filter().FilterOn);
  EXPECT_TRUE(Form->FilterOnOffBtn->Down());
  EXPECT_FALSE(filter->Visible());
}

// Keys and buttons alike: what changes the playlist, the restore or the
// view waits for the work; the transport does not.
TEST_F(MainFormLibraryWorkTest, KeysAndButtonsThatChangeThePlayListOrTheViewAreRefusedWhole) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  WriteRestartPlayList();
  AddAllToPlayList();
  Form->ShowPlayList();
  Form->PlayListView->SetItemIndex(1);
  Form->PlayList().SetItemState(0, psPlayed);
  // The keys back to the window, as a press on the player gives them.
  Form->KeysToWindowMouseDown(Form->PlayButton, mbLeft, {}, 5, 5);
  const std::vector<std::string> before = PlayListKeys();
  const auto key = [&](TControl* at, int qtKey, const QString& text, Qt::KeyboardModifiers modifiers) {
    return [=] { controltest::KeyStroke(at, qtKey, text, modifiers); };
  };
  const struct {
    const char* Label;
    std::function<void()> Command;
  } refused[] = {
      // First: the lists' keys hold the window's back for a while.
      {"Enter: the restart playlist", key(Form.get(), Qt::Key_Return, "\r", Qt::NoModifier)},
      {"Delete", key(Form->PlayListView, Qt::Key_Delete, {}, Qt::NoModifier)},
      {"Shift+Delete", key(Form->PlayListView, Qt::Key_Delete, {}, Qt::ShiftModifier)},
      {"Shift+Up", key(Form->PlayListView, Qt::Key_Up, {}, Qt::ShiftModifier)},
      {"Enter on the playlist", key(Form->PlayListView, Qt::Key_Return, "\r", Qt::NoModifier)},
      {"the clear button", [&] { Form->ClearPlayListBtnClick(nullptr); }},
      {"view 2", [&] { controltest::Click(Form->UserButtons[1], QPoint(5, 5)); }},
      {"show all", [&] { controltest::Click(Form->ShowAllBtn, QPoint(5, 5)); }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Label);
    ClearMessage();
    InsideThePump(c.Command);
    EXPECT_TRUE(Refused());
    EXPECT_EQ(PlayListKeys(), before);
    EXPECT_EQ(Form->PlayList().Items(0).State, psPlayed) << "marks kept";
    EXPECT_EQ(Form->PlayList().PickIndex(), -1);
    EXPECT_EQ(Form->View().CurrentView(), 1);
    EXPECT_TRUE(Form->UserButtons[0]->Down());
    EXPECT_FALSE(Form->UserButtons[1]->Down());
    EXPECT_FALSE(Form->ShowAllBtn->Down());
    EXPECT_FALSE(Form->View().ShowAll());
  }

  // The transport runs inside the pump as the tick does.
  Form->PlayButtonClick(Form->PlayButton);
  Form->HiTimerTimer(Form->HiTimer);
  ASSERT_TRUE(Form->TrackActive());
  ClearMessage();
  InsideThePump(key(Form.get(), Qt::Key_PageDown, {}, Qt::NoModifier));
  EXPECT_FALSE(Refused());
  EXPECT_TRUE(Contains(Port->Calls, "Stop") || Contains(Port->Calls, "FadeOutNow 2000"));
  EXPECT_TRUE(Form->NextLED->Enabled());
}

// Pressed at the top edge of the second album and dragged straight up
// onto the player, the album pressed is the one that replaces the
// playlist, not the one above it that the mouse passes on its way.
TEST_F(MainFormDragTest, ADragUpOntoThePlayerCarriesTheAlbumPressed) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album Two/01 Second"}));
  auto* rows = static_cast<QAbstractItemView*>(Form->AlbumList->Widget());
  QWidget* viewport = rows->viewport();
  const QRect second = rows->visualRect(rows->model()->index(1, 0));
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  const QPoint press(second.center().x(), second.top() + 1);
  const TPoint player = Form->TimePanel->ClientToScreen(Point(5, 5));
  const QPoint onPlayer = viewport->mapFromGlobal(QPoint(player.X, player.Y));
  send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
  for (int up = 1; up <= 4; ++up) send(QEvent::MouseMove, press - QPoint(0, up), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, onPlayer, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, onPlayer, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(Form->PlayList().Count(), 1);
  EXPECT_EQ(Form->PlayList().Items(0).Track, "01 Second");
}

} // namespace
