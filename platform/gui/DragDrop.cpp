/*
 * Keeps the program's single drag in one file-wide record and moves it through its phases: Begin
 * arms it, MouseMove starts it once the pointer passes the threshold (or Begin starts it at once),
 * MoveTo re-targets it on every move, and MouseUp or End finish it. Source and target handlers may
 * run any code, including destroying controls or ending the drag, so each step rechecks the alive
 * flags and GDrag.Active after every callback. ControlDestroyed removes a control's references
 * from the record as the control goes away.
 */
#include "platform/gui/DragDrop.h"

#include "platform/gui/ControlWidget.h"
#include "platform/gui/Forms.h"

#include <QWidget>

#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace {

// Armed means waiting for the mouse to pass Threshold and Active means started; Start clears Armed
// before setting Active.
struct TDrag {
  TControl* Source = nullptr;
  // Copies of the controls' AliveFlag, read through Alive() before the raw Source or Target
  // pointer is used.
  std::shared_ptr<bool> SourceAlive;
  bool Armed = false;
  bool Active = false;
  TPoint Start;
  std::int32_t Threshold = TDragManager::DefaultThreshold;
  TDragObject* Object = nullptr;
  // Holds the default TDragControlObject when OnStartDrag supplies none; an object supplied by the
  // handler is only pointed at by Object.
  std::unique_ptr<TDragObject> OwnedObject;
  TControl* Target = nullptr;
  std::shared_ptr<bool> TargetAlive;
  bool Accepted = false;
  TPoint Pos;
};

TDrag GDrag;

// False both for a flag never set (null) and for one whose control has gone.
bool Alive(const std::shared_ptr<bool>& flag) { return flag && *flag; }

// Target can still be set after its control died, so every use of the target goes through this
// check.
TControl* LiveTarget() { return Alive(GDrag.TargetAlive) ? GDrag.Target : nullptr; }

// Unlike the plain reset used for drags that never started, this also removes the drag cursor that
// Start set.
void ClearDrag() {
  GDrag = TDrag{};
  Screen->SetDragCursor(std::nullopt);
}

// Invisible windows and points outside the window give nullptr; otherwise the deepest child widget
// under the point maps to a control (the window's own when there is no child), and parents are
// climbed until one takes input.
TControl* TargetInForm(TCustomForm* form, TPoint screenPos) {
  QWidget* window = form->Widget();
  if (!window->isVisible()) return nullptr;
  const QPoint local = window->mapFromGlobal(ToQPoint(screenPos));
  if (!window->rect().contains(local)) return nullptr;
  const QWidget* child = window->childAt(local);
  TControl* control = ControlOfWidget(child != nullptr ? child : window);
  while (control != nullptr && !control->InputEnabled()) control = control->Parent();
  return control;
}

} // namespace

// ---- Drag objects -----------------------------------------------------------------------

TCursor TDragObject::GetDragCursor(bool accepted, std::int32_t, std::int32_t) {
  return accepted ? crDrag : crNoDrop;
}

TCursor TDragControlObject::GetDragCursor(bool accepted, std::int32_t, std::int32_t) {
  return accepted ? FControl->DragCursor() : crNoDrop;
}

void TDragControlObject::Finished(TObject* target, std::int32_t x, std::int32_t y, bool) {
  FControl->DoEndDrag(target, x, y);
}

// ---- The drag ---------------------------------------------------------------------------

bool TDragManager::Over(TControl* target, TDragState state, TDragObject* object, TPoint screenPos) {
  // accept starts false, so the target refuses unless its DragOver sets it; coordinates are
  // converted to the target's client area first.
  bool accept = false;
  const TPoint p = target->ScreenToClient(screenPos);
  target->DragOver(object->Source(), p.X, p.Y, state, accept);
  return accept;
}

void TDragManager::MoveTo(TPoint screenPos) {
  GDrag.Pos = screenPos;
  GDrag.Object->FDragPos = screenPos;
  TControl* target = FindDragTarget(screenPos);
  // On a change of target the old live target gets dsDragLeave before the new one gets
  // dsDragEnter; the Leave handler may end the drag, hence the Active check.
  if (target != LiveTarget()) {
    if (TControl* old = LiveTarget()) Over(old, dsDragLeave, GDrag.Object, screenPos);
    if (!GDrag.Active) return;
    GDrag.Target = target;
    GDrag.TargetAlive = target != nullptr ? target->AliveFlag() : nullptr;
    GDrag.Object->FDragTarget = target;
    // The new target counts as refusing until its first dsDragMove answer.
    GDrag.Accepted = false;
    if (target != nullptr) Over(target, dsDragEnter, GDrag.Object, screenPos);
  }
  if (!GDrag.Active) return;
  TControl* current = LiveTarget();
  const bool accepted = current != nullptr && Over(current, dsDragMove, GDrag.Object, screenPos);
  if (!GDrag.Active) return;
  // The Move handler may have destroyed the target, and only a living target can be accepting.
  GDrag.Accepted = accepted && LiveTarget() != nullptr;
  TPoint p = screenPos;
  // The cursor callback gets the target's client coordinates, or screen coordinates over no
  // control.
  if (TControl* t = LiveTarget()) p = t->ScreenToClient(screenPos);
  Screen->SetDragCursor(GDrag.Object->GetDragCursor(GDrag.Accepted, p.X, p.Y));
}

void TDragManager::Start(TPoint screenPos) {
  GDrag.Armed = false;
  GDrag.Active = true;
  GDrag.Source->FClicked = false;
  TDragObject* object = nullptr;
  const auto alive = GDrag.SourceAlive;
  try {
    GDrag.Source->DoStartDrag(object);
  } catch (...) {
    // The record is cleared only while it still holds the same source flag, so a drag begun or
    // cleared by the handler is left alone.
    if (GDrag.SourceAlive == alive) ClearDrag();
    throw;
  }
  // The handler may have destroyed the source (the flag reads false) or ended the drag; then
  // nothing more happens.
  if (!Alive(alive) || !GDrag.Active) return;
  if (object == nullptr) {
    GDrag.OwnedObject = std::make_unique<TDragControlObject>(GDrag.Source);
    object = GDrag.OwnedObject.get();
  }
  GDrag.Object = object;
  // The cursor starts as no-drop; MoveTo then sets the real one for the first target.
  Screen->SetDragCursor(crNoDrop);
  MoveTo(screenPos);
}

void TDragManager::Finish(bool drop) {
  // Clearing GDrag before any handler runs means handlers see no drag running and may begin a new
  // one; the moved OwnedObject keeps its address, so drag.Object stays valid until return.
  TDrag drag = std::move(GDrag);
  ClearDrag();
  TControl* target = Alive(drag.TargetAlive) ? drag.Target : nullptr;
  // A drop needs all three: drop requested, the last dsDragMove accepted, and the target still
  // alive; a live target that did not get the drop gets dsDragLeave instead.
  const bool accepted = drop && drag.Accepted && target != nullptr;
  drag.Object->FDropped = accepted;
  drag.Object->FCancelling = !drop;
  // OnEndDrag runs whatever a drop handler throws; the exception follows.
  std::exception_ptr error;
  TPoint p;
  try {
    if (target != nullptr) {
      p = target->ScreenToClient(drag.Pos);
      if (accepted)
        target->DragDrop(drag.Object->Source(), p.X, p.Y);
      else
        Over(target, dsDragLeave, drag.Object, drag.Pos);
    }
  } catch (...) {
    error = std::current_exception();
  }
  // For a control drag whose control has been destroyed, Finished is skipped because it would call
  // into that control.
  const bool controlGone =
      dynamic_cast<TDragControlObject*>(drag.Object) != nullptr && !Alive(drag.SourceAlive);
  if (!controlGone)
    drag.Object->Finished(accepted ? target : nullptr, accepted ? p.X : 0, accepted ? p.Y : 0, accepted);
  if (error) std::rethrow_exception(error);
}

void TDragManager::Begin(TControl* source, bool immediate, std::int32_t threshold, TPoint screenPos) {
  // A call during a running drag is ignored; a drag that is only armed is replaced.
  if (GDrag.Active || source == nullptr) return;
  GDrag = TDrag{};
  GDrag.Source = source;
  GDrag.SourceAlive = source->AliveFlag();
  GDrag.Armed = true;
  GDrag.Start = screenPos;
  GDrag.Pos = screenPos;
  // A negative threshold gives 5; zero makes the first move start the drag, because no distance is
  // below 0.
  GDrag.Threshold = threshold < 0 ? DefaultThreshold : threshold;
  if (immediate) Start(screenPos);
}

bool TDragManager::MouseMove(TPoint screenPos, bool leftButtonDown) {
  if (GDrag.Active) {
    MoveTo(screenPos);
    return true;
  }
  if (!GDrag.Armed) return false;
  // Releasing the button or losing the source before the threshold drops the armed drag silently.
  if (!leftButtonDown || !Alive(GDrag.SourceAlive)) {
    GDrag = TDrag{};
    return false;
  }
  // Both axes must stay below the threshold: with Threshold 5 from (100,100), (104,96) keeps
  // waiting and (105,100) starts.
  if (std::abs(screenPos.X - GDrag.Start.X) < GDrag.Threshold &&
      std::abs(screenPos.Y - GDrag.Start.Y) < GDrag.Threshold)
    return false;
  Start(screenPos);
  return true;
}

bool TDragManager::MouseUp(TPoint screenPos) {
  if (!GDrag.Active) {
    GDrag = TDrag{};
    return false;
  }
  // Moving first makes the drop go to the control under the release point; MoveTo's handlers may
  // end the drag, hence the check.
  MoveTo(screenPos);
  if (GDrag.Active) Finish(true);
  return true;
}

void TDragManager::End(bool drop) {
  if (GDrag.Active)
    Finish(drop);
  else
    GDrag = TDrag{};
}

bool TDragManager::Active() { return GDrag.Active; }

TControl* TDragManager::SourceControl() { return GDrag.Active ? GDrag.Source : nullptr; }

void TDragManager::ControlDestroyed(TControl* control) {
  // A destroyed source ends the drag without events; a destroyed target is only forgotten and the
  // drag goes on.
  if (GDrag.Source == control) {
    if (GDrag.Active)
      ClearDrag();
    else
      GDrag = TDrag{};
    return;
  }
  if (GDrag.Target == control) {
    GDrag.Target = nullptr;
    GDrag.TargetAlive = nullptr;
    GDrag.Accepted = false;
  }
}

TControl* TDragManager::FindDragTarget(TPoint screenPos) {
  std::vector<TCustomForm*> forms;
  // The source's own form is tried before the screen's forms, in the screen's order; the first
  // form whose visible window holds the point wins.
  if (TControl* source = SourceControl()) {
    if (TCustomForm* form = GetParentForm(source)) forms.push_back(form);
  }
  for (std::int32_t i = 0; i < Screen->FormCount(); ++i) forms.push_back(Screen->Forms(i));
  for (TCustomForm* form : forms)
    if (TControl* target = TargetInForm(form, screenPos)) return target;
  return nullptr;
}
