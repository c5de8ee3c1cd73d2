#include "app/play/PlayHistory.h"

#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

#include <algorithm>

const std::string& TPlayHistory::Entry(std::int32_t i) const {
  if (i < 0 || i >= PlayHistorySize) throw EListError(Format(SListIndexError, i));
  return FEntries[static_cast<std::size_t>(i)];
}

void TPlayHistory::ClearPlayHistory() {
  FEntries.fill(std::string());
  FHistoryPos = HistoryNotReplaying;
}

void TPlayHistory::ReadLines(const TStringList& lines) {
  ClearPlayHistory();
  // Aligned at the newest end: a short file (written by hand, cut off)
  // still leaves 11 places, and Record always finds entry 10.
  const std::int32_t taken = std::min(lines.Count(), PlayHistorySize);
  const std::int32_t firstLine = lines.Count() - taken;
  const std::int32_t firstEntry = PlayHistorySize - taken;
  for (std::int32_t i = 0; i < taken; ++i)
    FEntries[static_cast<std::size_t>(firstEntry + i)] = lines[firstLine + i];
}

bool TPlayHistory::LoadFromFile(const std::string& fileName) {
  TStringList lines;
  const TUserFileRead read = ReadUserFile(fileName, lines, OnEvent);
  // A history that could not be read is still the user's: it is not saved over.
  FKeepFileInPlace = read == ufUnreadable;
  if (read != ufRead) {
    ClearPlayHistory();
    return false;
  }
  ReadLines(lines);
  return true;
}

std::string TPlayHistory::Text() const {
  std::string text;
  for (const std::string& key : FEntries) text += key + "\r\n";
  return text;
}

void TPlayHistory::SaveToFile(const std::string& fileName) const {
  if (FKeepFileInPlace)
    throw EWriteError("not saved over \"" + fileName + "\", which could not be read at start");
  const std::string text = Text();
  WriteFileAtomically(fileName, text.data(), static_cast<std::int64_t>(text.size()));
}

void TPlayHistory::Record(const std::string& key) {
  if (Replaying() || FEntries.back() == key) return;
  std::move(FEntries.begin() + 1, FEntries.end(), FEntries.begin());
  FEntries.back() = key;
}

bool TPlayHistory::StepBack(bool trackActive) {
  if (FHistoryPos <= 0 || !Filled(FHistoryPos - 1)) return false;
  --FHistoryPos;
  // The playing track is the entry just passed: the one before it is meant.
  if (trackActive && Filled(FHistoryPos - 1)) --FHistoryPos;
  return true;
}
