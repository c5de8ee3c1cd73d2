// The main window's arrangement: the player strip at the top left, the
// filler panel beside it, the library or the playlist below; the size
// button between a normal window and the full screen. The arithmetic lives
// in WindowArrangement; this side reads the components and applies it.

#include "app/forms/MainForm.h"

#include "app/forms/WindowArrangement.h"
#include "app/upkeep/Settings.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoBmpLst.h"
#include "controls/KoButton.h"
#include "controls/KoSpectr.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/LayoutPart.h"

namespace {

// The size button's glyphs in its own list: the way to the full screen,
// and the way back.
constexpr std::int32_t kToFullScreenGlyph = 0;
constexpr std::int32_t kToNormalGlyph = 1;

TBounds BoundsOf(const TControl& control) {
  return {control.Left(), control.Top(), control.Width(), control.Height()};
}

} // namespace

void TMainForm::FindArrangementComponents() {
  FillerPanel = LayoutPart<TPanel>(*this, "FillerPanel");
  VisualPanel2 = LayoutPart<TPanel>(*this, "VisualPanel2");
  BlankVisual2 = LayoutPart<TPanel>(*this, "BlankVisual2");
  SetSizeBtn = LayoutPart<TKoBitmapButton>(*this, "SetSizeBtn");
  UserSelectionPanel = LayoutPart<TPanel>(*this, "UserSelectionPanel");
  KoBorder1 = LayoutPart<TPanel>(*this, "KoBorder1");
  Panel9 = LayoutPart<TPanel>(*this, "Panel9");
  Panel10 = LayoutPart<TPanel>(*this, "Panel10");
  ArtistViewPanel = LayoutPart<TPanel>(*this, "ArtistViewPanel");
  AlbumViewPanel = LayoutPart<TPanel>(*this, "AlbumViewPanel");
  TrackViewPanel = LayoutPart<TPanel>(*this, "TrackViewPanel");
  PlayListHeaderPanel = LayoutPart<TPanel>(*this, "PlayListHeaderPanel");
  PlayListLabel = LayoutPart<TLabel>(*this, "PlayListLabel");
  PlayListBtnPanel = LayoutPart<TPanel>(*this, "PlayListBtnPanel");
  PLTotalTracksPanel = LayoutPart<TPanel>(*this, "PLTotalTracksPanel");
  PLTotalTimePanel = LayoutPart<TPanel>(*this, "PLTotalTimePanel");
  PresetControls = LayoutPart<TPanel>(*this, "PresetControls");
  PresetCoverPanel = LayoutPart<TPanel>(*this, "PresetCoverPanel");
  CDBox = LayoutPart<TPanel>(*this, "CDBox");
  CDBoxPicture = LayoutPart<TImage>(*this, "CDBoxPicture");
  FakeArtist = LayoutPart<TLabel>(*this, "FakeArtist");
  FakeAlbum = LayoutPart<TLabel>(*this, "FakeAlbum");
  LoadSizeGlyphs();
}

void TMainForm::LoadSizeGlyphs() {
  auto* glyphs = new TKoBitmapList(this);
  for (const char* name : {"BTN_FULL", "BTN_SMALL"}) {
    TBitmap glyph;
    glyph.LoadFromResourceName(name);
    glyphs->Add(&glyph);
  }
  SetSizeBtn->SetBitmapList(glyphs);
  SetSizeBtn->SetBitmapIndex(kToFullScreenGlyph);
}

// ---- Resizing --------------------------------------------------------------------------------

void TMainForm::FormResize(TObject*) {
  // Before the first showing the sizes are the layout's, arranged at the show.
  if (!Visible()) return;
  FillerPanel->SetWidth(FillerPanelWidth(ClientWidth(), CDPlayer->Width()));
  ArrangePlayListDisplay();
  ArrangeCDLibraryDisplay();
}

void TMainForm::FormShow(TObject* Sender) {
  FormResize(Sender);
  // The playlist took its width while it was laid out, before its columns were there.
  PlayListViewResize(Sender);
}

void TMainForm::ArrangePlayListDisplay() {
  const TPlayListPanelGeometry at = ::ArrangePlayListDisplay(ClientWidth(), ClientHeight(), CDPlayer->Height());
  PlayListPanel->SetBounds(PlayListPanel->Left(), at.Top, at.Width, at.Height);
}

void TMainForm::ArrangeCDLibraryDisplay() {
  // The artist side would follow every step of the work: it waits hidden.
  const bool hidePanel9 = ArtistViewPanel->Visible();
  if (hidePanel9) Panel9->Hide();
  const TLibraryPanelSizes sizes{ClientWidth(),          ClientHeight(),           CDPlayer->Height(),
                                 Panel9->Height(),       Panel10->Height(),        ArtistViewPanel->Height(),
                                 UserSelectionPanel->Left(), KoBorder1->Left()};
  const TLibraryArrangement at = ::ArrangeCDLibraryDisplay(sizes, FArrangedClient);
  if (at.HeightChanged) {
    CDLibraryPanel->SetBounds(CDLibraryPanel->Left(), at.LibraryTop, CDLibraryPanel->Width(), at.LibraryHeight);
    Panel9->SetHeight(at.Panel9Height);
    AlbumViewPanel->SetHeight(at.AlbumViewHeight);
    TrackViewPanel->SetHeight(at.TrackViewHeight);
    ArtistList->SetHeight(at.ArtistListHeight);
    AlbumList->SetHeight(at.AlbumListHeight);
    TrackList->SetHeight(at.TrackListHeight);
  }
  if (at.WidthChanged) {
    CDLibraryPanel->SetWidth(at.LibraryWidth);
    UserSelectionPanel->SetWidth(at.UserSelectionWidth);
    KoBorder1->SetWidth(at.Border1Width);
    UsersRight->SetLeft(at.UsersRightLeft);
    UserButtonWindow->SetWidth(at.UserButtonWindowWidth);
  }
  if (hidePanel9) Panel9->Show();
}

void TMainForm::PlayListHeaderPanelResize(TObject*) {
  const TPlayListHeaderLayout at = ::PlayListHeaderPanelResize(
      PlayListHeaderPanel->Width(), PlayListLabel->Left() + PlayListLabel->Width(), PlayListBtnPanel->Width());
  PLTotalTracksPanel->SetVisible(at.TracksVisible);
  PLTotalTimePanel->SetVisible(at.TimeVisible);
  PLTotalTimePanel->SetLeft(at.TimeLeft);
  PLTotalTracksPanel->SetLeft(at.TracksLeft);
  PlayListBtnPanel->SetLeft(at.ButtonPanelLeft);
}

void TMainForm::PlayListViewResize(TObject*) {
  if (PlayListView->ColumnCount() < 5) return;
  const TPlayListColumns at = ::PlayListViewResize(PlayListView->Width(), FPlayListColumnsWidth,
                                                   PlayListView->Column(0)->Width(), PlayListView->Column(4)->Width());
  if (!at.Changed) return;
  // One repaint for the three columns instead of one each.
  PlayListView->Hide();
  PlayListView->Column(1)->SetWidth(at.Artist);
  PlayListView->Column(2)->SetWidth(at.Album);
  PlayListView->Column(3)->SetWidth(at.Track);
  PlayListView->Show();
}

void TMainForm::FillerPanelResize(TObject*) {
  TPanel* shown = VisualPanelOf(FVisuals.Visual2);
  const TBounds current = shown != nullptr ? BoundsOf(*shown) : TBounds{};
  const TFillerLayout at = ::FillerPanelResize(FillerPanel->Width(), FVisuals.Visual2, current);
  if (!at.Visual2Visible) {
    VisualPanel2->Hide();
    return;
  }
  VisualPanel2->SetWidth(at.Visual2Width);
  BlankVisual2->SetWidth(at.BlankWidth);
  if (shown != nullptr && shown->Parent() == VisualPanel2) {
    shown->SetBounds(at.Visual.Left, at.Visual.Top, at.Visual.Width, at.Visual.Height);
    if (shown == SpectrumPanel) Spectrum->SetBounds(0, 0, at.Visual.Width, at.Visual.Height);
  }
  const bool wasHidden = !VisualPanel2->Visible();
  VisualPanel2->Show();
  // Panel 2 comes into view: its visual (or the blank one) goes into it.
  if (wasHidden) ShowVisual(VisualPanel2, false);
}

// ---- Size button -----------------------------------------------------------------------------

void TMainForm::SetSizeBtnClick(TObject*) {
  if (WindowState() != wsMaximized) {
    FSettings->NormalBounds = {Left(), Top(), Width(), Height()};
    HideTitlebar();
    SetWindowState(wsMaximized);
    SetSizeBtn->SetBitmapIndex(kToNormalGlyph);
    return;
  }
  const std::int32_t notedWidth = Width();
  const std::int32_t notedHeight = Height();
  // Changed while hidden, the window never passes through the maximized
  // state with its frame back: a window manager would put it back from
  // there to the size it was shown at, the full screen.
  Hide();
  ShowTitlebar();
  SetSizeBtn->SetBitmapIndex(kToFullScreenGlyph);
  Show();
  // A normal size that is the full screen again would leave nothing to go
  // back to. The bounds remembered are set whatever the system put back.
  const TSettingsBounds& kept = FSettings->NormalBounds;
  const TBounds at = RestoredBounds(notedWidth, notedHeight, {kept.Left, kept.Top, kept.Width, kept.Height});
  SetBounds(at.Left, at.Top, at.Width, at.Height);
}

void TMainForm::HideTitlebar() { SetBorderStyle(bsNone); }

void TMainForm::ShowTitlebar() {
  SetBorderStyle(bsSizeable);
  SetWindowState(wsNormal);
}

// Coming back to the window ends a text edit elsewhere.
void TMainForm::FormActivate(TObject*) { FEditFocus = false; }
