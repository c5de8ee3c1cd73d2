/*
 * Carries out the filter dialog. On showing it captions the genre boxes from Genres, restores the
 * remembered genre choices by slot, and snapshots every box and the search text. "Filter On"
 * builds the filter into View from the boxes, remembers the genres by slot and unchecks the genre
 * boxes. "Quit" puts the snapshot back, and a hide by any other route only ends the
 * secondary-window and help marks. FEnded keeps that end work to one run per showing, and the
 * panels let the window be dragged by the mouse.
 */
#include "app/forms/FilterForm.h"

#include "app/forms/HelpKey.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/TypInfo.h"

#include <string>
#include <utility>

TFilterForm* FilterForm = nullptr;

TFilterForm::TFilterForm(TComponent* owner) : TForm(owner) {
  // Only the first instance becomes the global, and only that instance clears it when destroyed.
  if (FilterForm == nullptr) FilterForm = this;
}

TFilterForm::~TFilterForm() {
  if (FilterForm == this) FilterForm = nullptr;
}

void TFilterForm::FindComponents() {
  FilterPanel = LayoutPart<TPanel>(*this, "FilterPanel");
  SearchBox = LayoutPart<TPanel>(*this, "SearchBox");
  SearchLabel = LayoutPart<TLabel>(*this, "SearchLabel");
  Edit1 = LayoutPart<TEdit>(*this, "Edit1");
  InLabel = LayoutPart<TLabel>(*this, "InLabel");
  ArtistsBox = LayoutPart<TCheckBox>(*this, "ArtistsBox");
  AlbumsBox = LayoutPart<TCheckBox>(*this, "AlbumsBox");
  TracksBox = LayoutPart<TCheckBox>(*this, "TracksBox");
  CommentsBox = LayoutPart<TCheckBox>(*this, "CommentsBox");
  TempoPanel = LayoutPart<TGroupBox>(*this, "TempoPanel");
  // The order is slow, moderate, fast, and index i keeps that meaning in the snapshot and in the
  // dialog values.
  TempoBoxes = {LayoutPart<TCheckBox>(*this, "SlowBox"), LayoutPart<TCheckBox>(*this, "ModerateTempoBox"),
                LayoutPart<TCheckBox>(*this, "FastBox")};
  LoudnessPanel = LayoutPart<TGroupBox>(*this, "LoudnessPanel");
  LoudnessBoxes = {LayoutPart<TCheckBox>(*this, "SoftBox"), LayoutPart<TCheckBox>(*this, "ModerateLoudBox"),
                   LayoutPart<TCheckBox>(*this, "LoudBox")};
  GenrePanel = LayoutPart<TGroupBox>(*this, "GenrePanel");
  // Boxes are named from one upward, so box k is found as "GenreBox" followed by k + 1.
  for (std::int32_t k = 0; k < GenreBoxCount; ++k)
    GenreBoxes[k] = LayoutPart<TCheckBox>(*this, ("GenreBox" + std::to_string(k + 1)).c_str());
  ClearFilterBtn = LayoutPart<TButton>(*this, "ClearFilterBtn");
  Quit = LayoutPart<TButton>(*this, "Quit");
  CloseFilterForm = LayoutPart<TButton>(*this, "CloseFilterForm");
}

void TFilterForm::SetHints() {
  GenrePanel->SetHint("Select one or more genre types to pass through filter.");
  TempoPanel->SetHint("Select Tempo to be ANDED with Genre.");
  LoudnessPanel->SetHint("Select Loudness to be ANDED with Genre and Tempo.");
  ClearFilterBtn->SetHint("Clear filter settings.");
  Quit->SetHint("Quit without turning filter on.");
  CloseFilterForm->SetHint(
      "Close filter setup and turn filter on. Press \"Filter On\" button to release filter again.");
  SearchBox->SetHint("Search in Artist, Album or Track names for the words.");
  Edit1->SetHint(
      "Search argument. Use an asterix in front of or behind argument. For example love* will find love, loves, "
      "lovely, etc.");
}

void TFilterForm::FormCreate(TObject*) {
  FindComponents();
  SetHints();
}

// ---- Showing ------------------------------------------------------------------------------

// Where the help balloon stands while the window shows: above and left of
// it, clear of the boxes.
constexpr std::int32_t kHelpAbove = 60;
constexpr std::int32_t kHelpLeftOf = 100;

void TFilterForm::FormShow(TObject*) {
  FEnded = false;
  // The balloon stands 100 left of and 60 above the window's corner, so a window at (500, 300)
  // puts it at (400, 240).
  if (OnHelpShown) OnHelpShown(Point(Left() - kHelpLeftOf, Top() - kHelpAbove));
  SetSecondaryActive(true);
  SetActiveControl(Edit1);
  CaptionGenreBoxes();
  RestoreGenresBySlot();
  // The snapshot is taken last so it holds the boxes as restored, which is what "Quit" puts back.
  FShown = CurrentState();
}

// Genres maps box position k to a genre slot; without Genres the box index is the slot itself.
std::int32_t TFilterForm::SlotOfBox(std::int32_t k) const { return Genres != nullptr ? Genres->SlotAt(k) : k; }

void TFilterForm::CaptionGenreBoxes() {
  if (Genres == nullptr) return;
  for (std::int32_t k = 0; k < GenreBoxCount; ++k) GenreBoxes[k]->SetCaption(Genres->CaptionAt(k));
}

void TFilterForm::RestoreGenresBySlot() {
  // Until a first "Filter On" nothing is remembered, and the boxes keep what they show.
  if (!FChosenGenres) return;
  for (std::int32_t k = 0; k < GenreBoxCount; ++k) GenreBoxes[k]->SetChecked((*FChosenGenres)[SlotOfBox(k)]);
}

void TFilterForm::RememberGenresBySlot() {
  // Slots that no box maps to stay false.
  std::array<bool, GenreSlotCount> chosen{};
  for (std::int32_t k = 0; k < GenreBoxCount; ++k) chosen[SlotOfBox(k)] = GenreBoxes[k]->Checked();
  FChosenGenres = chosen;
}

TFilterForm::TShownState TFilterForm::CurrentState() const {
  TShownState state;
  // Genres are kept by box position here, not by slot, since ApplyState writes them back to the
  // same boxes.
  for (std::int32_t k = 0; k < GenreBoxCount; ++k) state.Genres[k] = GenreBoxes[k]->Checked();
  for (std::size_t i = 0; i < TempoBoxes.size(); ++i) state.Tempo[i] = TempoBoxes[i]->Checked();
  for (std::size_t i = 0; i < LoudnessBoxes.size(); ++i) state.Loudness[i] = LoudnessBoxes[i]->Checked();
  state.Scopes = {ArtistsBox->Checked(), AlbumsBox->Checked(), TracksBox->Checked(), CommentsBox->Checked()};
  state.SearchText = Edit1->Text();
  return state;
}

void TFilterForm::ApplyState(const TShownState& state) {
  for (std::int32_t k = 0; k < GenreBoxCount; ++k) GenreBoxes[k]->SetChecked(state.Genres[k]);
  for (std::size_t i = 0; i < TempoBoxes.size(); ++i) TempoBoxes[i]->SetChecked(state.Tempo[i]);
  for (std::size_t i = 0; i < LoudnessBoxes.size(); ++i) LoudnessBoxes[i]->SetChecked(state.Loudness[i]);
  const std::array<TCheckBox*, 4> scopes = {ArtistsBox, AlbumsBox, TracksBox, CommentsBox};
  for (std::size_t i = 0; i < scopes.size(); ++i) scopes[i]->SetChecked(state.Scopes[i]);
  Edit1->SetText(state.SearchText);
}

TFilterDialogValues TFilterForm::DialogValues() const {
  TFilterDialogValues values;
  values.SearchText = Edit1->Text();
  values.Artists = ArtistsBox->Checked();
  values.Albums = AlbumsBox->Checked();
  values.Tracks = TracksBox->Checked();
  values.Comments = CommentsBox->Checked();
  // The genres go by slot, as the filter takes them, while tempo and loudness go by box order.
  for (std::int32_t k = 0; k < GenreBoxCount; ++k) values.Genres[SlotOfBox(k)] = GenreBoxes[k]->Checked();
  for (std::size_t i = 0; i < TempoBoxes.size(); ++i) values.Tempo[i] = TempoBoxes[i]->Checked();
  for (std::size_t i = 0; i < LoudnessBoxes.size(); ++i) values.Loudness[i] = LoudnessBoxes[i]->Checked();
  return values;
}

// ---- The buttons ---------------------------------------------------------------------------

void TFilterForm::CloseFilterFormClick(TObject*) {
  // A refusing callback (true) leaves the dialog open and nothing changed, FEnded included.
  if (OnFilterOnRefused && OnFilterOnRefused()) return;
  FEnded = true;
  SetSecondaryActive(false);
  // The new filter is built from the dialog's values together with the filter in force.
  if (View != nullptr) View->SetFilter(FilterFromDialog(DialogValues(), View->Filter()));
  // The genres are remembered before the boxes are unchecked, so the next FormShow can check them
  // again by slot.
  RememberGenresBySlot();
  for (TCheckBox* box : GenreBoxes) box->SetChecked(false);
  if (OnFilterOn) OnFilterOn();
  HelpEnded(false);
  CloseWith(mrOk);
}

void TFilterForm::QuitClick(TObject*) {
  FEnded = true;
  // This returns every box and the search text to the FormShow snapshot, undoing a "Clear" too.
  ApplyState(FShown);
  SetSecondaryActive(false);
  HelpEnded(true);
  CloseWith(mrCancel);
}

void TFilterForm::FormHide(TObject*) {
  // std::exchange sets FEnded and returns its old value. After a button has already done the end
  // work this hide does nothing more; any other hide ends the marks as a quit.
  if (std::exchange(FEnded, true)) return;
  SetSecondaryActive(false);
  HelpEnded(true);
}

// Only the boxes and the text: the filter in force changes with "Filter On"
// alone, so "Clear" then "Quit" leaves it as it was.
void TFilterForm::ClearFilterBtnClick(TObject*) {
  Edit1->Clear();
  for (TCheckBox* box : GenreBoxes) box->SetChecked(false);
  for (TCheckBox* box : TempoBoxes) box->SetChecked(false);
  for (TCheckBox* box : LoudnessBoxes) box->SetChecked(false);
}

void TFilterForm::SetSecondaryActive(bool active) {
  if (OnSecondaryActive) OnSecondaryActive(active);
}

void TFilterForm::HelpEnded(bool quit) {
  if (OnHelpEnded) OnHelpEnded(quit);
}

void TFilterForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) { PassHelpKey(Key, OnHelpKey); }

void TFilterForm::MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseMoved) OnMouseMoved(Sender, Shift, X, Y);
}

void TFilterForm::CloseWith(TModalResult result) {
  SetModalResult(result);
  // A modal close answers mrCancel whatever was set: the loop takes the result.
  if (!Modal()) Close();
}

// ---- Moving the window by a drag -----------------------------------------------------------

void TFilterForm::PanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState, std::int32_t X,
                                 std::int32_t Y) {
  // Only the left button starts a drag.
  if (Button == mbLeft) BeginFormDrag(Sender, X, Y);
}

void TFilterForm::PanelMouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  // A move with the left button held during a drag moves the window; any other move passes on as
  // an ordinary mouse move.
  if (FDragging && Shift.Contains(ssLeft))
    DragFormTo(Sender, X, Y);
  else
    MouseMove(Sender, Shift, X, Y);
}

void TFilterForm::PanelMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  if (Button == mbLeft) EndFormDrag();
}

namespace {

// The screen point of a mouse position in a control's client coordinates.
TPoint ScreenPointOf(TObject* sender, std::int32_t x, std::int32_t y) {
  // A sender that is not a control gives the point back unchanged.
  auto* control = dynamic_cast<TControl*>(sender);
  return control != nullptr ? control->ClientToScreen(Point(x, y)) : Point(x, y);
}

} // namespace

void TFilterForm::BeginFormDrag(TObject* sender, std::int32_t x, std::int32_t y) {
  FDragging = true;
  FDragStartMouse = ScreenPointOf(sender, x, y);
  // Both start points are kept, so each move is measured from the drag's start rather than from
  // the last move.
  FDragStartForm = Point(Left(), Top());
}

void TFilterForm::DragFormTo(TObject* sender, std::int32_t x, std::int32_t y) {
  const TPoint mouse = ScreenPointOf(sender, x, y);
  // For example, a form that started at (200, 100), with the mouse pressed at screen (250, 120)
  // and now at (270, 110), goes to (220, 90) at the same size.
  SetBounds(FDragStartForm.X + mouse.X - FDragStartMouse.X, FDragStartForm.Y + mouse.Y - FDragStartMouse.Y, Width(),
            Height());
}

// From here on, panel moves are passed on as ordinary mouse moves.
void TFilterForm::EndFormDrag() { FDragging = false; }

namespace {

// Runs during static initialization, so the layout can bind these handlers by name.
const bool registered = [] {
  RegisterClassInfo<TFilterForm, TForm>("TFilterForm")
      .Method("FormCreate", &TFilterForm::FormCreate)
      .Method("FormShow", &TFilterForm::FormShow)
      .Method("FormHide", &TFilterForm::FormHide)
      .Method("CloseFilterFormClick", &TFilterForm::CloseFilterFormClick)
      .Method("QuitClick", &TFilterForm::QuitClick)
      .Method("ClearFilterBtnClick", &TFilterForm::ClearFilterBtnClick)
      .Method("PanelMouseDown", &TFilterForm::PanelMouseDown)
      .Method("PanelMouseMove", &TFilterForm::PanelMouseMove)
      .Method("PanelMouseUp", &TFilterForm::PanelMouseUp)
      .Method("FormKeyDown", &TFilterForm::FormKeyDown)
      .Method("MouseMove", &TFilterForm::MouseMove);
  return true;
}();

} // namespace
