#pragma once
// The user settings kept in "Tunebarn.set": one "Key = value" line per
// setting, values decimal integers. Each value starts with the program's
// start value, takes what the file says and is written back as held, so a
// setting whose window part does not exist yet survives a run unchanged.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* SettingsFileName = "Tunebarn.set";

// An on/off value of the file (repeat, shuffle, counting up, maximised, the
// level bars): below 1 is off, anything above on, so a hand-edited 2 counts.
inline bool SettingOn(std::int32_t value) { return value >= 1; }

struct TSettingsBounds {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 800;
  std::int32_t Height = 500;
};

// The bounds held to the virtual desktop, the box round all the screens:
// a side longer than the desktop's becomes the desktop's, from its edge.
// Without screens the bounds are kept.
TSettingsBounds HeldToDesktop(const TSettingsBounds& bounds, const std::vector<TSettingsBounds>& screens);

// The bounds the main window opens with: the ones read when they are at
// least minWidth by minHeight and overlap a screen (screens: the first is
// the primary); else the layout's size centred on the primary screen, so a
// damaged or stale setting never hides the window. Either is held to the
// desktop, so no value read, however large, sizes the window's drawing.
TSettingsBounds UsableWindowBounds(const TSettingsBounds& read, const TSettingsBounds& layout,
                                   std::int32_t minWidth, std::int32_t minHeight,
                                   const std::vector<TSettingsBounds>& screens);

class TSettings {
public:
  // Values, named as their keys, holding the start values until read.
  std::int32_t AlwaysSearch = 0;
  std::int32_t CurrentUser = 1;
  std::int32_t UserButtonPos = 0;
  std::int32_t ClockStartTime = 0;
  std::int32_t ClockStopTime = 0;
  std::int32_t TimeCountUp = 0;
  std::int32_t RepeatOn = 0;
  std::int32_t UseID3 = 0;
  std::int32_t ShuffleOn = 0;
  std::int32_t NowPlaying = -1; // written only
  std::int32_t Visual1 = 1;
  std::int32_t Visual2 = 0;
  std::int32_t SpectrumKind = 1;
  std::int32_t Colour = 20;
  std::int32_t Maximised = 0;
  std::int32_t MainFormLeft = 0;
  std::int32_t MainFormTop = 0;
  std::int32_t MainFormWidth = 800;
  std::int32_t MainFormHeight = 550;
  std::int32_t AudioLevelGuage = 1;
  // The bounds the size button remembered before it enlarged the window;
  // written in place of the window's own while it is maximised.
  TSettingsBounds NormalBounds;

  // Reads the file when it exists (false otherwise, nothing changes). A
  // line is "key = value": the key is trimmed and matched without regard to
  // case, the value (at most 99 characters after "=") is trimmed and must be
  // a decimal integer. Lines that are not are skipped and counted in one
  // OnEvent line; blank lines are skipped quietly. A key standing twice
  // takes its last value; Visual2 equal to the Visual1 read before it
  // becomes 0. A folder or pipe under the name is not opened, and a file
  // that cannot be read is not read: OnEvent and OnStatus name it, and
  // SaveToFile then refuses to replace it.
  bool LoadFromFile(const std::string& fileName);
  // Applies lines as LoadFromFile does; returns the number of bad lines.
  std::int32_t ReadLines(const std::string& text);

  // The file's lines, CR LF ended, in the fixed key order. maximised: the
  // window is maximised (full screen), so "Maximised = 1" and NormalBounds
  // (top before left) are written; else "Maximised = 0" and the MainForm*
  // bounds. NowPlaying is written as held.
  std::string Text(bool maximised) const;
  // Replaces the file as one step; raises on failure, the old file whole,
  // and when the file read at start could not be read.
  void SaveToFile(const std::string& fileName, bool maximised) const;

  // A line for the event log (bad lines while reading).
  std::function<void(const std::string& text)> OnEvent;
  // A text the user must see (the message panel).
  std::function<void(const std::string& text)> OnStatus;

private:
  bool FKeepFileInPlace = false;
  bool Apply(const std::string& key, std::int32_t value);
};
