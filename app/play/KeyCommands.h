#pragma once
// The keyboard's commands as tables: which key, with which modifiers and in
// which state of the window, runs which command, and whether the key is
// swallowed (goes no further). The main window asks here and runs the
// command; nothing here touches a control.
//
// The window sees every key before its controls. Its own keys and
// characters work wherever the focus is, except while a text is edited (the
// window then previews no key) and, all but Pause and Alt+F4, while a list
// holds the keys after its last use (KeyHoldOff above 0). The playlist and
// the saved-playlist list have keys of their own while they have the
// focus; their handlers first set KeyHoldOff to ListKeyHoldOff.
//
// Keys are virtual-key codes, the platform's numbering; characters are
// code points.

#include "platform/rtl/TSet.h"

#include <cstdint>
#include <span>

// The keys of the tables.
enum TKeyCode : std::uint16_t {
  kyReturn = 0x0D,
  kyPause = 0x13,
  kyPageUp = 0x21,
  kyPageDown = 0x22,
  kyEnd = 0x23,
  kyHome = 0x24,
  kyLeft = 0x25,
  kyUp = 0x26,
  kyRight = 0x27,
  kyDown = 0x28,
  kyDelete = 0x2E,
  kyF1 = 0x70,
  kyF2 = 0x71,
  kyF3 = 0x72,
  kyF4 = 0x73,
};

// The modifier keys held with a key.
enum TKeyModifier : std::uint8_t { kmShift, kmAlt, kmCtrl };
using TKeyModifiers = TSet<TKeyModifier>;

// What the main window runs.
enum TKeyCommand : std::uint8_t {
  kcNone,
  kcPauseResume,          // PauseButtonClick
  kcSwitchOff,            // PowerSwitchClick
  kcFocusPositionSlider,  // the arrows then move it
  kcVolumeUp,             // MasterVolumeSlider position + 1
  kcVolumeDown,           // MasterVolumeSlider position - 1
  kcPreviousTrack,        // PrevButtonClick
  kcNextTrack,            // NextButtonClick
  kcPlay,                 // PlayButtonClick
  kcHelp,                 // CDPlayerHelpBtnClick
  kcEditCurrentTrack,     // EditCurrentTrackBtnClick
  kcSizeButton,           // SetSizeBtnClick
  kcResumePlayList,       // ResetPlayList, then ResumePlaying
  kcShowPlayList,         // ShowPlayList
  kcShowLibrary,          // ShowLibrary
  kcFilterSettings,       // FilterBtnClick
  kcToggleFilter,         // FilterOnOffBtn's down state toggled, then FilterOnOffBtnClick
  kcToggleEditMode,       // EditModeBtn toggled, then EditModeBtnClick
  kcToggleShowAll,        // ShowAllBtn toggled, then ShowAllBtnClick
  kcPlaySelected,         // PlaySelectedBtnClick
  kcDeleteTrack,          // DeleteTrackBtnClick
  kcClearPlayList,        // ClearPlayListBtnClick
  kcPromoteTrack,         // PromoteBtnClick
  kcDemoteTrack,          // DemoteBtnClick
  kcPlayListTrackInfo,    // the item selected, focused and shown again, DisplayTrackInfo in mode 3
  kcRenameSavedPlayList,  // edit the selected caption
  kcDeleteSavedPlayList,  // DeleteButtonClick
  kcAddSavedPlayList,     // AddtoButtonClick
  kcLoadSavedPlayList,    // LoadButtonClick
};

// What a row needs of the window's state.
enum TKeyNeed : std::uint8_t {
  knNoHoldOff,       // KeyHoldOff is 0
  knSliderElsewhere, // the active control is not TrackPosSlider
  knResumePending,   // ResumeOnFirstPlay: play has not been pressed yet
  knLibraryShowing,  // CDLibraryPanel is visible
  knLibraryHidden,
  knSelection,       // the list has a selected item
  knNoTrackInfo,     // the track-information window is not showing
};
using TKeyNeeds = TSet<TKeyNeed>;

// The window's state as the tables ask for it.
struct TKeyState {
  std::int32_t KeyHoldOff = 0;
  bool ResumeOnFirstPlay = false;
  bool SliderFocused = false;
  bool LibraryShowing = false;
  bool Selection = false;
  bool TrackInfoShowing = false;
};

// A row of a key table: the key, the modifiers it needs held and those it
// must not have (others may be held or not), the state it needs.
struct TKeyRow {
  std::uint16_t Key;
  TKeyModifiers Held;
  TKeyModifiers NotHeld;
  TKeyNeeds Needs;
  TKeyCommand Command;
  bool Swallowed;
};

// A row of the window's character table.
struct TCharRow {
  char32_t Char; // upper case
  TKeyNeeds Needs;
  TKeyCommand Command;
};

struct TKeyAction {
  TKeyCommand Command = kcNone;
  bool Swallowed = false;
  bool operator==(const TKeyAction&) const = default;
};

// What a list handler sets KeyHoldOff to before it looks at a key.
inline constexpr std::int32_t ListKeyHoldOff = 8;

// The tables, in the order they are consulted: the first row that fits
// the key and the state gives the command.
std::span<const TKeyRow> WindowKeyTable();
std::span<const TCharRow> WindowCharTable();
std::span<const TKeyRow> PlayListKeyTable();
std::span<const TKeyRow> SavedPlayListsKeyTable();

// The main window's key down (FormKeyDown) and character (FormKeyPress).
// A character is looked up in upper case and, when KeyHoldOff is 0,
// swallowed whether it runs a command or not. A text being edited keeps
// its keys by turning the window's key preview off: they never come here.
TKeyAction WindowKeyDown(std::uint16_t key, TKeyModifiers modifiers, const TKeyState& state);
TKeyAction WindowKeyPress(char32_t key, const TKeyState& state);
// The key down of the playlist (PlayListViewKeyDown) and of the saved
// playlists' list (PlayListNamesViewKeyDown), after their hold-off.
TKeyAction PlayListKeyDown(std::uint16_t key, TKeyModifiers modifiers, const TKeyState& state);
TKeyAction SavedPlayListsKeyDown(std::uint16_t key, TKeyModifiers modifiers, const TKeyState& state);
// Whether the library lists (and the captions edited in them) swallow a
// character: "|" separates a record's fields and may not be typed.
bool LibraryListSwallows(char32_t key);
