// The keyboard's tables: every row with the state it needs and without it,
// the order they are consulted in, the hold-off, the edit focus and the
// characters swallowed.

#include "app/play/KeyCommands.h"

// The platform's key codes, to check that the tables use its numbering
// (a header of constants only: nothing of the GUI is linked).
#include "platform/gui/KeyCodes.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

// The tables' key constants must equal the platform's virtual-key codes, checked at compile time.
// Page Up and Page Down are VK_PRIOR and VK_NEXT there.
static_assert(kyReturn == VK_RETURN && kyPause == VK_PAUSE && kyPageUp == VK_PRIOR && kyPageDown == VK_NEXT &&
              kyEnd == VK_END && kyHome == VK_HOME && kyLeft == VK_LEFT && kyUp == VK_UP && kyRight == VK_RIGHT &&
              kyDown == VK_DOWN && kyDelete == VK_DELETE && kyF1 == VK_F1 && kyF2 == VK_F2 && kyF3 == VK_F3 &&
              kyF4 == VK_F4);

// Modifier sets; kAlt + kCtrl below combines two of them.
const TKeyModifiers kNone{};
const TKeyModifiers kShift{kmShift};
const TKeyModifiers kAlt{kmAlt};
const TKeyModifiers kCtrl{kmCtrl};

// States by name.
TKeyState Idle() { return {}; }
// A hold-off of 8, the value ListKeyHoldOff is checked to have.
TKeyState HeldOff() { return {.KeyHoldOff = 8}; }
TKeyState SliderFocused() { return {.SliderFocused = true}; }
TKeyState ResumePending() { return {.ResumeOnFirstPlay = true}; }
// A hold-off of 1 already blocks Enter's resume.
TKeyState ResumePendingHeldOff() { return {.KeyHoldOff = 1, .ResumeOnFirstPlay = true}; }
TKeyState LibraryShowing() { return {.LibraryShowing = true}; }
TKeyState Selected() { return {.Selection = true}; }
TKeyState SelectedHeldOff() { return {.KeyHoldOff = 8, .Selection = true}; }
TKeyState SelectedInfoShowing() { return {.Selection = true, .TrackInfoShowing = true}; }

// Failure text giving the key, the modifier mask and the hold-off.
std::string Describe(std::uint16_t key, TKeyModifiers modifiers, const TKeyState& state) {
  return "key " + std::to_string(key) + " modifiers " + std::to_string(modifiers.Mask()) + " hold-off " +
         std::to_string(state.KeyHoldOff);
}

// One expectation: key, modifiers and state in; command and whether the key is swallowed out.
struct TKeyCase {
  std::uint16_t Key;
  TKeyModifiers Modifiers;
  TKeyState State;
  TKeyCommand Command;
  bool Swallowed;
};

// Pause passes on unswallowed and Alt+F4 is swallowed, both during the hold-off too, and Alt+F4
// also with Ctrl held. F4 alone does nothing. Left and right are left to the slider once it has
// the focus. Shift does not stop Page Down.
TEST(KeyCommandsTest, WindowKeys) {
  const TKeyCase cases[] = {
      // Pause and Alt+F4 work during the hold-off too.
      {kyPause, kNone, Idle(), kcPauseResume, false},
      {kyPause, kNone, HeldOff(), kcPauseResume, false},
      {kyF4, kAlt, Idle(), kcSwitchOff, true},
      {kyF4, kAlt, HeldOff(), kcSwitchOff, true},
      {kyF4, kAlt + kCtrl, Idle(), kcSwitchOff, true},
      {kyF4, kNone, Idle(), kcNone, false},
      // The arrows left and right bring the focus to the position slider,
      // which then moves with them.
      {kyRight, kNone, Idle(), kcFocusPositionSlider, true},
      {kyLeft, kNone, Idle(), kcFocusPositionSlider, true},
      {kyRight, kNone, SliderFocused(), kcNone, false},
      {kyLeft, kNone, SliderFocused(), kcNone, false},
      {kyUp, kNone, Idle(), kcVolumeUp, true},
      {kyDown, kNone, Idle(), kcVolumeDown, true},
      {kyPageUp, kNone, Idle(), kcPreviousTrack, true},
      {kyPageDown, kNone, Idle(), kcNextTrack, true},
      {kyHome, kNone, Idle(), kcPlay, true},
      {kyEnd, kNone, Idle(), kcNextTrack, true},
      {kyF1, kNone, Idle(), kcHelp, true},
      {kyF3, kNone, Idle(), kcEditCurrentTrack, true},
      {kyPageDown, kShift, Idle(), kcNextTrack, true},
      // During the hold-off the rest go to the list that holds the keys.
      {kyRight, kNone, HeldOff(), kcNone, false},
      {kyUp, kNone, HeldOff(), kcNone, false},
      {kyPageDown, kNone, HeldOff(), kcNone, false},
      {kyHome, kNone, HeldOff(), kcNone, false},
      {kyF1, kNone, HeldOff(), kcNone, false},
      {kyF3, kNone, HeldOff(), kcNone, false},
      // Keys of no row.
      {kyReturn, kNone, Idle(), kcNone, false},
      {kyDelete, kNone, Idle(), kcNone, false},
      {kyF2, kNone, Idle(), kcNone, false},
  };
  for (const TKeyCase& c : cases) {
    EXPECT_EQ(WindowKeyDown(c.Key, c.Modifiers, c.State), (TKeyAction{c.Command, c.Swallowed}))
        << Describe(c.Key, c.Modifiers, c.State);
  }
}

// Letters match in upper case, so m and M, and x and X, act alike; '+', '=' and 'M' all size.
// Without a hold-off every character is swallowed, even one of no row, and Enter is swallowed even
// with no resume pending. With a hold-off the characters pass through unswallowed.
TEST(KeyCommandsTest, WindowCharactersAreTakenInUpperCaseAndSwallowedOnlyWithoutHoldOff) {
  const struct {
    char32_t Char;
    TKeyState State;
    TKeyCommand Command;
    bool Swallowed;
  } cases[] = {
      {U'+', Idle(), kcSizeButton, true},
      {U'=', Idle(), kcSizeButton, true},
      {U'M', Idle(), kcSizeButton, true},
      {U'm', Idle(), kcSizeButton, true},
      // Enter brings back the last run's playlist only before play is first pressed.
      {U'\r', ResumePending(), kcResumePlayList, true},
      {U'\r', Idle(), kcNone, true},
      {U'\r', ResumePendingHeldOff(), kcNone, false},
      {U'>', Idle(), kcNextTrack, true},
      {U'.', Idle(), kcNextTrack, true},
      {U'<', Idle(), kcPreviousTrack, true},
      {U',', Idle(), kcPreviousTrack, true},
      {U' ', Idle(), kcPauseResume, true},
      {U'/', LibraryShowing(), kcShowPlayList, true},
      {U'/', Idle(), kcShowLibrary, true},
      {U'X', Idle(), kcSwitchOff, true},
      {U'x', Idle(), kcSwitchOff, true},
      {U'l', Idle(), kcShowLibrary, true},
      {U'p', Idle(), kcShowPlayList, true},
      {U's', Idle(), kcFilterSettings, true},
      {U'f', Idle(), kcToggleFilter, true},
      {U'e', Idle(), kcToggleEditMode, true},
      {U'a', Idle(), kcToggleShowAll, true},
      // Characters of no row are swallowed too; a letter beyond ASCII has no
      // upper case here.
      {U'q', Idle(), kcNone, true},
      {U'7', Idle(), kcNone, true},
      {U'\u00E9', Idle(), kcNone, true},
      {U'\u00E1', Idle(), kcNone, true},
      // During the hold-off they are typing.
      {U'x', HeldOff(), kcNone, false},
      {U' ', HeldOff(), kcNone, false},
      {U'|', HeldOff(), kcNone, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowKeyPress(c.Char, c.State), (TKeyAction{c.Command, c.Swallowed}))
        << "char " << static_cast<std::uint32_t>(c.Char) << " hold-off " << c.State.KeyHoldOff;
  }
}

// Playlist rows need a selection. Return and Delete act but pass the key on. Shift+Up, Shift+Down
// and F3 are swallowed, F3 only while track info is not showing, and Up or Down without Shift does
// nothing. Delete still acts during the hold-off. The saved-playlist rows also need a selection
// and swallow every key they act on; Shift+Return adds where plain Return loads.
TEST(KeyCommandsTest, PlayListAndSavedPlayListKeysNeedASelection) {
  const TKeyCase playList[] = {
      {kyReturn, kNone, Selected(), kcPlaySelected, false},
      {kyReturn, kShift, Selected(), kcPlaySelected, false},
      {kyDelete, kNone, Selected(), kcDeleteTrack, false},
      {kyDelete, kShift, Selected(), kcClearPlayList, false},
      {kyUp, kShift, Selected(), kcPromoteTrack, true},
      {kyDown, kShift, Selected(), kcDemoteTrack, true},
      {kyUp, kNone, Selected(), kcNone, false},
      {kyDown, kNone, Selected(), kcNone, false},
      {kyF3, kNone, Selected(), kcPlayListTrackInfo, true},
      {kyF3, kNone, SelectedInfoShowing(), kcNone, false},
      // The list's own keys work during the hold-off its handler sets.
      {kyDelete, kNone, SelectedHeldOff(), kcDeleteTrack, false},
      {kyReturn, kNone, Idle(), kcNone, false},
      {kyDelete, kShift, Idle(), kcNone, false},
      {kyUp, kShift, Idle(), kcNone, false},
      {kyF3, kNone, Idle(), kcNone, false},
  };
  for (const TKeyCase& c : playList) {
    EXPECT_EQ(PlayListKeyDown(c.Key, c.Modifiers, c.State), (TKeyAction{c.Command, c.Swallowed}))
        << "playlist " << Describe(c.Key, c.Modifiers, c.State);
  }
  const TKeyCase saved[] = {
      {kyF2, kNone, Selected(), kcRenameSavedPlayList, true},
      {kyDelete, kNone, Selected(), kcDeleteSavedPlayList, true},
      {kyReturn, kShift, Selected(), kcAddSavedPlayList, true},
      {kyReturn, kNone, Selected(), kcLoadSavedPlayList, true},
      {kyReturn, kNone, Idle(), kcNone, false},
      {kyF2, kNone, SelectedHeldOff(), kcRenameSavedPlayList, true},
      {kyF2, kNone, Idle(), kcNone, false},
      {kyDelete, kNone, Idle(), kcNone, false},
      {kyReturn, kShift, Idle(), kcNone, false},
  };
  for (const TKeyCase& c : saved) {
    EXPECT_EQ(SavedPlayListsKeyDown(c.Key, c.Modifiers, c.State), (TKeyAction{c.Command, c.Swallowed}))
        << "saved playlists " << Describe(c.Key, c.Modifiers, c.State);
  }
}

// Of these characters, only '|' is swallowed; the broken bar U+00A6, which looks like it, is not.
TEST(KeyCommandsTest, TheLibraryListsSwallowOnlyTheFieldSeparator) {
  EXPECT_TRUE(LibraryListSwallows(U'|'));
  for (const char32_t c : {U'a', U' ', U'\r', U'\u00A6', U'/'}) EXPECT_FALSE(LibraryListSwallows(c));
  EXPECT_EQ(ListKeyHoldOff, 8);
}

// Every row of the tables is reached: no earlier row hides a later one.
TEST(KeyCommandsTest, EveryRowCanBeReached) {
  // The least state a row needs: only its named needs are set, the hold-off is 0 and nothing is
  // focused or showing.
  const auto stateFor = [](TKeyNeeds needs) {
    TKeyState state;
    state.ResumeOnFirstPlay = needs.Contains(knResumePending);
    state.LibraryShowing = needs.Contains(knLibraryShowing);
    state.Selection = needs.Contains(knSelection);
    return state;
  };
  // Each row's own key, modifiers and needed state must give that row's command. An earlier row
  // that matched first would give its own command and fail the check.
  const auto check = [&](std::span<const TKeyRow> table, auto lookup, const char* name) {
    for (const TKeyRow& row : table) {
      EXPECT_EQ(lookup(row.Key, row.Held, stateFor(row.Needs)), (TKeyAction{row.Command, row.Swallowed}))
          << name << " key " << row.Key;
    }
  };
  check(WindowKeyTable(), WindowKeyDown, "window");
  check(PlayListKeyTable(), PlayListKeyDown, "playlist");
  check(SavedPlayListsKeyTable(), SavedPlayListsKeyDown, "saved playlists");
  // Character rows are all expected swallowed, as every character is when there is no hold-off.
  for (const TCharRow& row : WindowCharTable())
    EXPECT_EQ(WindowKeyPress(row.Char, stateFor(row.Needs)), (TKeyAction{row.Command, true})) << "char " << static_cast<std::uint32_t>(row.Char);
}

} // namespace
