#pragma once
// The timer switch: plays between a start and a stop minute of the day.
// While it is on and waits for its start minute no new track starts
// (PlayEnabled is false); at the start minute play resumes, at the stop
// minute the playing track goes on to its end and nothing follows. The
// main window mirrors the lamp, both switch buttons and the temporary
// message from what a press returns.
//
// GUI thread only.

#include <algorithm>
#include <cstdint>
#include <string>

inline constexpr std::int32_t MinutesPerDay = 24 * 60;
// Switching on fades out a playing track over this long, in ms.
inline constexpr std::int32_t SwitchOnFadeLength = 5000;
// Shown, with no time limit, when the switch goes on over an empty playlist.
inline constexpr const char* EmptyListWarningText = "The playlist is empty.\rAdd music to play when the timer starts.";

// TimeSwitchModeLED: out while the switch is off; red while it waits for
// its start minute, yellow while it lets play go on.
enum class TSwitchLamp : std::uint8_t { Out, Red, Yellow };

// What the main window does after a press of either switch button.
struct TSwitchPress {
  bool On = false;               // the lamp is lit and both buttons are down
  TSwitchLamp Lamp = TSwitchLamp::Out;
  bool StopPlayingTrack = false; // end the playing track over SwitchOnFadeLength
  bool SetTempMessage = false;   // show TempMessageText for TempMessageSeconds
  std::string TempMessageText;   // "" clears the temporary message
  std::int32_t TempMessageSeconds = 0; // 0: no time limit
};

class TTimerSwitch {
public:
  // Minutes since midnight (the settings' ClockStartTime and ClockStopTime).
  std::int32_t StartMinute() const { return FStartMinute; }
  // A minute outside the day is held to its first or last minute.
  void SetStartMinute(std::int32_t minute) { FStartMinute = std::clamp(minute, 0, MinutesPerDay - 1); }
  std::int32_t StopMinute() const { return FStopMinute; }
  void SetStopMinute(std::int32_t minute) { FStopMinute = std::clamp(minute, 0, MinutesPerDay - 1); }

  bool On() const { return FOn; }
  // Whether the sequencer may start a new track.
  bool PlayEnabled() const { return FPlayEnabled; }
  // The empty-playlist warning shows because the switch went on.
  bool EmptyListWarned() const { return FEmptyListWarned; }

  // Either switch button: switches off when on, else on. currentMinute is
  // the clock's last minute (-1 before it first showed the system time);
  // playerPlays: the player's playing bit.
  TSwitchPress Press(std::int32_t currentMinute, bool playerPlays, bool playListEmpty);

  // The 1 s tick: play is enabled at the start minute and stopped at the
  // stop minute, while the switch is on.
  void Tick(std::int32_t currentMinute);

  // The play button plays now, until the stop minute. Returns the lamp's
  // colour: yellow while the switch is on; Out while it is off.
  TSwitchLamp PlayPressed();

private:
  TSwitchPress SwitchOn(std::int32_t currentMinute, bool playerPlays, bool playListEmpty);
  TSwitchPress SwitchOff();
  // Whether currentMinute lies outside the switch's window, so it waits.
  bool Waiting(std::int32_t currentMinute) const;

  std::int32_t FStartMinute = 0;
  std::int32_t FStopMinute = 0;
  bool FOn = false;
  bool FPlayEnabled = true;
  bool FEmptyListWarned = false;
};
