#pragma once
// The window in which the user sets up the library filter: words searched
// in the names, genres, tempo and loudness. Its components come from
// "TFilterForm.txt". It is not modal: "Filter On" stores the filter into the
// library view and tells the main window, which turns the filter on; "Quit"
// puts back what the window showed when it opened.
//
// The genre boxes follow the genre list's order, which may change between
// two showings (a genre renamed): what "Filter On" chose is kept by slot and
// put back on the boxes at the next showing.

#include "app/library/GenreList.h"
#include "app/library/LibraryView.h"
#include "platform/gui/Forms.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;

inline constexpr std::int32_t GenreBoxCount = GenreSlotCount;

class TFilterForm : public TForm {
public:
  explicit TFilterForm(TComponent* owner);
  ~TFilterForm() override;

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  // Ended any way but "Filter On" or "Quit" (a window-manager close, the
  // end of a modal loop): what "Quit" sends, the mark cleared and the
  // balloon back.
  void FormHide(TObject* Sender);
  void CloseFilterFormClick(TObject* Sender);
  void QuitClick(TObject* Sender);
  void ClearFilterBtnClick(TObject* Sender);
  // A left-button drag on the background, the search box or its labels
  // moves the window (it has no title bar to take).
  void PanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void PanelMouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void PanelMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);

  // ---- Set by the main window before the first showing ----
  // The filter "Filter On" stores into; nullptr stores nothing.
  TLibraryView* View = nullptr;
  // The genres the boxes show, in list order; nullptr: box k is slot k and
  // the captions stay.
  TGenreList* Genres = nullptr;
  // After "Filter On" has stored the filter: the main window turns it on
  // and reloads the view.
  std::function<void()> OnFilterOn;
  // Asked before "Filter On" takes its first step: true refuses it whole
  // (library work would not reload the view), and the window stays open
  // with what the user chose.
  std::function<bool()> OnFilterOnRefused;
  // True when the window shows, false when it ends: a secondary window is
  // active.
  std::function<void(bool active)> OnSecondaryActive;
  // The main window's help mode. F1 (the key goes no further).
  std::function<void()> OnHelpKey;
  // The window shows: in help mode the balloon goes to place, above and
  // left of it.
  std::function<void(TPoint place)> OnHelpShown;
  // The window ends by "Filter On", or by "Quit" or any other way (quit):
  // the balloon goes back.
  std::function<void(bool quit)> OnHelpEnded;
  // Mouse moves over the window and its controls, except those of a drag.
  TMouseMoveEvent OnMouseMoved;

  // What the boxes and the edit hold now, genres by slot.
  TFilterDialogValues DialogValues() const;
  // The slot genre box k (0 to 31) stands for.
  std::int32_t SlotOfBox(std::int32_t k) const;

  TPanel* FilterPanel = nullptr;
  TPanel* SearchBox = nullptr;
  TLabel* SearchLabel = nullptr;
  TEdit* Edit1 = nullptr;
  TLabel* InLabel = nullptr;
  TCheckBox* ArtistsBox = nullptr;
  TCheckBox* AlbumsBox = nullptr;
  TCheckBox* TracksBox = nullptr;
  TCheckBox* CommentsBox = nullptr;
  TGroupBox* TempoPanel = nullptr;
  std::array<TCheckBox*, 3> TempoBoxes{};
  TGroupBox* LoudnessPanel = nullptr;
  std::array<TCheckBox*, 3> LoudnessBoxes{};
  TGroupBox* GenrePanel = nullptr;
  std::array<TCheckBox*, GenreBoxCount> GenreBoxes{};
  TButton* ClearFilterBtn = nullptr;
  TButton* Quit = nullptr;
  TButton* CloseFilterForm = nullptr;

private:
  // The boxes and the text as "Quit" puts them back.
  struct TShownState {
    std::array<bool, GenreBoxCount> Genres{};
    std::array<bool, 3> Tempo{};
    std::array<bool, 3> Loudness{};
    std::array<bool, 4> Scopes{}; // artists, albums, tracks, comments
    std::string SearchText;
  };

  void FindComponents();
  void SetHints();
  void CaptionGenreBoxes();
  void RestoreGenresBySlot();
  void RememberGenresBySlot();
  TShownState CurrentState() const;
  void ApplyState(const TShownState& state);
  void SetSecondaryActive(bool active);
  void CloseWith(TModalResult result);
  void HelpEnded(bool quit);

  // Moving the window by a drag: where the press was on the screen and
  // where the window stood then.
  void BeginFormDrag(TObject* sender, std::int32_t x, std::int32_t y);
  void DragFormTo(TObject* sender, std::int32_t x, std::int32_t y);
  void EndFormDrag();

  TShownState FShown;
  // The genre boxes "Filter On" chose, by slot; none before the first.
  std::optional<std::array<bool, GenreSlotCount>> FChosenGenres;
  // "Filter On" or "Quit" has sent the end of this showing: a second
  // balloon return would switch help mode off.
  bool FEnded = false;
  bool FDragging = false;
  TPoint FDragStartMouse;
  TPoint FDragStartForm;
};

extern TFilterForm* FilterForm;
