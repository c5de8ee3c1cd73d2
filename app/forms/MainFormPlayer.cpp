// The main window's player strip: following the playing track and picking
// the next for the 100 ms tick, the transport buttons, the position slider
// and time display, and the per-track presets. The choices themselves live in
// the play models (history, sequence, presets); this side shows them.

#include "app/forms/MainForm.h"

#include "app/forms/AudioPlayerPort.h"
#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryView.h"
#include "app/library/NewRecord.h"
#include "app/upkeep/Settings.h"
#include "app/play/ClockModel.h"
#include "app/play/IdleDisplay.h"
#include "app/play/PlayFailureLog.h"
#include "app/play/PlayHistory.h"
#include "app/play/PlayList.h"
#include "app/play/PlaySequence.h"
#include "app/play/PlayerControl.h"
#include "app/play/PlayerDisplay.h"
#include "app/play/TrackPresets.h"
#include "audio/KoAPlay.h"
#include "audio/KoHTimer.h"
#include "audio/KoMPEG.h"
#include "controls/KoButton.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoBmpLst.h"
#include "controls/KoConect.h"
#include "controls/KoLEDS.h"
#include "controls/KoLevel.h"
#include "controls/KoMixSld.h"
#include "controls/KoSlider.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/StrUtils.h"

#include <exception>
#include <utility>

namespace {

// The ways a track comes to play, as PlayingFrom shows them.
void ShowSource(TLabel& label, TPlayingFrom source) {
  // pfNone leaves the caption and colour as they were, so the last source stays shown.
  // NoDupsButtonClick compares this caption with "Playlist", so that text must stay as written
  // here.
  switch (source) {
  case pfTrackList:
    label.SetCaption("Track List");
    label.Font()->SetColor(clYellow);
    break;
  case pfPlayList:
    label.SetCaption("Playlist");
    label.Font()->SetColor(clLime);
    break;
  case pfPrevious:
    label.SetCaption("Previous");
    label.Font()->SetColor(clAqua);
    break;
  case pfNone:
    break;
  }
}

// The three answers named here match the branches of AskPresetsQuestion: Yes saves, No discards,
// and Retry (or any other dialog result) presses play and then pause.
const char* const PresetsQuestion = "Save the new track pre-settings?\r\r"
                                    "  Yes\t - keep settings and skip to next track.\r"
                                    "  No\t - discard settings and skip to next track\r"
                                    "  Retry\t - Player is paused so that settings can\r"
                                    "\t\t   be changed.";

// Titles that ShowPlayFailure puts in the artist line; the file path goes only to the event log.
const char* const MusicFileNotFoundText = "Music file not found";
const char* const MusicFileUnplayableText = "Music file cannot be played";

// Each use of a preset control sets the cover's count to this value. The cover is treated as open
// exactly when its width equals kPresetCoverStrip.
constexpr std::int32_t kPresetCoverSeconds = 60;
// The preset cover's width while the presets are open.
constexpr std::int32_t kPresetCoverStrip = 13;
// Key codes compared in the slider key handlers: up and down move focus from the position slider
// to the volume slider, and left and right move it back.
constexpr std::uint16_t kKeyUp = 0x26;
constexpr std::uint16_t kKeyDown = 0x28;
constexpr std::uint16_t kKeyLeft = 0x25;
constexpr std::uint16_t kKeyRight = 0x27;

} // namespace

// ---- Components and models -----------------------------------------------------------------

void TMainForm::FindPlayerComponents() {
  // Binds each field to the layout part of the same name. LoadTransportGlyphs runs last because it
  // needs the four transport buttons found above.
  CDPlayer = LayoutPart<TPanel>(*this, "CDPlayer");
  PowerSwitch = LayoutPart<TKoBitmapButton>(*this, "PowerSwitch");
  PowerLED = LayoutPart<TKoLED>(*this, "PowerLED");
  KeysActiveLED = LayoutPart<TKoLED>(*this, "KeysActiveLED");
  TimePanel = LayoutPart<TPanel>(*this, "TimePanel");
  MinusLED = LayoutPart<TKoLEDDigit>(*this, "MinusLED");
  mmhLED = LayoutPart<TKoLEDDigit>(*this, "mmhLED");
  mmlLED = LayoutPart<TKoLEDDigit>(*this, "mmlLED");
  sshLED = LayoutPart<TKoLEDDigit>(*this, "sshLED");
  sslLED = LayoutPart<TKoLEDDigit>(*this, "sslLED");
  GuagePanel = LayoutPart<TPanel>(*this, "GuagePanel");
  LAudioLevelGuage = LayoutPart<TKoLevel>(*this, "LAudioLevelGuage");
  RAudioLevelGuage = LayoutPart<TKoLevel>(*this, "RAudioLevelGuage");
  PlayingFrom = LayoutPart<TLabel>(*this, "PlayingFrom");
  BitRateDisplay = LayoutPart<TLabel>(*this, "BitRateDisplay");
  SampleRate = LayoutPart<TLabel>(*this, "SampleRate");
  ModeDisplay = LayoutPart<TLabel>(*this, "ModeDisplay");
  ArtistLblPanel = LayoutPart<TPanel>(*this, "ArtistLblPanel");
  AlbumLblPanel = LayoutPart<TPanel>(*this, "AlbumLblPanel");
  TrackLblPanel = LayoutPart<TPanel>(*this, "TrackLblPanel");
  ArtistLbl = LayoutPart<TLabel>(*this, "ArtistLbl");
  AlbumLbl = LayoutPart<TLabel>(*this, "AlbumLbl");
  TrackLbl = LayoutPart<TLabel>(*this, "TrackLbl");
  TrackBar = LayoutPart<TPanel>(*this, "TrackBar");
  TB1 = LayoutPart<TKoLED>(*this, "TB1");
  TB2 = LayoutPart<TKoLED>(*this, "TB2");
  TB3 = LayoutPart<TKoLED>(*this, "TB3");
  TB4 = LayoutPart<TKoLED>(*this, "TB4");
  TB5 = LayoutPart<TKoLED>(*this, "TB5");
  TrackPosSlider = LayoutPart<TKoSlider>(*this, "TrackPosSlider");
  ShortMsg = LayoutPart<TLabel>(*this, "ShortMsg");
  PrevButton = LayoutPart<TKoBitmapButton>(*this, "PrevButton");
  PlayButton = LayoutPart<TKoBitmapButton>(*this, "PlayButton");
  PauseButton = LayoutPart<TKoBitmapButton>(*this, "PauseButton");
  NextButton = LayoutPart<TKoBitmapButton>(*this, "NextButton");
  RepeatBtn = LayoutPart<TKoBitmapButton>(*this, "RepeatBtn");
  ShuffleBtn = LayoutPart<TKoBitmapButton>(*this, "ShuffleBtn");
  PrevLED = LayoutPart<TKoLED>(*this, "PrevLED");
  PlayLED = LayoutPart<TKoLED>(*this, "PlayLED");
  PauseLED = LayoutPart<TKoLED>(*this, "PauseLED");
  NextLED = LayoutPart<TKoLED>(*this, "NextLED");
  RepeatLED = LayoutPart<TKoLED>(*this, "RepeatLED");
  ShuffleLED = LayoutPart<TKoLED>(*this, "ShuffleLED");
  MasterVolumeSlider = LayoutPart<TKoMixerSlider>(*this, "MasterVolumeSlider");
  VolumeControl = LayoutPart<TKoSlider>(*this, "VolumeControl");
  PitchSlider = LayoutPart<TKoSlider>(*this, "PitchSlider");
  SetStart = LayoutPart<TKoSpeedButton>(*this, "SetStart");
  SetEnd = LayoutPart<TKoSpeedButton>(*this, "SetEnd");
  SaveTrackSettings = LayoutPart<TKoBitmapButton>(*this, "SaveTrackSettings");
  ResetPresetBtn = LayoutPart<TKoSpeedButton>(*this, "ResetPresetBtn");
  TimeSwitchModeLED = LayoutPart<TKoLED>(*this, "TimeSwitchModeLED");
  CDPlayerHelpBtn = LayoutPart<TKoBitmapButton>(*this, "CDPlayerHelpBtn");
  ClearPlaylist = LayoutPart<TKoSpeedButton>(*this, "ClearPlaylist");
  KoLabel3 = LayoutPart<TLabel>(*this, "KoLabel3");
  HelpInfo = LayoutPart<TLabel>(*this, "HelpInfo");
  KoConnector1 = LayoutPart<TKoConnector>(*this, "KoConnector1");
  HiTimer = LayoutPart<TKoHiTimer>(*this, "HiTimer");
  LoadTransportGlyphs();
}

// The transport buttons show the glyphs drawn for them, not their captions.
void TMainForm::LoadTransportGlyphs() {
  // One bitmap list serves all four buttons, and each button keeps the index that Add returned for
  // its glyph.
  auto* glyphs = new TKoBitmapList(this);
  const std::pair<TKoBitmapButton*, const char*> buttons[] = {
      {PrevButton, "BTN_PREV"}, {PlayButton, "BTN_PLAY"}, {PauseButton, "BTN_PAUSE"}, {NextButton, "BTN_NEXT"}};
  for (const auto& [button, name] : buttons) {
    TBitmap glyph;
    glyph.LoadFromResourceName(name);
    button->SetBitmapList(glyphs);
    button->SetBitmapIndex(glyphs->Add(&glyph));
    // The caption is emptied so that only the glyph shows.
    button->SetCaption("");
  }
}

// A maker set in MainFormSeams replaces the default port over AudioPlayer. The order matters:
// FSequence needs FHistory, FClock needs FTimerSwitch, and FPlayList and FLibrary must already
// exist.
void TMainForm::CreatePlayerModels() {
  if (MainFormSeams().PlayerPortMaking)
    FPlayerPort = MainFormSeams().PlayerPortMaking(*AudioPlayer);
  else
    FPlayerPort = std::make_unique<TAudioPlayerPort>(*AudioPlayer);
  FHistory = std::make_unique<TPlayHistory>();
  FSequence = std::make_unique<TPlaySequence>(*FPlayList, *FHistory);
  FPresets = std::make_unique<TTrackPresets>(*FLibrary);
  FFailureLog = std::make_unique<TPlayFailureLog>();
  FTimerSwitch = std::make_unique<TTimerSwitch>();
  // The clock reads local time through this callback each time it asks, not once at creation.
  FClock = std::make_unique<TClockModel>(*FTimerSwitch, [] {
    TSystemTime now;
    GetLocalTime(now);
    return now;
  });
  FHistory->OnEvent = [this](const std::string& text) { ReportFileEvent(text); };
  // The playlist's commands that end the playing track, and its repeat and
  // shuffle lamps, are the player's.
  FPlayList->OnStopPlaying = [this](std::int32_t fadeLength) { StopPlayingCurrentTrack(fadeLength); };
  // The repeat and shuffle lamps are refreshed from the playlist model through ShowPlayModes.
  FPlayList->OnModesChanged = [this] { ShowPlayModes(); };
}

// Each argument lights one lamp. The commands below light just the lamp for the action taken, for
// example only Next while a Next press fades out the track.
void TMainForm::ShowTransportLamps(bool prev, bool play, bool pause, bool next) {
  PrevLED->SetEnabled(prev);
  PlayLED->SetEnabled(play);
  PauseLED->SetEnabled(pause);
  NextLED->SetEnabled(next);
}

// ---- The 100 ms tick's track work ------------------------------------------------------------

bool TMainForm::FollowActiveTrack() {
  // Runs on each tick while a track is active. It returns true once the track is over and the
  // strip has been reset, and false while the track goes on or a presets question holds it.
  const std::int32_t position = FPlayerPort->Position();
  if (FPresets->HeldTick(position)) DrawTrackBar();
  // While the user drags the slider, the tick neither moves it nor overwrites the time being
  // previewed.
  if (!FSliderDragging) {
    TrackPosSlider->SetPosition(position);
    ShowTrackTime(TrackTimeShown(position, FPlayerPort->Length(), FTimeCountUp));
  }
  ScrollTitles();
  // The short message stays up from the fade-out start until the track ends here, or until a play
  // press or a slider drag hides it.
  if (TTrackPresets::PastFadeOutStart(*FPlayerPort)) ShortMsg->Show();
  if (FPresets->TrackGoesOn(*FPlayerPort)) return false;
  // Unsaved preset changes must be answered before the track may end. AskPresetsQuestion returns
  // false except during switch-off, so the track stays active and the check runs again on the next
  // tick.
  if (FPresets->PresetsChanged() && !AskPresetsQuestion()) return false;
  ShortMsg->Hide();
  // Resets the per-track readouts so that nothing from the ended track stays shown.
  FTrackActive = false;
  ModeDisplay->SetCaption("Mode");
  SampleRate->SetCaption("0");
  BitRateDisplay->SetCaption("0");
  ShowTrackTime(0);
  return true;
}

// The end-of-track question about changed presets; true when the track may
// end now. During a switch-off nothing is asked: the changes are dropped.
bool TMainForm::AskPresetsQuestion() {
  // During a switch-off no dialog is shown.
  if (FClosePending) {
    DiscardPresets();
    return true;
  }
  // A modal dialog, so the tick that reached this point waits for the answer.
  const TModalResult answer = MessageDlg(PresetsQuestion, mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbRetry}, 0);
  if (answer == mrYes) {
    SaveTrackSettingsClick(this);
  } else if (answer == mrNo) {
    DiscardPresets();
  } else {
    PlayButtonClick(this);
    PauseButtonClick(this);
  }
  // False after every answer, so the track ends on a later tick, once the presets no longer count
  // as changed.
  return false;
}

void TMainForm::DiscardPresets() {
  // Discard returns the stored volume and pitch, which the sliders then show. Silver on the save
  // button means nothing is unsaved, and ShowPresetsChanged turns it yellow.
  ShowPresetSliders(FPresets->Discard());
  SaveTrackSettings->Font()->SetColor(clSilver);
}

void TMainForm::PlayNextTrack() {
  // The sequence is told whether the timer switch allows play, and it decides the source, the
  // playlist texts and the next key.
  const TNextTrack next = FSequence->GetNextTrackToPlay(FTimerSwitch->PlayEnabled());
  ShowSource(*PlayingFrom, next.From);
  // nsUnchanged leaves the now-playing text alone. Otherwise the text is set and shown only for
  // nsShown.
  if (next.NowPlaying != nsUnchanged) {
    NowPlayingDisplay->SetCaption(next.NowPlayingText);
    NowPlayingDisplay->SetVisible(next.NowPlaying == nsShown);
  }
  if (next.ClearSelection) PlayListView->SetSelected(nullptr);
  // ShowItem is checked against the view's rows, so an index the view does not hold is ignored.
  if (next.ShowItem >= 0 && next.ShowItem < PlayListView->Items()->Count())
    (*PlayListView->Items())[next.ShowItem]->MakeVisible(false);
  // An empty key skips the lookup, and a key the library does not resolve gives a negative line;
  // both count as nothing to play.
  const std::int32_t line = next.Key.empty() ? -1 : FLibrary->dbKeyToIndex(next.Key);
  if (line >= 0) {
    // LoadPlayer's result is not used here. A failed load has already shown its failure titles and
    // left FTrackActive false.
    LoadPlayer(line);
    return;
  }
  // Nothing to play: the player is cleared and the idle texts explain why.
  ClearPlayerDisplay();
  ShowIdleTexts();
}

void TMainForm::ShowIdleTexts() {
  // The idle texts depend on whether the switch allows play, on the playlist size and on the
  // switch's start and stop minutes.
  const TIdleDisplay texts =
      IdleDisplay(FTimerSwitch->PlayEnabled(), FPlayList->Count(), FTimerSwitch->StartMinute(), FTimerSwitch->StopMinute());
  ArtistLbl->SetCaption(texts.Artist);
  // An empty album text leaves the album line as it was. The red lamp is only set here, never
  // cleared.
  if (!texts.Album.empty()) AlbumLbl->SetCaption(texts.Album);
  if (texts.SwitchWaiting) TimeSwitchModeLED->SetLEDColor(clRed);
}

// Only a title wider than its panel scrolls. Each of the three has its own FTitleScroll state,
// stepped from the label's current left.
void TMainForm::ScrollTitles() {
  TLabel* const labels[] = {ArtistLbl, AlbumLbl, TrackLbl};
  TPanel* const panels[] = {ArtistLblPanel, AlbumLblPanel, TrackLblPanel};
  for (std::size_t i = 0; i < std::size(labels); ++i) {
    if (labels[i]->Width() <= panels[i]->Width()) continue;
    labels[i]->SetLeft(FTitleScroll[i].Step(labels[i]->Left(), labels[i]->Width(), panels[i]->Width()));
  }
}

// ---- Loading and ending tracks ---------------------------------------------------------------

bool TMainForm::LoadPlayer(std::int32_t line) {
  // The player is stopped and emptied first, so a failed open cannot leave the previous track
  // loaded.
  AudioPlayer->Stop();
  AudioPlayer->SetFileName("");
  // The record is the library's line text, and RecordFile takes the music file's path from it.
  const std::string record = FLibrary->Database().Strings(line);
  const std::string path = RecordFile(record);
  bool loaded = false;
  if (!FileExists(path)) {
    ShowPlayFailure(MusicFileNotFoundText);
    ReportPlayFailure(path, "Can't open MP3 file: " + path);
  } else if (const std::string reason = OpenTrackFile(path); !reason.empty()) {
    // A file that is there but does not open goes as a missing one does.
    ShowPlayFailure(MusicFileUnplayableText);
    ReportPlayFailure(path, "Can't open MP3 file: " + path + ": " + reason);
  } else {
    // PlayButtonClick sets FTrackActive, so it tells whether the track really started.
    ShowLoadedTrack(line, record, path);
    PlayButtonClick(this);
    loaded = FTrackActive;
    // Only a track that starts is the current one and counts as played:
    // one that does not would be saved as history and as the track playing.
    if (loaded) {
      const std::string key = GetField(record, rfKey);
      FLibrary->SetCurrentKey(key);
      FHistory->Record(key);
    } else {
      // Undoes the SetCurrentLine(line) done in ShowLoadedTrack.
      FLibrary->SetCurrentLine(-1);
    }
  }
  // The cover is shown for the line whether or not the track loaded.
  ShowCDCover(line);
  FCoverPending = false;
  return loaded;
}

// Returns an empty string on success, otherwise the exception's message, which LoadPlayer adds
// after ": " in the event text. The file name is emptied on failure so that a half-opened file is
// not kept.
std::string TMainForm::OpenTrackFile(const std::string& path) {
  try {
    AudioPlayer->SetFileName(path);
    return {};
  } catch (const std::exception& e) {
    AudioPlayer->SetFileName("");
    return e.what();
  }
}

// The track length is read from the port after the file is set, and the presets and slider range
// are both based on it. If the file info cannot be read, the readouts keep their previous values.
void TMainForm::ShowLoadedTrack(std::int32_t line, const std::string& record, const std::string& path) {
  LoadPlayerTitles(line);
  FLibrary->SetCurrentLine(line);
  const std::int32_t length = FPlayerPort->Length();
  ShowPresetSliders(FPresets->Load(record, length));
  TrackPosSlider->SetMaxValue(length);
  TrackPosSlider->SetPosition(0);
  TKoMpegInfo info;
  if (ReadMpegFileInfo(path, info)) {
    BitRateDisplay->SetCaption(IntToStr(info.BitRate));
    // Any mode ordered after smDualChannel is shown as mono. The sample rate is shown in whole
    // thousands: 44100 shows as 44.
    ModeDisplay->SetCaption(info.Mode > smDualChannel ? "Mono" : "Stereo");
    SampleRate->SetCaption(IntToStr(info.SampleRate / 1000));
  }
}

// The titles say why nothing plays; the event log says which file.
void TMainForm::ShowPlayFailure(const char* title) {
  ArtistLbl->SetCaption(title);
  AlbumLbl->SetCaption("  see Event Log");
  TrackLbl->SetCaption("");
}

// Reported once per file until a track starts: a repeating playlist on a
// drive that went away would flood the log.
void TMainForm::ReportPlayFailure(const std::string& path, const std::string& text) {
  // FFailureLog decides whether a path is logged again, and TrackStarted in PlayButtonClick resets
  // it once a track plays.
  if (FFailureLog->ShouldLog(path)) RecordEvent(text);
}

// Lefts are set back to 0 so a new title starts scrolling from its start. When rfXSurname holds
// "y", the artist name is turned surname first. The track title is cut to 999 characters.
void TMainForm::LoadPlayerTitles(std::int32_t line) {
  const std::string record = FLibrary->Database().Strings(line);
  ArtistLbl->SetLeft(0);
  AlbumLbl->SetLeft(0);
  TrackLbl->SetLeft(0);
  std::string artist = UpperCase(GetArtist(record));
  if (GetField(record, rfXSurname) == "y") artist = SurnameFirst(artist);
  ArtistLbl->SetCaption(artist);
  AlbumLbl->SetCaption(UpperCase(GetField(record, rfAlbum)));
  TrackLbl->SetCaption(LeftCharacters(UpperCase(GetField(record, rfTrack)), 999));
}

// A null exception_ptr means the player started. Otherwise the exception is rethrown only to read
// its message for the log, and false is returned.
bool TMainForm::StartAudioPlayer(std::int32_t position) {
  const std::exception_ptr failed = ::StartAudioPlayer(*FPlayerPort, position);
  if (!failed) return true;
  // The path is read before logging so that the event names the file that failed.
  const std::string path = AudioPlayer->FileName();
  try {
    std::rethrow_exception(failed);
  } catch (const std::exception& e) {
    ReportPlayFailure(path, "Can't play MP3 file: " + path + ": " + e.what());
  }
  return false;
}

// The fade length comes from the callers: 1000 for a track-list pick, 2000 for Next and Prev.
void TMainForm::StopPlayingCurrentTrack(std::int32_t fadeLength) {
  ::StopPlayingCurrentTrack(*FPlayerPort, FPresets->StartPos(), fadeLength);
}

// The artist caption is left as it is; PlayNextTrack sets it through ShowIdleTexts right after
// this call.
void TMainForm::ClearPlayerDisplay() {
  FTrackActive = false;
  ArtistLbl->SetLeft(0);
  AlbumLbl->SetCaption("");
  AlbumLbl->SetLeft(0);
  TrackLbl->SetCaption("");
  TrackLbl->SetLeft(0);
  TrackPosSlider->SetPosition(0);
  FLibrary->SetCurrentLine(-1);
  ShowTransportLamps(false, false, false, false);
}

void TMainForm::ClearPlayHistory() { FHistory->ClearPlayHistory(); }

// ---- Transport -----------------------------------------------------------------------------

void TMainForm::PlayButtonClick(TObject*) {
  // The restore cannot run under library work; the press is kept for later
  // whole (its first-press mark included), not spent in part.
  if (PlayRestores() && RefusedForLibraryWork()) return;
  // Clears the key hold-off that list clicks set to ListKeyHoldOff.
  FKeyHoldOff = 0;
  ShowSwitchLamp(FTimerSwitch->PlayPressed());
  // A playlist that has played to its end starts over on this press.
  if (FPlayList->EndOfPlayList()) FPlayList->ResetPlayList();
  // A paused player is resumed through PauseButtonClick instead of being restarted.
  if ((FPlayerPort->State() & PlayerPausedBit) != 0) {
    PauseButtonClick(this);
  } else if (FLibrary->CurrentLine() >= 0) {
    // The presets are handed to the player before it starts at the preset start position.
    FPresets->HandTo(*FPlayerPort);
    ShortMsg->Hide();
    DrawTrackBar();
    if (StartAudioPlayer(FPresets->StartPos())) {
      ShowTransportLamps(false, true, false, false);
      FTrackActive = true;
      // The failure log is reset only when the port reports playing, not merely when the start
      // call succeeded.
      if ((FPlayerPort->State() & PlayerPlayingBit) != 0) FFailureLog->TrackStarted();
    } else {
      // A track that does not start is not shown as playing; the next tick
      // moves on.
      ShowPlayFailure(MusicFileUnplayableText);
      ShowTransportLamps(false, false, false, false);
      FTrackActive = false;
    }
  } else if (FPlayList->Count() == 0 && FResumeOnFirstPlay) {
    ResumePlaying();
  }
  // Cleared on every press that gets this far, so only the first press can restore.
  FResumeOnFirstPlay = false;
}

// True exactly when a press would take the ResumePlaying branch above: not paused, no current
// line, an empty playlist and the first-press mark still set.
bool TMainForm::PlayRestores() const {
  return (FPlayerPort->State() & PlayerPausedBit) == 0 && FLibrary->CurrentLine() < 0 && FPlayList->Count() == 0 &&
         FResumeOnFirstPlay;
}

void TMainForm::PauseButtonClick(TObject*) {
  // A temporary message with more than one count left is cut to one.
  if (FCounts.TempMessage.Value() > 1) FCounts.TempMessage.Set(1);
  const TPauseAction done = PauseOrResume(*FPlayerPort);
  // When neither a pause nor a resume happened, the lamps stay as they are.
  if (done == TPauseAction::None) return;
  PlayLED->SetEnabled(done == TPauseAction::Resumed);
  PauseLED->SetEnabled(done == TPauseAction::Paused);
}

void TMainForm::ShowSwitchLamp(TSwitchLamp lamp) {
  // An Out lamp turns the switch lamp off only while the timer switch is not on.
  if (lamp == TSwitchLamp::Out) {
    if (!FTimerSwitch->On()) TimeSwitchModeLED->SetEnabled(false);
    return;
  }
  TimeSwitchModeLED->SetEnabled(true);
  TimeSwitchModeLED->SetLEDColor(lamp == TSwitchLamp::Red ? clRed : clYellow);
}

// Reports whether the press left the player paused.
bool TMainForm::PausePlayer() {
  PauseButtonClick(this);
  return (FPlayerPort->State() & PlayerPausedBit) != 0;
}

// The selected row indexes FTrackItems, and the pick is handed to the playlist before the current
// track is faded out.
void TMainForm::TrackListDblClick(TObject*) {
  const std::int32_t selected = SelectedIndex(*TrackList);
  // The pick is a library line, which the work may move.
  if (selected < 0 || RefusedForLibraryWork()) return;
  FPlayList->SetTrackListPick(FTrackItems[static_cast<std::size_t>(selected)].Record);
  StopPlayingCurrentTrack(1000);
}

// Only the Next lamp is lit while the track fades. The next tick picks what follows.
void TMainForm::NextButtonClick(TObject*) {
  ShowTransportLamps(false, false, false, true);
  StopPlayingCurrentTrack(2000);
}

void TMainForm::PrevButtonClick(TObject*) {
  // When the history cannot step back, nothing changes and the current track keeps playing.
  if (!FHistory->StepBack(FTrackActive)) return;
  ShowTransportLamps(true, false, false, false);
  StopPlayingCurrentTrack(2000);
}

// With a non-empty list, an ended list is reset and the end mark cleared, so turning repeat on or
// off does not leave the list stuck at its end.
void TMainForm::RepeatBtnClick(TObject*) {
  FPlayList->SetRepeatOn(!FPlayList->RepeatOn());
  if (FPlayList->Count() > 0) {
    if (FPlayList->EndOfPlayList()) FPlayList->ResetPlayList();
    FPlayList->SetEndOfPlayList(false);
  }
}

void TMainForm::ShuffleBtnClick(TObject*) { FPlayList->SetShuffleOn(!FPlayList->ShuffleOn()); }

void TMainForm::ShowPlayModes() {
  RepeatLED->SetEnabled(FPlayList->RepeatOn());
  ShuffleLED->SetEnabled(FPlayList->ShuffleOn());
}

// Stops the tick and pauses a playing track. The titles are kept so that StartEverything can put
// them back.
void TMainForm::StopEverything() {
  HiTimer->SetEnabled(false);
  FSavedTitles[0] = ArtistLbl->Caption();
  FSavedTitles[1] = AlbumLbl->Caption();
  FSavedTitles[2] = TrackLbl->Caption();
  if ((FPlayerPort->State() & PlayerPlayingBit) != 0) PauseButtonClick(this);
}

// Titles are restored even after the program has closed, but the tick and playback restart only
// while it is open. Only a paused player is resumed.
void TMainForm::StartEverything() {
  ArtistLbl->SetCaption(FSavedTitles[0]);
  AlbumLbl->SetCaption(FSavedTitles[1]);
  TrackLbl->SetCaption(FSavedTitles[2]);
  if (FProgramClosed) return;
  HiTimer->SetEnabled(true);
  if ((FPlayerPort->State() & PlayerPausedBit) != 0) PauseButtonClick(this);
}

// ---- Time display and position slider --------------------------------------------------------

void TMainForm::ShowTrackTime(std::int32_t seconds) {
  // TrackTimeDigits splits the seconds into digits. The minus lamp marks a count-down display.
  const TTimeDigits digits = TrackTimeDigits(seconds, FTimeCountUp);
  MinusLED->SetEnabled(digits.Minus);
  sslLED->SetValue(digits.Seconds);
  sshLED->SetValue(digits.SecondsTens);
  mmlLED->SetValue(digits.Minutes);
  mmhLED->SetValue(digits.MinutesTens);
}

// Flips count up or down. The digits change on the next tick or slider move.
void TMainForm::TimePanelClick(TObject*) { FTimeCountUp = !FTimeCountUp; }

// A drag stops the tick from moving the slider until TrackPosSliderTrackEnd.
void TMainForm::TrackPosSliderTrack(TObject*) {
  FKeyHoldOff = 0;
  FSliderDragging = true;
  ShortMsg->Hide();
}

// Changes the tick makes while no drag is going on are ignored here; FollowActiveTrack shows the
// time itself.
void TMainForm::TrackPosSliderChange(TObject*) {
  if (!FSliderDragging) return;
  ShowTrackTime(TrackTimeShown(TrackPosSlider->Position(), TrackPosSlider->MaxValue(), FTimeCountUp));
}

// The player restarts at the dropped position and the presets are told of the seek before the drag
// flag clears.
void TMainForm::TrackPosSliderTrackEnd(TObject*) {
  const std::int32_t position = TrackPosSlider->Position();
  StartAudioPlayer(position);
  FPresets->Seeked(*FPlayerPort, position);
  SetActiveControl(nullptr);
  FSliderDragging = false;
}

// Up and Down hand focus to the volume slider. Any other key counts as a drag, which the key-up
// handler below ends by seeking.
void TMainForm::TrackPosSliderKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  if (Key == kKeyUp || Key == kKeyDown) {
    if (MasterVolumeSlider->CanFocus()) MasterVolumeSlider->SetFocus();
    FSliderDragging = false;
  } else {
    FSliderDragging = true;
  }
}

void TMainForm::TrackPosSliderKeyUp(TObject* Sender, std::uint16_t&, TShiftState) { TrackPosSliderTrackEnd(Sender); }

// Left and Right are consumed (Key set to 0) so the volume does not move, and focus goes to the
// position slider.
void TMainForm::MasterVolumeSliderKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  FKeyHoldOff = 0;
  if (Key != kKeyLeft && Key != kKeyRight) return;
  Key = 0;
  if (TrackPosSlider->CanFocus()) TrackPosSlider->SetFocus();
}

void TMainForm::MasterVolumeSliderTrack(TObject*) { FKeyHoldOff = 0; }

// ---- Presets ---------------------------------------------------------------------------------

void TMainForm::DrawTrackBar() {
  const std::int32_t length = FPlayerPort->Length();
  // With no known length there is nothing to scale the sections against.
  if (length <= 0) return;
  const TTrackPresets& p = *FPresets;
  // TrackBarSections fits the start, fade-in, end and fade-out onto the bar's width. When it gives
  // nothing, the lamps keep their old bounds.
  const std::optional<TTrackBarSections> sections = TrackBarSections(
      TrackBar->Width(), length, {p.StartPos(), p.FadeInLength(), p.EndPos(), p.FadeOutLength()});
  if (!sections) return;
  TKoLED* const lamps[] = {TB1, TB2, TB3, TB4, TB5};
  // Each of the five lamps takes its section's left and width and keeps its own top and height.
  for (std::size_t i = 0; i < std::size(lamps); ++i)
    lamps[i]->SetBounds((*sections)[i].Left, lamps[i]->Top(), (*sections)[i].Width, lamps[i]->Height());
}

void TMainForm::SetStartMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  FCounts.PresetCover.Set(kPresetCoverSeconds);
  // A start press marks the presets changed only when SetStartDown reports a change. An end press
  // always marks them.
  if (FPresets->SetStartDown(*FPlayerPort)) ShowPresetsChanged();
}

void TMainForm::SetStartMouseUp(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  FPresets->SetStartUp(*FPlayerPort);
  DrawTrackBar();
}

void TMainForm::SetEndMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  FCounts.PresetCover.Set(kPresetCoverSeconds);
  FPresets->SetEndDown(*FPlayerPort);
  ShowPresetsChanged();
  DrawTrackBar();
}

void TMainForm::SetEndMouseUp(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  FPresets->SetEndUp(*FPlayerPort);
  DrawTrackBar();
}

// The cover over the preset controls: opened to a strip at its left, it
// closes itself a minute after the last use (not while presets are unsaved).
void TMainForm::PresetCoverPanelClick(TObject*) {
  // A click on a closed cover opens it to the strip and starts its count. A click on the strip
  // closes it.
  if (PresetCoverPanel->Width() != kPresetCoverStrip) {
    PresetCoverPanel->SetWidth(kPresetCoverStrip);
    FCounts.PresetCover.Set(kPresetCoverSeconds);
    return;
  }
  ClosePresetCover();
}

void TMainForm::ClosePresetCover() {
  if (PresetCoverPanel->Width() != kPresetCoverStrip) return;
  // Covers up to 4 pixels past the controls' right edge. With controls at left 100 and width 200
  // and the cover at left 50, the width is 100+200+4-50 = 254.
  PresetCoverPanel->SetWidth(PresetControls->Left() + PresetControls->Width() + 4 - PresetCoverPanel->Left());
  // A count of 1 leaves the closed cover with just one count to go.
  FCounts.PresetCover.Set(1);
}

void TMainForm::ShowPresetsChanged() { SaveTrackSettings->Font()->SetColor(clYellow); }

// The sliders show the volume and pitch, and the player takes them as the
// sliders hold them.
void TMainForm::ShowPresetSliders(const TPresetSliders& sliders) {
  // Shown, not moved: the record keeps what it holds (a volume of -1 shown
  // as 0 must not be stored as 0).
  const bool wasShowing = std::exchange(FShowingPresets, true);
  // The player gets the slider's own position after setting, not the raw value passed in.
  VolumeControl->SetPosition(sliders.Volume);
  FPlayerPort->SetVolume(VolumeControl->Position());
  PitchSlider->SetPosition(sliders.Pitch);
  FPlayerPort->SetPitch(PitchSlider->Position());
  // Restored instead of cleared, so a nested call does not end an outer call's guard.
  FShowingPresets = wasShowing;
}

// A user move of the volume slider marks the presets as changed and keeps the cover open.
void TMainForm::VolumeControlTrack(TObject*) {
  FCounts.PresetCover.Set(kPresetCoverSeconds);
  FPresets->SliderMoved();
  ShowPresetsChanged();
}

void TMainForm::VolumeControlChange(TObject*) {
  // Changes made while the presets are being shown do not reach the presets model.
  if (FShowingPresets) return;
  FPresets->VolumeChange(*FPlayerPort, VolumeControl->Position());
}

void TMainForm::PitchSliderChange(TObject*) {
  if (FShowingPresets) return;
  FPresets->PitchChange(*FPlayerPort, PitchSlider->Position());
}

void TMainForm::SaveTrackSettingsClick(TObject*) {
  FCounts.PresetCover.Set(kPresetCoverSeconds);
  // The button turns silver only when Save reports success.
  if (FPresets->Save(VolumeControl->Position())) SaveTrackSettings->Font()->SetColor(clSilver);
}

void TMainForm::ResetPresetBtnClick(TObject*) {
  FCounts.PresetCover.Set(kPresetCoverSeconds);
  // Reset gives nothing when there is nothing to reset, and then nothing else happens.
  const std::optional<TPresetSliders> sliders = FPresets->Reset(*FPlayerPort);
  if (!sliders) return;
  ShowPresetSliders(*sliders);
  StartAudioPlayer(0);
  DrawTrackBar();
  SaveTrackSettings->Font()->SetColor(clSilver);
  PlayButtonClick(this);
}

// ---- Panels and thumbs -----------------------------------------------------------------------

void TMainForm::GuagePanelClick(TObject*) {
  // Each gauge is toggled on its own, so the two flip together only if they started in the same
  // state.
  LAudioLevelGuage->SetEnabled(!LAudioLevelGuage->Enabled());
  RAudioLevelGuage->SetEnabled(!RAudioLevelGuage->Enabled());
}

void TMainForm::CDPlayerHelpBtnClick(TObject*) { ToggleHelp(); }

namespace {

// The groove's last stroke ends at lastTop below the frame's top.
void DrawThumb(TCanvas* canvas, TRect rect, TColor colour, std::int32_t lastTop) {
  // A white stroke runs across the top and down the middle, and a grey one runs along the bottom
  // and up beside it to lastTop. With 2 it meets the white top; with 3 it stops one pixel lower.
  Frame3D(canvas, rect, clBtnHighlight, clBtnShadow, 1);
  canvas->Brush()->SetColor(colour);
  canvas->FillRect(rect);
  const std::int32_t mid = (rect.Left + rect.Right) / 2;
  canvas->Pen()->SetColor(clWhite);
  canvas->MoveTo(mid + 1, rect.Top + 2);
  canvas->LineTo(mid, rect.Top + 2);
  canvas->LineTo(mid, rect.Bottom - 2);
  canvas->Pen()->SetColor(clGray);
  canvas->LineTo(mid + 1, rect.Bottom - 2);
  canvas->LineTo(mid + 1, rect.Top + lastTop);
}

} // namespace

void TMainForm::TrackPosSliderDrawThumb(TObject* Sender, TCanvas* aCanvas, TRect aRect, bool, bool) {
  // Sender must be a TKoCustomSlider for the cast to read its thumb colour.
  DrawThumb(aCanvas, aRect, static_cast<TKoCustomSlider*>(Sender)->ThumbColor(), 2);
}

void TMainForm::MasterVolumeSliderDrawThumb(TObject* Sender, TCanvas* aCanvas, TRect aRect, bool, bool) {
  DrawThumb(aCanvas, aRect, static_cast<TKoCustomSlider*>(Sender)->ThumbColor(), 3);
}
