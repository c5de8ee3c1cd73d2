// The floating cover box: the playing track's cover, large, opened by a
// right click on the cover visual, dragged about the window, and moved onto
// the blank screen, where it hops from corner to corner.

#include "app/forms/MainForm.h"

#include "app/forms/BlankScreen.h"
#include "app/forms/TrackInfoForm.h"
#include "app/forms/WindowArrangement.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Picture.h"

void TMainForm::CDCoverMouseDown(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  if (Button != mbRight) return;
  if (CDBox->Visible()) {
    FKeyHoldOff = 0;
    CDBox->Hide();
    FCoverBoxOn = false;
    return;
  }
  CDBoxPicture->Picture()->Assign(CDCover->Picture());
  // Where it was, unless that is off the window now.
  const TBounds at = CoverBoxBounds({CDBox->Left(), CDBox->Top(), CDBox->Width(), CDBox->Height()}, ClientWidth(),
                                    ClientHeight());
  CDBox->SetBounds(at.Left, at.Top, at.Width, at.Height);
  CDBox->BringToFront();
  CDBox->Show();
  FCoverBoxOn = true;
}

void TMainForm::CDBoxPictureMouseDown(TObject*, TMouseButton Button, TShiftState, std::int32_t X, std::int32_t Y) {
  if (Button != mbLeft) return;
  FBoxMoved = false;
  FBoxDragging = true;
  FBoxGrabX = X;
  FBoxGrabY = Y;
}

void TMainForm::CDBoxPictureMouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (!FBoxDragging) {
    MouseMove(Sender, Shift, X, Y);
    return;
  }
  // The picture moves with the box, so the grab point stays under the mouse.
  CDBox->SetBounds(CDBox->Left() + X - FBoxGrabX, CDBox->Top() + Y - FBoxGrabY, CDBox->Width(), CDBox->Height());
  FBoxMoved = true;
}

void TMainForm::CDBoxPictureMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  FKeyHoldOff = 0;
  FBoxDragging = false;
  if (BlankScreenShowing()) {
    RestoreFromBlankScreen();
    return;
  }
  if (Button == mbRight) {
    ShowBlankScreen();
    return;
  }
  if (Button == mbLeft && !FBoxMoved) {
    CDBox->Hide();
    FCoverBoxOn = false;
  }
}

// Every 61st second on the blank screen the box moves on to the next corner.
void TMainForm::CoverBoxHopTick() {
  if (!FBoxHop.Tick(BlankScreenShowing())) return;
  const TBoxPlace next = NextBoxCorner(Screen->Width(), Screen->Height(), CDBox->Width(), CDBox->Height(),
                                       {CDBox->Left(), CDBox->Top()});
  CDBox->SetBounds(next.Left, next.Top, CDBox->Width(), CDBox->Height());
}

// ---- The blank screen ------------------------------------------------------------------------

bool TMainForm::BlankScreenShowing() const { return BlankScreen != nullptr && BlankScreen->Visible(); }

// The box alone on a black screen: keys still play the jukebox, a click
// brings the window back.
void TMainForm::ShowBlankScreen() {
  if (BlankScreen == nullptr) return;
  BlankScreen->OnShown = [this] { FKeyHoldOff = 0; };
  BlankScreen->OnKeyDownTo = [this](TObject*, std::uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
  };
  BlankScreen->OnKeyPressTo = [this](TObject*, char32_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
  };
  BlankScreen->OnMouseMoved = [this](TObject* sender, TShiftState shift, std::int32_t x, std::int32_t y) {
    MouseMove(sender, shift, x, y);
  };
  BlankScreen->OnRestore = [this] { RestoreFromBlankScreen(); };
  // Nothing but the cover is left in view (the window writes its edits as it goes).
  if (TrackInfoForm != nullptr && TrackInfoForm->Visible()) TrackInfoForm->Hide();
  CDBox->SetParent(BlankScreen);
  BlankScreen->Show();
  CDBox->BringToFront();
}

void TMainForm::RestoreFromBlankScreen() {
  CDBox->SetParent(this);
  if (BlankScreen != nullptr) BlankScreen->Hide();
  FKeyHoldOff = 0;
  CDBox->Hide();
  FCoverBoxOn = false;
  // Best effort: a window manager may keep another window in front.
  BringToFront();
}
