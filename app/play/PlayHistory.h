#pragma once
// The play history: the keys of the last 11 tracks loaded, oldest first, ""
// for places not yet filled, and the position of a replay the previous
// button starts. Kept in "PlayHistory.koh" (one key per line) from one run
// to the next. GUI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class TStringList;

inline constexpr const char* PlayHistoryFileName = "PlayHistory.koh";
inline constexpr std::int32_t PlayHistorySize = 11;
// HistoryPos when the history is not being replayed.
inline constexpr std::int32_t HistoryNotReplaying = PlayHistorySize;

class TPlayHistory {
public:
  using TEntries = std::array<std::string, PlayHistorySize>;

  // Cleared.
  TPlayHistory() = default;

  const TEntries& Entries() const { return FEntries; }
  // Entry i (0 oldest to 10 newest); raises EListError out of range.
  const std::string& Entry(std::int32_t i) const;
  // 0..10: the entry the next history step plays; 11: not replaying.
  std::int32_t HistoryPos() const { return FHistoryPos; }
  void SetHistoryPos(std::int32_t value) { FHistoryPos = value; }
  bool Replaying() const { return FHistoryPos < HistoryNotReplaying; }

  // 11 empty entries, not replaying.
  void ClearPlayHistory();
  // Takes a file's lines, the last one newest: fewer than 11 fill the
  // newest places (the older ones stay empty), of more only the last 11
  // count. Not replaying afterwards.
  void ReadLines(const TStringList& lines);
  // Reads the file through ReadUserFile; a missing one leaves the history
  // cleared (false). One that cannot be read (OnEvent names it) is cleared
  // too, and SaveToFile then refuses to replace it.
  bool LoadFromFile(const std::string& fileName);
  // The 11 entries, one per line ending in CR LF.
  std::string Text() const;
  // Replaces the file as one step; raises EStreamError on failure, the old
  // file whole, and when the file read at start could not be read.
  void SaveToFile(const std::string& fileName) const;

  // A track was loaded: outside a replay, a key other than the newest
  // entry pushes the oldest out and becomes the newest.
  void Record(const std::string& key);
  // The previous button: back to the entry before the playing track (with
  // trackActive, the playing track is the entry the position passed last),
  // or to the newest when none plays. False, with nothing changed, when
  // the entry to go to is empty.
  bool StepBack(bool trackActive);

  // A line for the event log (a file that cannot be read).
  std::function<void(const std::string& text)> OnEvent;

private:
  bool Filled(std::int32_t i) const { return i >= 0 && i < PlayHistorySize && !FEntries[i].empty(); }

  TEntries FEntries;
  std::int32_t FHistoryPos = HistoryNotReplaying;
  bool FKeepFileInPlace = false;
};
