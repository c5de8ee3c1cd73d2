// The main window's clock and timer switch: the LED clock the 100 ms tick
// keeps, its time-settings panel, and the switch that starts and stops
// playing at set minutes. The rules live in the clock and switch models;
// this side shows them.

#include "app/forms/MainForm.h"

#include "app/play/ClockModel.h"
#include "app/play/PlayList.h"
#include "app/play/PlayerPort.h"
#include "app/play/TimerSwitch.h"
#include "app/play/TrackPresets.h"
#include "audio/KoAPlay.h"
#include "controls/KoButton.h"
#include "controls/KoLEDS.h"
#include "controls/KoPanel.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/Process.h"

namespace {

// Maps the model's colour to a screen colour; Aqua, and any value the switch does not list, falls
// through to aqua.
TColor ClockColour(TClockColour colour) {
  switch (colour) {
  case TClockColour::Lime: return clLime;
  case TClockColour::Red: return clRed;
  case TClockColour::Aqua: break;
  }
  return clAqua;
}

} // namespace

// Looks up each clock control by its layout name. Every other method here dereferences these
// pointers, so this has to run before any of them.
void TMainForm::FindClockComponents() {
  VisualPanel1 = LayoutPart<TPanel>(*this, "VisualPanel1");
  ClockPanel = LayoutPart<TPanel>(*this, "ClockPanel");
  ClockHoursTens = LayoutPart<TKoLEDDigit>(*this, "ClockHoursTens");
  ClockHoursUnits = LayoutPart<TKoLEDDigit>(*this, "ClockHoursUnits");
  ClockColon = LayoutPart<TKoLEDDigit>(*this, "ClockColon");
  ClockMInsTens = LayoutPart<TKoLEDDigit>(*this, "ClockMInsTens");
  ClockMinsUnits = LayoutPart<TKoLEDDigit>(*this, "ClockMinsUnits");
  ClockCaption = LayoutPart<TLabel>(*this, "ClockCaption");
  Clock = LayoutPart<TKoPanel>(*this, "Clock");
  ClockButtons = LayoutPart<TPanel>(*this, "ClockButtons");
  TimeSettingsPanel = LayoutPart<TPanel>(*this, "TimeSettingsPanel");
  DisplayRealTime = LayoutPart<TKoSpeedButton>(*this, "DisplayRealTime");
  DisplayStartTime = LayoutPart<TKoSpeedButton>(*this, "DisplayStartTime");
  DisplayStopTime = LayoutPart<TKoSpeedButton>(*this, "DisplayStopTime");
  TimeSwitchBtn1 = LayoutPart<TKoSpeedButton>(*this, "TimeSwitchBtn1");
  TimeSwitchBtn2 = LayoutPart<TKoSpeedButton>(*this, "TimeSwitchBtn2");
  SetSysTime = LayoutPart<TKoSpeedButton>(*this, "SetSysTime");
}

// Pushes the model's whole state onto the controls on every call, so it can follow any change to
// the model.
void TMainForm::ShowClock() {
  const TClockDigits& digits = FClock->Digits();
  // The two arrays pair by position: leds[i] shows digit order[i], so reordering one without the
  // other would show the wrong digit.
  TKoLEDDigit* const leds[] = {ClockHoursTens, ClockHoursUnits, ClockMInsTens, ClockMinsUnits};
  const TClockDigit order[] = {TClockDigit::HoursTens, TClockDigit::HoursUnits, TClockDigit::MinutesTens,
                               TClockDigit::MinutesUnits};
  // The same colour goes to the four digits, the colon and the caption, so they always match.
  const TColor colour = ClockColour(FClock->Colour());
  for (std::size_t i = 0; i < std::size(leds); ++i) {
    leds[i]->SetValue(digits.Digit(order[i]));
    leds[i]->SetLEDColor(colour);
  }
  ClockColon->SetLEDColor(colour);
  ClockCaption->Font()->SetColor(colour);
  ClockCaption->SetCaption(FClock->Caption());
  TimeSettingsPanel->SetTop(FClock->PanelTop());
  // Closed, it hides behind the visual panel; it must not show when that
  // panel opens the maintenance buttons.
  TimeSettingsPanel->SetVisible(FClock->PanelOpen());
  SetSysTime->SetEnabled(FClock->SetSysTimeEnabled());
  // The mode's numeric value picks the button, so this array's order has to follow the order of
  // TClockMode's values.
  TKoSpeedButton* const modes[] = {DisplayRealTime, DisplayStartTime, DisplayStopTime};
  modes[static_cast<std::size_t>(FClock->Mode())]->SetDown(true);
}

// Redraws only when the model reports a change, which keeps the frequent calls cheap.
void TMainForm::UpdateClock() {
  if (FClock->UpdateClock(ClockPanel->Visible())) ShowClock();
}

void TMainForm::OpenCloseTimeSettingsPanel() {
  FClock->OpenCloseTimeSettingsPanel(ClockPanel->Visible());
  ShowClock();
}

// Takes the mode as an integer; the three click handlers cast the enum to an integer and it is
// cast back here.
void TMainForm::SelectClockMode(std::int32_t mode) {
  FClock->SelectMode(static_cast<TClockMode>(mode), ClockPanel->Visible());
  ShowClock();
}

void TMainForm::DisplayRealTimeClick(TObject*) { SelectClockMode(static_cast<std::int32_t>(TClockMode::SystemTime)); }
void TMainForm::DisplayStartTimeClick(TObject*) { SelectClockMode(static_cast<std::int32_t>(TClockMode::StartTime)); }
void TMainForm::DisplayStopTimeClick(TObject*) { SelectClockMode(static_cast<std::int32_t>(TClockMode::StopTime)); }

// A left button passes true and any other button passes false to the model. The display is redrawn
// only when the model reports that the digit changed.
void TMainForm::RollClockDigit(std::int32_t digit, TMouseButton button) {
  if (FClock->RollDigit(static_cast<TClockDigit>(digit), button == mbLeft)) ShowClock();
}

void TMainForm::ClockHoursTensMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  RollClockDigit(static_cast<std::int32_t>(TClockDigit::HoursTens), Button);
}
void TMainForm::ClockHoursUnitsMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  RollClockDigit(static_cast<std::int32_t>(TClockDigit::HoursUnits), Button);
}
void TMainForm::ClockMInsTensMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  RollClockDigit(static_cast<std::int32_t>(TClockDigit::MinutesTens), Button);
}
void TMainForm::ClockMinsUnitsMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  RollClockDigit(static_cast<std::int32_t>(TClockDigit::MinutesUnits), Button);
}

void TMainForm::SetSysTimeClick(TObject*) {
  // Setting the clock needs privileges the user may not have: a refusal
  // leaves the clock as it was.
  if (const std::optional<TSystemTime> time = FClock->SetSysTimeClick()) SetLocalTime(*time);
  // Runs whether or not a time came back, so the display shows the model's state after the
  // attempt.
  ShowClock();
}

// A left click opens or closes the settings panel; any other button moves the clock panel on to
// its next visual.
void TMainForm::TimeSettingsPanelMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  if (Button == mbLeft)
    OpenCloseTimeSettingsPanel();
  else
    AdvanceVisualOf(ClockPanel);
}

// The switch model gets the current minute, whether the player's state has the playing bit set,
// and whether the playlist is empty. This method then applies each part of the result it returns.
void TMainForm::PressTimeSwitch() {
  FClock->PanelUsed();
  const bool playing = (FPlayerPort->State() & PlayerPlayingBit) != 0;
  const TSwitchPress press = FTimerSwitch->Press(FClock->CurrentMinute(), playing, FPlayList->Count() == 0);
  TimeSwitchModeLED->SetEnabled(press.On);
  // The lamp is only set when the switch is on; when it is off, only the LED is disabled.
  if (press.On) ShowSwitchLamp(press.Lamp);
  // Both buttons take the same down state, so either one shows whether the switch is on.
  TimeSwitchBtn1->SetDown(press.On);
  TimeSwitchBtn2->SetDown(press.On);
  if (press.StopPlayingTrack) StopPlayingCurrentTrack(SwitchOnFadeLength);
  if (press.SetTempMessage) DisplayTemporaryMessage(press.TempMessageText, press.TempMessageSeconds);
}

void TMainForm::TimeSwitchBtn1Click(TObject*) { PressTimeSwitch(); }
void TMainForm::TimeSwitchBtn2Click(TObject*) { PressTimeSwitch(); }

// The track bar is redrawn on every tick, but the clock only when the model's tick reports a
// change.
void TMainForm::ClockTick() {
  DrawTrackBar();
  if (FClock->Tick(ClockPanel->Visible())) ShowClock();
}
