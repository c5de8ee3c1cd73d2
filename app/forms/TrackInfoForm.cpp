/*
 * Shows and edits one library record, found by FKey, beside the ID3 tag of its MPEG file.
 * DisplayTrackInfo switches records: it first lets LeaveWindow commit the focused edit and offer
 * to write unsaved tag edits, then refills both sides with FFilling set, so change handlers do not
 * take the program's own text for user edits. Database edits are stored when their edit is left
 * with changed text, and genre, view, tempo and loudness clicks are written at once. Tag edits
 * reach the file only through WriteTag. Genre and view boxes are renamed through the shared
 * CaptionEdit laid over the box. Closing commits, sorts when the library needs a resort, hides the
 * window and hands focus back through callbacks.
 */
#include "app/forms/TrackInfoForm.h"

#include "app/library/DbFields.h"
#include "app/library/Id3GenreList.h"
#include "app/library/Id3Tag.h"
#include "app/library/Id3TagWriter.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryView.h"
#include "app/library/NewRecord.h"
#include "app/library/TrackEdits.h"
#include "audio/KoMPEG.h"
#include "controls/KoNumEdt.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/KeyCodes.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <exception>
#include <optional>

// The first instance made becomes this global; only that instance clears it.
TTrackInfoForm* TrackInfoForm = nullptr;

namespace {

// Placement when made: this far from the screen's left and bottom edges.
constexpr std::int32_t kLeft = 30;
// FormCreate sets Top to the screen height minus this minus the form height: a 768-pixel screen
// and a 300-pixel form give 428.
constexpr std::int32_t kAboveBottom = 40;
// The rename box stands over a box's caption, right of its check mark.
constexpr std::int32_t kCaptionOffset = 17;
// The rename edit starts 17 pixels right of the box's left edge, one pixel above its top, and is
// 16 pixels narrower than the box.
constexpr std::int32_t kCaptionWidthLess = 16;
// Characters of the file name on one line of its label.
constexpr std::size_t kFileNameWidth = 52;
// The temporary messages of a sort ("999": until replaced).
constexpr std::int32_t kSortMessageSeconds = 999;
// After a sort, "Thanks !" replaces the sorting message for 3 seconds.
constexpr std::int32_t kThanksSeconds = 3;
constexpr const char* kThanksText = "Thanks !";

// Used when no ReadTag is set. A file whose MPEG information cannot be read yields false and
// leaves the tag untouched.
bool ReadTagThroughModule(const std::string& fileName, TKoID3Tag& tag) {
  TKoMpegInfo info;
  if (!ReadMpegFileInfo(fileName, info)) return false;
  tag = info.ID3Tag;
  return true;
}

// The index of a control in an array of them; -1 when not there.
template <class T, std::size_t N>
std::int32_t IndexIn(const std::array<T*, N>& controls, const TObject* control) {
  // Compares pointers only, so a control that is not in the array, or a null one, gives -1.
  const auto at = std::find(controls.begin(), controls.end(), control);
  return at == controls.end() ? -1 : static_cast<std::int32_t>(at - controls.begin());
}

} // namespace

// A second instance leaves the global pointing at the first.
TTrackInfoForm::TTrackInfoForm(TComponent* owner) : TForm(owner) {
  if (TrackInfoForm == nullptr) TrackInfoForm = this;
}

TTrackInfoForm::~TTrackInfoForm() {
  if (TrackInfoForm == this) TrackInfoForm = nullptr;
}

// The numbered boxes are named from 1 ("GenreBox1", "ViewBox1"), while the arrays count from 0.
void TTrackInfoForm::FindComponents() {
  FramePanel = LayoutPart<TPanel>(*this, "FramePanel");
  TitlePanel = LayoutPart<TPanel>(*this, "TitlePanel");
  DBPanel = LayoutPart<TGroupBox>(*this, "DBPanel");
  Artist1Edit = LayoutPart<TEdit>(*this, "Artist1Edit");
  Artist2Edit = LayoutPart<TEdit>(*this, "Artist2Edit");
  AlbumEdit = LayoutPart<TEdit>(*this, "AlbumEdit");
  TrackEdit = LayoutPart<TEdit>(*this, "TrackEdit");
  CommentEdit = LayoutPart<TEdit>(*this, "CommentEdit");
  KoYearEdit = LayoutPart<TEdit>(*this, "KoYearEdit");
  Genre = LayoutPart<TGroupBox>(*this, "Genre");
  for (std::int32_t k = 0; k < GenreSlotCount; ++k)
    GenreBoxes[k] = LayoutPart<TCheckBox>(*this, ("GenreBox" + std::to_string(k + 1)).c_str());
  TempoPanel = LayoutPart<TGroupBox>(*this, "TempoPanel");
  TempoS = LayoutPart<TRadioButton>(*this, "TempoS");
  TempoM = LayoutPart<TRadioButton>(*this, "TempoM");
  TempoF = LayoutPart<TRadioButton>(*this, "TempoF");
  LoudnessPanel = LayoutPart<TGroupBox>(*this, "LoudnessPanel");
  LoudnessS = LayoutPart<TRadioButton>(*this, "LoudnessS");
  LoudnessM = LayoutPart<TRadioButton>(*this, "LoudnessM");
  LoudnessL = LayoutPart<TRadioButton>(*this, "LoudnessL");
  SortDBBtn = LayoutPart<TButton>(*this, "SortDBBtn");
  ViewsPanel = LayoutPart<TPanel>(*this, "ViewsPanel");
  ViewsLabel = LayoutPart<TLabel>(*this, "ViewsLabel");
  for (std::int32_t k = 0; k < LibraryViewCount; ++k)
    ViewBoxes[k] = LayoutPart<TCheckBox>(*this, ("ViewBox" + std::to_string(k + 1)).c_str());
  TagPanel = LayoutPart<TGroupBox>(*this, "TagPanel");
  ID3ArtistEdit = LayoutPart<TEdit>(*this, "ID3ArtistEdit");
  ID3AlbumEdit = LayoutPart<TEdit>(*this, "ID3AlbumEdit");
  ID3TrackEdit = LayoutPart<TEdit>(*this, "ID3TrackEdit");
  ID3CommentEdit = LayoutPart<TEdit>(*this, "ID3CommentEdit");
  ID3TrackNoEdit = LayoutPart<TKoNumberEdit>(*this, "ID3TrackNoEdit");
  ID3YearEdit = LayoutPart<TEdit>(*this, "ID3YearEdit");
  ID3GenreSelect = LayoutPart<TComboBox>(*this, "ID3GenreSelect");
  ID3GenreNumber = LayoutPart<TLabel>(*this, "ID3GenreNumber");
  TagMsg = LayoutPart<TLabel>(*this, "TagMsg");
  MPEGFileName = LayoutPart<TLabel>(*this, "MPEGFileName");
  AppendAddBtn = LayoutPart<TButton>(*this, "AppendAddBtn");
  CopyDBToID3Btn = LayoutPart<TButton>(*this, "CopyDBToID3Btn");
  CloseMusicTypeBtn = LayoutPart<TButton>(*this, "CloseMusicTypeBtn");
  CaptionEdit = LayoutPart<TEdit>(*this, "CaptionEdit");
}

void TTrackInfoForm::SetHints() {
  DBPanel->SetHint("What Tunebarn's database holds for this track. Changes are kept in the database, not in the "
                   "MPEG file.");
  Artist1Edit->SetHint("The artist of the whole album: a change renames the artist of every track of the album.");
  Artist2Edit->SetHint("The artist of this track, when it is not the album's artist.");
  AlbumEdit->SetHint("The album's title: a change renames the album of every track of it.");
  TrackEdit->SetHint("The track's title, by custom starting with its two-digit number.");
  CommentEdit->SetHint("A comment on the track.");
  KoYearEdit->SetHint("The year of the track.");
  Genre->SetHint("The genres of this track, used by the filter. Right-click a genre (or press F2 on it) to rename "
                 "it: Tunebarn keeps its tracks under the new name.");
  TempoPanel->SetHint("The tempo of this track, used by the filter.");
  LoudnessPanel->SetHint("The loudness of this track, used by the filter.");
  SortDBBtn->SetHint("Sort the database now after names were changed. Closing this window sorts it too.");
  ViewsPanel->SetHint("The library views this track belongs to. Right-click a view (or press F2 on it) to rename "
                      "it.");
  TagPanel->SetHint("The ID3 tag stored in the MPEG file itself. Changes go into the file only with the button "
                    "below.");
  ID3GenreSelect->SetHint("The ID3 genre stored in the tag.");
  AppendAddBtn->SetHint("Write these ID3 tag fields into the MPEG file.");
  CopyDBToID3Btn->SetHint("Fill the ID3 tag fields from the database fields.");
  MPEGFileName->SetHint("The MPEG file of this track.");
  CloseMusicTypeBtn->SetHint("Close this window (F3). The database is sorted first when names were changed.");
  TitlePanel->SetHint("Drag the title to move this window.");
}

// FindComponents must run before SetHints and the track limit, which use the bound pointers.
void TTrackInfoForm::FormCreate(TObject*) {
  FindComponents();
  SetHints();
  // Tracks 100 to 255 are as valid in a tag as 1 to 99.
  ID3TrackNoEdit->SetMaxValue(Id3MaxTrack);
  SetLeft(kLeft);
  SetTop(Screen->Height() - kAboveBottom - Height());
}

// ---- The record ----------------------------------------------------------------------------

std::int32_t TTrackInfoForm::RecordIndex() const {
  // Gives -1 without a library, or when the key is no longer in it.
  return Library != nullptr ? RecordIndexOfKey(*Library, FKey) : -1;
}

// With the writes still waiting for library work made on it, so that box
// clicks meanwhile build on each other.
std::string TTrackInfoForm::Record() const { return Library != nullptr ? Library->RecordOfKey(FKey) : std::string(); }

// An unknown key is ignored, and the window keeps the record it showed.
void TTrackInfoForm::DisplayTrackInfo(TTrackInfoOpener opener, const std::string& key) {
  if (Library == nullptr) return;
  const std::int32_t index = RecordIndexOfKey(*Library, key);
  if (index < 0) return;
  // What belongs to the record shown so far goes to it first.
  LeaveWindow();
  EndRename(true);
  // The key is taken from the stored record, not from the argument, so FKey holds the library's
  // own form of it.
  FKey = GetField(Library->Database()[index], rfKey);
  FOpener = opener;
  if (!Visible()) Show();
  const std::string record = Record();
  // Every fill below runs with FFilling set, so neither FEditPending nor FTagEdited is raised by
  // the refill.
  FFilling = true;
  FillDatabaseSide(record);
  FillTagSide(RecordFile(record));
  RefreshViewNames();
  RefreshViewCheckBoxes();
  RefreshGenreChecks();
  SetTempoRadios(record);
  FFilling = false;
  // A focused edit now holds this record's text: that is what it was entered with.
  if (FEnteredEdit != nullptr) FEntryText = FEnteredEdit->Text();
}

// ---- The database side ---------------------------------------------------------------------

void TTrackInfoForm::SetEditText(TEdit* edit, const std::string& text) {
  // Restores the previous FFilling rather than clearing it, so calls made during
  // DisplayTrackInfo's fill keep the guard on.
  const bool filling = FFilling;
  FFilling = true;
  edit->SetText(text);
  FFilling = filling;
}

void TTrackInfoForm::FillDatabaseSide(const std::string& record) {
  SetEditText(TrackEdit, GetField(record, rfTrack));
  SetEditText(Artist1Edit, GetField(record, rfAlbArt));
  SetEditText(AlbumEdit, GetField(record, rfAlbum));
  SetEditText(Artist2Edit, ShownTrackArtist(record));
  SetEditText(CommentEdit, GetField(record, rfComment));
  SetEditText(KoYearEdit, GetField(record, rfYear));
  // The genre names are loaded into the combo once, at the first fill that finds the combo empty
  // and names available.
  if (ID3GenreSelect->Items()->Count() == 0 && !Id3GenreNames.empty()) {
    TStringList names;
    for (const std::string& name : Id3GenreNames) names.Add(name);
    ID3GenreSelect->SetItems(&names);
  }
}

void TTrackInfoForm::SetTempoRadios(const std::string& record) {
  const std::string tempo = GetField(record, rfTempo);
  const std::string loud = GetField(record, rfLoud);
  const std::array<TRadioButton*, 3> tempos = {TempoS, TempoM, TempoF};
  const std::array<TRadioButton*, 3> louds = {LoudnessS, LoudnessM, LoudnessL};
  for (std::size_t i = 0; i < tempos.size(); ++i) {
    // A radio is checked only when the field is exactly its one code character, so an empty or
    // longer field leaves all three unchecked.
    tempos[i]->SetChecked(tempo.size() == 1 && tempo[0] == TempoCodes[i]);
    louds[i]->SetChecked(loud.size() == 1 && loud[0] == LoudnessCodes[i]);
  }
}

bool TTrackInfoForm::IsDbEdit(const TObject* control) const {
  return control == Artist1Edit || control == Artist2Edit || control == AlbumEdit || control == TrackEdit ||
         control == CommentEdit || control == KoYearEdit;
}

// The text at entry is what CommitEdit and Esc compare with and restore.
void TTrackInfoForm::DbEditEnter(TObject* Sender) {
  FEnteredEdit = dynamic_cast<TEdit*>(Sender);
  FEntryText = FEnteredEdit != nullptr ? FEnteredEdit->Text() : std::string();
}

void TTrackInfoForm::DbEditExit(TObject* Sender) {
  CommitEdit(dynamic_cast<TEdit*>(Sender));
  FEnteredEdit = nullptr;
}

void TTrackInfoForm::DbEditChange(TObject*) {
  if (!FFilling) FEditPending = true;
}

// Key = 0 keeps Enter and Esc from reaching the form. Enter moves focus forward, and the resulting
// exit commits the edit. Esc restores the entry text only in the edit that was entered.
void TTrackInfoForm::DbEditKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState) {
  auto* edit = dynamic_cast<TEdit*>(Sender);
  if (edit == nullptr) return;
  if (Key == VK_RETURN) {
    Key = 0;
    SelectNext(edit, true, true);
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    if (edit == FEnteredEdit) SetEditText(edit, FEntryText);
    FEditPending = false;
  }
}

// "|" would split the record's field; Enter and Esc are taken at key-down.
void TTrackInfoForm::DbEditKeyPress(TObject*, char32_t& Key) {
  if (Key == U'|' || Key == U'\r' || Key == U'\n' || Key == 27) Key = 0;
}

void TTrackInfoForm::CommitEdit(TEdit* edit) {
  // Only the edit that was entered commits. Texts that differ only in outer spaces count as
  // unchanged: "Abbey Road " after "Abbey Road" stores nothing.
  if (edit == nullptr || edit != FEnteredEdit || Library == nullptr) return;
  const std::string text = edit->Text();
  if (Trim(text) == Trim(FEntryText)) return;
  StoreEdit(edit, text);
}

// Leaving the window sends no exit event to the focused edit, so its text is committed here.
void TTrackInfoForm::CommitFocusedEdit() {
  if (FEnteredEdit != nullptr && IsDbEdit(FEnteredEdit)) CommitEdit(FEnteredEdit);
}

// Each edit is dispatched to its own library writer. The three name fields also record which list
// must be recaptioned; the comment is stored trimmed and the year as typed.
void TTrackInfoForm::StoreEdit(TEdit* edit, const std::string& text) {
  TTrackEdit result;
  std::optional<TLibraryListKind> recaption;
  if (edit == Artist1Edit) {
    result = SetAlbumArtist(*Library, FKey, text);
    recaption = llArtists;
    // A track without an artist of its own shows the album's.
    if (result.Written) SetEditText(Artist2Edit, ShownTrackArtist(Record()));
  } else if (edit == Artist2Edit) {
    result = SetTrackArtist(*Library, FKey, text);
  } else if (edit == AlbumEdit) {
    result = SetAlbumTitle(*Library, FKey, text);
    recaption = llAlbums;
  } else if (edit == TrackEdit) {
    result = SetTrackTitle(*Library, FKey, text);
    recaption = llTracks;
  } else if (edit == CommentEdit) {
    result = SetRecordField(*Library, FKey, rfComment, Trim(text));
  } else if (edit == KoYearEdit) {
    result = SetRecordField(*Library, FKey, rfYear, text);
  }
  // A text that could not be written is replaced by the entry text, and the pending mark is
  // dropped.
  if (!result.Written) {
    // A name over a run waits for no library work: say so, and show what
    // is stored, rather than keep a text that was never written.
    if (Library->Busy() && OnTemporaryMessage) OnTemporaryMessage(SortingDatabaseText, SortingDatabaseSeconds);
    SetEditText(edit, FEntryText);
    FEditPending = false;
    return;
  }
  // The edit shows the text the library stored, which may differ from what was typed, and that
  // stored text becomes the new entry text.
  SetEditText(edit, result.Shown);
  FEntryText = edit->Text();
  FEditPending = false;
  // The comment and the year skip the playlist, list and player updates below.
  if (edit == CommentEdit || edit == KoYearEdit) return;
  RefreshPlayListLines(result.Keys);
  if (recaption && OnRecaptionList) OnRecaptionList(*recaption);
  // Keys are compared without regard to case. The player is retitled only when a written key is
  // the current one and a line is loaded.
  const bool loadedTrackWritten = std::any_of(result.Keys.begin(), result.Keys.end(), [this](const std::string& key) {
    return SameText(key, Library->CurrentKey());
  });
  if (loadedTrackWritten && Library->CurrentLine() >= 0 && OnRetitlePlayer) OnRetitlePlayer();
  // Only a new album artist moves the album among the artists.
  if (edit == Artist1Edit) SortDBBtn->SetEnabled(true);
}

// One callback per written key; with no callback set, nothing is refreshed.
void TTrackInfoForm::RefreshPlayListLines(const std::vector<std::string>& keys) {
  if (!OnRefreshPlayListLines) return;
  for (const std::string& key : keys) OnRefreshPlayListLines(key);
}

// The write's result is not checked, and without a library nothing is written.
void TTrackInfoForm::WriteField(std::int32_t n, const std::string& value) {
  if (Library != nullptr) SetRecordField(*Library, FKey, n, value);
}

// ---- Genre, view, tempo and loudness boxes -------------------------------------------------

std::int32_t TTrackInfoForm::GetGenreIndex(std::int32_t k) const { return Genres != nullptr ? Genres->SlotAt(k) : k; }

std::int32_t TTrackInfoForm::GenreBoxIndex(const TObject* box) const { return IndexIn(GenreBoxes, box); }

std::int32_t TTrackInfoForm::ViewBoxIndex(const TObject* box) const { return IndexIn(ViewBoxes, box); }

// Without Genres, every box shows UnnamedBoxCaption.
void TTrackInfoForm::RefreshGenre() {
  for (std::int32_t k = 0; k < GenreSlotCount; ++k)
    GenreBoxes[k]->SetCaption(Genres != nullptr ? GenreBoxCaption(*Genres, k) : std::string(UnnamedBoxCaption));
}

void TTrackInfoForm::RefreshGenreChecks() {
  const std::string type = GetField(Record(), rfType);
  for (std::int32_t k = 0; k < GenreSlotCount; ++k) GenreBoxes[k]->SetChecked(HasGenre(type, GetGenreIndex(k)));
}

// View numbers start at 1, so box k shows view k + 1.
void TTrackInfoForm::RefreshViewNames() {
  for (std::int32_t k = 0; k < LibraryViewCount; ++k)
    ViewBoxes[k]->SetCaption(ViewNames != nullptr ? ViewBoxCaption(ViewNames->Name(k + 1))
                                                  : std::string(UnnamedBoxCaption));
}

void TTrackInfoForm::RefreshViewCheckBoxes() {
  const std::string views = GetField(Record(), rfViews);
  for (std::int32_t k = 0; k < LibraryViewCount; ++k) ViewBoxes[k]->SetChecked(InView(views, k + 1));
}

// The check marks are gathered by slot, not by box position, because renaming can reorder the
// boxes; a slot outside the range is skipped and stays false.
void TTrackInfoForm::WriteGenres() {
  std::array<bool, GenreSlotCount> slots{};
  for (std::int32_t k = 0; k < GenreSlotCount; ++k) {
    const std::int32_t slot = GetGenreIndex(k);
    if (slot >= 0 && slot < GenreSlotCount) slots[slot] = GenreBoxes[k]->Checked();
  }
  WriteField(rfType, TypeOfSlots(slots));
}

// The boxes act on the user's toggle, by mouse or by key, never on the
// program's own SetChecked.
void TTrackInfoForm::GenreBoxClick(TObject* Sender) {
  auto* box = dynamic_cast<TCheckBox*>(Sender);
  if (box != nullptr && box->UserClick()) WriteGenres();
}

// Writes nothing unless the user toggled a known view box on a record still in the library. If the
// view being shown is the toggled one, it is reloaded, since its membership changed.
void TTrackInfoForm::ViewBoxClick(TObject* Sender) {
  auto* box = dynamic_cast<TCheckBox*>(Sender);
  const std::int32_t k = ViewBoxIndex(Sender);
  if (box == nullptr || !box->UserClick() || k < 0 || RecordIndex() < 0) return;
  const std::int32_t view = k + 1;
  WriteField(rfViews, ViewsWith(GetField(Record(), rfViews), view, box->Checked()));
  if (View != nullptr && View->CurrentView() == view && OnLoadView) OnLoadView();
}

// Only the radio being checked writes. The sibling that gets unchecked fires too, but is turned
// away by the Checked test.
void TTrackInfoForm::TempoClick(TObject* Sender) {
  auto* radio = dynamic_cast<TRadioButton*>(Sender);
  if (radio == nullptr || !radio->UserClick() || !radio->Checked()) return;
  const std::int32_t i = IndexIn(std::array<TRadioButton*, 3>{TempoS, TempoM, TempoF}, radio);
  if (i >= 0) WriteField(rfTempo, std::string(1, TempoCodes[static_cast<std::size_t>(i)]));
}

// Works like TempoClick with the loudness codes; a radio index i writes LoudnessCodes[i] as a
// one-character field.
void TTrackInfoForm::LoudnessClick(TObject* Sender) {
  auto* radio = dynamic_cast<TRadioButton*>(Sender);
  if (radio == nullptr || !radio->UserClick() || !radio->Checked()) return;
  const std::int32_t i = IndexIn(std::array<TRadioButton*, 3>{LoudnessS, LoudnessM, LoudnessL}, radio);
  if (i >= 0) WriteField(rfLoud, std::string(1, LoudnessCodes[static_cast<std::size_t>(i)]));
}

// ---- Renaming a genre or view ----------------------------------------------------------------

void TTrackInfoForm::BoxMouseDown(TObject* Sender, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  // A right click starts a rename; BeginRename ignores boxes that are neither genre nor view
  // boxes.
  if (Button == mbRight)
    if (auto* box = dynamic_cast<TCheckBox*>(Sender)) BeginRename(box);
}

// Esc closes the window only when it was opened from the play control; otherwise focus returns to
// the opener and the window stays shown.
void TTrackInfoForm::BoxKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState) {
  if (Key == VK_F2) {
    Key = 0;
    if (auto* box = dynamic_cast<TCheckBox*>(Sender)) BeginRename(box);
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    if (FOpener == toPlayControl)
      CloseWindow();
    else if (OnFocusOpener)
      OnFocusOpener(FOpener);
  }
}

// Any rename already under way is ended with its caption restored before the new one starts. The
// edit is moved into the box's parent so that the box's coordinates place it.
void TTrackInfoForm::BeginRename(TCheckBox* box) {
  if (GenreBoxIndex(box) < 0 && ViewBoxIndex(box) < 0) return;
  EndRename(true);
  FRenamedBox = box;
  FRenamedCaption = box->Caption();
  CaptionEdit->SetParent(box->Parent());
  CaptionEdit->SetBounds(box->Left() + kCaptionOffset, box->Top() - 1, box->Width() - kCaptionWidthLess,
                         CaptionEdit->Height());
  CaptionEdit->SetText(RenameEditText(FRenamedCaption));
  CaptionEdit->Show();
  CaptionEdit->BringToFront();
  CaptionEdit->SetFocus();
}

// Enter and F2 accept the new name; Esc cancels it and restores the caption.
void TTrackInfoForm::CaptionEditKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  if (Key == VK_RETURN || Key == VK_F2) {
    Key = 0;
    AcceptRename();
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    EndRename(true);
  }
}

// Stops Enter and Esc characters that reach the key-press stage from being typed into the name.
void TTrackInfoForm::CaptionEditKeyPress(TObject*, char32_t& Key) {
  if (Key == U'\r' || Key == U'\n' || Key == 27) Key = 0;
}

// Moving focus away drops the typed name without storing it.
void TTrackInfoForm::CaptionEditExit(TObject*) { EndRename(false); }

// Does nothing without a rename under way. For a genre, the slot is taken before the rename,
// because the rename can move the genre to another box. When Genres or ViewNames is absent, the
// typed text only becomes the box's caption.
void TTrackInfoForm::AcceptRename() {
  TCheckBox* box = FRenamedBox;
  if (box == nullptr) return;
  const std::string text = CaptionEdit->Text();
  TCheckBox* focusAfter = box;
  if (const std::int32_t k = GenreBoxIndex(box); k >= 0 && Genres != nullptr) {
    const std::int32_t slot = GetGenreIndex(k);
    RenameGenreBox(*Genres, k, text);
    RefreshGenre();
    RefreshGenreChecks();
    // The genre's box moved with its name.
    focusAfter = GenreBoxes[static_cast<std::size_t>(std::max(0, Genres->PositionOfSlot(slot)))];
  } else if (const std::int32_t v = ViewBoxIndex(box); v >= 0 && ViewNames != nullptr) {
    ViewNames->SetName(v + 1, ViewNameOfEdit(text));
    RefreshViewNames();
    if (OnViewNamesChanged) OnViewNamesChanged();
  } else {
    box->SetCaption(text);
  }
  // The rename is cleared before Hide, so an exit event raised by hiding finds nothing to end.
  FRenamedBox = nullptr;
  CaptionEdit->Hide();
  if (focusAfter->CanFocus()) focusAfter->SetFocus();
}

// Restores the caption only when asked. Focus returns to the box only if the edit held it, so a
// rename ended while focus is elsewhere does not take focus back.
void TTrackInfoForm::EndRename(bool restore) {
  TCheckBox* box = FRenamedBox;
  FRenamedBox = nullptr;
  if (box != nullptr && restore) box->SetCaption(FRenamedCaption);
  if (CaptionEdit->Visible()) {
    const bool focused = CaptionEdit->Focused();
    CaptionEdit->Hide();
    if (focused && box != nullptr && box->CanFocus()) box->SetFocus();
  }
}

// ---- The tag side ------------------------------------------------------------------------------

void TTrackInfoForm::FillTagSide(const std::string& fileName) {
  MPEGFileName->SetCaption(FolderLines(fileName, kFileNameWidth));
  FTagEdited = false;
  TKoID3Tag tag{};
  const bool readable = ReadTag ? ReadTag(fileName, tag) : ReadTagThroughModule(fileName, tag);
  if (!readable) {
    // Nothing of another file may stay here to be written into this one.
    FTagFile.clear();
    FHasTag = false;
    ClearTagEdits();
    ID3GenreSelect->SetItemIndex(-1);
    AppendAddBtn->SetCaption(AppendTagCaption);
    TagMsg->SetCaption(TrackInfoUnreadableText);
    EnableTagSide(false);
    return;
  }
  // FTagFile is set only for a readable file, and WriteTag and the copy button refuse to work
  // without it.
  FTagFile = fileName;
  EnableTagSide(true);
  if (HasId3Tag(tag))
    ShowTag(tag);
  else
    ShowNoTag();
}

// The number edit is cleared through its TEdit base, together with the text edits.
void TTrackInfoForm::ClearTagEdits() {
  for (TEdit* edit : {ID3TrackEdit, ID3ArtistEdit, ID3AlbumEdit, ID3CommentEdit, ID3YearEdit,
                      static_cast<TEdit*>(ID3TrackNoEdit)})
    SetEditText(edit, "");
  ID3GenreNumber->SetCaption("");
}

void TTrackInfoForm::EnableTagSide(bool enabled) {
  for (TControl* control : std::initializer_list<TControl*>{ID3TrackEdit, ID3ArtistEdit, ID3AlbumEdit, ID3CommentEdit,
                                                             ID3YearEdit, ID3TrackNoEdit, ID3GenreSelect, AppendAddBtn,
                                                             CopyDBToID3Btn})
    control->SetEnabled(enabled);
}

// Selects the last genre entry; with an empty list the index is -1 and nothing is selected.
void TTrackInfoForm::ShowNoTag() {
  FHasTag = false;
  TagMsg->SetCaption(TrackInfoNoTagText);
  ClearTagEdits();
  AppendAddBtn->SetCaption(AppendTagCaption);
  ID3GenreSelect->SetItemIndex(ID3GenreSelect->Items()->Count() - 1);
}

// The button reads "update" because the file already holds a tag.
void TTrackInfoForm::ShowTag(const TKoID3Tag& tag) {
  FHasTag = true;
  AppendAddBtn->SetCaption(UpdateTagCaption);
  TagMsg->SetCaption("");
  const TId3Fields fields = DecodeId3Tag(tag);
  SetEditText(ID3TrackEdit, fields.Title);
  SetEditText(ID3ArtistEdit, fields.Artist);
  SetEditText(ID3AlbumEdit, fields.Album);
  SetEditText(ID3CommentEdit, fields.Comment);
  SetEditText(ID3YearEdit, fields.Year);
  SetEditText(ID3TrackNoEdit, IntToStr(fields.Track));
  SelectId3Genre(fields.GenreNumber);
}

// The number shows even without names: it is what a write stores.
void TTrackInfoForm::SelectId3Genre(std::int32_t genreNumber) {
  ID3GenreNumber->SetCaption(IntToStr(genreNumber));
  ID3GenreSelect->SetItemIndex(Id3GenreIndex(genreNumber, ID3GenreSelect->Items()->Count()));
}

void TTrackInfoForm::TagEditChange(TObject*) {
  if (!FFilling) FTagEdited = true;
}

// An empty number field becomes "0" when it is left.
void TTrackInfoForm::TagNumberExit(TObject* Sender) {
  auto* edit = dynamic_cast<TEdit*>(Sender);
  if (edit != nullptr && Trim(edit->Text()).empty()) SetEditText(edit, "0");
}

// A cleared selection is ignored. Otherwise the label takes the number of the chosen entry, and
// that number is what WriteTag stores.
void TTrackInfoForm::ID3GenreSelectChange(TObject*) {
  const std::int32_t index = ID3GenreSelect->ItemIndex();
  if (index < 0) return;
  ID3GenreNumber->SetCaption(IntToStr(Id3GenreNumberOfIndex(index, ID3GenreSelect->Items()->Count())));
  FTagEdited = true;
}

// Returns false when there is no readable file. The genre number is read back from its label, with
// Id3NoGenre when that is not a number. On success the button and the message show that the file
// now holds a tag.
bool TTrackInfoForm::WriteTag() {
  if (FTagFile.empty()) return false;
  TId3Fields fields;
  fields.Title = ID3TrackEdit->Text();
  fields.Artist = ID3ArtistEdit->Text();
  fields.Album = ID3AlbumEdit->Text();
  fields.Comment = ID3CommentEdit->Text();
  fields.Year = ID3YearEdit->Text();
  fields.Track = ID3TrackNoEdit->Value();
  fields.GenreNumber = StrToIntDef(Trim(ID3GenreNumber->Caption()), Id3NoGenre);
  std::int32_t code = 0;
  std::string reason;
  try {
    WriteId3Tag(FTagFile, fields);
    // The file holds a tag now, whether it was added or replaced.
    FHasTag = true;
    FTagEdited = false;
    AppendAddBtn->SetCaption(UpdateTagCaption);
    TagMsg->SetCaption(TrackInfoUpdatedText);
    return true;
  } catch (const EStreamError& e) {
    code = e.ErrorCode();
    reason = e.what();
  } catch (const std::exception& e) {
    reason = e.what();
  }
  // Failure lines go out only through OnRecordEvent, while the message label is set in either
  // case.
  if (OnRecordEvent) {
    OnRecordEvent(Id3WriteFailureEvent(code, FTagFile));
    // The codes the line names say why; any other (a full disk, a file too
    // large) is told in the system's words.
    if (!Id3ErrorCodeNamed(code) && !reason.empty()) OnRecordEvent(reason);
  }
  TagMsg->SetCaption(TrackInfoIOErrorText);
  return false;
}

void TTrackInfoForm::AppendAddBtnClick(TObject*) { WriteTag(); }

// Asks only when tag edits are waiting and the file is readable; answering No keeps the edits on
// screen.
void TTrackInfoForm::OfferUnsavedTag() {
  if (!FTagEdited || FTagFile.empty()) return;
  const bool write = MessageDlg(UnsavedTagQuestion, mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0) == mrYes;
  // Asked once for these edits: a write that fails has said so, and asking
  // at every leaving would only add error lines. The boxes keep the edits
  // for the write button; a new edit asks again.
  FTagEdited = false;
  if (write) WriteTag();
}

// Fills the tag edits from the database edits, cutting each to its ID3 width. The artist is taken
// from the track-artist edit, which shows the album's artist when the track has none of its own.
// The title is split by TagTitleOf into a title and a track number. The genre is not copied.
void TTrackInfoForm::CopyDBToID3BtnClick(TObject*) {
  if (FTagFile.empty()) return;
  const TTagTitle title = TagTitleOf(TrackEdit->Text());
  SetEditText(ID3ArtistEdit, LeftCharacters(Artist2Edit->Text(), Id3NameWidth));
  SetEditText(ID3AlbumEdit, LeftCharacters(AlbumEdit->Text(), Id3NameWidth));
  SetEditText(ID3TrackEdit, title.Title);
  SetEditText(ID3TrackNoEdit, IntToStr(title.TrackNo));
  SetEditText(ID3CommentEdit, LeftCharacters(CommentEdit->Text(), Id3CommentWidth));
  SetEditText(ID3YearEdit, LeftCharacters(KoYearEdit->Text(), Id3YearWidth));
  // The copy is an edit of the tag like typing: leaving offers to write it.
  FTagEdited = true;
  const std::array<TWinControl*, 7> tagEdits = {ID3TrackEdit,   ID3ArtistEdit,  ID3AlbumEdit,  ID3CommentEdit,
                                                ID3TrackNoEdit, ID3YearEdit, ID3GenreSelect};
  // Focus moves to the artist edit only when no tag control holds it.
  const bool tagFocused = std::any_of(tagEdits.begin(), tagEdits.end(), [](TWinControl* c) { return c->Focused(); });
  if (!tagFocused && ID3ArtistEdit->CanFocus()) ID3ArtistEdit->SetFocus();
}

// ---- Sorting, showing and leaving ----------------------------------------------------------------

void TTrackInfoForm::SortDatabase() {
  // The sorting message is given 999 seconds so that it stays until the thanks message replaces
  // it. The sort button is disabled before the view reload.
  TScreenCursorGuard hourglass;
  if (OnTemporaryMessage) OnTemporaryMessage(SortingDatabaseText, kSortMessageSeconds);
  SortDBBtn->SetEnabled(false);
  if (OnLoadView) OnLoadView();
  if (OnTemporaryMessage) OnTemporaryMessage(kThanksText, kThanksSeconds);
}

void TTrackInfoForm::SortDBBtnClick(TObject*) { SortDatabase(); }

// With no active control, no database edit is entered on showing, and FEntryText is not taken from
// one.
void TTrackInfoForm::FormShow(TObject*) {
  RefreshGenre();
  FEditPending = false;
  SetActiveControl(nullptr);
}

void TTrackInfoForm::FormActivate(TObject*) { SetSecondaryActive(true); }

// Losing activation commits the focused edit and may ask about the tag before the main window's
// mark is cleared.
void TTrackInfoForm::FormDeactivate(TObject*) {
  LeaveWindow();
  SetSecondaryActive(false);
}

// FLeaving is reset before the exception passes on, so a failed leave does not block every later
// one.
void TTrackInfoForm::LeaveWindow() {
  // Its question box takes the activation: it must not ask again.
  if (FLeaving) return;
  FLeaving = true;
  try {
    CommitFocusedEdit();
    OfferUnsavedTag();
  } catch (...) {
    FLeaving = false;
    throw;
  }
  FLeaving = false;
}

// The rename edit is closed first, without restoring its caption. Then pending edits are
// committed, which can leave the library needing a resort, and only then is the resort checked.
// Focus returns to the opener unless the window was opened from the play control.
void TTrackInfoForm::CloseWindow() {
  EndRename(false);
  LeaveWindow();
  SetActiveControl(nullptr);
  if (Library != nullptr && Library->ResortNeeded()) SortDatabase();
  Hide();
  SetSecondaryActive(false);
  if (FOpener != toPlayControl && OnFocusOpener) OnFocusOpener(FOpener);
}

void TTrackInfoForm::CloseMusicTypeBtnClick(TObject*) { CloseWindow(); }

// Closing the window is the Close button's work; that hides it.
void TTrackInfoForm::FormClose(TObject*, TCloseAction& Action) {
  // caNone keeps the framework from closing the form; CloseWindow hides it after committing and
  // sorting.
  Action = caNone;
  CloseWindow();
}

// F1 is handed to the main window's help mode, and F3 closes the window like the close button.
void TTrackInfoForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  if (Key == VK_F1) {
    Key = 0;
    if (OnHelpKey) OnHelpKey();
  } else if (Key == VK_F3) {
    Key = 0;
    CloseWindow();
  }
}

void TTrackInfoForm::SetSecondaryActive(bool active) {
  if (OnSecondaryActive) OnSecondaryActive(active);
}

// A left press on a panel starts moving the window.
void TTrackInfoForm::PanelMouseDown(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  if (Button == mbLeft) BeginMove();
}

void TTrackInfoForm::MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseMoved) OnMouseMoved(Sender, Shift, X, Y);
}

namespace {

// Runs at static initialization and maps each handler name used by the layout to its member
// function; a handler missing here cannot be bound by its name.
const bool registered = [] {
  RegisterClassInfo<TTrackInfoForm, TForm>("TTrackInfoForm")
      .Method("FormCreate", &TTrackInfoForm::FormCreate)
      .Method("FormShow", &TTrackInfoForm::FormShow)
      .Method("FormActivate", &TTrackInfoForm::FormActivate)
      .Method("FormDeactivate", &TTrackInfoForm::FormDeactivate)
      .Method("FormClose", &TTrackInfoForm::FormClose)
      .Method("FormKeyDown", &TTrackInfoForm::FormKeyDown)
      .Method("DbEditEnter", &TTrackInfoForm::DbEditEnter)
      .Method("DbEditExit", &TTrackInfoForm::DbEditExit)
      .Method("DbEditChange", &TTrackInfoForm::DbEditChange)
      .Method("DbEditKeyDown", &TTrackInfoForm::DbEditKeyDown)
      .Method("DbEditKeyPress", &TTrackInfoForm::DbEditKeyPress)
      .Method("TagEditChange", &TTrackInfoForm::TagEditChange)
      .Method("TagNumberExit", &TTrackInfoForm::TagNumberExit)
      .Method("ID3GenreSelectChange", &TTrackInfoForm::ID3GenreSelectChange)
      .Method("GenreBoxClick", &TTrackInfoForm::GenreBoxClick)
      .Method("ViewBoxClick", &TTrackInfoForm::ViewBoxClick)
      .Method("TempoClick", &TTrackInfoForm::TempoClick)
      .Method("LoudnessClick", &TTrackInfoForm::LoudnessClick)
      .Method("BoxMouseDown", &TTrackInfoForm::BoxMouseDown)
      .Method("BoxKeyDown", &TTrackInfoForm::BoxKeyDown)
      .Method("CaptionEditKeyDown", &TTrackInfoForm::CaptionEditKeyDown)
      .Method("CaptionEditKeyPress", &TTrackInfoForm::CaptionEditKeyPress)
      .Method("CaptionEditExit", &TTrackInfoForm::CaptionEditExit)
      .Method("AppendAddBtnClick", &TTrackInfoForm::AppendAddBtnClick)
      .Method("CopyDBToID3BtnClick", &TTrackInfoForm::CopyDBToID3BtnClick)
      .Method("SortDBBtnClick", &TTrackInfoForm::SortDBBtnClick)
      .Method("CloseMusicTypeBtnClick", &TTrackInfoForm::CloseMusicTypeBtnClick)
      .Method("PanelMouseDown", &TTrackInfoForm::PanelMouseDown)
      .Method("MouseMove", &TTrackInfoForm::MouseMove);
  return true;
}();

} // namespace
