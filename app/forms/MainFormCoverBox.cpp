// The floating cover box: the playing track's cover, large, opened by a
// right click on the cover visual, dragged about the window, and moved onto
// the blank screen, where it hops from corner to corner.

#include "app/forms/MainForm.h"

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
  const TControl* screen = CDBox->Parent();
  const TBoxPlace next = NextBoxCorner(screen->Width(), screen->Height(), CDBox->Width(), CDBox->Height(),
                                       {CDBox->Left(), CDBox->Top()});
  CDBox->SetBounds(next.Left, next.Top, CDBox->Width(), CDBox->Height());
}

// ---- The blank screen ------------------------------------------------------------------------

bool TMainForm::BlankScreenShowing() const { return false; }

void TMainForm::ShowBlankScreen() {}

void TMainForm::RestoreFromBlankScreen() {}
