// The main window's visual panel: the clock, the spectrum analyser or the
// cover of the playing track (its picture, or a cover drawn from its
// names), stepped by double clicks. The stepping, the places and the
// drawn cover's rules live in WindowArrangement and DrawnCover.

#include "app/forms/MainForm.h"

#include "app/forms/DBViewForm.h"
#include "app/forms/LogDisplayForm.h"
#include "app/forms/WindowArrangement.h"
#include "app/library/CoverFiles.h"
#include "app/library/DbFields.h"
#include "app/library/DrawnCover.h"
#include "app/library/LibraryDb.h"
#include "app/library/NewRecord.h"
#include "app/play/ClockModel.h"
#include "app/upkeep/Settings.h"
#include "controls/KoPanel.h"
#include "controls/KoSlider.h"
#include "controls/KoSpectr.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Picture.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/LayoutPart.h"

#include <algorithm>

namespace {

constexpr std::int32_t kDrawnAlbumFontSize = 9;

} // namespace

void TMainForm::FindVisualComponents() {
  SpectrumPanel = LayoutPart<TPanel>(*this, "SpectrumPanel");
  Spectrum = LayoutPart<TKoSpectrum>(*this, "Spectrum");
  CDCoverPanel = LayoutPart<TPanel>(*this, "CDCoverPanel");
  CDCover = LayoutPart<TImage>(*this, "CDCover");
  FakeArtistS = LayoutPart<TLabel>(*this, "FakeArtistS");
  FakeAlbumS = LayoutPart<TLabel>(*this, "FakeAlbumS");
  Colour = LayoutPart<TKoSlider>(*this, "Colour");
}

TPanel* TMainForm::VisualPanelOf(std::int32_t visual) const {
  switch (visual) {
  case vsClock: return ClockPanel;
  case vsSpectrum: return SpectrumPanel;
  case vsCover: return CDCoverPanel;
  default: return nullptr;
  }
}

void TMainForm::ShowVisual(TPanel* panel, bool advance) {
  if (panel == nullptr) panel = VisualPanel1;
  for (TPanel* visual : {ClockPanel, SpectrumPanel, CDCoverPanel})
    if (visual->Parent() == panel) visual->Hide();
  if (panel == VisualPanel2) {
    FVisuals = ShowVisual2(FVisuals, advance);
    PlaceVisual(VisualPanel2, 2, FVisuals.Visual2);
    FillerPanel->Repaint();
    return;
  }
  const std::int32_t visual2 = FVisuals.Visual2;
  FVisuals = ShowVisual1(FVisuals, advance, VisualPanel2->Visible());
  // Panel 1 took panel 2's visual: panel 2 goes blank.
  if (FVisuals.Visual2 != visual2) BlankVisual2->Show();
  PlaceVisual(VisualPanel1, 1, FVisuals.Visual1);
}

void TMainForm::PlaceVisual(TPanel* panel, std::int32_t number, std::int32_t visual) {
  if (number == 2) BlankVisual2->SetVisible(visual == vsBlank);
  TPanel* shown = VisualPanelOf(visual);
  if (shown == nullptr) return;
  shown->SetParent(panel);
  const TBounds at = VisualBounds(number, visual, panel->ClientWidth(), panel->ClientHeight(),
                                  {shown->Left(), shown->Top(), shown->Width(), shown->Height()});
  shown->SetBounds(at.Left, at.Top, at.Width, at.Height);
  if (shown == SpectrumPanel) Spectrum->SetBounds(0, 0, at.Width, at.Height);
  shown->Show();
}

// A double click steps the visual of the panel that holds the control.
void TMainForm::AdvanceVisualOf(TControl* visual) {
  if (auto* panel = dynamic_cast<TPanel*>(visual->Parent())) ShowVisual(panel, true);
}

void TMainForm::SpectrumDblClick(TObject*) { AdvanceVisualOf(SpectrumPanel); }

void TMainForm::ClockPanelDblClick(TObject*) {
  // Not while its digits are being set: those clicks are meant for them.
  if (FClock->EditMode()) return;
  AdvanceVisualOf(ClockPanel);
}

void TMainForm::CDCoverDblClick(TObject*) { AdvanceVisualOf(CDCoverPanel); }

void TMainForm::BlankVisual2DblClick(TObject*) { ShowVisual(VisualPanel2, true); }

void TMainForm::SpectrumMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  if (Button != mbRight) return;
  FSpectrumKind = NextSpectrumKind(FSpectrumKind);
  Spectrum->SetKind(static_cast<TKoSpectrumKind>(FSpectrumKind));
}

void TMainForm::ApplyVisualSettings(std::int32_t visual1, std::int32_t visual2, std::int32_t spectrumKind) {
  // A damaged value would leave the panel empty, with nothing to click to
  // step it: the first visual of each panel stands in.
  FVisuals = {visual1 >= vsClock && visual1 <= vsCover ? visual1 : vsClock,
              visual2 >= vsBlank && visual2 <= vsCover ? visual2 : vsBlank};
  // A kind the analyser cycle does not hold starts it again.
  FSpectrumKind = spectrumKind >= 1 && spectrumKind <= 3 ? spectrumKind : 1;
  Spectrum->SetKind(static_cast<TKoSpectrumKind>(FSpectrumKind));
  ShowVisual(VisualPanel1, false);
  if (VisualPanel2->Visible()) ShowVisual(VisualPanel2, false);
}

// ---- Covers ----------------------------------------------------------------------------------

void TMainForm::ShowCDCover(std::int32_t line) {
  if (line < 0 || line >= FLibrary->RecordCount()) return;
  const std::string record = FLibrary->Database().Strings(line);
  const bool found = LoadCoverPicture(RecordFile(record));
  if (FCoverBoxOn) {
    CDBoxPicture->Picture()->Assign(CDCover->Picture());
    CDBox->Show();
  }
  if (!found) {
    ShowDrawnCover(record);
    return;
  }
  CDBox->SetColor(clBlack);
  CDCoverPanel->SetColor(clBlack);
  for (TLabel* label : {FakeArtist, FakeAlbum, FakeArtistS, FakeAlbumS}) label->Hide();
}

void TMainForm::DisplaySelectedAlbumsCDCover() {
  const std::int32_t selected = SelectedIndex(*AlbumList);
  if (selected < 0 || selected >= static_cast<std::int32_t>(FAlbumItems.size())) return;
  // The album's first record stands for its folder.
  ShowCDCover(FAlbumItems[static_cast<std::size_t>(selected)].AlbFI);
  FCoverPending = true;
}

// The picture of the track's cover file; a file that cannot be read counts
// as none (and is logged once), so the jukebox plays on with a drawn cover.
bool TMainForm::LoadCoverPicture(const std::string& trackPath) {
  CDCover->Picture()->Assign(nullptr);
  const TCoverFile file = FindCoverFile(trackPath);
  if (file.Kind == TCoverKind::None) return false;
  // A large picture is decoded no larger than the largest place it shows
  // in: the cover visual or the floating box (which gets a copy).
  CDCover->Picture()->SetMaxShownSize(std::max(CDBox->Width(), CDCoverPanel->Width()),
                                      std::max(CDBox->Height(), CDCoverPanel->Height()));
  try {
    CDCover->Picture()->LoadFromFile(file.FileName);
    return true;
  } catch (const std::exception& e) {
    // Named with its file, so the user can find the one to replace.
    if (FBadCovers.insert(file.FileName).second) AppException(CDCover, Exception(file.FileName + ": " + e.what()));
  }
  CDCover->Picture()->Assign(nullptr);
  return false;
}

void TMainForm::ShowDrawnCover(const std::string& record) {
  const TDrawnCover drawn = DrawnCoverOf(record);
  FakeArtist->SetCaption(drawn.Artist);
  FakeAlbum->SetCaption(drawn.Album);
  FakeArtistS->SetCaption(drawn.Artist);
  FakeAlbumS->SetCaption(drawn.Album);
  const std::int32_t size = DrawnArtistFontSize([this](std::int32_t fontSize) {
    FakeArtist->Font()->SetSize(fontSize);
    return FakeArtist->Width();
  });
  FakeArtist->Font()->SetSize(size);
  // The visual panel's copy, scaled down from the box's.
  FakeArtistS->Font()->SetSize(SmallCopyFontSize(size));
  FakeAlbumS->Font()->SetSize(kDrawnAlbumFontSize);
  CDBox->SetColor(static_cast<TColor>(drawn.Colour));
  CDCoverPanel->SetColor(static_cast<TColor>(drawn.Colour));
  for (TLabel* label : {FakeArtist, FakeAlbum, FakeArtistS, FakeAlbumS}) label->Show();
}

// ---- Maintenance buttons and the grey shade ----------------------------------------------------

// The visual panel covers the maintenance buttons; opened, they stay for
// VisualPanelSeconds unless used.
void TMainForm::OpenMaintPanelBtnClick(TObject*) {
  VisualPanel1->SetVisible(!VisualPanel1->Visible());
  if (!VisualPanel1->Visible()) FCounts.VisualPanel.Set(VisualPanelSeconds);
}

void TMainForm::MaintCoverClick(TObject*) {
  FCounts.VisualPanel.Set(1);
  VisualPanel1->Show();
}

void TMainForm::SpareBtnClick(TObject*) { FCounts.VisualPanel.Set(VisualPanelSeconds); }

void TMainForm::EventLogBtnClick(TObject*) {
  FCounts.VisualPanel.Set(VisualPanelSeconds);
  if (LogDisplayForm == nullptr) return;
  // The window gets the folder it reads; it never reaches back through this one.
  LogDisplayForm->Folder = FUserFilesDir;
  LogDisplayForm->OnSecondaryActive = [this](bool active) { FSecondaryInput = active; };
  ConnectWindowHelp(*LogDisplayForm);
  LogDisplayForm->Show();
}

// Shows the database viewer, or closes it when it shows; a library not
// loaded or empty has nothing to show.
void TMainForm::EditDataBaseClick(TObject*) {
  FCounts.VisualPanel.Set(VisualPanelSeconds);
  if (DBViewForm == nullptr || !FLibrary->Loaded() || !FLibrary->HasRecords()) return;
  if (DBViewForm->Visible()) {
    DBViewForm->Close();
    return;
  }
  // The window gets the library it copies; it never reaches back through this one.
  DBViewForm->Library = FLibrary.get();
  DBViewForm->OnTemporaryMessage = [this](const std::string& text, std::int32_t seconds) {
    DisplayTemporaryMessage(text, seconds);
  };
  DBViewForm->OnSecondaryActive = [this](bool active) { FSecondaryInput = active; };
  ConnectWindowHelp(*DBViewForm);
  DBViewForm->Show();
}

void TMainForm::CloseSetupCoverPanel() { VisualPanel1->Show(); }

void TMainForm::ColourChange(TObject*) {
  FCounts.VisualPanel.Set(VisualPanelSeconds);
  const TGreyShades shades = ::ColourChange(Colour->Position());
  const auto panels = static_cast<TColor>(shades.Panels);
  for (TControl* control : std::initializer_list<TControl*>{CDPlayer, FillerPanel, LayoutPart<TLabel>(*this, "ArtistHeading"),
                                                          LayoutPart<TLabel>(*this, "AlbumHeading"),
                                                          LayoutPart<TLabel>(*this, "TrackHeading")})
    control->SetColor(panels);
  for (TKoSlider* slider : {TrackPosSlider, Colour, VolumeControl}) slider->Bevel()->SetBorderColor(panels);
  Clock->Bevel()->SetOuterShadowColor(static_cast<TColor>(shades.Shadow));
  SetColor(static_cast<TColor>(shades.Window));
}
