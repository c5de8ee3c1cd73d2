// The main window's start-up as a user meets it: the first tick's work, the
// on/off settings as a hand-edited file may hold them, the captions and the
// controls that carry the hints.

#include "app/forms/MainFormFixture.h"

#include "app/forms/WindowArrangement.h"
#include "controls/KoButton.h"
#include "controls/KoLEDS.h"
#include "controls/KoLevel.h"
#include "controls/KoPanel.h"
#include "controls/KoSlider.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/StdCtrls.h"

#include <QTimer>

namespace {

using namespace mainformtest;

class MainFormStartupTest : public TMainFormFixture {
protected:
  void OneSecond() { Form->DelayTimerTimer(Form->DelayTimer); }
  void CloseForm() {
    Form->DelayTimer->SetEnabled(false);
    Form->HiTimer->SetEnabled(false);
    Form.reset();
  }
};

// With an empty library the first tick opens the maintenance buttons
// before it asks for the music folders, so they stand beside the window;
// they close again 30 s later.
TEST_F(MainFormStartupTest, AnEmptyLibraryOpensTheMaintenanceButtonsBeforeTheSearchPathsWindow) {
  Create();
  Paths.reset(new TSearchPathsForm(Application));
  Paths->AfterConstruction();
  ASSERT_TRUE(Form->VisualPanel1->Visible());
  std::optional<bool> coveredWhileAsked;
  MainFormSeams().ModalShowing = [&](TCustomForm& window) {
    QTimer::singleShot(0, [&] {
      coveredWhileAsked = Form->VisualPanel1->Visible();
      window.SetModalResult(mrCancel);
    });
  };
  OneSecond();
  ASSERT_TRUE(coveredWhileAsked.has_value()) << "the search-paths window was not shown";
  EXPECT_FALSE(*coveredWhileAsked);
  EXPECT_FALSE(Form->VisualPanel1->Visible());
  for (int second = 0; second < 30; ++second) OneSecond();
  EXPECT_TRUE(Form->VisualPanel1->Visible());
}

// The first start's explanation stays readable while the search-paths
// window asks for the music folders: the window keeps clear of the panel.
TEST_F(MainFormStartupTest, TheSearchPathsWindowLeavesTheFirstStartsExplanationReadable) {
  Create();
  Paths.reset(new TSearchPathsForm(Application));
  Paths->AfterConstruction();
  Form->SetBounds(40, 40, 800, 550);
  std::optional<TRect> panel;
  std::optional<TRect> window;
  MainFormSeams().ModalShowing = [&](TCustomForm& shown) {
    QTimer::singleShot(0, [&] {
      if (Form->MessagePanel->Visible()) {
        const TPoint at = Form->MessagePanel->ClientToScreen(Point(0, 0));
        panel = Rect(at.X, at.Y, at.X + Form->MessagePanel->Width(), at.Y + Form->MessagePanel->Height());
      }
      window = Rect(shown.Left(), shown.Top(), shown.Left() + shown.Width(), shown.Top() + shown.Height());
      shown.SetModalResult(mrCancel);
    });
  };
  OneSecond();
  ASSERT_TRUE(window.has_value()) << "the search-paths window was not shown";
  ASSERT_TRUE(panel.has_value()) << "no explanation";
  EXPECT_NE(Form->Messages->Text().find("Tunebarn database not found or empty"), std::string::npos);
  TRect overlap;
  EXPECT_FALSE(IntersectRect(overlap, *panel, *window));
}

// The on/off values of "Tunebarn.set": below 1 off, 1 or more on; what is
// on is written back as 1, what is off as 0.
TEST_F(MainFormStartupTest, OnOffSettingsAreOnFromOneUpAndSavedAsOneOrZero) {
  for (const std::int32_t value : {-3, 0, 1, 2, 9}) {
    SCOPED_TRACE(value);
    std::filesystem::remove_all(UserFiles);
    std::filesystem::create_directories(UserFiles);
    const std::string v = std::to_string(value);
    WriteFileBytes(UserFiles + "/Tunebarn.set", "RepeatOn = " + v + "\r\nShuffleOn = " + v + "\r\nTimeCountUp = " +
                                                    v + "\r\nMaximised = " + v + "\r\nAudioLevelGuage = " + v + "\r\n");
    Create();
    const bool on = value >= 1;
    EXPECT_EQ(Form->PlayList().RepeatOn(), on);
    EXPECT_EQ(Form->PlayList().ShuffleOn(), on);
    EXPECT_EQ(Form->TimeCountUp(), on);
    EXPECT_EQ(Form->LAudioLevelGuage->Enabled(), on);
    EXPECT_EQ(Form->RAudioLevelGuage->Enabled(), on);
    // The first tick enlarges the window when it was maximised.
    OneSecond();
    EXPECT_EQ(Form->WindowState() == wsMaximized, on);
    Form->SaveSettings();
    const std::vector<std::string> saved = testsupport::FileLines(UserFiles + "/Tunebarn.set");
    const std::string flag = on ? "1" : "0";
    for (const char* key : {"RepeatOn", "ShuffleOn", "TimeCountUp", "Maximised", "AudioLevelGuage"}) {
      const std::string line = std::string(key) + " = " + flag;
      EXPECT_NE(std::find(saved.begin(), saved.end(), line), saved.end()) << line;
    }
    CloseForm();
  }
}

// The captions the start-up sets, and a hint on every control the help
// texts name: the player's clear button, the colour slider, the clock's
// frame and the clock's buttons among them.
TEST_F(MainFormStartupTest, CaptionsAreSetAndEveryNamedControlCarriesItsHint) {
  Create();
  EXPECT_EQ(Form->EditModeBtn->Caption(), "Edit View");
  EXPECT_EQ(Form->KoLabel2->Caption(), "Library");
  EXPECT_EQ(Form->PlayListLabel->Caption(), "Playlist");
  EXPECT_EQ(Form->KoLabel3->Caption(), "Tunebarn");
  EXPECT_EQ(Form->KoLabel3->Parent(), Form->CDPlayer);
  const char* const named[] = {
      "PowerSwitch",      "TimePanel",          "GuagePanel",        "KeysActiveLED",      "ArtistLblPanel",
      "AlbumLblPanel",    "TrackLblPanel",      "TrackBar",          "VolumeSliderPanel",  "TrackSliderPanel",
      "PrevButton",       "PlayButton",         "PauseButton",       "NextButton",         "PresetCoverPanel",
      "BitRateDisplay",   "StaticText3",        "ModeDisplay",       "PlayingFrom",        "ResetPresetBtn",
      "PresetVolumePanel", "SetStart",          "SetEnd",            "SaveTrackSettings",  "CDPlayerHelpBtn",
      "SetSizeBtn",       "EditCurrentTrackBtn", "RepeatBtn",        "ShuffleBtn",         "CDCoverPanel",
      "OpenMaintPanelBtn", "Colour",            "ScanForFiles",      "EditDataBase",       "EventLogBtn",
      "EditModeBtn",      "SpectrumPanel",      "BlankVisual2",      "KoLabel2",           "ShowAllBtn",
      "FilterOnOffBtn",   "FilterBtn",          "ClearPlaylist",     "UsersLeft",          "UsersRight",
      "UserButtonContainer", "CurrentViewName", "LibraryStats",      "ArtistList",         "ArtistHeading",
      "AlbumList",        "AlbumHeading",       "TrackList",         "TrackHeading",       "PlayListLabel",
      "PlaySelectedBtn",  "PromoteBtn",         "DemoteBtn",         "DeleteTrackBtn",     "ClearPlayListBtn",
      "NoDupsBtn",        "PLTotalTracksPanel", "PLTotalTimePanel",  "SaveButton",         "PlayListNameEditPanel",
      "LoadButton",       "AddToButton",        "DeleteButton",      "PlayListView",       "PlayListNamesView",
      "CDBox",            "TimeSwitchModeLED",  "TimeSettingsPanel", "DisplayRealTime",    "DisplayStartTime",
      "DisplayStopTime",  "TimeSwitchBtn1",     "TimeSwitchBtn2",    "SetSysTime",         "ClockButtons",
      "ClockPanel",       "Clock",              "MaintCover"};
  for (const char* name : named) {
    const auto* control = dynamic_cast<const TControl*>(Form->FindComponent(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_FALSE(control->Hint().empty()) << name;
  }
  EXPECT_EQ(Form->Clock->Hint(), Form->ClockPanel->Hint());
  EXPECT_EQ(Form->ClearPlaylist->Parent(), Form->CDPlayer);
  EXPECT_EQ(Form->ClockHoursTens->Parent(), Form->Clock);
  EXPECT_EQ(Form->DisplayStartTime->Parent(), Form->ClockButtons);
  EXPECT_EQ(Form->ClockButtons->Parent(), Form->TimeSettingsPanel);

  // The clock's frame takes the displays' shadow of the grey shade.
  Form->Colour->SetPosition(60);
  EXPECT_EQ(static_cast<std::uint32_t>(Form->Clock->Bevel()->OuterShadowColor()), ColourChange(60).Shadow);
}

} // namespace
