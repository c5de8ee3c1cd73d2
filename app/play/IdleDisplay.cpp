/*
 * Builds the idle title texts: the playlist's state while play is enabled, otherwise the timer
 * switch's start and stop times, with its lamp marked as waiting.
 */
#include "app/play/IdleDisplay.h"

#include "platform/rtl/StrUtils.h"

// For example, 425 minutes gives "07:05".
std::string ClockTimeText(std::int32_t minutes) { return Format("%.2d:%.2d", minutes / 60, minutes % 60); }

TIdleDisplay IdleDisplay(bool playEnabled, std::int32_t itemCount, std::int32_t startMinute,
                         std::int32_t stopMinute) {
  TIdleDisplay idle;
  if (playEnabled) {
    idle.Artist = itemCount == 0 ? PlayListEmptyText : EndOfPlayListText;
    return idle;
  }
  idle.Artist = "   Tunebarn will start playing at  " + ClockTimeText(startMinute);
  idle.Album = "\t\t\t  until  " + ClockTimeText(stopMinute);
  idle.SwitchWaiting = true;
  return idle;
}
