// The hint texts of the main window's controls. The application's own hint
// display is off: the help window shows them. Controls a layout does not
// hold are passed over, so the table can name every control of the window.

#include "app/forms/MainForm.h"

#include "platform/gui/Controls.h"
#include "platform/gui/StdCtrls.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Builds the pairs that SetHints applies: a component name and its hint text. A name must match
// the component's name exactly, so it is used as it stands. Several names share one text, such as
// bitRate, arrows and the two timer buttons. The names are string literals, so the const char*
// keys stay valid after the vector is returned.
std::vector<std::pair<const char*, std::string>> HintTable(const std::string& version) {
  // Lines are separated by \r, and \t stands before each arrow key's "=" so that the two key lines
  // line up.
  const std::string keys = "Keyboard control indicator. When on, indicates that the player will respond to "
                           "keyboard control.\r\r\"<\" = Prev    \">\" = Next\rSpace = Pause    Home = Play\r\r"
                           "Up/Dn Arrows\t= Volume\rL/R Arrows\t= Track Position";
  // The version is the argument passed in, so the help button's hint shows the Version caption as
  // it was when SetHints ran.
  const std::string help = "Tunebarn Help " + version +
                           "\r\rToggle help on/off. (F1 key).\r\rFor more information, please see the User "
                           "Guide. (\" User Guide.pdf \" file in your Tunebarn folder)";
  // Built once here because the PlayingFrom hint is long and multi-line.
  const std::string playingFrom =
      "Playlist = playing from playlist.\r\rTrack List = playing track directly from the library tracklist. "
      "(Dbl-click or press Shift-Enter on track in library view)\r\rPrevious = playing from previous history.";
  // Shared by BitRateDisplay and StaticText3, so both parts of the bit rate display give the same
  // hint.
  const std::string bitRate = "Bit rate of the playing track in kilobits per second.";
  // Shared by both scroll arrows, UsersLeft and UsersRight.
  const std::string arrows = "Scroll the view buttons. Hold to scroll on.";
  // The order of the pairs does not matter: each entry sets the hint of one component, found by
  // its name.
  return {
      {"PowerSwitch", "Switch off Tunebarn. (\"x\" Key)"},
      {"TimePanel", "Time of the playing track. Click to switch between elapsed and remaining time."},
      {"GuagePanel", "Audio levels. Click to switch the level display on or off."},
      {"KeysActiveLED", keys},
      {"ArtistLblPanel", "Artist of the playing track."},
      {"AlbumLblPanel", "Album of the playing track."},
      {"TrackLblPanel", "Title of the playing track."},
      {"TrackBar", "Track presets: skipped start and end in red, fades in amber."},
      {"VolumeSliderPanel", "Master volume of the sound card."},
      {"TrackSliderPanel", "Position in the playing track. Drag to move."},
      {"PrevButton", "Play previous track(s). (\"<\" or \"Page Up\" keys)"},
      {"PlayButton", "Replay current track from beginning or recall and play previous playlist. (\"Home\" or "
                     "\"Enter\" keys)"},
      {"PauseButton", "Pause player. (Spacebar or \"Pause\" key)"},
      {"NextButton", "Skip to next track. (\">\" or \"Page Down\" keys)"},
      {"PresetCoverPanel", "Click to show the track presets."},
      {"BitRateDisplay", bitRate},
      {"StaticText3", bitRate},
      {"ModeDisplay", "Channel mode of the playing track."},
      {"PlayingFrom", playingFrom},
      {"ResetPresetBtn", "Reset the presets of the playing track and play it from the beginning."},
      {"PresetVolumePanel", "Volume and pitch presets of the playing track."},
      {"SetStart", "Hold while the fade-in plays: the track will start here and fade in until released."},
      {"SetEnd", "Hold while the fade-out plays: the track will fade out here until released."},
      {"SaveTrackSettings", "Save the presets of the playing track."},
      {"CDPlayerHelpBtn", help},
      {"SetSizeBtn", "Switch between the full screen and a window. (\"+\", \"=\" or \"M\" key)"},
      {"EditCurrentTrackBtn", "Show and edit the information of the playing track."},
      {"RepeatBtn", "Repeat the playlist when it ends."},
      {"ShuffleBtn", "Play the playlist in random order."},
      {"CDCoverPanel", "Cover of the playing album."},
      {"OpenMaintPanelBtn", "Open the maintenance panel."},
      {"Colour", "Colour of the display."},
      {"ScanForFiles", "Search the music folders for tracks and update the library."},
      {"EditDataBase", "Show the library's records."},
      {"EventLogBtn", "Show the event log."},
      {"EditModeBtn", "Edit the current view: choose the artists, albums and tracks it shows."},
      {"SpectrumPanel", "Spectrum of what plays."},
      {"BlankVisual2", "Double-click to show the clock, the spectrum or the cover here."},
      {"KoLabel2", "Show the playlist."},
      {"ShowAllBtn", "Show all artists and albums, also those outside the view."},
      {"FilterOnOffBtn", "Switch the filter on or off."},
      {"FilterBtn", "Set the filter: genres, tempo, loudness and words."},
      {"ClearPlaylist", "Clear the playlist."},
      {"UsersLeft", arrows},
      {"UsersRight", arrows},
      {"UserButtonContainer", "Views. Click to choose one; right-click to rename it."},
      {"CurrentViewName", "Add the whole view to the playlist. With Shift: replace the playlist with it."},
      {"LibraryStats", "Artists, albums, tracks and playing time of the view."},
      {"ArtistList", "Artists. Click to show their albums; right-click to add the artist to the playlist."},
      {"ArtistHeading", "Artists of the view."},
      {"AlbumList", "Albums. Click to show their tracks; right-click to add the album to the playlist."},
      {"AlbumHeading", "Albums of the artist."},
      {"TrackList", "Tracks. Double-click to play one now; right-click to add it to the playlist."},
      {"TrackHeading", "Tracks of the album."},
      {"PlayListLabel", "Show the library."},
      {"PlaySelectedBtn", "Play the selected track next."},
      {"PromoteBtn", "Move the selected track up."},
      {"DemoteBtn", "Move the selected track down."},
      {"DeleteTrackBtn", "Remove the selected track from the playlist. Hold to remove more."},
      {"ClearPlayListBtn", "Remove every track from the playlist."},
      {"NoDupsBtn", "Remove tracks that occur twice from the playlist."},
      {"PLTotalTracksPanel", "Tracks in the playlist."},
      {"PLTotalTimePanel", "Playing time of the playlist."},
      {"SaveButton", "Save the playlist under the name given."},
      {"PlayListNameEditPanel", "Name of the playlist to save."},
      {"LoadButton", "Replace the playlist with the saved one selected."},
      {"AddToButton", "Add the saved playlist selected to the playlist."},
      {"DeleteButton", "Delete the saved playlist selected."},
      {"PlayListView", "The playlist. Double-click a track to play it next."},
      {"PlayListNamesView", "Saved playlists."},
      {"CDBox", "Cover of the playing album. Drag it to move it, click it to close it, right-click it to show it alone on a black screen."},
      {"TimeSwitchModeLED", "Timer switch: yellow when armed, red while waiting to start."},
      {"TimeSettingsPanel", "Timer switch settings."},
      {"DisplayRealTime", "The time now."},
      {"DisplayStartTime", "When playing starts."},
      {"DisplayStopTime", "When playing stops."},
      {"TimeSwitchBtn1", "Switch the timer on or off."},
      {"TimeSwitchBtn2", "Switch the timer on or off."},
      {"SetSysTime", "Set the clock."},
      {"ClockButtons", "Set the start and stop times."},
      {"ClockPanel", "Clock. Click for the timer switch."},
      {"Clock", "Clock. Click for the timer switch."},
      {"MaintCover", "Maintenance."},
  };
}

} // namespace

// The table is rebuilt on each call, so the help text reflects the current Version caption.
// FindComponent gives null for a name the layout lacks. dynamic_cast gives null for that or for a
// component that is not a TControl, and such entries are skipped. A duplicate name would simply
// have its hint set twice, and the later entry wins.
void TMainForm::SetHints() {
  for (const auto& [name, text] : HintTable(Version->Caption()))
    if (auto* control = dynamic_cast<TControl*>(FindComponent(name))) control->SetHint(text);
}
