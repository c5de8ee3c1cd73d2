/*
 * Reads and writes the settings file as lines of "key = integer". ReadLines parses text into the
 * fields through Apply's table, and LoadFromFile reads the file first and records whether it was
 * unreadable. Text and SaveToFile write all values back, refusing to save over a file that could
 * not be read. The free functions fit stored window bounds to the screens: HeldToDesktop shrinks
 * them to the bounding box of all screens. UsableWindowBounds falls back to the layout's size,
 * centred on the first screen, when the stored size is too small or no screen shows the window.
 */
#include "app/upkeep/Settings.h"

#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <cstddef>

namespace {

// The value is read from at most this many characters after "=".
constexpr std::size_t kValueWidth = 99;
// How much of a bad line the event shows.
constexpr std::size_t kShownWidth = 80;

// Each line reads back through ReadLines; for example Colour 3 gives "Colour = 3".
void AddLine(std::string& text, const char* key, std::int32_t value) {
  text += key;
  text += " = ";
  text += IntToStr(value);
  text += "\r\n";
}

bool Overlap(const TSettingsBounds& a, const TSettingsBounds& b) {
  // Right and bottom edges are summed in 64 bits, so a large Left plus Width cannot overflow.
  const auto right = [](const TSettingsBounds& r) { return static_cast<std::int64_t>(r.Left) + r.Width; };
  const auto bottom = [](const TSettingsBounds& r) { return static_cast<std::int64_t>(r.Top) + r.Height; };
  // Edges are exclusive: rectangles that only touch, such as one ending at x 100 and one starting
  // there, do not overlap.
  return a.Left < right(b) && b.Left < right(a) && a.Top < bottom(b) && b.Top < bottom(a);
}

// One side of the bounds (position and length) against the desktop's.
void HoldSide(std::int32_t& at, std::int32_t& length, std::int64_t deskAt, std::int64_t deskLength) {
  // Only a side longer than the desktop is changed, moved to the desktop's start and cut to its
  // length; a side that fits is left where it is, even off the desktop.
  if (length <= deskLength) return;
  at = static_cast<std::int32_t>(deskAt);
  length = static_cast<std::int32_t>(deskLength);
}

} // namespace

TSettingsBounds HeldToDesktop(const TSettingsBounds& bounds, const std::vector<TSettingsBounds>& screens) {
  if (screens.empty()) return bounds;
  std::int64_t left = screens.front().Left, top = screens.front().Top;
  std::int64_t right = left + screens.front().Width, bottom = top + screens.front().Height;
  // The desktop is the bounding box of all screens, gaps included; for example, screens of
  // 1920x1080 at 0,0 and 1280x1024 at 1920,0 give 3200 by 1080 from 0,0.
  for (const TSettingsBounds& s : screens) {
    left = std::min<std::int64_t>(left, s.Left);
    top = std::min<std::int64_t>(top, s.Top);
    right = std::max(right, static_cast<std::int64_t>(s.Left) + s.Width);
    bottom = std::max(bottom, static_cast<std::int64_t>(s.Top) + s.Height);
  }
  TSettingsBounds held = bounds;
  HoldSide(held.Left, held.Width, left, right - left);
  HoldSide(held.Top, held.Height, top, bottom - top);
  return held;
}

TSettingsBounds UsableWindowBounds(const TSettingsBounds& read, const TSettingsBounds& layout,
                                   std::int32_t minWidth, std::int32_t minHeight,
                                   const std::vector<TSettingsBounds>& screens) {
  const TSettingsBounds held = HeldToDesktop(read, screens);
  // The size test uses the bounds as read, before holding, so a window too large for the desktop
  // still counts as sized.
  const bool sized = read.Width >= minWidth && read.Height >= minHeight;
  const bool seen =
      screens.empty() || std::any_of(screens.begin(), screens.end(), [&](const TSettingsBounds& s) { return Overlap(held, s); });
  if (sized && seen) return held;
  TSettingsBounds centred = layout;
  if (!screens.empty()) {
    const TSettingsBounds& primary = screens.front();
    centred.Left = primary.Left + (primary.Width - layout.Width) / 2;
    // Example: a first screen of 1920x1080 at 0,0 and an 800x600 layout give Left 560 and Top 240.
    // A layout larger than the screen gets a negative offset, which the final hold changes only
    // when the layout is larger than the whole desktop.
    centred.Top = primary.Top + (primary.Height - layout.Height) / 2;
  }
  return HeldToDesktop(centred, screens);
}

bool TSettings::Apply(const std::string& key, std::int32_t value) {
  struct TEntry {
    const char* Key;
    std::int32_t TSettings::* Value;
  };
  static constexpr TEntry kEntries[] = {
      {"AlwaysSearch", &TSettings::AlwaysSearch},
      {"CurrentUser", &TSettings::CurrentUser},
      {"UserButtonPos", &TSettings::UserButtonPos},
      {"ClockStartTime", &TSettings::ClockStartTime},
      {"ClockStopTime", &TSettings::ClockStopTime},
      {"TimeCountUp", &TSettings::TimeCountUp},
      {"RepeatOn", &TSettings::RepeatOn},
      {"UseID3", &TSettings::UseID3},
      {"ShuffleOn", &TSettings::ShuffleOn},
      {"Visual1", &TSettings::Visual1},
      {"Visual2", &TSettings::Visual2},
      {"SpectrumKind", &TSettings::SpectrumKind},
      {"Colour", &TSettings::Colour},
      {"Maximised", &TSettings::Maximised},
      {"MainFormLeft", &TSettings::MainFormLeft},
      {"MainFormTop", &TSettings::MainFormTop},
      {"MainFormWidth", &TSettings::MainFormWidth},
      {"MainFormHeight", &TSettings::MainFormHeight},
      {"AudioLevelGuage", &TSettings::AudioLevelGuage},
  };
  for (const TEntry& entry : kEntries) {
    // Duplicate keys are applied in turn, so the last one wins.
    if (!SameText(key, entry.Key)) continue;
    // The second visual never shows the first one's visual twice.
    if (entry.Value == &TSettings::Visual2 && value == Visual1) value = 0;
    this->*entry.Value = value;
    return true;
  }
  return false; // NowPlaying and unknown keys are not read
}

std::int32_t TSettings::ReadLines(const std::string& text) {
  TStringList lines;
  lines.SetText(text);
  std::int32_t bad = 0;
  std::int32_t firstBad = 0;
  for (std::int32_t i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    if (Trim(line).empty()) continue;
    const std::size_t eq = line.find('=');
    std::int32_t value = 0;
    // Only the first kValueWidth characters after the first "=" are trimmed and parsed. "Colour =
    // 3" gives key Colour and value 3, while "Colour = blue" or a line without "=" counts as bad.
    if (eq == std::string::npos ||
        !TryStrToInt(Trim(std::string_view(line).substr(eq + 1, kValueWidth)), value)) {
      // One bad line must not cost the settings after it.
      if (bad++ == 0) firstBad = i;
      continue;
    }
    // Apply's result is ignored: a well-formed line with an unknown key is skipped without
    // counting as bad.
    Apply(Trim(std::string_view(line).substr(0, eq)), value);
  }
  // A file of garbage is one event, not one per line.
  if (bad > 0 && OnEvent)
    OnEvent(std::string(SettingsFileName) + ": " + IntToStr(bad) + (bad == 1 ? " line" : " lines") +
            " not understood, first at line " + IntToStr(firstBad + 1) + ": " +
            lines[firstBad].substr(0, kShownWidth));
  return bad;
}

bool TSettings::LoadFromFile(const std::string& fileName) {
  TStringList lines;
  // Messages from the read go to both OnEvent and OnStatus, each when set.
  const TUserFileRead read = ReadUserFile(fileName, lines, [this](const std::string& text) {
    if (OnEvent) OnEvent(text);
    if (OnStatus) OnStatus(text);
  });
  // Settings that could not be read are still the user's: none are saved over them.
  FKeepFileInPlace = read == ufUnreadable;
  // Any result other than read and unreadable also returns false, but leaves saving allowed.
  if (read != ufRead) return false;
  ReadLines(lines.Text());
  return true;
}

std::string TSettings::Text(bool maximised) const {
  std::string text;
  AddLine(text, "AlwaysSearch", AlwaysSearch);
  AddLine(text, "CurrentUser", CurrentUser);
  AddLine(text, "UserButtonPos", UserButtonPos);
  AddLine(text, "ClockStartTime", ClockStartTime);
  AddLine(text, "ClockStopTime", ClockStopTime);
  AddLine(text, "TimeCountUp", TimeCountUp);
  AddLine(text, "RepeatOn", RepeatOn);
  AddLine(text, "UseID3", UseID3);
  AddLine(text, "ShuffleOn", ShuffleOn);
  AddLine(text, "NowPlaying", NowPlaying);
  AddLine(text, "Visual1", Visual1);
  AddLine(text, "Visual2", Visual2);
  AddLine(text, "SpectrumKind", SpectrumKind);
  AddLine(text, "Colour", Colour);
  // Top is written before Left here; the order does not matter to ReadLines, which matches each
  // key wherever it is.
  if (maximised) {
    // Only a maximised window reopens enlarged; it keeps the size it had
    // before the size button enlarged it.
    AddLine(text, "Maximised", 1);
    AddLine(text, "MainFormTop", NormalBounds.Top);
    AddLine(text, "MainFormLeft", NormalBounds.Left);
    AddLine(text, "MainFormWidth", NormalBounds.Width);
    AddLine(text, "MainFormHeight", NormalBounds.Height);
  } else {
    AddLine(text, "Maximised", 0);
    AddLine(text, "MainFormLeft", MainFormLeft);
    AddLine(text, "MainFormTop", MainFormTop);
    AddLine(text, "MainFormWidth", MainFormWidth);
    AddLine(text, "MainFormHeight", MainFormHeight);
  }
  AddLine(text, "AudioLevelGuage", AudioLevelGuage);
  return text;
}

void TSettings::SaveToFile(const std::string& fileName, bool maximised) const {
  // The flag set by LoadFromFile blocks every save until a later load reads the file.
  if (FKeepFileInPlace)
    throw EWriteError("not saved over \"" + fileName + "\", which could not be read at start");
  TStringList lines;
  lines.SetText(Text(maximised));
  lines.SaveToFile(fileName);
}
