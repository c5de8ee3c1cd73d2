// Music dragged onto the player: an artist, an album or a track of the
// library, an item of the playlist or a saved playlist (which may also be
// dropped on the playlist). The cursor shows what is carried;
// the side the drag comes from is disabled until it ends, so a stray
// release cannot act on it.

#include "app/forms/MainForm.h"

#include "app/forms/DragCursors.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryView.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"

namespace {

// The same picture over targets that accept and those that refuse.
void ShowDragCursor(TCursor cursor) {
  Screen->SetCursors(crDrag, Screen->Cursors(cursor));
  Screen->SetCursors(crNoDrop, Screen->Cursors(cursor));
}

} // namespace

void TMainForm::TrackListStartDrag(TObject*, TDragObject*&) {
  ShowDragCursor(crNotes);
  CDLibraryPanel->SetEnabled(false);
}

void TMainForm::AlbumListStartDrag(TObject*, TDragObject*&) {
  ShowDragCursor(cr1CD);
  CDLibraryPanel->SetEnabled(false);
}

void TMainForm::ArtistListStartDrag(TObject*, TDragObject*&) {
  const std::int32_t selected = SelectedIndex(*ArtistList);
  if (selected < 0 || selected >= static_cast<std::int32_t>(FArtistItems.size())) return;
  const std::int32_t first = FArtistItems[static_cast<std::size_t>(selected)].ArtFI;
  ShowDragCursor(ArtistHasOneAlbum(FLibrary->Database().Strings(first)) ? cr1CD : cr2CDs);
  CDLibraryPanel->SetEnabled(false);
}

void TMainForm::PlayListViewStartDrag(TObject*, TDragObject*&) {
  ShowDragCursor(crNotes);
  PlayListPanel->SetEnabled(false);
}

void TMainForm::PlayListNamesViewStartDrag(TObject*, TDragObject*&) {
  ShowDragCursor(cr2Notes);
  KoPanel3->SetEnabled(false);
}

// Whether the drop happened or not, the side is usable again.
void TMainForm::LibraryListEndDrag(TObject*, TObject*, std::int32_t, std::int32_t) {
  CDLibraryPanel->SetEnabled(true);
}

void TMainForm::PlayListViewEndDrag(TObject*, TObject*, std::int32_t, std::int32_t) {
  PlayListPanel->SetEnabled(true);
}

void TMainForm::PlayListNamesViewEndDrag(TObject*, TObject*, std::int32_t, std::int32_t) {
  KoPanel3->SetEnabled(true);
}

void TMainForm::CDPlayerDragOver(TObject*, TObject* Source, std::int32_t, std::int32_t, TDragState, bool& Accept) {
  Accept = dynamic_cast<TListView*>(Source) != nullptr;
}

void TMainForm::CDPlayerDragDrop(TObject*, TObject* Source, std::int32_t, std::int32_t) {
  auto* list = dynamic_cast<TListView*>(Source);
  if (list == nullptr || SelectedIndex(*list) < 0) return;
  if (list == TrackList)
    TrackListDblClick(TrackList);
  else if (list == PlayListView)
    PlaySelectedBtnClick(PlayListView);
  else if (list == AlbumList)
    ReplacePlayListWithAlbum();
  else if (list == ArtistList)
    ReplacePlayListWithArtist();
  else if (list == PlayListNamesView)
    LoadButtonClick(list);
}

void TMainForm::PlayListViewDragOver(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y,
                                     TDragState State, bool& Accept) {
  CDPlayerDragOver(Sender, Source, X, Y, State, Accept);
}

// Only a saved playlist is taken here, added to the end; library items
// dropped on the playlist do nothing.
void TMainForm::PlayListViewDragDrop(TObject*, TObject* Source, std::int32_t, std::int32_t) {
  if (Source == PlayListNamesView && PlayListNamesView->Selected() != nullptr) AddtoButtonClick(PlayListNamesView);
}
