#pragma once
// Dragging controls onto other controls inside the program. A drag starts
// with BeginDrag (at once, or once the mouse has moved the threshold with
// the left button held; controls with DragMode dmAutomatic arm it on every
// left button press), asks OnStartDrag of the source, then offers itself
// to the control under the mouse through OnDragOver (dsDragEnter,
// dsDragMove, dsDragLeave), shows the source's DragCursor over a target
// that accepts and crNoDrop elsewhere, and ends at the button release:
// OnDragDrop of an accepting target, then OnEndDrag of the source (always;
// its target nullptr when nothing accepted). Escape cancels. Disabled
// controls, and controls inside disabled ones, are no targets: the drag
// goes to the enabled control around them.

#include "platform/gui/Controls.h"

#include <cstdint>

class TDragObject : public TObject {
public:
  TDragObject() = default;
  TDragObject(const TDragObject&) = delete;
  TDragObject& operator=(const TDragObject&) = delete;
  ~TDragObject() override = default;

  // The control under the mouse (nullptr over no control) and the mouse in
  // screen coordinates.
  TControl* DragTarget() const { return FDragTarget; }
  TPoint DragPos() const { return FDragPos; }
  bool Cancelling() const { return FCancelling; }
  bool Dropped() const { return FDropped; }

  // What drag events name as their Source.
  virtual TObject* Source() { return this; }
  // The cursor over the current target: crDrag when it accepts, else crNoDrop.
  virtual TCursor GetDragCursor(bool accepted, std::int32_t x, std::int32_t y);
  // The drag is over; target is nullptr when it was not dropped.
  virtual void Finished(TObject* /*target*/, std::int32_t /*x*/, std::int32_t /*y*/, bool /*accepted*/) {}

private:
  friend class TDragManager;
  TControl* FDragTarget = nullptr;
  TPoint FDragPos;
  bool FCancelling = false;
  bool FDropped = false;
};

// The drag object for dragging a control: the control is the source, its
// DragCursor shows over accepting targets and its OnEndDrag ends the drag.
class TDragControlObject : public TDragObject {
public:
  explicit TDragControlObject(TControl* control) : FControl(control) {}
  TControl* Control() const { return FControl; }
  TObject* Source() override { return FControl; }
  TCursor GetDragCursor(bool accepted, std::int32_t x, std::int32_t y) override;
  void Finished(TObject* target, std::int32_t x, std::int32_t y, bool accepted) override;

private:
  friend class TDragManager;
  TControl* FControl;
};

// The one drag of the program, driven by the controls' mouse and key events.
class TDragManager {
public:
  static constexpr std::int32_t DefaultThreshold = 5;

  // Arms (or, immediate, starts) a drag of source from the given screen point.
  static void Begin(TControl* source, bool immediate, std::int32_t threshold, TPoint screenPos);
  // The mouse moved / was released with the left button; true when the drag
  // took the event (the source then sees no mouse event of its own).
  static bool MouseMove(TPoint screenPos, bool leftButtonDown);
  static bool MouseUp(TPoint screenPos);
  // Ends the drag, dropping it on the current target or not; nothing when
  // no drag runs.
  static void End(bool drop);
  // True while a drag runs (armed drags do not count).
  static bool Active();
  static TControl* SourceControl();
  // Forgets a control that goes away: a drag of it ends without events.
  static void ControlDestroyed(TControl* control);
  // The enabled control under the screen point, or nullptr.
  static TControl* FindDragTarget(TPoint screenPos);

private:
  static bool Over(TControl* target, TDragState state, TDragObject* object, TPoint screenPos);
  static void MoveTo(TPoint screenPos);
  static void Start(TPoint screenPos);
  static void Finish(bool drop);
};
