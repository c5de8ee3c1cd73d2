#pragma once
// The 1 s tick's count-downs: a count in seconds that is acted on once,
// when it reaches 0 from 1, and the four the tick counts for the message
// panel, the temporary message, the first visual panel and the preset
// cover. (The time-settings panel's count belongs to TClockModel.)
//
// GUI thread only.

#include <cstdint>

class TCountDown {
public:
  std::int32_t Value() const { return FValue; }
  // 0 stops the count: nothing is due from it.
  void Set(std::int32_t seconds) { FValue = seconds; }
  // One second: a count above 0 goes down by one. True when it reached 0
  // now, the moment to act.
  bool Tick();

private:
  std::int32_t FValue = 0;
};

// What the tick's counts ask of the main window this second.
struct TTickCountsDue {
  bool HideMessagePanel = false; // and clear its lines
  bool HideTempMessage = false;
  bool ShowVisualPanel = false;  // VisualPanel1 again
  bool ClosePresetCover = false;
  friend bool operator==(const TTickCountsDue&, const TTickCountsDue&) = default;
};

struct TTickCounts {
  TCountDown Message;     // MessageCount
  TCountDown TempMessage; // TempMessageCount
  TCountDown VisualPanel; // VisualPanelCount
  TCountDown PresetCover; // PresetCoverCount

  // One second. The preset cover's count holds while the loaded track's
  // presets are unsaved: the cover stays open until they are saved or
  // discarded.
  TTickCountsDue Tick(bool presetsChanged);
};
