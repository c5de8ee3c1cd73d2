/*
 * Consumes F1 and hands it to the help callback; other keys pass untouched.
 */
#include "app/forms/HelpKey.h"

#include "platform/gui/KeyCodes.h"

void PassHelpKey(std::uint16_t& key, const std::function<void()>& onHelpKey) {
  if (key != VK_F1) return;
  key = 0;
  if (onHelpKey) onHelpKey();
}
