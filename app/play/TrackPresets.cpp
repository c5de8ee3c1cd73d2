/*
 * Holds the loaded track's start, fade-in, fade-out start, fade-out and overall end. Load takes
 * these from a library record; the set buttons, sliders, seeks and reset then change them. HandTo
 * gives the fades to the player in one step, while the set-end button and seeks move the player's
 * fade-out start directly. Slider moves write volume and pitch into the record at once and Save
 * writes the rest, while Discard or RestoreLoadedFields put the loaded volume and pitch text back.
 */
#include "app/play/TrackPresets.h"

#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace {

// A stored value that is not a 32-bit decimal number plays as a new
// record's; the record keeps what it holds.
std::int32_t PresetField(std::string_view record, std::int32_t n, std::int32_t fallback) {
  return StrToIntDef(FieldView(record, n), fallback);
}

// A position or a fade length in the track: never below 0, never past the
// track's length (so that end + fade-out cannot overflow).
std::int32_t InTrack(std::int32_t ms, std::int32_t length) { return std::clamp(ms, 0, std::max(length, 0)); }

} // namespace

TTrackPresets::TTrackPresets(TLibraryDb& library) : FLibrary(library) {}

// A negative current line means no track is loaded; each record write and Reset check this first.
bool TTrackPresets::TrackLoaded() const { return FLibrary.CurrentLine() >= 0; }

void TTrackPresets::WriteField(std::int32_t n, std::int32_t value) {
  FLibrary.SetCurrentTrackField(n, IntToStr(value));
}

// ---- Loading and starting ----------------------------------------------------------

TPresetSliders TTrackPresets::Load(std::string_view record, std::int32_t length) {
  // Converted records used to leave the pitch empty, which reads as 0 too.
  TPresetSliders sliders;
  sliders.Volume = std::clamp(PresetField(record, rfVolume, DefaultVolume), 0, MaxPresetVolume);
  sliders.Pitch = std::clamp(PresetField(record, rfPitch, DefaultPitch), MinPresetPitch, MaxPresetPitch);
  std::int32_t endPos = PresetField(record, rfEndPos, DefaultEndPos);
  std::int32_t fadeOut = InTrack(PresetField(record, rfFadeOut, 0), length);
  // Example: a length of 180000 with a stored end of 200000 gives EndPos 180000, no fade-out and
  // EndTotal 180000; a stored end of 170000 with a 5000 fade keeps both, so EndTotal is 175000.
  if (length <= endPos) {
    endPos = length;
    fadeOut = 0;
  }
  FStartPos = std::max(PresetField(record, rfStartPos, 0), 0);
  FFadeInLength = InTrack(PresetField(record, rfFadeIn, 0), length);
  FEndPos = std::max(endPos, 0);
  FFadeOutLength = fadeOut;
  FEndTotal = FEndPos + fadeOut;
  FLoaded = sliders;
  // The raw field text is kept, not the clamped numbers, so a discard restores an empty or
  // out-of-range field exactly as it was.
  FLoadedFields = {std::string(FieldView(record, rfVolume)), std::string(FieldView(record, rfPitch))};
  FPitch = sliders.Pitch;
  return sliders;
}

TPresetSliders TTrackPresets::LoadCurrent(std::int32_t length) { return Load(FLibrary.CurrentRecord(), length); }

void TTrackPresets::HandTo(TPlayerPort& port) const {
  port.SetFadeIn(FFadeInLength);
  port.SetFadeOutStart(FEndPos);
  port.SetFadeOut(FFadeOutLength);
}

// ---- The buttons and sliders -------------------------------------------------------

bool TTrackPresets::SetStartDown(TPlayerPort& port) {
  const std::int32_t length = port.Length();
  const std::int32_t position = port.Position();
  // Example: a 200000 ms track refuses a press at 196000, which is past 195000; a start of 100000
  // against an end of 100500 moves the end to 200000.
  if (position > length - SetStartEndMargin) return false;
  FStartPos = position;
  if (FStartPos + 1000 > FEndPos) {
    FEndPos = length;
    FFadeOutLength = 0;
  }
  // The held flag makes SetStartUp and HeldTick measure the fade-in; a refused press leaves it
  // clear.
  FSetStartHeld = true;
  FPresetsChanged = true;
  return true;
}

void TTrackPresets::SetStartUp(TPlayerPort& port) {
  // A refused press set no start to measure the fade-in from.
  if (!FSetStartHeld) return;
  FSetStartHeld = false;
  FFadeInLength = port.Position() - FStartPos;
}

void TTrackPresets::SetEndDown(TPlayerPort& port) {
  FSetEndHeld = true;
  const std::int32_t length = port.Length();
  // EndTotal and the player's fade-out start both move to the length, so while the button is held
  // the track neither stops nor fades at the old end.
  FEndTotal = length;
  port.SetFadeOutStart(length);
  FEndPos = port.Position();
  FPresetsChanged = true;
}

void TTrackPresets::SetEndUp(TPlayerPort& port) {
  if (!FSetEndHeld) return;
  FSetEndHeld = false;
  // Example: a release 100 ms after the press stores a 300 ms fade-out.
  FFadeOutLength = std::max(port.Position() - FEndPos, MinSetEndFadeOut);
}

bool TTrackPresets::HeldTick(std::int32_t position) {
  if (FSetStartHeld) FFadeInLength = position - FStartPos - PlayerLatency;
  if (FSetEndHeld) FFadeOutLength = position - FEndPos - PlayerLatency;
  return FSetStartHeld || FSetEndHeld;
}

void TTrackPresets::VolumeChange(TPlayerPort& port, std::int32_t volume) {
  port.SetVolume(volume);
  if (TrackLoaded()) WriteField(rfVolume, volume);
}

void TTrackPresets::PitchChange(TPlayerPort& port, std::int32_t pitch) {
  port.SetPitch(pitch);
  FPitch = pitch;
  if (TrackLoaded()) WriteField(rfPitch, pitch);
}

bool TTrackPresets::Seeked(TPlayerPort& port, std::int32_t position) {
  if (position <= FEndTotal) return false;
  const std::int32_t length = port.Length();
  FEndTotal = length;
  port.SetFadeOutStart(length);
  FEndPos = port.Position();
  return true;
}

// ---- Reset, save, discard ----------------------------------------------------------

std::optional<TPresetSliders> TTrackPresets::Reset(TPlayerPort& port) {
  if (!TrackLoaded()) return std::nullopt;
  // A default-constructed TPresetSliders carries the default volume and pitch.
  const TPresetSliders sliders;
  FFadeInLength = 0;
  port.SetFadeIn(0);
  const std::int32_t length = port.Length();
  FEndTotal = length;
  FEndPos = length;
  port.SetFadeOutStart(length);
  FFadeOutLength = 0;
  port.SetFadeOut(0);
  // These write the defaults into the volume and pitch fields. Setting PresetsChanged before Save
  // makes Save write the positions too, and makes the defaults what a discard returns to.
  VolumeChange(port, sliders.Volume);
  PitchChange(port, sliders.Pitch);
  FStartPos = 0;
  FPresetsChanged = true;
  Save(sliders.Volume);
  return sliders;
}

bool TTrackPresets::Save(std::int32_t volume) {
  if (!TrackLoaded() || !FPresetsChanged) return false;
  FPresetsChanged = false;
  // The pitch field is not written here: PitchChange writes it each time the slider moves.
  WriteField(rfVolume, volume);
  WriteField(rfStartPos, FStartPos);
  WriteField(rfFadeIn, FFadeInLength);
  WriteField(rfEndPos, FEndPos);
  WriteField(rfFadeOut, FFadeOutLength);
  // A discard after this must not take back what was saved.
  FLoaded = {volume, FPitch};
  FLoadedFields = {IntToStr(volume), IntToStr(FPitch)};
  return true;
}

TPresetSliders TTrackPresets::Discard() {
  FPresetsChanged = false;
  RestoreLoadedFields();
  return FLoaded;
}

void TTrackPresets::RestoreLoadedFields() {
  if (!TrackLoaded()) return;
  FLibrary.SetCurrentTrackField(rfVolume, FLoadedFields.Volume);
  FLibrary.SetCurrentTrackField(rfPitch, FLoadedFields.Pitch);
}

// ---- The tick's tests --------------------------------------------------------------

bool TTrackPresets::TrackGoesOn(TPlayerPort& port) const {
  // Both must hold: a player that stopped on its own ends the track even before EndTotal.
  return port.Position() - PlayerLatency < FEndTotal && (port.State() & PlayerPlayingBit) != 0;
}

bool TTrackPresets::PastFadeOutStart(TPlayerPort& port) { return port.Position() > port.FadeOutStart(); }
