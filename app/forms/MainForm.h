#pragma once
// The main window: start-up, the 1 s tick, the message panel, the library
// commands it forwards to the library models, and the switch-off that
// saves everything and ends the program. Its components come from the
// layout "TMainForm.txt".

#include "app/library/LibraryView.h"
#include "app/forms/WindowArrangement.h"
#include "app/play/CountDown.h"
#include "app/play/CoverBoxHop.h"
#include "app/play/PlayerDisplay.h"
#include "platform/gui/Forms.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TButton;
class TDragObject;
class TEdit;
class TEventLog;
class TGenreList;
class TImageList;
class TKoBitmapButton;
class TKoSpeedButton;
class TListColumn;
class TListItem;
enum TItemChange : std::uint8_t;
class TListView;
class TPlayList;
class TSavedPlayLists;
class TPlayHistory;
class TPlaySequence;
class TTrackPresets;
class TTimerSwitch;
class TClockModel;
enum class TSwitchLamp : std::uint8_t;
class TPlayFailureLog;
struct TPresetSliders;
class TPlayerPort;
class TKoHiTimer;
struct TKeyState;
enum TKeyCommand : std::uint8_t;
class TNamedMutex;
class TKoConnector;
class TKoLED;
class TKoLEDDigit;
class TKoSlider;
class TKoMixerSlider;
class TKoLevel;
class TKoPanel;
class TKoSpectrum;
class TImage;
class TControl;
class TViewNames;
class TFindFile;
class TKoAudioPlayer;
class TLabel;
class TLibraryDb;
class TLibraryScan;
class TMemo;
class TPanel;
class TSettings;
class TTimer;

// What a held button repeats on the 100 ms tick (RepeatCode).
enum TRepeatCode : std::int32_t {
  rcNone,
  rcViewsLeft,
  rcViewsRight,
  rcPromote,
  rcDemote,
  rcDeleteTrack
};

class TMainForm : public TForm {
public:
  explicit TMainForm(TComponent* owner);
  ~TMainForm() override;

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void DelayTimerTimer(TObject* Sender);
  void ScanForFilesClick(TObject* Sender);
  // Library side (MainFormLibrary.cpp).
  void UserButtonClick(TObject* Sender);
  void UserButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void ButtonEditEnter(TObject* Sender);
  void ButtonEditExit(TObject* Sender);
  void ButtonEditKeyPress(TObject* Sender, char32_t& Key);
  void UsersLeftClick(TObject* Sender);
  void UsersRightClick(TObject* Sender);
  void UsersLeftMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void UsersRightMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void UsersArrowMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void CurrentViewNameMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void ShowAllBtnClick(TObject* Sender);
  void FilterOnOffBtnClick(TObject* Sender);
  void FilterBtnClick(TObject* Sender);
  void ArtistListMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void AlbumListMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void TrackListMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void ArtistListEnter(TObject* Sender);
  void AlbumListEnter(TObject* Sender);
  void TrackListEnter(TObject* Sender);
  void KoLabel2Click(TObject* Sender);
  // Playlist side (MainFormPlayList.cpp).
  void PlaySelectedBtnClick(TObject* Sender);
  void PromoteBtnClick(TObject* Sender);
  void DemoteBtnClick(TObject* Sender);
  void DeleteTrackBtnClick(TObject* Sender);
  void ClearPlayListBtnClick(TObject* Sender);
  void NoDupsButtonClick(TObject* Sender);
  void PlayListViewDblClick(TObject* Sender);
  void TrackListDblClick(TObject* Sender);
  void DeleteTrackBtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void PromoteBtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void DemoteBtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void PlayListViewSelectItem(TObject* Sender, TListItem* Item, bool Selected);
  void PlayListViewChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void PlayListNamesViewChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void PlayListViewColumnClick(TObject* Sender, TListColumn* Column);
  void PlayListNamesViewColumnClick(TObject* Sender, TListColumn* Column);
  // The player's own clear button.
  void KoSpeedButton1Click(TObject* Sender);
  // The list view keeps no lines: each row is filled from the playlist when shown.
  void PlayListViewData(TObject* Sender, TListItem* Item);
  void PlayListLabelClick(TObject* Sender);
  // Player strip (MainFormPlayer.cpp).
  void HiTimerTimer(TObject* Sender);
  void PowerSwitchClick(TObject* Sender);
  void PlayButtonClick(TObject* Sender);
  void PauseButtonClick(TObject* Sender);
  void NextButtonClick(TObject* Sender);
  void PrevButtonClick(TObject* Sender);
  void RepeatBtnClick(TObject* Sender);
  void ShuffleBtnClick(TObject* Sender);
  void TrackPosSliderChange(TObject* Sender);
  void TrackPosSliderTrack(TObject* Sender);
  void TrackPosSliderTrackEnd(TObject* Sender);
  void TrackPosSliderKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void TrackPosSliderKeyUp(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void MasterVolumeSliderKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void MasterVolumeSliderTrack(TObject* Sender);
  void VolumeControlChange(TObject* Sender);
  void VolumeControlTrack(TObject* Sender);
  void PitchSliderChange(TObject* Sender);
  void SetStartMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void SetStartMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void SetEndMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void SetEndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void SaveTrackSettingsClick(TObject* Sender);
  void ResetPresetBtnClick(TObject* Sender);
  void TimePanelClick(TObject* Sender);
  void GuagePanelClick(TObject* Sender);
  void CDPlayerHelpBtnClick(TObject* Sender);
  // Visuals (MainFormVisuals.cpp).
  void SpectrumDblClick(TObject* Sender);
  void ClockPanelDblClick(TObject* Sender);
  void CDCoverDblClick(TObject* Sender);
  void SpectrumMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void OpenMaintPanelBtnClick(TObject* Sender);
  void MaintCoverClick(TObject* Sender);
  void SpareBtnClick(TObject* Sender);
  void EventLogBtnClick(TObject* Sender);
  void EditDataBaseClick(TObject* Sender);
  void ColourChange(TObject* Sender);
  void BlankVisual2DblClick(TObject* Sender);
  void CDCoverMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  // Arrangement and the size button (MainFormArrange.cpp).
  void FormResize(TObject* Sender);
  // The first showing arranges the window for its size.
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void PlayListHeaderPanelResize(TObject* Sender);
  void PlayListViewResize(TObject* Sender);
  void FillerPanelResize(TObject* Sender);
  void SetSizeBtnClick(TObject* Sender);
  void HideTitlebar();
  void ShowTitlebar();
  // The floating cover box (MainFormCoverBox.cpp).
  void CDBoxPictureMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void CDBoxPictureMouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void CDBoxPictureMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void PresetCoverPanelClick(TObject* Sender);
  // Keyboard (MainFormKeys.cpp).
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void FormKeyPress(TObject* Sender, char32_t& Key);
  void ArtistListKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void AlbumListKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void TrackListKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void PlayListViewKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  // The library lists' characters (and their caption editors').
  void LibraryListKeyPress(TObject* Sender, char32_t& Key);
  void KeysToWindowMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  // Library edit mode (MainFormEditMode.cpp).
  void EditModeBtnClick(TObject* Sender);
  void LibraryEditing(TObject* Sender, TListItem* Item, bool& AllowEdit);
  void LibraryEditEnded(TObject* Sender, TListItem* Item, bool Accepted);
  void ArtistListEdited(TObject* Sender, TListItem* Item, std::string& S);
  void AlbumListEdited(TObject* Sender, TListItem* Item, std::string& S);
  void TrackListEdited(TObject* Sender, TListItem* Item, std::string& S);
  void ArtistListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void AlbumListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  // Dragging music onto the player (MainFormDrag.cpp).
  void TrackListStartDrag(TObject* Sender, TDragObject*& DragObject);
  void AlbumListStartDrag(TObject* Sender, TDragObject*& DragObject);
  void ArtistListStartDrag(TObject* Sender, TDragObject*& DragObject);
  void PlayListViewStartDrag(TObject* Sender, TDragObject*& DragObject);
  // The end of a drag from any of the three library lists.
  void LibraryListEndDrag(TObject* Sender, TObject* Target, std::int32_t X, std::int32_t Y);
  void PlayListViewEndDrag(TObject* Sender, TObject* Target, std::int32_t X, std::int32_t Y);
  void CDPlayerDragOver(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y, TDragState State,
                        bool& Accept);
  void CDPlayerDragDrop(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y);
  void PlayListViewDragOver(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y, TDragState State,
                            bool& Accept);
  void PlayListViewDragDrop(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y);
  void PlayListNamesViewStartDrag(TObject* Sender, TDragObject*& DragObject);
  void PlayListNamesViewEndDrag(TObject* Sender, TObject* Target, std::int32_t X, std::int32_t Y);
  // Saved playlists (MainFormSavedLists.cpp).
  void SaveButtonClick(TObject* Sender);
  void LoadButtonClick(TObject* Sender);
  void AddtoButtonClick(TObject* Sender);
  void DeleteButtonClick(TObject* Sender);
  void PlayListNamesViewClick(TObject* Sender);
  void PlayListNamesViewDblClick(TObject* Sender);
  void PlayListNamesViewMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X,
                                  std::int32_t Y);
  void PlayListNamesViewKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void PlayListNamesViewEdited(TObject* Sender, TListItem* Item, std::string& S);
  void PlayListNamesViewEditing(TObject* Sender, TListItem* Item, bool& AllowEdit);
  void PlayListNamesViewEditEnded(TObject* Sender, TListItem* Item, bool Accepted);
  void PlayListNameEditKeyPress(TObject* Sender, char32_t& Key);
  void PlayListNameEditEnter(TObject* Sender);
  void PlayListNameEditExit(TObject* Sender);
  // Help (MainFormHelp.cpp): most controls' mouse moves.
  void MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void HelpInfoMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  // Clock and timer switch (MainFormClock.cpp).
  void ClockHoursTensMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void ClockHoursUnitsMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void ClockMInsTensMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void ClockMinsUnitsMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void DisplayRealTimeClick(TObject* Sender);
  void DisplayStartTimeClick(TObject* Sender);
  void DisplayStopTimeClick(TObject* Sender);
  void SetSysTimeClick(TObject* Sender);
  void TimeSwitchBtn1Click(TObject* Sender);
  void TimeSwitchBtn2Click(TObject* Sender);
  void TimeSettingsPanelMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void TrackPosSliderDrawThumb(TObject* Sender, TCanvas* aCanvas, TRect aRect, bool Dragged, bool Focused);
  void MasterVolumeSliderDrawThumb(TObject* Sender, TCanvas* aCanvas, TRect aRect, bool Dragged, bool Focused);

  // ---- Start-up and switch-off ----
  // Saves the library and the settings (each tried even after another
  // failed) and ends the program. Runs once; while library work is on the
  // stack it waits until the work has returned.
  void SwitchOff();
  // Logs the end and asks the application to terminate; inside the 1 s tick
  // the rest runs when the tick returns.
  void CloseProgram();

  // ---- Messages ----
  // Adds a line to the message panel, shown and painted at once; seconds: how
  // long the panel stays (0: until cleared).
  void WriteMessage(const std::string& text, std::int32_t seconds);
  void ClearMessages();

  // ---- Library ----
  // Loads the library unless loaded; true when it holds a record. The
  // database button is enabled exactly then.
  bool OpenDB();
  bool CloseDB();
  void Sortdb();
  // Scans the roots listed in the file into the library.
  void FindFiles(const std::string& rootsFile);
  // Scans these roots into the library.
  void FindFiles(const std::vector<std::string>& roots);
  // Fills the artist list and the statistics of the current view; with an
  // empty library writes the three messages and asks for a scan. True when
  // the library holds records.
  bool LoadView();
  void SetDefaultGenre();
  void LoadUserNames();
  void SaveUserNames();
  void ShowSelectedArtistsAlbums();
  void ShowSelectedAlbumsTracks();
  void AddSelectedArtistToPlayList();
  void AddSelectedAlbumToPlayList();
  void ReplacePlayListWithArtist();
  void ReplacePlayListWithAlbum();
  // The selected item of a library list into the current view, or out of it.
  void ToggleArtistSelectedStatus();
  void ToggleAlbumSelectedStatus();
  void ToggleTrackSelectedStatus();
  // The selected track alone at the end of the playlist.
  void AddSelectedTrackToPlayList();

  // ---- Playlist ----
  void SaveCurrentPlayList();
  void ResumePlaying();
  void ShowPlayList();
  void ShowLibrary();
  // The temporary message: text for seconds (0: until replaced); "" hides it.
  void DisplayTemporaryMessage(const std::string& text, std::int32_t seconds);

  // ---- Sequencer and player (MainFormPlayer.cpp) ----
  // Ends the current track: a fade of fadeLength ms when it has played 5 s
  // past its start and is not paused, else at once.
  void StopPlayingCurrentTrack(std::int32_t fadeLength);
  void StopEverything();
  void StartEverything();
  bool LoadPlayer(std::int32_t line);
  void LoadPlayerTitles(std::int32_t line);
  // Seeks and plays (with the retries of ::StartAudioPlayer); false when the
  // player did not start, which is logged once per file.
  bool StartAudioPlayer(std::int32_t position);
  void ClearPlayerDisplay();
  void ShowTrackTime(std::int32_t seconds);
  void DrawTrackBar();
  void ClearPlayHistory();
  bool TrackActive() const { return FTrackActive; }
  bool PlayEnabled() const;
  bool TimeCountUp() const { return FTimeCountUp; }
  TPlayHistory& History() const { return *FHistory; }
  TTrackPresets& Presets() const { return *FPresets; }

  // ---- Main window ----
  void ShowCDCover(std::int32_t line);
  // The cover of the album selected in the library; the playing track's
  // comes back once the keyboard hold-off has run out.
  void DisplaySelectedAlbumsCDCover();
  void ArrangeCDLibraryDisplay();
  void ArrangePlayListDisplay();
  bool CoverBoxOn() const { return FCoverBoxOn; }
  bool CoverPending() const { return FCoverPending; }
  bool HelpOn() const { return FHelpOn; }
  // Help mode on or off, as the help button does.
  void ToggleHelp();
  // The help balloon beside this window (while a viewer shows) or in the
  // middle of the screen.
  void PlaceHelpWindow(bool beside);
  // While the filter window shows, in help mode, the balloon stands at
  // place; afterwards it goes back where it was. A window quit when help was
  // switched on inside it switches help off (quit), as the help button does.
  void PlaceHelpWindowAt(TPoint place);
  void ReturnHelpWindow(bool quit);
  // A secondary window's F1 and mouse moves are this window's help mode; so
  // is the balloon's place when the window asks for it beside this one.
  // (Made for the four secondary windows in MainFormHelp.cpp.)
  template <class TWindow> void ConnectWindowHelp(TWindow& window);
  // The text the help balloon shows.
  const std::string& HelpText() const { return FHelpText; }
  // Shows the visual of a visual panel, stepped to the next when advance.
  void ShowVisual(TPanel* panel, bool advance);
  void OpenCloseTimeSettingsPanel();
  void CloseSetupCoverPanel();
  void ClosePresetCover();
  void UpdateClock();
  void GetSavedPlayLists();
  // ---- Track information (MainFormTrackInfo.cpp) ----
  // Shows a record in the track information window, which was opened from
  // the track list (1), the player's button (2) or the playlist (3).
  void DisplayTrackInfo(std::int32_t opener, std::int32_t record);
  bool TrackInfoShowing() const;
  // The library view loaded again, and the view buttons named from the
  // view names again (saved): for the windows that change them.
  std::function<void()> ReloadView;
  std::function<void()> ViewNamesRenamed;
  // A library list's captions from their records again (0 artists, 1 albums, 2 tracks).
  void RecaptionList(std::int32_t kind);
  // The window's view boxes and their names follow the main window's.
  void TrackInfoViewsChanged();
  void TrackInfoViewNamesChanged();
  void EditCurrentTrackBtnClick(TObject* Sender);
  // While the track information window shows, it follows the track list's selection.
  void TrackListSelectItem(TObject* Sender, TListItem* Item, bool Selected);
  // Reads the ID3 genre names beside the program (start-up).
  void LoadID3GenreList();
  // The ID3 genre names with "Undefined" last; none without the file.
  std::vector<std::string> ID3GenreNames;
  std::string GetVolumeLabel(const std::string& root) const;
  void ProcessOtherMessages(std::int32_t n);

  // ---- Settings and events ----
  void ReadSettings();
  void SaveSettings();
  void RecordEvent(const std::string& text);
  void AppException(TObject* Sender, const Exception& E);
  // A user file could not be written: the text (the file's name and the
  // system's reason) goes on the message panel, to stderr and to the event
  // log, and the program will end with status 1.
  void ReportSaveFailure(const std::string& text);
  bool SavesFailed() const { return FSavesFailed; }
  // A line about a stored file (not read, lines not understood): in the
  // event log and on the message panel.
  void ReportFileEvent(const std::string& text);

  TLibraryDb& Library() const { return *FLibrary; }
  TLibraryView& View() const { return *FView; }
  TPlayList& PlayList() const { return *FPlayList; }
  TGenreList& Genres() const { return *FGenres; }
  TViewNames& ViewNames() const { return *FViewNames; }
  TSavedPlayLists& SavedPlayLists() const { return *FSavedPlayLists; }
  std::int32_t KeyHoldOff() const { return FKeyHoldOff; }
  std::int32_t RepeatCode() const { return FRepeatCode; }
  TSettings& Settings() const { return *FSettings; }
  const std::string& UserFilesDir() const { return FUserFilesDir; }
  std::string UserFile(const std::string& name) const;

  bool FirstTick() const { return FFirstTick; }
  bool DelayTimerBusy() const { return FDelayTimerBusy; }
  bool ClosePending() const { return FClosePending; }
  bool ResumeRequested() const { return FResumeRequested; }
  bool MessagesEnabled() const { return FMessagesEnabled; }
  std::int32_t MessageCount() const { return FCounts.Message.Value(); }
  bool SwitchedOff() const { return FSwitchedOff; }

  // ---- Components of the layout ----
  TPanel* MessagePanel = nullptr;
  TMemo* Messages = nullptr;
  TLabel* Version = nullptr;
  TButton* ScanForFiles = nullptr;
  TButton* EditDataBase = nullptr;
  TFindFile* FileFinder = nullptr;
  TKoAudioPlayer* AudioPlayer = nullptr;
  TTimer* DelayTimer = nullptr;
  TPanel* CDLibraryPanel = nullptr;
  TPanel* UserButtonWindow = nullptr;
  TPanel* UserButtonContainer = nullptr;
  TKoSpeedButton* UsersLeft = nullptr;
  TKoSpeedButton* UsersRight = nullptr;
  TKoBitmapButton* CurrentViewName = nullptr;
  TKoSpeedButton* ShowAllBtn = nullptr;
  TKoSpeedButton* FilterOnOffBtn = nullptr;
  TKoSpeedButton* FilterBtn = nullptr;
  TKoSpeedButton* EditModeBtn = nullptr;
  TKoSpeedButton* EditCurrentTrackBtn = nullptr;
  TLabel* KoLabel2 = nullptr;
  // Saved playlists.
  TPanel* KoPanel3 = nullptr;
  TPanel* SavedPlaylistsButtons = nullptr;
  TPanel* PlayListNameEditPanel = nullptr;
  TEdit* PlayListNameEdit = nullptr;
  TListView* PlayListNamesView = nullptr;
  TKoSpeedButton* SaveButton = nullptr;
  TLabel* LibraryStats = nullptr;
  TEdit* ButtonEdit = nullptr;
  TListView* ArtistList = nullptr;
  TListView* AlbumList = nullptr;
  TListView* TrackList = nullptr;
  TLabel* AlbumListCaption = nullptr;
  TLabel* TrackListCaption = nullptr;
  TPanel* PlayListPanel = nullptr;
  TListView* PlayListView = nullptr;
  TLabel* TotalTracksDisplay = nullptr;
  TLabel* NowPlayingDisplay = nullptr;
  TLabel* TotalPlayingTimeDisplay = nullptr;
  TPanel* TempMsgPanel = nullptr;
  TLabel* TempMsgDisplay = nullptr;
  TImageList* LibraryImages = nullptr;
  TImageList* TrackImages = nullptr;
  TImageList* PlayListImages = nullptr;
  // Player strip.
  TPanel* CDPlayer = nullptr;
  TKoBitmapButton* PowerSwitch = nullptr;
  TKoLED* PowerLED = nullptr;
  TKoLED* KeysActiveLED = nullptr;
  TPanel* TimePanel = nullptr;
  TKoLEDDigit* MinusLED = nullptr;
  TKoLEDDigit* mmhLED = nullptr;
  TKoLEDDigit* mmlLED = nullptr;
  TKoLEDDigit* sshLED = nullptr;
  TKoLEDDigit* sslLED = nullptr;
  TPanel* GuagePanel = nullptr;
  TKoLevel* LAudioLevelGuage = nullptr;
  TKoLevel* RAudioLevelGuage = nullptr;
  TLabel* PlayingFrom = nullptr;
  TLabel* BitRateDisplay = nullptr;
  TLabel* SampleRate = nullptr;
  TLabel* ModeDisplay = nullptr;
  TPanel* ArtistLblPanel = nullptr;
  TPanel* AlbumLblPanel = nullptr;
  TPanel* TrackLblPanel = nullptr;
  TLabel* ArtistLbl = nullptr;
  TLabel* AlbumLbl = nullptr;
  TLabel* TrackLbl = nullptr;
  TPanel* TrackBar = nullptr;
  TKoLED* TB1 = nullptr;
  TKoLED* TB2 = nullptr;
  TKoLED* TB3 = nullptr;
  TKoLED* TB4 = nullptr;
  TKoLED* TB5 = nullptr;
  TKoSlider* TrackPosSlider = nullptr;
  TLabel* ShortMsg = nullptr;
  TKoBitmapButton* PrevButton = nullptr;
  TKoBitmapButton* PlayButton = nullptr;
  TKoBitmapButton* PauseButton = nullptr;
  TKoBitmapButton* NextButton = nullptr;
  TKoBitmapButton* RepeatBtn = nullptr;
  TKoBitmapButton* ShuffleBtn = nullptr;
  TKoLED* PrevLED = nullptr;
  TKoLED* PlayLED = nullptr;
  TKoLED* PauseLED = nullptr;
  TKoLED* NextLED = nullptr;
  TKoLED* RepeatLED = nullptr;
  TKoLED* ShuffleLED = nullptr;
  TKoMixerSlider* MasterVolumeSlider = nullptr;
  TKoSlider* VolumeControl = nullptr;
  TKoSlider* PitchSlider = nullptr;
  TKoSpeedButton* SetStart = nullptr;
  TKoSpeedButton* SetEnd = nullptr;
  TKoBitmapButton* SaveTrackSettings = nullptr;
  TKoSpeedButton* ResetPresetBtn = nullptr;
  TKoLED* TimeSwitchModeLED = nullptr;
  TPanel* VisualPanel1 = nullptr;
  TPanel* ClockPanel = nullptr;
  TKoLEDDigit* ClockHoursTens = nullptr;
  TKoLEDDigit* ClockHoursUnits = nullptr;
  TKoLEDDigit* ClockColon = nullptr;
  TKoLEDDigit* ClockMInsTens = nullptr;
  TKoLEDDigit* ClockMinsUnits = nullptr;
  TLabel* ClockCaption = nullptr;
  // The digits' frame, and the clock's buttons in the time-settings panel.
  TKoPanel* Clock = nullptr;
  TPanel* ClockButtons = nullptr;
  TPanel* TimeSettingsPanel = nullptr;
  TPanel* SpectrumPanel = nullptr;
  TKoSpectrum* Spectrum = nullptr;
  TPanel* CDCoverPanel = nullptr;
  TImage* CDCover = nullptr;
  TLabel* FakeArtistS = nullptr;
  TLabel* FakeAlbumS = nullptr;
  TKoSlider* Colour = nullptr;
  TKoSpeedButton* DisplayRealTime = nullptr;
  TKoSpeedButton* DisplayStartTime = nullptr;
  TKoSpeedButton* DisplayStopTime = nullptr;
  TKoSpeedButton* TimeSwitchBtn1 = nullptr;
  TKoSpeedButton* TimeSwitchBtn2 = nullptr;
  TKoSpeedButton* SetSysTime = nullptr;
  TKoBitmapButton* CDPlayerHelpBtn = nullptr;
  TKoSpeedButton* ClearPlaylist = nullptr;
  TLabel* KoLabel3 = nullptr;
  TLabel* HelpInfo = nullptr;
  TKoConnector* KoConnector1 = nullptr;
  TKoHiTimer* HiTimer = nullptr;
  // Arrangement.
  TPanel* FillerPanel = nullptr;
  TPanel* VisualPanel2 = nullptr;
  TPanel* BlankVisual2 = nullptr;
  TKoBitmapButton* SetSizeBtn = nullptr;
  TPanel* UserSelectionPanel = nullptr;
  TPanel* KoBorder1 = nullptr;
  TPanel* Panel9 = nullptr;
  TPanel* Panel10 = nullptr;
  TPanel* ArtistViewPanel = nullptr;
  TPanel* AlbumViewPanel = nullptr;
  TPanel* TrackViewPanel = nullptr;
  TPanel* PlayListHeaderPanel = nullptr;
  TLabel* PlayListLabel = nullptr;
  TPanel* PlayListBtnPanel = nullptr;
  TPanel* PLTotalTracksPanel = nullptr;
  TPanel* PLTotalTimePanel = nullptr;
  TPanel* PresetControls = nullptr;
  TPanel* PresetCoverPanel = nullptr;
  // The floating cover box.
  TPanel* CDBox = nullptr;
  TImage* CDBoxPicture = nullptr;
  TLabel* FakeArtist = nullptr;
  TLabel* FakeAlbum = nullptr;
  // The 32 view buttons, view k at k - 1.
  std::vector<TKoSpeedButton*> UserButtons;

private:
  class TDelayTimerBusyScope;
  class THiTimerRestart;

  void FindComponents();
  void FindLibraryComponents();
  void FindPlayListComponents();
  void FindPlayerComponents();
  void FindClockComponents();
  void FindVisualComponents();
  void FindArrangementComponents();
  void LoadSizeGlyphs();
  // Puts a visual into visual panel 2 at its place; 0 shows the blank panel.
  void PlaceVisual(TPanel* panel, std::int32_t number, std::int32_t visual);
  // The 1 s tick's keyboard indicator.
  void KeyboardIndicatorTick();
  // What the key tables look at, and the command they chose.
  TKeyState KeyState() const;
  void RunKeyCommand(TKeyCommand command);
  template <class TToggle>
  bool LibraryListEditKey(TListView& list, std::uint16_t& Key, TShiftState Shift, TToggle toggle);
  void FirstTrackInfo(std::uint16_t& Key);
  void PlayListItemTrackInfo();
  void FindSavedListComponents();
  void ConnectSavedPlayLists();
  void ShowSavedPlayLists();
  std::string SelectedSavedPlayList() const;
  void ShowHelpText(const std::string& text);
  // The 1 s tick's move of the cover box on the blank screen.
  void CoverBoxHopTick();
  bool BlankScreenShowing() const;
  // The cover box onto the blank screen, and back.
  void ShowBlankScreen();
  void RestoreFromBlankScreen();
  TPanel* VisualPanelOf(std::int32_t visual) const;
  void AdvanceVisualOf(TControl* visual);
  void ApplyVisualSettings(std::int32_t visual1, std::int32_t visual2, std::int32_t spectrumKind);
  bool LoadCoverPicture(const std::string& trackPath);
  void ShowDrawnCover(const std::string& record);
  void CountDownTick();
  // The clock's digits, colour and caption as the clock model holds them.
  void ShowClock();
  void ShowSwitchLamp(TSwitchLamp lamp);
  void SelectClockMode(std::int32_t mode);
  void RollClockDigit(std::int32_t digit, TMouseButton button);
  void PressTimeSwitch();
  // The 1 s tick's clock, timer switch and panel steps.
  void ClockTick();
  void LoadTransportGlyphs();
  void ResetStartValues();
  void LoadPlayHistory();
  void CreatePlayerModels();
  void SetHints();
  // The player strip's lamps: which of previous, play, pause, next is lit.
  void ShowTransportLamps(bool prev, bool play, bool pause, bool next);
  // The track-over part of the 100 ms tick; false while the track goes on.
  bool FollowActiveTrack();
  void PlayNextTrack();
  // LoadPlayer's steps: the file into the player ("" when it opened, else
  // why not); the titles, presets and stream data of the opened track; the
  // titles of a track that cannot play and the event line for its file.
  std::string OpenTrackFile(const std::string& path);
  void ShowLoadedTrack(std::int32_t line, const std::string& record, const std::string& path);
  void ShowPlayFailure(const char* title);
  void ReportPlayFailure(const std::string& path, const std::string& text);
  void ShowIdleTexts();
  void ScrollTitles();
  void RunRepeat(std::int32_t code);
  bool AskPresetsQuestion();
  void DiscardPresets();
  void ShowPresetsChanged();
  void ShowPresetSliders(const TPresetSliders& sliders);
  void ShowPlayModes();
  // Presses pause; true when the player is paused now.
  bool PausePlayer();
  void CreateModels();
  void ConnectPlayList();
  void SetLibraryColumns();
  void ShowTotals();
  void MirrorPlayList();
  void MirrorPlayListLine(std::int32_t index);
  void FillArtistList(const TViewLoad& load);
  void FillAlbumList(std::int32_t artistItem);
  void FillTrackList(std::int32_t albumItem);
  // The album and track lists' headings read from their records again.
  void RefreshListCaptions();
  // The artist or album list in caption order again; the items of the
  // lists below follow theirs.
  void ResortArtistList();
  void ResortAlbumList();
  // The record test AddItemsToPlayList applies: a record's status alone.
  void AddRange(const std::string& name, std::int32_t first, std::int32_t weight, std::int32_t last);
  void ReplaceWith(TListView& list);
  std::int32_t SelectedIndex(const TListView& list) const;
  void StartRepeat(std::int32_t code);
  std::int32_t ViewOfButton(TObject* button) const;
  void StartupWork();
  void CloseProgramTail();
  void EndModalWork();
  void ShowEditDataBase();
  void PlaceSearchPathsForm();
  // Runs a scan set up with the window's options and reports.
  void RunScan(const std::function<void(TLibraryScan& scan)>& run);
  // A text the user must read (a file problem): shown until cleared, and
  // shown again after a scan has cleared the panel.
  void ShowNotice(const std::string& text);
  // A notice also written to stderr: for what the event log may not hold.
  void ShowFileProblem(const std::string& text);
  // Asked by a scan at each file: lets a close request through and says
  // whether one came.
  bool ScanStopRequested();
  // True (S set back to caption, the user told) while library work runs.
  bool RenameRefusedForWork(const std::string& caption, std::string& S);
  // True, with the temporary message that says why, while library work is
  // on the stack: the command that asks does nothing at all.
  bool RefusedForLibraryWork();
  // Play would restore the restart playlist (nothing loaded, nothing in
  // the playlist, the first press of the run).
  bool PlayRestores() const;
  // The current view's button is the one down.
  void ShowViewButtonDown();
  template <class TItem>
  void ShowSortedItems(TListView& list, const std::vector<TItem>& items, std::int32_t selected);
  void RetitleIfLoadedIn(std::int32_t first, std::int32_t last);
  // The track information window follows a renamed track, and closes.
  void TrackRenamed(std::int32_t record);
  void CloseTrackInfo();

  std::string FProgramDir;
  std::string FUserFilesDir;
  std::unique_ptr<TEventLog> FEventLog;
  std::unique_ptr<TSettings> FSettings;
  std::unique_ptr<TLibraryDb> FLibrary;
  std::unique_ptr<TLibraryView> FView;
  std::unique_ptr<TViewNames> FViewNames;
  std::unique_ptr<TGenreList> FGenres;
  std::unique_ptr<TPlayList> FPlayList;
  std::unique_ptr<TSavedPlayLists> FSavedPlayLists;

  bool FFirstTick = false;
  bool FDelayTimerBusy = false;
  bool FClosePending = false;
  bool FResumeRequested = false;
  bool FMessagesEnabled = false;
  std::int32_t FKeyHoldOff = 0;
  // The held button the 100 ms tick repeats (1 left, 2 right, 5 delete) and
  // the ticks before it starts.
  std::int32_t FRepeatCode = 0;
  std::int32_t FRepeatCount = 0;
  // The view button whose name ButtonEdit edits.
  std::int32_t FEditedView = 0;
  // A secondary window or the view-name edit has the keys: the 1 s tick
  // leaves the focus alone and the keys lamp is out.
  bool FSecondaryInput = false;
  bool FLibraryEditMode = false;
  // Edit mode: show-all as it was before, the lists
  // to sort once their edit is over, the lists' colours outside the mode.
  bool FShowAllBeforeEdit = false;
  bool FArtistListResort = false;
  bool FAlbumListResort = false;
  TColor FListColour = clWindow;
  TColor FListFontColour = clWindowText;
  // The view's track count and seconds of the last LoadView.
  std::int32_t FViewTracks = 0;
  std::int64_t FViewSeconds = 0;
  std::vector<TArtistItem> FArtistItems;
  std::vector<TAlbumItem> FAlbumItems;
  std::vector<TTrackItem> FTrackItems;
  // The artist item whose albums the album list shows (-1 none), and the
  // album item whose tracks alone the track list shows (-1: every listed
  // album's).
  std::int32_t FListedArtist = -1;
  std::int32_t FListedAlbum = -1;
  bool FDatabaseEmpty = true;
  // A close request waits for library work to return.
  bool FCloseWaiting = false;
  bool FSwitchedOff = false;
  bool FSavesFailed = false;
  std::vector<std::string> FNotices;
  std::chrono::steady_clock::time_point FLastClosePoll;
  // CloseProgram's rest waits for the 1 s tick to return.
  bool FCloseTailPending = false;
  // CloseProgram has run: the 100 ms tick stays off.
  bool FProgramClosed = false;

  // Sequencer and player.
  std::unique_ptr<TNamedMutex> FInstanceMutex;
  std::unique_ptr<TPlayerPort> FPlayerPort;
  std::unique_ptr<TPlayHistory> FHistory;
  std::unique_ptr<TPlaySequence> FSequence;
  std::unique_ptr<TTrackPresets> FPresets;
  std::unique_ptr<TPlayFailureLog> FFailureLog;
  bool FTrackActive = false;
  // The preset sliders are being set to a track's values, not moved.
  bool FShowingPresets = false;
  std::unique_ptr<TTimerSwitch> FTimerSwitch;
  std::unique_ptr<TClockModel> FClock;
  bool FTimeCountUp = false;
  bool FSliderDragging = false;
  bool FHelpOn = false;
  std::string FHelpText;
  // Where the balloon stood before the filter window moved it.
  std::optional<TPoint> FHelpReturn;
  bool FResumeOnFirstPlay = true;
  // The 1 s tick's count-downs: message panel, temporary message, visual
  // panel, preset cover.
  TTickCounts FCounts;
  // The maintenance buttons stay open this long after their last use (and
  // after a scan).
  static constexpr std::int32_t VisualPanelSeconds = 30;
  std::string FSavedTitles[3];
  // The scrolling of the artist, album and track titles.
  TTitleScroll FTitleScroll[3];
  TVisuals FVisuals;
  std::int32_t FSpectrumKind = 1;
  // Cover files that could not be read, each reported once.
  std::set<std::string> FBadCovers;
  // A cover waits to be shown for the loaded track.
  bool FCoverPending = false;
  // A text edit has the focus: keys are its own.
  bool FEditFocus = false;
  std::int32_t FTickCount = 0;
  // The library arrangement's last client size, and the playlist columns' last width.
  TArrangedClient FArrangedClient;
  std::int32_t FPlayListColumnsWidth = 0;
  // The floating cover box: open, being dragged, moved by the drag, grabbed at.
  bool FCoverBoxOn = false;
  bool FBoxDragging = false;
  bool FBoxMoved = false;
  std::int32_t FBoxGrabX = 0;
  std::int32_t FBoxGrabY = 0;
  TCoverBoxHop FBoxHop;
};

extern TMainForm* MainForm;

// The name every running copy of the program holds open.
inline constexpr const char* InstanceMutexName = "Tunebarn";

// Observers that a test build installs; the shipped program leaves them empty.
struct TMainFormSeams {
  // The first tick's start-up work is done.
  std::function<void(TMainForm& form)> StartupDone;
  // A window is about to be shown modally by the main window.
  std::function<void(TCustomForm& form)> ModalShowing;
  // The settings are about to be read (a test raises here).
  std::function<void(TMainForm& form)> SettingsReading;
  // A scan of the library is about to start.
  std::function<void(TMainForm& form)> ScanStarting;
  // Makes the player port the window's play models drive (a test puts one
  // of its own in place of the port over the audio player).
  std::function<std::unique_ptr<TPlayerPort>(TKoAudioPlayer& player)> PlayerPortMaking;
};
TMainFormSeams& MainFormSeams();
