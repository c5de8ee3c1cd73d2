/*
 * Loads the four drag cursors by resource name into the screen's numbered cursor slots.
 */
#include "app/forms/DragCursors.h"

#include "platform/gui/Forms.h"

#include <utility>

void LoadDragCursors() {
  static constexpr std::pair<TCursor, const char*> Slots[] = {
      {crNotes, "NOTES"}, {cr2Notes, "2NOTES"}, {cr1CD, "1CD"}, {cr2CDs, "2CDS"}};
  for (const auto& [slot, name] : Slots) Screen->SetCursors(slot, LoadCursorResource(name));
}
