#pragma once
// The loaded track's presets: where play starts and how long it fades in,
// where the fade-out begins and how long it lasts, the volume and pitch it
// had when loaded, the set-start and set-end buttons that change them while
// the track plays, and saving them into the track's library record. The
// main window mirrors the values into its track bar, sliders and the save
// button's colour; the player is reached through TPlayerPort.
//
// GUI thread only. Record writes go through the library's
// SetCurrentTrackField, so a save made inside a pump of library work (a
// sort, a scan) is kept until that work has returned.

#include "app/library/LibraryDb.h"
#include "app/play/PlayerControl.h"
#include "app/play/PlayerPort.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Set start is refused this close to the end, in ms.
inline constexpr std::int32_t SetStartEndMargin = 5000;
// The shortest fade-out set end stores, in ms.
inline constexpr std::int32_t MinSetEndFadeOut = 300;
// The volume slider's range.
inline constexpr std::int32_t MaxPresetVolume = 64536;
// The pitch slider's range.
inline constexpr std::int32_t MinPresetPitch = -5, MaxPresetPitch = 5;

// What the volume and pitch sliders show, and the player plays with.
struct TPresetSliders {
  std::int32_t Volume = DefaultVolume;
  std::int32_t Pitch = DefaultPitch;
  friend bool operator==(const TPresetSliders&, const TPresetSliders&) = default;
};

class TTrackPresets {
public:
  explicit TTrackPresets(TLibraryDb& library);
  TTrackPresets(const TTrackPresets&) = delete;
  TTrackPresets& operator=(const TTrackPresets&) = delete;

  // ---- The values (ms) ----
  std::int32_t StartPos() const { return FStartPos; }
  std::int32_t FadeInLength() const { return FFadeInLength; }
  // Where the fade-out begins.
  std::int32_t EndPos() const { return FEndPos; }
  std::int32_t FadeOutLength() const { return FFadeOutLength; }
  // Where the track is over: EndPos + FadeOutLength, or the player's length
  // once set end or a seek past it let the track play on.
  std::int32_t EndTotal() const { return FEndTotal; }
  // The presets differ from the record: the save button is drawn yellow.
  bool PresetsChanged() const { return FPresetsChanged; }
  bool SetStartHeld() const { return FSetStartHeld; }
  bool SetEndHeld() const { return FSetEndHeld; }
  // The volume and pitch the track had when loaded, or when its presets
  // were last saved: what a discard goes back to.
  const TPresetSliders& Loaded() const { return FLoaded; }

  // ---- Loading and starting ----
  // Takes the presets of a record (fields 21, 23, 22, 24, 25 and 33 as
  // decimal text) for a player whose track is length ms long: a stored end
  // at or beyond the length plays to the natural end without a fade-out.
  // A field that is not a 32-bit decimal number (or empty, as converted
  // records left the pitch) plays as a new record's value; volume and pitch
  // are held to the sliders' ranges, positions to 0 and above and the fades
  // to the length. The record is not changed: it keeps what it holds until
  // the user saves presets.
  TPresetSliders Load(std::string_view record, std::int32_t length);
  // The loaded track's record (with the writes still waiting): Load of
  // the library's CurrentRecord.
  TPresetSliders LoadCurrent(std::int32_t length);
  // The hand-off when play is pressed on a loaded track: fade-in, the
  // fade-out's start at EndPos, fade-out.
  void HandTo(TPlayerPort& port) const;

  // ---- The buttons and sliders ----
  // Set start pressed: only up to SetStartEndMargin before the end, the
  // start becomes the position (an end within 1 s after it moves to the
  // track's end, without fade-out) and the button counts as held. True when
  // taken.
  bool SetStartDown(TPlayerPort& port);
  // Released after a taken press: the fade-in runs from the start to the
  // position. A release after a refused press changes nothing.
  void SetStartUp(TPlayerPort& port);
  // Set end pressed: the fade-out begins at the position, and the track
  // plays on past its old end to the player's length.
  void SetEndDown(TPlayerPort& port);
  // Released after a press: the fade-out runs from EndPos to the position,
  // at least MinSetEndFadeOut.
  void SetEndUp(TPlayerPort& port);
  // The 100 ms tick while a set button is held: the fade grows with the
  // position. True when a value changed (the track bar is drawn anew).
  bool HeldTick(std::int32_t position);
  // Either preset slider moved by the user.
  void SliderMoved() { FPresetsChanged = true; }
  // A volume (pitch) slider's new position: the player follows and, with a
  // loaded track, so does its record's field 25 (33).
  void VolumeChange(TPlayerPort& port, std::int32_t volume);
  void PitchChange(TPlayerPort& port, std::int32_t pitch);
  // After a seek to position: beyond EndTotal the track plays on to its
  // natural end (EndTotal and the player's fade-out start become the
  // length, EndPos the player's position). True when it did.
  bool Seeked(TPlayerPort& port, std::int32_t position);

  // ---- Reset, save, discard ----
  // The reset button's part here, with a loaded track only: no fades, the
  // end at the track's end, the start at 0, the default volume and pitch
  // (in the player too), saved into the record. The form then shows the
  // returned sliders, starts the player at 0, draws the track bar and
  // presses play. Nothing without a loaded track: no value changes and no
  // stale file is started.
  std::optional<TPresetSliders> Reset(TPlayerPort& port);
  // With a loaded track and changed presets: writes field 25 := volume
  // (the slider's), then 21, 23, 22 and 24, in this order, into the
  // loaded track's record and clears PresetsChanged; the volume and the
  // pitch become what a later discard goes back to. True when it saved.
  bool Save(std::int32_t volume);
  // "No - discard settings": clears PresetsChanged and puts the volume and
  // pitch the track had when loaded back into its record (the sliders wrote
  // them while moving). Returns them for the sliders and the player.
  TPresetSliders Discard();
  // Discard's record part alone: the loaded volume and pitch back into the
  // record, for a save that must not keep what the sliders wrote, while
  // PresetsChanged, the sliders and the player stay.
  void RestoreLoadedFields();

  // ---- The tick's tests ----
  // The track goes on while position - PlayerLatency < EndTotal and the
  // player plays.
  bool TrackGoesOn(TPlayerPort& port) const;
  // The player is past its fade-out's start ("   Fade Out" shows).
  static bool PastFadeOutStart(TPlayerPort& port);

private:
  bool TrackLoaded() const;
  void WriteField(std::int32_t n, std::int32_t value);

  TLibraryDb& FLibrary;
  std::int32_t FStartPos = 0;
  std::int32_t FFadeInLength = 0;
  std::int32_t FEndPos = 0;
  std::int32_t FFadeOutLength = 0;
  std::int32_t FEndTotal = 0;
  bool FPresetsChanged = false;
  bool FSetStartHeld = false;
  bool FSetEndHeld = false;
  // The volume and pitch of the load, or of the last save since.
  TPresetSliders FLoaded;
  // Those fields as the record held them: a discard puts back what was
  // there, not what the sliders made of it.
  struct TLoadedFields {
    std::string Volume;
    std::string Pitch;
  } FLoadedFields;
  // The pitch the slider last set, for a save.
  std::int32_t FPitch = DefaultPitch;
};
