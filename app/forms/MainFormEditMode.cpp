// Library edit mode: the three lists turn navy and editable; artists,
// albums and tracks are renamed in place over their records, and the
// renamed list re-sorts once the edit is over.

#include "app/forms/MainForm.h"

#include "app/library/LibraryDb.h"
#include "app/library/LibraryRenames.h"
#include "controls/KoButton.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Graphics.h"

namespace {

constexpr TColor kEditModeColour = static_cast<TColor>(0x800000); // navy

} // namespace

void TMainForm::EditModeBtnClick(TObject*) {
  // Its show-all reloads the lists.
  if (RefusedForLibraryWork()) {
    EditModeBtn->SetDown(FLibraryEditMode);
    return;
  }
  FLibraryEditMode = EditModeBtn->Down();
  for (TListView* list : {ArtistList, AlbumList, TrackList}) {
    list->SetReadOnly(!FLibraryEditMode);
    list->SetColor(FLibraryEditMode ? kEditModeColour : FListColour);
    list->Font()->SetColor(FLibraryEditMode ? clWhite : FListFontColour);
  }
  if (FLibraryEditMode) {
    FShowAllBeforeEdit = ShowAllBtn->Down();
    // Items outside the view must be there to be renamed and put into it.
    if (!FShowAllBeforeEdit) {
      ShowAllBtn->SetDown(true);
      ShowAllBtnClick(ShowAllBtn);
    }
    return;
  }
  CloseTrackInfo();
  if (!FShowAllBeforeEdit) {
    ShowAllBtn->SetDown(false);
    ShowAllBtnClick(ShowAllBtn);
  }
}

// While a caption is edited its keys are its own.
void TMainForm::LibraryEditing(TObject*, TListItem*, bool&) { SetKeyPreview(false); }

// Edit mode keeps the focus mark; only the keys come back to the window.
void TMainForm::LibraryEditEnded(TObject*, TListItem*, bool) { SetKeyPreview(true); }

void TMainForm::ArtistListEdited(TObject*, TListItem* Item, std::string& S) {
  const std::int32_t index = Item->Index();
  if (index < 0 || index >= static_cast<std::int32_t>(FArtistItems.size())) return;
  if (RenameRefusedForWork(FArtistItems[static_cast<std::size_t>(index)].Caption, S)) return;
  TArtistItem& artist = FArtistItems[static_cast<std::size_t>(index)];
  S = RenameArtistRun(*FLibrary, artist.ArtFI, artist.ArtLI, S);
  artist.Caption = S;
  FArtistListResort = true;
  RefreshListCaptions();
  RetitleIfLoadedIn(artist.ArtFI, artist.ArtLI);
}

void TMainForm::AlbumListEdited(TObject*, TListItem* Item, std::string& S) {
  const std::int32_t index = Item->Index();
  if (index < 0 || index >= static_cast<std::int32_t>(FAlbumItems.size())) return;
  if (RenameRefusedForWork(FAlbumItems[static_cast<std::size_t>(index)].Caption, S)) return;
  TAlbumItem& album = FAlbumItems[static_cast<std::size_t>(index)];
  S = RenameAlbumRun(*FLibrary, album.AlbFI, album.AlbLI, S);
  album.Caption = S;
  FAlbumListResort = true;
  RefreshListCaptions();
  RetitleIfLoadedIn(album.AlbFI, album.AlbLI);
}

void TMainForm::TrackListEdited(TObject*, TListItem* Item, std::string& S) {
  const std::int32_t index = Item->Index();
  if (index < 0 || index >= static_cast<std::int32_t>(FTrackItems.size())) return;
  if (RenameRefusedForWork(FTrackItems[static_cast<std::size_t>(index)].Caption, S)) return;
  TTrackItem& track = FTrackItems[static_cast<std::size_t>(index)];
  S = RenameTrack(*FLibrary, track.Record, S);
  track.Caption = S;
  TrackRenamed(track.Record);
  RetitleIfLoadedIn(track.Record, track.Record);
}

// During library work the lists a rename writes into are swapped when the
// work returns, and the rename would go with them: it is refused aloud and
// the caption stays.
bool TMainForm::RenameRefusedForWork(const std::string& caption, std::string& S) {
  if (!RefusedForLibraryWork()) return false;
  S = caption;
  return true;
}

// After a rename the list shows the new name at its sorted place; the items
// of the lists below follow their artist or album to its new index.
void TMainForm::ArtistListChange(TObject*, TListItem*, TItemChange) {
  if (!FArtistListResort) return;
  FArtistListResort = false;
  ResortArtistList();
}

void TMainForm::AlbumListChange(TObject*, TListItem*, TItemChange) {
  if (!FAlbumListResort) return;
  FAlbumListResort = false;
  ResortAlbumList();
}

// The player's titles follow a rename of the track it holds.
void TMainForm::RetitleIfLoadedIn(std::int32_t first, std::int32_t last) {
  const std::int32_t loaded = FLibrary->CurrentLine();
  if (FTrackActive && loaded >= first && loaded <= last) LoadPlayerTitles(loaded);
}
