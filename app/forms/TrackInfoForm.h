#pragma once
// The track information window: one library record's names, comment, year,
// genres, tempo, loudness and views, edited in place in the library, and
// the ID3v1 tag of its MPEG file, which a button writes into the file. Its
// components come from "TTrackInfoForm.txt"; it has no border and is
// dragged by its title and views panels.
//
// The record is held by its key: the library may be sorted while the
// window shows, and every edit finds the record anew. The tag side belongs
// to the file it was read from: tag edits not yet written are offered for
// writing into that file before another record is shown or the window is
// left, and a file that cannot be read leaves the tag side empty and
// disabled.
//
// The main window gives it the library, the genre list, the view names and
// callbacks for what is the main window's; the window never reaches back
// into the main window.

#include "app/library/GenreList.h"
#include "app/library/LibraryRenames.h"
#include "app/library/ViewNames.h"
#include "audio/KoMPType.h"
#include "platform/gui/Forms.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TKoNumberEdit;
class TLabel;
class TLibraryDb;
class TLibraryView;
class TPanel;
class TRadioButton;

// Who opened the window: its focus goes back there when it closes.
enum TTrackInfoOpener : std::int32_t { toTrackList = 1, toPlayControl = 2, toPlayList = 3 };
// The main window's lists whose captions come from the records.
enum TLibraryListKind : std::uint8_t { llArtists, llAlbums, llTracks };

inline constexpr const char* TrackInfoNoTagText = "This MPEG File has no ID3 Tag.";
inline constexpr const char* TrackInfoUnreadableText = "This MPEG File cannot be read.";
inline constexpr const char* TrackInfoUpdatedText = "ID3 Tag updated.";
inline constexpr const char* TrackInfoIOErrorText = "IO Error occurred, see event log.";
inline constexpr const char* AppendTagCaption = "Append ID3 Tag to File";
inline constexpr const char* UpdateTagCaption = "Update File's ID3 Tag Info";
inline constexpr const char* UnsavedTagQuestion = "Changes to ID3 Tag have not been saved.\rSave ?";

class TTrackInfoForm : public TForm {
public:
  explicit TTrackInfoForm(TComponent* owner);
  ~TTrackInfoForm() override;

  // Shows the record with this key (the window too, when hidden), opened
  // by opener. Tag edits not yet written are offered for their own file
  // first, and an edit of the record shown before is committed to it.
  void DisplayTrackInfo(TTrackInfoOpener opener, const std::string& key);
  // Captions and checks of the genre boxes from the genre list's order.
  void RefreshGenre();
  void RefreshGenreChecks();
  // The slot genre box k stands for.
  std::int32_t GetGenreIndex(std::int32_t k) const;
  // The view boxes' captions from the view names (the main window renamed one).
  void RefreshViewNames();
  // The view boxes' checks from the record (the main window changed its views).
  void RefreshViewCheckBoxes();

  const std::string& Key() const { return FKey; }
  TTrackInfoOpener Opener() const { return FOpener; }
  // The file the tag side shows and writes; "" while it shows none.
  const std::string& TagFile() const { return FTagFile; }
  bool HasTag() const { return FHasTag; }
  bool TagEdited() const { return FTagEdited; }
  bool EditPending() const { return FEditPending; }

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void DbEditEnter(TObject* Sender);
  void DbEditExit(TObject* Sender);
  void DbEditChange(TObject* Sender);
  void DbEditKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void DbEditKeyPress(TObject* Sender, char32_t& Key);
  void TagEditChange(TObject* Sender);
  // An emptied track number or year becomes "0".
  void TagNumberExit(TObject* Sender);
  void ID3GenreSelectChange(TObject* Sender);
  void GenreBoxClick(TObject* Sender);
  void ViewBoxClick(TObject* Sender);
  void TempoClick(TObject* Sender);
  void LoudnessClick(TObject* Sender);
  // A right press on a genre or view box renames it.
  void BoxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  // F2 renames a genre or view box; Esc leaves the window.
  void BoxKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void CaptionEditKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void CaptionEditKeyPress(TObject* Sender, char32_t& Key);
  void CaptionEditExit(TObject* Sender);
  void AppendAddBtnClick(TObject* Sender);
  void CopyDBToID3BtnClick(TObject* Sender);
  void SortDBBtnClick(TObject* Sender);
  void CloseMusicTypeBtnClick(TObject* Sender);
  // A left press on the title or views panel (or their labels) moves the window.
  void PanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);

  // ---- Set by the main window before the first showing ----
  TLibraryDb* Library = nullptr;
  // The current view, shown by the main window's lists.
  TLibraryView* View = nullptr;
  TGenreList* Genres = nullptr;
  TViewNames* ViewNames = nullptr;
  // The ID3 genre names with "Undefined" last; none leaves the genre box empty.
  std::vector<std::string> Id3GenreNames;
  // Reads a file's tag; false when the file's information cannot be read.
  // Empty: through the MPEG module.
  std::function<bool(const std::string& fileName, TKoID3Tag& tag)> ReadTag;
  // The playlist lines of a record show its fields again.
  std::function<void(const std::string& key)> OnRefreshPlayListLines;
  // A list's captions come from the records again.
  std::function<void(TLibraryListKind list)> OnRecaptionList;
  // The player's titles come from the loaded track's record again.
  std::function<void()> OnRetitlePlayer;
  // The library view is loaded again (sorting the library when needed).
  std::function<void()> OnLoadView;
  // The main window's temporary message (text, duration argument).
  std::function<void(const std::string& text, std::int32_t seconds)> OnTemporaryMessage;
  // A line for the event log.
  std::function<void(const std::string& text)> OnRecordEvent;
  // The view names changed: the view buttons take them and they are saved.
  std::function<void()> OnViewNamesChanged;
  // The opener's list (track list or playlist) shows its selected item
  // again and takes the focus, with the main window in front.
  std::function<void(TTrackInfoOpener opener)> OnFocusOpener;
  // True while the window is active, false after: the secondary-window mark.
  std::function<void(bool active)> OnSecondaryActive;
  // F1: the main window's help mode.
  std::function<void()> OnHelpKey;
  // Mouse moves over the window and its controls (help mode's hints).
  TMouseMoveEvent OnMouseMoved;

  // ---- Components of the layout ----
  TPanel* FramePanel = nullptr;
  TPanel* TitlePanel = nullptr;
  TGroupBox* DBPanel = nullptr;
  TEdit* Artist1Edit = nullptr;
  TEdit* Artist2Edit = nullptr;
  TEdit* AlbumEdit = nullptr;
  TEdit* TrackEdit = nullptr;
  TEdit* CommentEdit = nullptr;
  TEdit* KoYearEdit = nullptr;
  TGroupBox* Genre = nullptr;
  std::array<TCheckBox*, GenreSlotCount> GenreBoxes{};
  TGroupBox* TempoPanel = nullptr;
  TRadioButton* TempoS = nullptr;
  TRadioButton* TempoM = nullptr;
  TRadioButton* TempoF = nullptr;
  TGroupBox* LoudnessPanel = nullptr;
  TRadioButton* LoudnessS = nullptr;
  TRadioButton* LoudnessM = nullptr;
  TRadioButton* LoudnessL = nullptr;
  TButton* SortDBBtn = nullptr;
  TPanel* ViewsPanel = nullptr;
  TLabel* ViewsLabel = nullptr;
  std::array<TCheckBox*, LibraryViewCount> ViewBoxes{};
  TGroupBox* TagPanel = nullptr;
  TEdit* ID3ArtistEdit = nullptr;
  TEdit* ID3AlbumEdit = nullptr;
  TEdit* ID3TrackEdit = nullptr;
  TEdit* ID3CommentEdit = nullptr;
  TKoNumberEdit* ID3TrackNoEdit = nullptr;
  TEdit* ID3YearEdit = nullptr;
  TComboBox* ID3GenreSelect = nullptr;
  TLabel* ID3GenreNumber = nullptr;
  TLabel* TagMsg = nullptr;
  TLabel* MPEGFileName = nullptr;
  TButton* AppendAddBtn = nullptr;
  TButton* CopyDBToID3Btn = nullptr;
  TButton* CloseMusicTypeBtn = nullptr;
  TEdit* CaptionEdit = nullptr;

private:
  void FindComponents();
  void SetHints();
  // The record's list index now (-1 when it left the library) and its text.
  std::int32_t RecordIndex() const;
  std::string Record() const;

  // ---- The database side ----
  void FillDatabaseSide(const std::string& record);
  // Sets an edit's text without it counting as the user's edit.
  void SetEditText(TEdit* edit, const std::string& text);
  bool IsDbEdit(const TObject* control) const;
  // Writes the edit into the record when its trimmed text differs from the
  // text it held when entered.
  void CommitEdit(TEdit* edit);
  // The focused database edit's commit (there is no exit when the window is
  // left or another record is shown).
  void CommitFocusedEdit();
  void StoreEdit(TEdit* edit, const std::string& text);
  void AfterNameEdit(const std::vector<std::string>& keys, TLibraryListKind list, bool anyLoadedTrack);
  void RefreshPlayListLines(const std::vector<std::string>& keys);
  void WriteField(std::int32_t n, const std::string& value);
  void SetTempoRadios(const std::string& record);
  void EnableSortButton();
  void SortDatabase();

  // ---- The tag side ----
  void FillTagSide(const std::string& fileName);
  void ShowTag(const TKoID3Tag& tag);
  void ShowNoTag();
  void ClearTagEdits();
  void EnableTagSide(bool enabled);
  void SelectId3Genre(std::int32_t genreNumber);
  bool WriteTag();
  // Tag edits not yet written: asks, then writes them into their file or
  // lets them go.
  void OfferUnsavedTag();

  // ---- Boxes and their renames ----
  void BeginRename(TCheckBox* box);
  void AcceptRename();
  void EndRename(bool restore);
  std::int32_t GenreBoxIndex(const TObject* box) const;
  std::int32_t ViewBoxIndex(const TObject* box) const;
  void WriteGenres();

  // ---- Leaving ----
  // What leaving the window does: the focused edit committed, unsaved tag
  // edits offered.
  void LeaveWindow();
  void CloseWindow();
  void SetSecondaryActive(bool active);

  std::string FKey;
  TTrackInfoOpener FOpener = toTrackList;
  std::string FTagFile;
  bool FHasTag = false;
  bool FEditPending = false;
  bool FTagEdited = false;
  // The text the entered database edit held then (Esc, change test).
  TEdit* FEnteredEdit = nullptr;
  std::string FEntryText;
  // The program fills the edits: their changes are not the user's.
  bool FFilling = false;
  // Leaving runs once at a time (its question deactivates the window).
  bool FLeaving = false;
  // The box CaptionEdit renames, and its caption before.
  TCheckBox* FRenamedBox = nullptr;
  std::string FRenamedCaption;
};

extern TTrackInfoForm* TrackInfoForm;
