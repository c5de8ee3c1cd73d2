// The main window's core: its models and components, the message panel,
// the reports of files that could not be saved, the library commands the
// other windows call and the settings. The other parts of the window live
// beside it by concern: MainFormStartup.cpp (start-up, the 1 s tick, scans,
// switch-off), MainFormLibrary.cpp (views, lists, filter) and
// MainFormPlayList.cpp (the playlist side).

#include "app/forms/MainForm.h"

#include "app/library/LibraryDb.h"
#include "app/library/LibraryRenames.h"
#include "app/forms/AudioPlayerPort.h"
#include "app/play/ClockModel.h"
#include "app/play/PlayFailureLog.h"
#include "app/play/TimerSwitch.h"
#include "app/play/PlayHistory.h"
#include "app/play/PlayList.h"
#include "app/play/PlaySequence.h"
#include "app/play/SavedPlayLists.h"
#include "app/play/TrackPresets.h"
#include "audio/KoAPlay.h"
#include "controls/KoLevel.h"
#include "controls/KoSlider.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StrUtils.h"
#include "app/upkeep/EventLog.h"
#include "app/upkeep/Settings.h"
#include "app/upkeep/UserFiles.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/mm/SoundSystemMessages.h"
#include "platform/rtl/Volumes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

TMainForm* MainForm = nullptr;

TMainFormSeams& MainFormSeams() {
  static TMainFormSeams seams;
  return seams;
}

namespace {

// Held buttons repeat from the fourth tick of the 100 ms tick on.
constexpr std::int32_t kRepeatDelay = 4;

// The screens, the primary first.
std::vector<TSettingsBounds> ScreenBounds() {
  std::vector<TSettingsBounds> screens;
  for (std::int32_t i = 0; i < Screen->MonitorCount(); ++i) {
    const TRect r = Screen->MonitorBounds(i);
    screens.push_back({r.Left, r.Top, r.Width(), r.Height()});
  }
  return screens;
}

// Where the item of a list went when its list was sorted.
std::int32_t MovedTo(const std::vector<std::int32_t>& moved, std::int32_t index) {
  return index >= 0 && index < static_cast<std::int32_t>(moved.size()) ? moved[static_cast<std::size_t>(index)]
                                                                       : index;
}

} // namespace

TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
  if (MainForm == nullptr) MainForm = this;
}

TMainForm::~TMainForm() {
  // The list view outlives the playlist it reads its rows from.
  if (PlayListView != nullptr) PlayListView->OnData = nullptr;
  // The player's device thread feeds the connector and the level bars,
  // which go before the player does: it stops first.
  if (AudioPlayer != nullptr) AudioPlayer->Stop();
  if (FEventLog) SetSoundSystemMessageReceiver(nullptr);
  if (MainForm == this) MainForm = nullptr;
}

bool TMainForm::PlayEnabled() const { return FTimerSwitch->PlayEnabled(); }

std::string TMainForm::UserFile(const std::string& name) const { return ::UserFile(FUserFilesDir, name); }

// ---- The library lists' order and headings (the edit mode's and the track window's renames) ----

void TMainForm::ResortArtistList() {
  const std::vector<std::int32_t> moved = SortItemsByCaption(FArtistItems);
  for (TAlbumItem& album : FAlbumItems) album.ArtistItem = MovedTo(moved, album.ArtistItem);
  for (TTrackItem& track : FTrackItems) track.ArtistItem = MovedTo(moved, track.ArtistItem);
  FListedArtist = MovedTo(moved, FListedArtist);
  ShowSortedItems(*ArtistList, FArtistItems, MovedTo(moved, SelectedIndex(*ArtistList)));
}

void TMainForm::ResortAlbumList() {
  const std::vector<std::int32_t> moved = SortItemsByCaption(FAlbumItems);
  for (TTrackItem& track : FTrackItems) track.AlbumItem = MovedTo(moved, track.AlbumItem);
  FListedAlbum = MovedTo(moved, FListedAlbum);
  ShowSortedItems(*AlbumList, FAlbumItems, MovedTo(moved, SelectedIndex(*AlbumList)));
}

template <class TItem>
void TMainForm::ShowSortedItems(TListView& list, const std::vector<TItem>& items, std::int32_t selected) {
  TListItems& rows = *list.Items();
  for (std::int32_t i = 0; i < rows.Count() && i < static_cast<std::int32_t>(items.size()); ++i) {
    rows[i]->SetCaption(items[static_cast<std::size_t>(i)].Caption);
    rows[i]->SetStateIndex(items[static_cast<std::size_t>(i)].ImageIndex);
  }
  if (selected < 0 || selected >= rows.Count()) return;
  list.SetItemIndex(selected);
  rows[selected]->MakeVisible(false);
}

// After a rename the headings name the artist and album as they are now.
void TMainForm::RefreshListCaptions() {
  const TStringList& db = FLibrary->Database();
  std::string artist;
  if (FListedArtist >= 0 && FListedArtist < static_cast<std::int32_t>(FArtistItems.size())) {
    const std::int32_t first = FArtistItems[static_cast<std::size_t>(FListedArtist)].ArtFI;
    if (first >= 0 && first < db.Count()) artist = ::AlbumListCaption(db[first]);
  }
  AlbumListCaption->SetCaption(artist);
  if (FAlbumItems.empty()) {
    TrackListCaption->SetCaption("");
    return;
  }
  const bool single = FListedAlbum >= 0 && FListedAlbum < static_cast<std::int32_t>(FAlbumItems.size());
  const std::string album = single ? FAlbumItems[static_cast<std::size_t>(FListedAlbum)].Caption : std::string();
  TrackListCaption->SetCaption(::TrackListCaption(single, album, artist));
}

// ---- Messages ------------------------------------------------------------------------------

void TMainForm::DisplayTemporaryMessage(const std::string& text, std::int32_t seconds) {
  if (text.empty()) {
    TempMsgPanel->Hide();
    FCounts.TempMessage.Set(1);
  } else {
    TempMsgDisplay->SetCaption(ShownText(text));
    TempMsgPanel->BringToFront();
    TempMsgPanel->Show();
    FCounts.TempMessage.Set(seconds);
  }
  Repaint();
}

void TMainForm::WriteMessage(const std::string& text, std::int32_t seconds) {
  if (!FMessagesEnabled) return;
  MessagePanel->BringToFront();
  MessagePanel->Show();
  Messages->Lines()->Add(ShownText(text));
  Messages->ScrollToEnd();
  FCounts.Message.Set(seconds);
  // A scan holds the GUI thread: the panel is painted now, not in the loop.
  MessagePanel->Repaint();
}

void TMainForm::ClearMessages() {
  Messages->Lines()->Clear();
  MessagePanel->Hide();
}

// ---- Library -------------------------------------------------------------------------------

void TMainForm::ShowEditDataBase() { EditDataBase->SetEnabled(FLibrary->Loaded() && FLibrary->HasRecords()); }

bool TMainForm::OpenDB() {
  const bool hasRecords = FLibrary->OpenDB();
  ShowEditDataBase();
  return hasRecords;
}

bool TMainForm::CloseDB() {
  const bool closed = FLibrary->CloseDB();
  EditDataBase->SetEnabled(false);
  return closed;
}

void TMainForm::Sortdb() {
  FLibrary->Sortdb();
  ShowEditDataBase();
}

// A command that comes through the message pump of library work (a sort,
// a scan, a long playlist operation lower on the stack) and would change
// the playlist or the library, or act on them by index, is refused whole
// before its first step, and the user told: the work would lose or
// misplace a part of it (its lists are swapped when it returns). Commands
// of the player alone (pause, next, the presets, whose writes wait) still
// run there, as the sequencer's tick does.
bool TMainForm::RefusedForLibraryWork() {
  if (!FLibrary->Busy()) return false;
  DisplayTemporaryMessage(SortingDatabaseText, SortingDatabaseSeconds);
  return true;
}

std::string TMainForm::GetVolumeLabel(const std::string& root) const { return VolumeLabelOf(root); }

void TMainForm::ProcessOtherMessages(std::int32_t n) { FLibrary->ProcessOtherMessages(n); }

// ---- Settings and events -------------------------------------------------------------------

void TMainForm::ReadSettings() {
  if (MainFormSeams().SettingsReading) MainFormSeams().SettingsReading(*this);
  if (!FSettings->LoadFromFile(UserFile(SettingsFileName))) return;
  const TSettings& s = *FSettings;
  // The compact player is the smallest window the program makes itself:
  // smaller bounds in the settings are damaged values, not a choice.
  const std::int32_t minWidth = std::max(Constraints()->MinWidth(), MainFormMinWidth);
  const std::int32_t minHeight = std::max(Constraints()->MinHeight(), MainFormMinHeight);
  const TSettingsBounds b =
      UsableWindowBounds({s.MainFormLeft, s.MainFormTop, s.MainFormWidth, s.MainFormHeight},
                         {Left(), Top(), Width(), Height()}, minWidth, minHeight, ScreenBounds());
  SetBounds(b.Left, b.Top, b.Width, b.Height);
  FView->SetCurrentView(s.CurrentUser);
  // The view strip scrolls between its left end at the window's left edge
  // and its right end at the window's right edge.
  const std::int32_t stripEnd = std::min(0, UserButtonWindow->Width() - UserButtonContainer->Width());
  UserButtonContainer->SetLeft(std::clamp(s.UserButtonPos, stripEnd, 0));
  FPlayList->SetRepeatOn(SettingOn(s.RepeatOn));
  FPlayList->SetShuffleOn(SettingOn(s.ShuffleOn));
  FTimeCountUp = SettingOn(s.TimeCountUp);
  FTimerSwitch->SetStartMinute(s.ClockStartTime);
  FTimerSwitch->SetStopMinute(s.ClockStopTime);
  Colour->SetPosition(s.Colour);
  LAudioLevelGuage->SetEnabled(SettingOn(s.AudioLevelGuage));
  RAudioLevelGuage->SetEnabled(SettingOn(s.AudioLevelGuage));
}

void TMainForm::SaveSettings() {
  TSettings& s = *FSettings;
  // Only a maximised (full-screen) window is written as such.
  const bool maximised = WindowState() == wsMaximized;
  // Bounds larger than the screens would come back larger than them.
  if (maximised) {
    s.NormalBounds = HeldToDesktop(s.NormalBounds, ScreenBounds());
  } else {
    const TSettingsBounds b = HeldToDesktop({Left(), Top(), Width(), Height()}, ScreenBounds());
    s.MainFormLeft = b.Left;
    s.MainFormTop = b.Top;
    s.MainFormWidth = b.Width;
    s.MainFormHeight = b.Height;
  }
  s.NowPlaying = FLibrary->CurrentLine();
  s.CurrentUser = FView->CurrentView();
  s.UserButtonPos = UserButtonContainer->Left();
  s.RepeatOn = FPlayList->RepeatOn() ? 1 : 0;
  s.ShuffleOn = FPlayList->ShuffleOn() ? 1 : 0;
  s.TimeCountUp = FTimeCountUp ? 1 : 0;
  s.ClockStartTime = FTimerSwitch->StartMinute();
  s.ClockStopTime = FTimerSwitch->StopMinute();
  s.Visual1 = FVisuals.Visual1;
  s.Visual2 = FVisuals.Visual2;
  s.SpectrumKind = FSpectrumKind;
  s.Colour = Colour->Position();
  s.AudioLevelGuage = LAudioLevelGuage->Enabled() ? 1 : 0;
  s.SaveToFile(UserFile(SettingsFileName), maximised);
}

void TMainForm::RecordEvent(const std::string& text) {
  if (FEventLog)
    FEventLog->RecordEvent(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

void TMainForm::ShowNotice(const std::string& text) {
  FNotices.push_back(text);
  WriteMessage(text, 0);
}

void TMainForm::ShowFileProblem(const std::string& text) {
  std::fprintf(stderr, "tunebarn: %s\n", text.c_str());
  ShowNotice(text);
}

void TMainForm::ReportFileEvent(const std::string& text) {
  RecordEvent(text);
  ShowNotice(text);
}

void TMainForm::ReportSaveFailure(const std::string& text) {
  FSavesFailed = true;
  ShowFileProblem(text);
  RecordEvent(text);
}

void TMainForm::AppException(TObject* Sender, const Exception& E) {
  if (FEventLog)
    FEventLog->AppException(Sender, E);
  else
    std::fprintf(stderr, "%s\n", E.Message().c_str());
}

std::int32_t TMainForm::SelectedIndex(const TListView& list) const {
  return list.ItemIndex();
}

void TMainForm::StartRepeat(std::int32_t code) {
  FRepeatCode = code;
  FRepeatCount = kRepeatDelay;
}
