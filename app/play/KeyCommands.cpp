/*
 * Matches keys against constant tables. The first row whose key, modifiers and needed window state
 * all fit gives the command and whether the key is swallowed. The window and each list have their
 * own table and entry point. Characters are upper-cased and checked against the hold-off; past it,
 * they are always swallowed.
 */
#include "app/play/KeyCommands.h"

namespace {

// An empty Held set fits any modifiers, and an empty NotHeld set rules none out.
constexpr TKeyModifiers kNone{};
constexpr TKeyModifiers kShift{kmShift};
constexpr TKeyModifiers kAlt{kmAlt};
// Most window keys need only that no list is holding the keys.
constexpr TKeyNeeds kIdle{knNoHoldOff};

// Pause and Alt+F4 need nothing, so they work during a hold-off too. Right and Left only focus the
// slider from elsewhere: while the slider is focused no row fits, so the arrow goes on,
// unswallowed, to the slider.
constexpr TKeyRow kWindowKeys[] = {
    {kyPause, kNone, kNone, {}, kcPauseResume, false},
    {kyF4, kAlt, kNone, {}, kcSwitchOff, true},
    {kyRight, kNone, kNone, {knNoHoldOff, knSliderElsewhere}, kcFocusPositionSlider, true},
    {kyLeft, kNone, kNone, {knNoHoldOff, knSliderElsewhere}, kcFocusPositionSlider, true},
    {kyUp, kNone, kNone, kIdle, kcVolumeUp, true},
    {kyDown, kNone, kNone, kIdle, kcVolumeDown, true},
    {kyPageUp, kNone, kNone, kIdle, kcPreviousTrack, true},
    {kyPageDown, kNone, kNone, kIdle, kcNextTrack, true},
    {kyHome, kNone, kNone, kIdle, kcPlay, true},
    {kyEnd, kNone, kNone, kIdle, kcNextTrack, true},
    {kyF1, kNone, kNone, kIdle, kcHelp, true},
    {kyF3, kNone, kNone, kIdle, kcEditCurrentTrack, true},
};

// Every character here is taken only at KeyHoldOff 0 (WindowKeyPress).
constexpr TCharRow kWindowChars[] = {
    {U'+', {}, kcSizeButton},
    {U'=', {}, kcSizeButton},
    {U'M', {}, kcSizeButton},
    {U'\r', {knResumePending}, kcResumePlayList},
    {U'>', {}, kcNextTrack},
    {U'.', {}, kcNextTrack},
    {U'<', {}, kcPreviousTrack},
    {U',', {}, kcPreviousTrack},
    {U' ', {}, kcPauseResume},
    {U'/', {knLibraryShowing}, kcShowPlayList},
    {U'/', {knLibraryHidden}, kcShowLibrary},
    {U'X', {}, kcSwitchOff},
    {U'L', {}, kcShowLibrary},
    {U'P', {}, kcShowPlayList},
    {U'S', {}, kcFilterSettings},
    {U'F', {}, kcToggleFilter},
    {U'E', {}, kcToggleEditMode},
    {U'A', {}, kcToggleShowAll},
};

constexpr TKeyNeeds kSelected{knSelection};

// Delete with Shift not held removes the track, and Shift+Delete clears the list. Enter, Delete
// and Shift+Delete go on to the list after their command.
constexpr TKeyRow kPlayListKeys[] = {
    {kyReturn, kNone, kNone, kSelected, kcPlaySelected, false},
    {kyDelete, kNone, kShift, kSelected, kcDeleteTrack, false},
    {kyDelete, kShift, kNone, kSelected, kcClearPlayList, false},
    {kyUp, kShift, kNone, kSelected, kcPromoteTrack, true},
    {kyDown, kShift, kNone, kSelected, kcDemoteTrack, true},
    {kyF3, kNone, kNone, {knSelection, knNoTrackInfo}, kcPlayListTrackInfo, true},
};

// Shift+Enter adds and Enter without Shift loads; holding Ctrl or Alt stops neither.
constexpr TKeyRow kSavedPlayListsKeys[] = {
    {kyF2, kNone, kNone, kSelected, kcRenameSavedPlayList, true},
    {kyDelete, kNone, kNone, kSelected, kcDeleteSavedPlayList, true},
    {kyReturn, kShift, kNone, kSelected, kcAddSavedPlayList, true},
    // Plain Enter loads, as a double click does.
    {kyReturn, kNone, kShift, kSelected, kcLoadSavedPlayList, true},
};

bool Holds(TKeyNeed need, const TKeyState& state) {
  switch (need) {
    // A negative hold-off counts as run out.
    case knNoHoldOff: return state.KeyHoldOff <= 0;
    case knSliderElsewhere: return !state.SliderFocused;
    case knResumePending: return state.ResumeOnFirstPlay;
    case knLibraryShowing: return state.LibraryShowing;
    case knLibraryHidden: return !state.LibraryShowing;
    case knSelection: return state.Selection;
    case knNoTrackInfo: return !state.TrackInfoShowing;
  }
  return false;
}

// Every need in the set must hold, so an empty set holds in any state.
bool Holds(TKeyNeeds needs, const TKeyState& state) {
  for (const TKeyNeed need : {knNoHoldOff, knSliderElsewhere, knResumePending, knLibraryShowing, knLibraryHidden,
                              knSelection, knNoTrackInfo})
    if (needs.Contains(need) && !Holds(need, state)) return false;
  return true;
}

TKeyAction Find(std::span<const TKeyRow> table, std::uint16_t key, TKeyModifiers modifiers, const TKeyState& state) {
  for (const TKeyRow& row : table) {
    // A row fits when each Held modifier is held and no NotHeld one is. For example, Shift+Delete
    // in the playlist skips the Delete row, which forbids Shift, and fits the Shift+Delete row.
    if (row.Key != key || !(row.Held <= modifiers) || !(row.NotHeld * modifiers).Empty()) continue;
    // A row whose key fits but whose state does not is passed over, and later rows are still
    // tried.
    if (Holds(row.Needs, state)) return {row.Command, row.Swallowed};
  }
  // When no row fits there is no command and the key is not swallowed, so it reaches the focused
  // control.
  return {};
}

// Letters of the tables are upper case; other characters have no case here.
char32_t UpCase(char32_t c) { return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c; }

} // namespace

std::span<const TKeyRow> WindowKeyTable() { return kWindowKeys; }
std::span<const TCharRow> WindowCharTable() { return kWindowChars; }
std::span<const TKeyRow> PlayListKeyTable() { return kPlayListKeys; }
std::span<const TKeyRow> SavedPlayListsKeyTable() { return kSavedPlayListsKeys; }

// A text edit keeps its keys by turning the window's key preview off, so
// they never come here; the window's own edit mark stops nothing.
TKeyAction WindowKeyDown(std::uint16_t key, TKeyModifiers modifiers, const TKeyState& state) {
  return Find(kWindowKeys, key, modifiers, state);
}

TKeyAction WindowKeyPress(char32_t key, const TKeyState& state) {
  // During a hold-off no character is taken or swallowed.
  if (!Holds(knNoHoldOff, state)) return {};
  // For example, 'm' becomes 'M' and runs kcSizeButton.
  const char32_t c = UpCase(key);
  for (const TCharRow& row : kWindowChars)
    if (row.Char == c && Holds(row.Needs, state)) return {row.Command, true};
  // A character that no row takes is still swallowed, so it never reaches the focused control.
  return {kcNone, true};
}

TKeyAction PlayListKeyDown(std::uint16_t key, TKeyModifiers modifiers, const TKeyState& state) {
  return Find(kPlayListKeys, key, modifiers, state);
}

TKeyAction SavedPlayListsKeyDown(std::uint16_t key, TKeyModifiers modifiers, const TKeyState& state) {
  return Find(kSavedPlayListsKeys, key, modifiers, state);
}

bool LibraryListSwallows(char32_t key) { return key == U'|'; }
