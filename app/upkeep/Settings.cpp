#include "app/upkeep/Settings.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <cstddef>

namespace {

// The value is read from at most this many characters after "=".
constexpr std::size_t kValueWidth = 99;

void AddLine(std::string& text, const char* key, std::int32_t value) {
  text += key;
  text += " = ";
  text += IntToStr(value);
  text += "\r\n";
}

} // namespace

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
  for (std::int32_t i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    if (Trim(line).empty()) continue;
    const std::size_t eq = line.find('=');
    std::int32_t value = 0;
    if (eq == std::string::npos ||
        !TryStrToInt(Trim(std::string_view(line).substr(eq + 1, kValueWidth)), value)) {
      // One bad line must not cost the settings after it.
      ++bad;
      if (OnEvent)
        OnEvent(std::string(SettingsFileName) + ": line " + IntToStr(i + 1) +
                " skipped, not \"key = number\": " + line);
      continue;
    }
    Apply(Trim(std::string_view(line).substr(0, eq)), value);
  }
  return bad;
}

bool TSettings::LoadFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) return false;
  TStringList lines;
  lines.LoadFromFile(fileName);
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
  TStringList lines;
  lines.SetText(Text(maximised));
  lines.SaveToFile(fileName);
}
