// The main window's player strip, offscreen, on a User Files folder of its
// own: the track bar, the slider thumbs, the time digits, the title scroll,
// the preset buttons and the end-of-track question, the play button's
// restart playlist, the switch-off, the scan button's pause, the held
// delete button and the previous button. The window plays through its real
// audio player (a clock-paced silent device, on tracks a minute long); a
// port between the window and the player lets a test show the window
// another length, position or state where a real one cannot be had.

#include "app/forms/MainFormFixture.h"

#include "app/forms/AudioPlayerPort.h"
#include "app/forms/SearchPathsForm.h"
#include "app/library/DbFields.h"
#include "app/library/DrawnCover.h"
#include "app/library/LibraryDb.h"
#include "app/library/NewRecord.h"
#include "app/play/PlayHistory.h"
#include "app/play/PlayList.h"
#include "app/play/RestartPlayList.h"
#include "app/play/TrackPresets.h"
#include "app/upkeep/UserFiles.h"
#include "audio/KoAPlay.h"
#include "audio/KoHTimer.h"
#include "audio/KoMixer.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "controls/KoLEDS.h"
#include "controls/KoMixSld.h"
#include "controls/KoSlider.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using controltest::TFormPtr;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

using namespace mainformtest;

const char* const PresetsQuestionText = "Save the new track pre-settings?\r\r"
                                        "  Yes\t - keep settings and skip to next track.\r"
                                        "  No\t - discard settings and skip to next track\r"
                                        "  Retry\t - Player is paused so that settings can\r"
                                        "\t\t   be changed.";

class MainFormPlayerTest : public mainformtest::TMainFormFixture {
protected:
  // The record of the key in the library file as saved.
  std::string SavedRecord(const std::string& key) const {
    std::istringstream lines(ReadFileBytes(UserFiles + "/Tunebarn.db"));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (GetField(line, rfKey) == key) return line;
    }
    return {};
  }
};

// ---- Track bar, thumbs, time digits, title scroll ------------------------------------------

// The five lamps take their share of the bar's 310 pixels: the latency
// margin, the skipped front, the fade-in, the played part, the fade-out
// and the skipped end. A three-hour track's products pass 2^31.
TEST_F(MainFormPlayerTest, TheTrackBarLampsShowThePresetsOfShortAndLongTracks) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  ASSERT_EQ(Form->TrackBar->Width(), 310);
  struct TCase {
    const char* Name;
    std::int32_t Length, Start, FadeIn, End, FadeOut;
    std::int32_t Left[5], Width[5];
  } const cases[] = {
      {"3 minutes", 180000, 10000, 5000, 150000, 8000, {1, 18, 1, 259, 272}, {17, 8, 309, 13, 38}},
      {"3 hours", 10800000, 600000, 300000, 10000000, 400000, {0, 17, 0, 287, 298}, {17, 8, 310, 11, 12}},
  };
  TKoLED* const lamps[] = {Form->TB1, Form->TB2, Form->TB3, Form->TB4, Form->TB5};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Port->LengthShown = c.Length;
    SetFields(0, {{rfStartPos, c.Start}, {rfFadeIn, c.FadeIn}, {rfEndPos, c.End}, {rfFadeOut, c.FadeOut}});
    Form->Presets().Load(Record(0), c.Length);
    Form->DrawTrackBar();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(lamps[i]->Left(), c.Left[i]) << "TB" << i + 1;
      EXPECT_EQ(lamps[i]->Width(), c.Width[i]) << "TB" << i + 1;
      EXPECT_EQ(lamps[i]->Top(), 0) << "TB" << i + 1;
      EXPECT_EQ(lamps[i]->Height(), 6) << "TB" << i + 1;
    }
  }
}

// On the screen the bar of a track with all four presets set reads from
// left to right: the skipped start in red, the fade-in in amber, the
// played part in green, the fade-out in amber and the skipped end in red.
TEST_F(MainFormPlayerTest, TheTrackBarShowsEachPresetInItsColour) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  Port->LengthShown = 180000;
  SetFields(0, {{rfStartPos, 20000}, {rfFadeIn, 20000}, {rfEndPos, 130000}, {rfFadeOut, 20000}});
  Form->Presets().Load(Record(0), 180000);
  Form->DrawTrackBar();
  const QImage bar = Form->TrackBar->Widget()->grab().toImage();
  const TColor red = ColorToRGB(clRed), amber = ColorToRGB(33023), green = ColorToRGB(clGreen);
  // The sections' middles: TB1 1..35, TB2 35..69, TB3 69..224, TB4 224..258, TB5 258..310.
  const struct {
    std::int32_t X;
    TColor Colour;
  } cases[] = {{18, red}, {52, amber}, {150, green}, {241, amber}, {284, red}};
  for (const auto& c : cases)
    EXPECT_EQ(QRgbToColor(bar.pixel(c.X, bar.height() / 2)) & 0xFFFFFFu, c.Colour) << "at x " << c.X;
}

// A thumb: a raised frame, the slider's thumb colour inside it, and a
// groove down the middle, white on the left and at the top, grey on the
// right and at the bottom; a line's end point is not drawn, so the grey
// stroke up the right stops short of its end, one pixel shorter on the
// master volume's thumb.
TEST_F(MainFormPlayerTest, TheSliderThumbsAreDrawnPixelForPixel) {
  Create();
  EXPECT_EQ(Form->TrackPosSlider->ThumbColor(), TColor(6710784));
  Form->MasterVolumeSlider->SetThumbColor(clMaroon);
  struct TCase {
    const char* Name;
    TKoCustomSlider* Slider;
    void (TMainForm::*Draw)(TObject*, TCanvas*, TRect, bool, bool);
    std::int32_t GreyTop; // the topmost grey pixel of the right stroke
  } const cases[] = {
      {"position slider", Form->TrackPosSlider, &TMainForm::TrackPosSliderDrawThumb, 8},
      {"master volume", Form->MasterVolumeSlider, &TMainForm::MasterVolumeSliderDrawThumb, 9},
  };
  const TColor background = clBlack;
  const TColor light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bitmap;
    bitmap.SetWidth(24);
    bitmap.SetHeight(32);
    bitmap.Canvas()->Brush()->SetColor(background);
    bitmap.Canvas()->FillRect(Rect(0, 0, 24, 32));
    // The frame is x 3..17, y 4..27; inside it x 4..16, y 5..26, middle x 10.
    (Form.get()->*c.Draw)(c.Slider, bitmap.Canvas(), Rect(3, 4, 18, 28), false, false);
    const TColor fill = ColorToRGB(c.Slider->ThumbColor());
    for (std::int32_t y = 0; y < 32; ++y) {
      for (std::int32_t x = 0; x < 24; ++x) {
        TColor expected = background;
        if (x >= 3 && x <= 17 && y >= 4 && y <= 27) {
          if (x == 17 || y == 27)
            expected = dark;
          else if (x == 3 || y == 4)
            expected = light;
          else if ((x == 11 && y == 7) || (x == 10 && y >= 7 && y <= 24))
            expected = clWhite;
          else if ((x == 10 && y == 25) || (x == 11 && y >= c.GreyTop && y <= 25))
            expected = clGray;
          else
            expected = fill;
        }
        ASSERT_EQ(ColorToRGB(bitmap.Canvas()->Pixels(x, y)), ColorToRGB(expected)) << "pixel " << x << ", " << y;
      }
    }
  }
}

// The master volume is the mixer's speakers volume: its thumb dragged up
// with the mouse raises it, and the speakers follow.
TEST_F(MainFormPlayerTest, TheMasterVolumeThumbIsDraggedWithTheMouse) {
  Create();
  TKoMixerSlider& slider = *Form->MasterVolumeSlider;
  auto* volume = dynamic_cast<TKoMixerControl*>(Form->FindComponent("SpeakersVolume"));
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(slider.Control(), volume);
  ASSERT_TRUE(slider.Enabled());
  const std::int32_t kept = slider.Position();
  slider.SetPosition(slider.MaxValue() / 4);
  const std::int32_t before = slider.Position();
  const std::uint32_t heardBefore = volume->GetUnsignedValue(KoAllChannels, NoItem);
  const TRect thumb = slider.ThumbRect();
  const QPoint grab((thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2);
  const QPoint up = grab - QPoint(0, 30);
  controltest::Press(&slider, grab);
  controltest::MoveTo(&slider, up, Qt::LeftButton);
  controltest::Release(&slider, up);
  EXPECT_GT(slider.Position(), before);
  EXPECT_GT(volume->GetUnsignedValue(KoAllChannels, NoItem), heardBefore);
  slider.SetPosition(kept);
}

// The tick shows the seconds left (less one) with the minus lamp lit, or,
// after a press on the time panel, the seconds played with it out.
TEST_F(MainFormPlayerTest, TheTimeDigitsShowTheSecondsLeftOrPlayed) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  Port->LengthShown = 200000;
  Port->PositionShown = 0;
  ASSERT_TRUE(Form->LoadPlayer(0));
  struct TCase {
    bool CountUp;
    std::int32_t Position;
    std::int32_t Digits[4]; // mm:ss
  } const cases[] = {
      {false, 0, {0, 3, 1, 9}},
      {false, 80500, {0, 1, 5, 8}},
      {true, 125000, {0, 2, 0, 5}},
      {true, 0, {0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "count up " << c.CountUp << " at " << c.Position);
    if (Form->TimeCountUp() != c.CountUp) Form->TimePanelClick(Form->TimePanel);
    Port->PositionShown = c.Position;
    Tick();
    ASSERT_TRUE(Form->TrackActive());
    EXPECT_EQ(Form->MinusLED->Enabled(), !c.CountUp);
    EXPECT_EQ(Form->mmhLED->Value(), c.Digits[0]);
    EXPECT_EQ(Form->mmlLED->Value(), c.Digits[1]);
    EXPECT_EQ(Form->sshLED->Value(), c.Digits[2]);
    EXPECT_EQ(Form->sslLED->Value(), c.Digits[3]);
    EXPECT_EQ(Form->TrackPosSlider->Position(), c.Position);
  }
}

// A title wider than its panel moves one pixel a tick until its other end
// is in view, rests there (the tick that turns it and 20 more), and comes
// back the same way; a title that fits stays put.
TEST_F(MainFormPlayerTest, ATitleWiderThanItsPanelScrollsAndRestsAtEachEnd) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 " + std::string(120, 'W')}));
  Port->PositionShown = 1000;
  ASSERT_TRUE(Form->LoadPlayer(0));
  const std::int32_t d = Form->TrackLbl->Width() - Form->TrackLblPanel->Width();
  ASSERT_GT(d, 0) << "the title must be wider than its panel";
  ASSERT_LE(Form->AlbumLbl->Width(), Form->AlbumLblPanel->Width());
  std::vector<std::int32_t> expected;
  for (std::int32_t left = -1; left >= -d; --left) expected.push_back(left);
  for (int i = 0; i < 21; ++i) expected.push_back(-d);
  for (std::int32_t left = -d + 1; left <= 0; ++left) expected.push_back(left);
  for (int i = 0; i < 21; ++i) expected.push_back(0);
  expected.push_back(-1);
  std::vector<std::int32_t> shown;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Tick();
    shown.push_back(Form->TrackLbl->Left());
    ASSERT_EQ(Form->AlbumLbl->Left(), 0);
  }
  EXPECT_EQ(shown, expected);
}

// ---- Presets -----------------------------------------------------------------------------------

// The set buttons as the mouse presses and releases them, the save into
// the record and the reset, on a track the window takes to be 200 s long.
TEST_F(MainFormPlayerTest, SetStartSetEndSaveAndResetFollowTheButtons) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  SetFields(0, {{rfStartPos, 0}, {rfFadeIn, 0}, {rfEndPos, 200000}, {rfFadeOut, 0}});
  Port->LengthShown = 200000;
  Port->PositionShown = 0;
  ASSERT_TRUE(Form->LoadPlayer(0));
  TTrackPresets& presets = Form->Presets();
  const QPoint inside(5, 5);
  EXPECT_EQ(Form->SaveTrackSettings->Font()->Color(), clSilver);

  // In the last 5 s a press does nothing, and neither does its release.
  Port->PositionShown = 195001;
  controltest::Press(Form->SetStart, inside);
  EXPECT_EQ(presets.StartPos(), 0);
  EXPECT_FALSE(presets.PresetsChanged());
  EXPECT_EQ(Form->SaveTrackSettings->Font()->Color(), clSilver);
  Port->PositionShown = 197000;
  controltest::Release(Form->SetStart, inside);
  EXPECT_EQ(presets.FadeInLength(), 0);
  EXPECT_EQ(presets.EndPos(), 200000);

  // Taken: the start is the position; while held the tick grows the
  // fade-in (less the latency), the release ends it at the position.
  Port->PositionShown = 30000;
  controltest::Press(Form->SetStart, inside);
  EXPECT_EQ(presets.StartPos(), 30000);
  EXPECT_TRUE(presets.PresetsChanged());
  EXPECT_EQ(Form->SaveTrackSettings->Font()->Color(), clYellow);
  Port->PositionShown = 33050;
  Tick();
  EXPECT_EQ(presets.FadeInLength(), 2000);
  EXPECT_EQ(Form->TB2->Width(), 3);
  Port->PositionShown = 34000;
  controltest::Release(Form->SetStart, inside);
  EXPECT_EQ(presets.FadeInLength(), 4000);
  EXPECT_EQ(Form->TB1->Width(), 46);
  EXPECT_EQ(Form->TB2->Left(), 47);
  EXPECT_EQ(Form->TB2->Width(), 6);

  // Set end: the fade-out starts at the press and the track plays on to
  // its length; a release 100 ms later stores the shortest fade-out.
  Port->PositionShown = 150000;
  controltest::Press(Form->SetEnd, inside);
  EXPECT_EQ(presets.EndPos(), 150000);
  EXPECT_EQ(presets.EndTotal(), 200000);
  EXPECT_EQ(Port->LastFadeOutStart, 200000);
  Port->PositionShown = 150100;
  controltest::Release(Form->SetEnd, inside);
  EXPECT_EQ(presets.FadeOutLength(), 300);
  EXPECT_EQ(Form->TB4->Left(), 233);
  EXPECT_EQ(Form->TB4->Width(), 0);

  // Save: the volume slider's position and the four times into the record.
  Form->VolumeControl->SetPosition(30000);
  controltest::Click(Form->SaveTrackSettings, inside);
  EXPECT_FALSE(presets.PresetsChanged());
  EXPECT_EQ(Form->SaveTrackSettings->Font()->Color(), clSilver);
  EXPECT_TRUE(Form->Library().Changed());
  EXPECT_EQ(Field(0, rfVolume), 30000);
  EXPECT_EQ(Field(0, rfStartPos), 30000);
  EXPECT_EQ(Field(0, rfFadeIn), 4000);
  EXPECT_EQ(Field(0, rfEndPos), 150000);
  EXPECT_EQ(Field(0, rfFadeOut), 300);

  // Reset: no fades, the whole track, default volume and pitch, saved, and
  // the track plays again from 0.
  Form->PitchSlider->SetPosition(2);
  Form->PauseButtonClick(Form->PauseButton);
  ASSERT_TRUE(Paused(*Port));
  controltest::Click(Form->ResetPresetBtn, inside);
  EXPECT_EQ(presets.StartPos(), 0);
  EXPECT_EQ(presets.FadeInLength(), 0);
  EXPECT_EQ(presets.EndPos(), 200000);
  EXPECT_EQ(presets.FadeOutLength(), 0);
  EXPECT_EQ(Form->VolumeControl->Position(), DefaultVolume);
  EXPECT_EQ(Form->PitchSlider->Position(), 0);
  EXPECT_EQ(Port->LastVolume, DefaultVolume);
  EXPECT_EQ(Port->LastPitch, 0);
  EXPECT_EQ(Field(0, rfVolume), DefaultVolume);
  EXPECT_EQ(Field(0, rfPitch), 0);
  EXPECT_EQ(Field(0, rfStartPos), 0);
  EXPECT_EQ(Field(0, rfFadeIn), 0);
  EXPECT_EQ(Field(0, rfEndPos), 200000);
  EXPECT_EQ(Field(0, rfFadeOut), 0);
  EXPECT_FALSE(presets.PresetsChanged());
  EXPECT_EQ(Form->SaveTrackSettings->Font()->Color(), clSilver);
  EXPECT_TRUE(Playing(*Port));
  EXPECT_FALSE(Paused(*Port));
  EXPECT_TRUE(Form->PlayLED->Enabled());
  EXPECT_FALSE(Form->PauseLED->Enabled());
}

// A track whose presets changed asks at its end; the answer decides, and
// the track ends on a later tick. During a switch-off nothing is asked.
TEST_F(MainFormPlayerTest, TheEndOfATrackWithChangedPresetsAsksWhatToDo) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  std::vector<TDialogRecord> asked;
  TModalResult answer = mrNone;
  SetDialogSeam([&](const TDialogRecord& dialog) {
    asked.push_back(dialog);
    return answer;
  });
  // Loaded with volume 20000 and pitch -2; the sliders move to 30000 and 3.
  const auto loadAndChange = [&] {
    Port->PositionShown.reset();
    Port->LengthShown = 200000;
    SetFields(0, {{rfVolume, 20000}, {rfPitch, -2}, {rfStartPos, 0}, {rfEndPos, 200000}, {rfFadeOut, 0}});
    ASSERT_TRUE(Form->LoadPlayer(0));
    Form->VolumeControlTrack(Form->VolumeControl);
    Form->VolumeControl->SetPosition(30000);
    Form->PitchSlider->SetPosition(3);
    ASSERT_EQ(Field(0, rfVolume), 30000);
    ASSERT_EQ(Form->SaveTrackSettings->Font()->Color(), clYellow);
    Port->PositionShown = 201050; // past the end
  };
  struct TCase {
    TModalResult Answer;
    std::int32_t Volume, Pitch; // record, sliders and player after the answer
    bool PausedAfter;
  } const cases[] = {
      {mrYes, 30000, 3, false},
      {mrNo, 20000, -2, false},
      {mrRetry, 30000, 3, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "answer " << c.Answer);
    ASSERT_NO_FATAL_FAILURE(loadAndChange());
    asked.clear();
    answer = c.Answer;
    Tick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, PresetsQuestionText);
    EXPECT_EQ(asked[0].Type, mtConfirmation);
    EXPECT_EQ(asked[0].Buttons, (TMsgDlgButtons{mbYes, mbNo, mbRetry}));
    EXPECT_TRUE(Form->TrackActive()) << "the tick that asks does not end the track";
    EXPECT_EQ(Field(0, rfVolume), c.Volume);
    EXPECT_EQ(Field(0, rfPitch), c.Pitch);
    EXPECT_EQ(Form->VolumeControl->Position(), c.Volume);
    EXPECT_EQ(Form->PitchSlider->Position(), c.Pitch);
    EXPECT_EQ(Port->LastVolume, c.Volume);
    EXPECT_EQ(Port->LastPitch, c.Pitch);
    EXPECT_EQ(Paused(*Port), c.PausedAfter);
    EXPECT_EQ(Form->PauseLED->Enabled(), c.PausedAfter);
    if (c.Answer == mrRetry) {
      // Played again from its start and waiting: the presets can still change.
      EXPECT_TRUE(Form->Presets().PresetsChanged());
      EXPECT_EQ(Form->SaveTrackSettings->Font()->Color(), clYellow);
      Port->PositionShown.reset();
      Tick();
      EXPECT_EQ(asked.size(), 1u);
      EXPECT_TRUE(Form->TrackActive());
      continue;
    }
    EXPECT_FALSE(Form->Presets().PresetsChanged());
    EXPECT_EQ(Form->SaveTrackSettings->Font()->Color(), clSilver);
    if (c.Answer == mrYes) {
      EXPECT_EQ(Field(0, rfStartPos), 0);
      EXPECT_EQ(Field(0, rfEndPos), 200000);
    }
    Tick();
    EXPECT_EQ(asked.size(), 1u) << "asked once";
    EXPECT_FALSE(Form->TrackActive());
    EXPECT_EQ(Form->ModeDisplay->Caption(), "Mode");
  }

  // Switching off: the track fades, nothing is asked and the changes go,
  // also from the library saved at the switch-off.
  ASSERT_NO_FATAL_FAILURE(loadAndChange());
  const std::string key = Key(0);
  Port->PositionShown = 10000;
  Form->HiTimer->SetEnabled(true);
  asked.clear();
  Form->Close();
  ASSERT_TRUE(Form->ClosePending());
  Port->PositionShown = 201050;
  Tick();
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(Form->TrackActive());
  EXPECT_FALSE(Form->Presets().PresetsChanged());
  EXPECT_EQ(Form->SaveTrackSettings->Font()->Color(), clSilver);
  EXPECT_EQ(Form->VolumeControl->Position(), 20000);
  EXPECT_EQ(Form->PitchSlider->Position(), -2);
  const std::string saved = SavedRecord(key);
  EXPECT_EQ(GetField(saved, rfVolume), "20000") << saved;
  EXPECT_EQ(GetField(saved, rfPitch), "-2") << saved;
  EXPECT_EQ(Count(EventLog(), "Tunebarn ended"), 1u);
}

// The switch-off sorts the library before it saves it, and the sort pumps
// messages while the fade plays; the ticks that pump runs see the fade end
// and start nothing. The next track used to start there, after the restart
// playlist was saved, and the close waited for it to play to its end.
TEST_F(MainFormPlayerTest, TicksInsideTheSwitchOffStartNoNextTrack) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  PlayAll();
  ASSERT_EQ(Form->Library().CurrentKey(), Key(0));
  const std::string first = Key(0);
  Port->PositionShown = 10000;
  Port->StateShown = PlayerPlayingBit;
  Form->HiTimer->SetEnabled(true);
  TLibraryDb& library = Form->Library();
  library.SetChanged(true);
  library.SetResortNeeded(true);
  // The sort's first line pumps, as in a library of more than 100 lines:
  // the counter shared by all callers is brought to where the next call
  // pumps.
  std::int32_t pumps = 0;
  library.ProcessMessages = [&] { ++pumps; };
  while (pumps == 0) library.ProcessOtherMessages(0);
  for (std::int32_t i = 0; i <= 100; ++i) library.ProcessOtherMessages(100);
  ASSERT_EQ(pumps, 1);
  bool switchedOff = false;
  library.ProcessMessages = [&] {
    ++pumps;
    switchedOff = Form->SwitchedOff();
    Port->StateShown = 0; // the fade is over
    Tick();               // sees it over
    Tick();               // would move on
  };
  const std::size_t callsBefore = Port->Calls.size();
  Form->Close();
  ASSERT_EQ(pumps, 2) << "the sort pumped";
  EXPECT_TRUE(switchedOff);
  EXPECT_TRUE(Form->ClosePending());
  EXPECT_FALSE(Form->TrackActive());
  EXPECT_EQ(Form->Library().CurrentKey(), first);
  const std::vector<std::string> calls(Port->Calls.begin() + static_cast<std::ptrdiff_t>(callsBefore),
                                       Port->Calls.end());
  EXPECT_FALSE(Contains(calls, "Play"));
  EXPECT_EQ(Count(EventLog(), "Tunebarn ended"), 0u);
  Tick();
  EXPECT_EQ(Count(EventLog(), "Tunebarn ended"), 1u);
}

// ---- Tracks that cannot play ---------------------------------------------------------------------

// A file that is there but does not open (replaced by other bytes,
// emptied) is passed over as a missing one is: the titles say so, one event
// line names the file and the reason, and the next tick plays the next
// pick. The tick used to stay off for good.
TEST_F(MainFormPlayerTest, ATrackWhoseFileDoesNotOpenIsPassedOver) {
  std::string randomBytes(200000, '\0');
  std::uint32_t seed = 29;
  for (char& c : randomBytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  const struct {
    const char* Label;
    std::string Bytes;
  } cases[] = {{"random bytes", randomBytes}, {"text", "these are not sounds\n"}, {"empty", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
    const std::string broken = RecordFile(Record(1));
    WriteFileBytes(broken, c.Bytes);
    PlayAll();
    ASSERT_EQ(Form->Library().CurrentKey(), Key(0));
    Form->NextButtonClick(Form->NextButton);
    Tick(); // sees the first over
    Tick(); // meets the second
    EXPECT_TRUE(Form->HiTimer->Enabled());
    EXPECT_FALSE(Form->TrackActive());
    EXPECT_FALSE(Playing(*Port));
    EXPECT_EQ(Form->ArtistLbl->Caption(), "Music file cannot be played");
    EXPECT_EQ(Form->AlbumLbl->Caption(), "  see Event Log");
    EXPECT_EQ(Form->TrackLbl->Caption(), "");
    EXPECT_FALSE(Form->PlayLED->Enabled());
    EXPECT_EQ(Count(EventLog(), "Can't open MP3 file: " + broken + ": This is not a valid Audiofile"), 1u)
        << EventLog();
    EXPECT_EQ(Form->History().Entries().back(), Key(0)) << "a track that never played is not history";
    Tick();
    EXPECT_TRUE(Form->TrackActive());
    EXPECT_EQ(Form->Library().CurrentKey(), Key(2));
    EXPECT_TRUE(Playing(*Port));
    EXPECT_EQ(Count(EventLog(), broken), 1u);
    TearDown();
    SetUp();
  }
}

// A track that opens but does not start is passed over too: the titles
// say so, one event line names the file, the next tick plays the next pick.
// It is neither the current track nor history, so the history saved at the
// switch-off does not name it; it used to.
TEST_F(MainFormPlayerTest, ATrackThatDoesNotStartIsPassedOverAndIsNotHistory) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  const std::string unplayable = RecordFile(Record(1));
  PlayAll();
  ASSERT_EQ(Form->Library().CurrentKey(), Key(0));
  Port->PlayFails = true;
  Form->NextButtonClick(Form->NextButton);
  Tick(); // sees the first over
  Tick(); // meets the second
  EXPECT_TRUE(Form->HiTimer->Enabled());
  EXPECT_FALSE(Form->TrackActive());
  EXPECT_EQ(Form->ArtistLbl->Caption(), "Music file cannot be played");
  EXPECT_EQ(Form->AlbumLbl->Caption(), "  see Event Log");
  EXPECT_FALSE(Form->PlayLED->Enabled());
  EXPECT_EQ(Count(EventLog(), "Can't play MP3 file: " + unplayable + ": The player does not start"), 1u)
      << EventLog();
  EXPECT_EQ(Form->History().Entries().back(), Key(0)) << "a track that never played is not history";
  EXPECT_EQ(Form->Library().CurrentKey(), Key(0));
  EXPECT_EQ(Form->Library().CurrentLine(), -1);
  Port->PlayFails = false;
  Tick();
  EXPECT_TRUE(Form->TrackActive());
  EXPECT_EQ(Form->Library().CurrentKey(), Key(2));
  EXPECT_EQ(Count(EventLog(), "Can't play MP3 file: " + unplayable), 1u) << EventLog();
  const std::string keys[] = {Key(0), Key(1), Key(2)};
  Form->Close();
  const std::string saved = ReadFileBytes(UserFiles + "/" + PlayHistoryFileName);
  EXPECT_EQ(Count(saved, keys[0]), 1u) << saved;
  EXPECT_EQ(Count(saved, keys[1]), 0u) << saved;
  EXPECT_EQ(Count(saved, keys[2]), 1u) << saved;
}

// A preset field that is not a 32-bit number, or outside its range, plays
// as a new record's value or held to its range; the record keeps its text
// until presets are saved. Such a field used to stop the tick for good,
// and a volume of -1 was stored back as 0 (the track played silent from then on).
TEST_F(MainFormPlayerTest, PresetFieldsThatAreNotNumbersPlayAsDefaultsAndStayStored) {
  const struct {
    std::int32_t Field;
    const char* Stored;
    std::vector<std::int32_t> Values; // start, fade-in, end, fade-out
    std::int32_t Volume;
  } cases[] = {
      {rfStartPos, "abc", {0, 0, 50000, 0}, 20000},
      {rfStartPos, "-700", {0, 0, 50000, 0}, 20000},
      {rfFadeIn, "2147483648", {1000, 0, 50000, 0}, 20000},
      {rfEndPos, "12x", {1000, 0, 60000, 0}, 20000}, // a new record's end: the natural end
      {rfFadeOut, "2147483647", {1000, 0, 50000, 60000}, 20000},
      {rfVolume, "-1", {1000, 0, 50000, 0}, 0},
      {rfVolume, "abc", {1000, 0, 50000, 0}, DefaultVolume},
      {rfPitch, "9999999999", {1000, 0, 50000, 0}, 20000},
  };
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Field) + " = " + c.Stored);
    SetFields(1, {{rfStartPos, 1000}, {rfFadeIn, 0}, {rfEndPos, 50000}, {rfFadeOut, 0}, {rfVolume, 20000},
                  {rfPitch, 0}});
    Form->Library().Database().SetString(1, SetField(Record(1), c.Stored, c.Field));
    Form->Library().SetChanged(false);
    Port->LengthShown = 60000;
    ASSERT_TRUE(Form->LoadPlayer(1));
    const TTrackPresets& presets = Form->Presets();
    EXPECT_EQ((std::vector<std::int32_t>{presets.StartPos(), presets.FadeInLength(), presets.EndPos(),
                                         presets.FadeOutLength()}),
              c.Values);
    EXPECT_EQ(Form->VolumeControl->Position(), c.Volume);
    EXPECT_EQ(Port->LastVolume, c.Volume);
    EXPECT_TRUE(Form->TrackActive());
    EXPECT_EQ(GetField(Record(1), c.Field), c.Stored);
    EXPECT_FALSE(Form->Library().Changed());
    Port->LengthShown.reset();
  }
}

// Whatever else fails inside the tick is reported, and the tick goes on.
TEST_F(MainFormPlayerTest, AnExceptionInsideTheTickLeavesTheTickRunning) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  PlayAll();
  ASSERT_TRUE(Form->TrackActive());
  Port->PositionFails = true;
  EXPECT_THROW(Tick(), Exception);
  EXPECT_TRUE(Form->HiTimer->Enabled());
  Port->PositionFails = false;
  Form->NextButtonClick(Form->NextButton);
  Tick();
  Tick();
  EXPECT_EQ(Form->Library().CurrentKey(), Key(1));
}

// ---- Transport -----------------------------------------------------------------------------------

// Right after start-up, play on an empty playlist brings back the playlist
// of the last run; later it does nothing.
TEST_F(MainFormPlayerTest, PlayOnAnEmptyPlayListRestoresTheRestartPlayListOnlyOnce) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  TRestartPlayList saved;
  saved.Index = 1;
  for (std::int32_t line = 0; line < 3; ++line) saved.Entries.push_back({Key(line), 0});
  const std::string file = UserFiles + "/" + RestartPlayListFileName;
  WriteFileBytes(file, FormatRestartPlayList(saved));
  ASSERT_EQ(Form->PlayList().Count(), 0);
  Form->PlayButtonClick(Form->PlayButton);
  ASSERT_EQ(Form->PlayList().Count(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(Form->PlayList().Items(i).Key, Key(i));
  EXPECT_EQ(Form->PlayList().PickIndex(), 1);

  Form->ClearPlayListBtnClick(nullptr);
  ASSERT_EQ(Form->PlayList().Count(), 0);
  ASSERT_TRUE(std::filesystem::exists(file));
  Form->PlayButtonClick(Form->PlayButton);
  EXPECT_EQ(Form->PlayList().Count(), 0);
}

// Previous while the second track plays: the first plays again, shown as
// one step back in the history.
TEST_F(MainFormPlayerTest, PreviousWhileATrackPlaysPlaysTheTrackBeforeIt) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  PlayAll();
  ASSERT_TRUE(Form->TrackActive());
  const std::string first = Form->Library().CurrentKey();
  Form->NextButtonClick(Form->NextButton);
  Tick(); // sees it over
  Tick(); // plays item 1
  ASSERT_TRUE(Form->TrackActive());
  ASSERT_NE(Form->Library().CurrentKey(), first);
  EXPECT_EQ(Form->PlayingFrom->Caption(), "Playlist");

  Form->PrevButtonClick(Form->PrevButton);
  EXPECT_TRUE(Form->PrevLED->Enabled());
  Tick();
  Tick();
  ASSERT_TRUE(Form->TrackActive());
  EXPECT_EQ(Form->Library().CurrentKey(), first);
  EXPECT_EQ(Form->PlayingFrom->Caption(), "Previous");
  EXPECT_EQ(Form->PlayingFrom->Font()->Color(), clAqua);
  EXPECT_EQ(Form->NowPlayingDisplay->Caption(), "-1");
  EXPECT_TRUE(Form->NowPlayingDisplay->Visible());
}

// A held delete button deletes again on the fourth tick after the press
// and on each tick after it, until the mouse lets it go.
TEST_F(MainFormPlayerTest, AHeldDeleteButtonRepeatsFromTheFourthTickUntilReleased) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  PlayAll(true); // a track plays: the ticks after only follow it
  ASSERT_TRUE(Form->TrackActive());
  Form->ShowPlayList();
  Form->PlayListView->SetItemIndex(0);
  TControl* const button = LayoutPart<TControl>(*Form, "DeleteTrackBtn");
  const QPoint inside(5, 5);
  controltest::Press(button, inside);
  std::vector<std::int32_t> counts;
  for (int i = 0; i < 5; ++i) {
    Tick();
    counts.push_back(Form->PlayList().Count());
  }
  EXPECT_EQ(counts, (std::vector<std::int32_t>{6, 6, 6, 5, 4}));
  controltest::Release(button, inside); // the click deletes one more
  EXPECT_EQ(Form->PlayList().Count(), 3);
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Form->PlayList().Count(), 3) << "released: no more repeats";
}

// The presets question asked while a button is held takes the button's
// release: the hold ends with the question instead of repeating for ever.
TEST_F(MainFormPlayerTest, TheQuestionAtATracksEndEndsAHeldButtonsRepeat) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  SetDialogSeam([](const TDialogRecord&) { return mrYes; });
  PlayAll(true);
  ASSERT_TRUE(Form->TrackActive());
  Form->VolumeControlTrack(Form->VolumeControl);
  Form->VolumeControl->SetPosition(30000);
  ASSERT_TRUE(Form->Presets().PresetsChanged());
  Form->ShowPlayList();
  Form->PlayListView->SetItemIndex(5);
  Port->LengthShown = 200000;
  Port->PositionShown = 201050; // past the end: the next tick asks
  controltest::Press(LayoutPart<TControl>(*Form, "DeleteTrackBtn"), QPoint(5, 5));
  Tick();
  ASSERT_FALSE(Form->Presets().PresetsChanged()) << "asked and saved";
  Port->PositionShown.reset();
  Port->LengthShown.reset();
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_EQ(Form->PlayList().Count(), 6) << "the lost release left the delete repeating";
}

// Up and Down held carry the selected track along the playlist, and the
// view strip's arrows scroll the strip, one step a tick from the fourth
// until released; the release's click makes one step more.
TEST_F(MainFormPlayerTest, HeldUpDownAndViewArrowsRepeatUntilReleased) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  PlayAll(true);
  ASSERT_TRUE(Form->TrackActive());
  Form->ShowPlayList();
  const auto selected = [&] { return Form->PlayListView->ItemIndex(); };
  const auto stripLeft = [&] { return Form->UserButtonContainer->Left(); };
  const struct {
    const char* Button;
    std::int32_t Select; // the playlist item selected first, or -1
    std::function<std::int32_t()> Read;
    std::vector<std::int32_t> Held; // what Read gives after each tick
    std::int32_t Released;
  } cases[] = {
      {"PromoteBtn", 5, selected, {5, 5, 5, 4, 3}, 2},
      {"DemoteBtn", 0, selected, {0, 0, 0, 1, 2}, 3},
      {"UsersRight", -1, stripLeft, {0, 0, 0, -64, -128}, -192},
      {"UsersLeft", -1, stripLeft, {-192, -192, -192, -128, -64}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Button);
    if (c.Select >= 0) Form->PlayListView->SetItemIndex(c.Select);
    TControl* const button = LayoutPart<TControl>(*Form, c.Button);
    const QPoint inside(3, 3);
    controltest::Press(button, inside);
    std::vector<std::int32_t> held;
    for (std::size_t i = 0; i < c.Held.size(); ++i) {
      Tick();
      held.push_back(c.Read());
    }
    EXPECT_EQ(held, c.Held);
    controltest::Release(button, inside);
    EXPECT_EQ(c.Read(), c.Released);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(c.Read(), c.Released) << "released: no more repeats";
  }
}

// ---- The scan button -----------------------------------------------------------------------------

// The scan button pauses a playing track while its window is open and
// lets it play on afterwards; a track the tick starts meanwhile plays on;
// one paused before stays paused.
TEST_F(MainFormPlayerTest, TheScanButtonUndoesOnlyThePauseItMade) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  Paths.reset(new TSearchPathsForm(Application));
  Paths->AfterConstruction();
  Paths->StartFolder = Music.Path().string();
  PlayAll();
  struct TCase {
    const char* Name;
    bool PlayBefore, PauseBefore, TickInside;
    bool PausedInside, PlayingAfter, PausedAfter;
  } const cases[] = {
      {"nothing plays; the tick starts a track", false, false, true, false, true, false},
      {"a track plays", true, false, false, true, true, false},
      {"a track was paused", true, true, false, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.PlayBefore) {
      Tick();
      ASSERT_TRUE(Playing(*Port));
    } else {
      Port->Stop();
      Form->ClearPlayerDisplay();
    }
    if (c.PauseBefore) Form->PauseButtonClick(Form->PauseButton);
    bool pausedInside = false;
    MainFormSeams().ModalShowing = [&](TCustomForm& window) {
      QTimer::singleShot(0, [&] {
        if (c.TickInside) {
          Tick();
          Form->HiTimer->SetEnabled(false);
        }
        pausedInside = Paused(*Port);
        window.SetModalResult(mrCancel);
      });
    };
    Form->ScanForFilesClick(Form->ScanForFiles);
    EXPECT_EQ(pausedInside, c.PausedInside);
    EXPECT_EQ(Playing(*Port), c.PlayingAfter);
    EXPECT_EQ(Paused(*Port), c.PausedAfter);
    EXPECT_EQ(Form->PauseLED->Enabled(), c.PausedAfter);
    EXPECT_TRUE(Form->TrackActive());
  }
}

// ---- Start-up and switch-off -----------------------------------------------------------------------

// A settings value that cannot be read ends the start-up: neither tick
// runs, no start is logged, and the window's exception handler logs it.
TEST_F(MainFormPlayerTest, AnExceptionReadingTheSettingsLeavesBothTicksOff) {
  MainFormSeams().SettingsReading = [](TMainForm&) { throw EConvertError("'x1' is not a valid integer value"); };
  Create();
  EXPECT_FALSE(Form->DelayTimer->Enabled());
  EXPECT_FALSE(Form->HiTimer->Enabled());
  EXPECT_FALSE(Form->FirstTick());
  EXPECT_TRUE(Application->OnException != nullptr);
  const std::string log = EventLog();
  EXPECT_EQ(log.find("Tunebarn started"), std::string::npos) << log;
  EXPECT_NE(log.find("'x1' is not a valid integer value"), std::string::npos) << log;
}

// A track more than 5 s past its start fades out over 2 s and the program
// ends only when the tick finds it over; a second close does nothing.
TEST_F(MainFormPlayerTest, SwitchingOffFadesAPlayingTrackAndClosesAfterIt) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  ASSERT_TRUE(Form->LoadPlayer(0));
  Port->PositionShown = 10000;
  Form->HiTimer->SetEnabled(true);
  Form->Close();
  EXPECT_TRUE(Contains(Port->Calls, "FadeOutNow 2000"));
  EXPECT_FALSE(Contains(Port->Calls, "Stop"));
  EXPECT_TRUE(Form->ClosePending());
  EXPECT_TRUE(std::filesystem::exists(UserFiles + "/Tunebarn.set"));
  Tick(); // still fading
  EXPECT_TRUE(Form->TrackActive());
  EXPECT_EQ(EventLog().find("Tunebarn ended"), std::string::npos);

  // Closed again, or the power switch: nothing runs a second time.
  std::filesystem::remove(UserFiles + "/Tunebarn.set");
  const std::vector<std::string> calls = Port->Calls;
  Form->Close();
  Form->PowerSwitchClick(Form->PowerSwitch);
  EXPECT_FALSE(std::filesystem::exists(UserFiles + "/Tunebarn.set"));
  EXPECT_EQ(Port->Calls, calls);
  EXPECT_TRUE(Form->PowerLED->Enabled());

  Port->StateShown = 0; // the fade has ended
  Tick();
  EXPECT_FALSE(Form->TrackActive());
  EXPECT_EQ(Count(EventLog(), "Tunebarn ended"), 1u);
  EXPECT_FALSE(Form->HiTimer->Enabled());
  EXPECT_FALSE(Form->DelayTimer->Enabled());
}

// A paused track stops at once; without the 100 ms tick the program ends
// at once too.
TEST_F(MainFormPlayerTest, SwitchingOffWhilePausedOrWithoutTheTickStopsAtOnce) {
  struct TCase {
    const char* Name;
    bool TickOn;
    bool EndedAtOnce;
  } const cases[] = {{"tick on", true, false}, {"tick off", false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(UserFiles);
    std::filesystem::create_directories(UserFiles);
    ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
    ASSERT_TRUE(Form->LoadPlayer(0));
    Port->PositionShown = 10000;
    Form->PauseButtonClick(Form->PauseButton);
    ASSERT_TRUE(Paused(*Port));
    Form->HiTimer->SetEnabled(c.TickOn);
    Form->Close();
    EXPECT_TRUE(Contains(Port->Calls, "Stop"));
    EXPECT_FALSE(Contains(Port->Calls, "FadeOutNow 2000"));
    EXPECT_FALSE(Playing(*Port));
    EXPECT_TRUE(std::filesystem::exists(UserFiles + "/Tunebarn.set"));
    EXPECT_EQ(Form->ClosePending(), !c.EndedAtOnce);
    EXPECT_EQ(Count(EventLog(), "Tunebarn ended"), c.EndedAtOnce ? 1u : 0u);
    if (!c.EndedAtOnce) {
      Tick();
      EXPECT_EQ(Count(EventLog(), "Tunebarn ended"), 1u);
    }
    EXPECT_FALSE(Form->DelayTimer->Enabled());
    EXPECT_FALSE(Form->HiTimer->Enabled());
    Form.reset();
  }
}

// ---- Visual panel and covers -----------------------------------------------------------------

// A double click steps the visual panel clock -> spectrum -> cover ->
// clock; one of them shows at a time, inside the panel.
TEST_F(MainFormPlayerTest, DoubleClicksStepTheVisualPanelThroughClockSpectrumAndCover) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  TPanel* const visuals[] = {Form->ClockPanel, Form->SpectrumPanel, Form->CDCoverPanel};
  auto shown = [&] {
    std::vector<int> which;
    for (int i = 0; i < 3; ++i)
      if (visuals[i]->Visible()) which.push_back(i);
    return which;
  };
  ASSERT_EQ(shown(), std::vector<int>{0});
  Form->ClockPanelDblClick(Form->ClockPanel);
  EXPECT_EQ(shown(), std::vector<int>{1});
  Form->SpectrumDblClick(Form->SpectrumPanel);
  EXPECT_EQ(shown(), std::vector<int>{2});
  Form->CDCoverDblClick(Form->CDCover);
  EXPECT_EQ(shown(), std::vector<int>{0});
  for (TPanel* visual : visuals) EXPECT_EQ(visual->Parent(), Form->VisualPanel1);
}

// Visual numbers the settings file should not hold show the clock, never
// an empty panel that no double click could step.
TEST_F(MainFormPlayerTest, DamagedVisualSettingsShowTheClock) {
  WriteFileBytes(UserFiles + "/Tunebarn.set", "Visual1 = 9\r\nVisual2 = -4\r\n");
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  EXPECT_TRUE(Form->ClockPanel->Visible());
  EXPECT_EQ(Form->ClockPanel->Parent(), Form->VisualPanel1);
}

// The cover is the track's picture file ("Cover.jpg" in its folder, or in
// an album folder named ".cd" above a disc folder); without one, or with
// one that cannot be read, the cover is drawn from the names, and a bad
// file is logged once while play goes on.
TEST_F(MainFormPlayerTest, ACoverIsThePictureFileOrDrawnWhenThereIsNoneOrItCannotBeRead) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist B/Box.cd/Disc 1/01 Other",
                                    "Artist C/Plain/Disc 1/01 Third", "Artist D/Broken/01 Bad",
                                    "Artist E/Bitmap/01 Drawn", "Artist F/Bad Bitmap/01 Torn"}));
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((Music.Path() / "Artist A/Album One/Cover.jpg").string()), "JPG"));
  ASSERT_TRUE(picture.save(QString::fromStdString((Music.Path() / "Artist B/Box.cd/Cover.jpg").string()), "JPG"));
  ASSERT_TRUE(picture.save(QString::fromStdString((Music.Path() / "Artist C/Plain/Cover.jpg").string()), "JPG"));
  WriteFileBytes((Music.Path() / "Artist D/Broken/cover.JPG").string(), "not a picture at all");
  ASSERT_TRUE(picture.save(QString::fromStdString((Music.Path() / "Artist E/Bitmap/Cover.bmp").string()), "BMP"));
  WriteFileBytes((Music.Path() / "Artist F/Bad Bitmap/Cover.bmp").string(), "BM and nothing after it");
  auto lineOf = [&](const std::string& title) {
    for (std::int32_t line = 0; line < Form->Library().Database().Count(); ++line)
      if (GetField(Record(line), rfTrack) == title) return line;
    return -1;
  };
  struct TCase {
    const char* Title;
    bool Picture;
  } const cases[] = {{"01 First", true}, {"01 Other", true}, {"01 Third", false}, {"01 Bad", false},
                      {"01 Drawn", true},  {"01 Torn", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    const std::int32_t line = lineOf(c.Title);
    ASSERT_GE(line, 0);
    Form->ShowCDCover(line);
    Form->ShowCDCover(line);
    EXPECT_EQ(Form->CDCover->Picture()->Width() > 0, c.Picture);
    EXPECT_EQ(Form->FakeArtistS->Visible(), !c.Picture);
    if (!c.Picture) {
      const std::string album = GetField(Record(line), rfAlbum);
      const std::string artist = GetField(Record(line), rfAlbArt);
      const auto index = static_cast<std::size_t>((static_cast<unsigned char>(album.back()) +
                                                   static_cast<unsigned char>(artist.front())) & 7);
      EXPECT_EQ(static_cast<std::uint32_t>(Form->CDCoverPanel->Color()), DrawnCoverColours[index]);
    }
  }
  EXPECT_EQ(Count(EventLog(), "cover.JPG"), 1u) << EventLog();
  EXPECT_EQ(Count(EventLog(), "Bad Bitmap/Cover.bmp"), 1u) << EventLog();
  Tick();
  EXPECT_TRUE(Form->HiTimer->Enabled());
}

// A large cover is decoded no larger than the largest place it shows in
// (the floating box, 420 x 420): 1800 x 1800 at a quarter, 450 x 450.
TEST_F(MainFormPlayerTest, ALargeCoverIsDecodedNoLargerThanItsLargestBoxNeeds) {
  ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First"}));
  QImage picture(1800, 1800, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((Music.Path() / "Artist A/Album One/Cover.jpg").string()), "JPG"));
  ASSERT_EQ(Form->CDBox->Width(), 420);
  Form->ShowCDCover(0);
  EXPECT_EQ(Form->CDCover->Picture()->Width(), 450);
  EXPECT_EQ(Form->CDCover->Picture()->Height(), 450);
  EXPECT_FALSE(Form->FakeArtistS->Visible());
}

// ---- Clock and timer switch ------------------------------------------------------------------

// The timer switch over midnight, 22:00 to 06:00, through the clock the
// 100 ms tick keeps: switched on at 23:00 it plays (yellow); at 02:00 and
// 12:00 it waits (red) and says until when; the start minute lets play go
// on the next tick, the stop minute lets the track run out and starts no
// other.
TEST_F(MainFormPlayerTest, TheTimerSwitchStartsAndStopsPlayAtItsMinutes) {
  ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
  TSystemTime now = SystemLocalTime();
  auto at = [&](int hour, int minute) {
    now.wHour = static_cast<std::uint16_t>(hour);
    now.wMinute = static_cast<std::uint16_t>(minute);
    Tick(); // the clock reads the new minute
  };
  SetLocalTimeSource([&] { return now; });
  struct TRestore {
    ~TRestore() { SetLocalTimeSource(nullptr); }
  } restore;
  // Start and stop minutes as the clock's panel sets them.
  Form->OpenCloseTimeSettingsPanel();
  Form->DisplayStartTimeClick(Form->DisplayStartTime);
  for (int i = 0; i < 2; ++i) Form->ClockHoursTensMouseUp(Form->ClockHoursTens, mbLeft, {}, 0, 0);
  for (int i = 0; i < 2; ++i) Form->ClockHoursUnitsMouseUp(Form->ClockHoursUnits, mbLeft, {}, 0, 0);
  Form->DisplayStopTimeClick(Form->DisplayStopTime);
  for (int i = 0; i < 6; ++i) Form->ClockHoursUnitsMouseUp(Form->ClockHoursUnits, mbLeft, {}, 0, 0);
  Form->OpenCloseTimeSettingsPanel();
  Form->HiTimer->SetEnabled(false);

  struct TCase {
    int Hour;
    bool Plays;
  } const cases[] = {{23, true}, {2, false}, {12, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Hour);
    at(c.Hour, 0);
    Form->TimeSwitchBtn1Click(Form->TimeSwitchBtn1);
    EXPECT_TRUE(Form->TimeSwitchModeLED->Enabled());
    EXPECT_TRUE(Form->TimeSwitchBtn1->Down() && Form->TimeSwitchBtn2->Down()) << "both buttons follow the switch";
    EXPECT_EQ(Form->TimeSwitchModeLED->LEDColor(), c.Plays ? clYellow : clRed);
    EXPECT_EQ(Form->PlayEnabled(), c.Plays);
    if (!c.Plays) {
      Tick();
      EXPECT_EQ(Form->ArtistLbl->Caption(), "   Tunebarn will start playing at  22:00");
      EXPECT_EQ(Form->AlbumLbl->Caption(), "\t\t\t  until  06:00");
    }
    Form->TimeSwitchBtn2Click(Form->TimeSwitchBtn2); // off again
    EXPECT_FALSE(Form->TimeSwitchModeLED->Enabled());
    EXPECT_TRUE(Form->PlayEnabled());
  }

  // Waiting at 21:59 with a playlist; 22:00 starts it, 06:00 stops it.
  Form->PlayList().AddItemsToPlayList("all", 0, 3, 2, [](std::int32_t) { return 1; });
  at(21, 59);
  Form->TimeSwitchBtn1Click(Form->TimeSwitchBtn1);
  Form->DelayTimerTimer(Form->DelayTimer);
  Tick();
  EXPECT_FALSE(Form->TrackActive());
  at(22, 0);
  Form->DelayTimerTimer(Form->DelayTimer);
  EXPECT_TRUE(Form->PlayEnabled());
  Tick();
  EXPECT_TRUE(Form->TrackActive()) << "play starts the tick after the start minute";
  at(6, 0);
  Form->DelayTimerTimer(Form->DelayTimer);
  EXPECT_FALSE(Form->PlayEnabled());
  EXPECT_TRUE(Form->TrackActive()) << "the playing track runs out";
  Form->AudioPlayer->Stop();
  Tick();
  Tick();
  EXPECT_FALSE(Form->TrackActive()) << "no other track starts";
}

} // namespace
