/*
 * Counts each beep and records its type for tests, then sounds Qt's single application beep
 * whatever the type.
 */
#include "platform/gui/MessageBeep.h"

#include <QApplication>

namespace {

std::uint64_t GBeeps = 0;
std::uint32_t GLastType = 0;

} // namespace

bool MessageBeep(std::uint32_t type) {
  ++GBeeps;
  GLastType = type;
  QApplication::beep();
  return true;
}

std::uint64_t MessageBeepCount() { return GBeeps; }

std::uint32_t LastMessageBeepType() { return GLastType; }
