/*
 * Keeps the 32 genre lines ("name NN") in FLines, always one per slot and ordered by name; every
 * change goes through SetLines, which sorts again, so a slot's display position can move after any
 * load or rename. Text from a file passes through ReadLines, which keeps the first line for each
 * slot, drops the rest and fills missing slots with UnusedGenreName before sorting.
 * SetDefaultGenre first puts the defaults in place, then loads the file over them. Callers map
 * check boxes to slots with SlotAt and PositionOfSlot.
 */
#include "app/library/GenreList.h"

#include "app/library/NameFiles.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <array>
#include <exception>

namespace {

// How much of a dropped line the event shows.
constexpr std::size_t kShownWidth = 80;

// Always two digits here, since slots stay below 32: slot 3 gives "03".
std::string SlotText(std::int32_t slot) { return Format("%02d", slot); }

std::string GenreLine(std::string_view name, std::int32_t slot) {
  return std::string(name) + " " + SlotText(slot);
}

// The slot a line ends in (a blank and two digits, 00 to 31); -1 when none.
std::int32_t SlotOfLine(std::string_view line) {
  // "Blues 03" has 8 characters: line[5] is the blank and the digits give 3. "Rock 40" gives 40,
  // which is not below GenreSlotCount, so -1.
  if (line.size() < 3 || line[line.size() - 3] != ' ') return -1;
  const char tens = line[line.size() - 2];
  const char ones = line[line.size() - 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
  const std::int32_t slot = (tens - '0') * 10 + (ones - '0');
  return slot < GenreSlotCount ? slot : -1;
}

// Callers pass only lines that SlotOfLine accepted or lines of FLines, which GenreLine built to
// end in a blank and two digits.
std::string_view NameOfLine(std::string_view line) { return line.substr(0, line.size() - 3); }

} // namespace

std::vector<std::string> DefaultGenreLines() {
  static const char* const kNames[] = {"Ballad", "Beat",     "Big Band",   "Blues", "Caberet", "Classical",
                                       "Cl. Rock", "Country", "Dance",     "Disco", "Folk",    "Gospel",
                                       "Instrument", "Jazz",  "Latin",     "Metal", "Oldies",  "Opera",
                                       "Pop",      "R && B",  "Rap",       "Reggae", "Rock",   "Soul"};
  std::vector<std::string> lines;
  for (std::int32_t slot = 0; slot < GenreSlotCount; ++slot)
    lines.push_back(GenreLine(slot < static_cast<std::int32_t>(std::size(kNames)) ? kNames[slot] : UnusedGenreName,
                              slot));
  return lines;
}

TGenreList::TGenreList() { SetLines(DefaultGenreLines()); }

void TGenreList::Event(const std::string& text) const {
  if (OnEvent) OnEvent(text);
}

// Stable, so lines that CompareText finds equal keep the order they were given in.
void TGenreList::SetLines(std::vector<std::string> lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  FLines = std::move(lines);
}

std::int32_t TGenreList::ReadLines(const std::string& text) {
  TStringList read;
  read.SetText(text);
  std::array<bool, GenreSlotCount> given{};
  std::vector<std::string> lines;
  std::int32_t dropped = 0;
  std::int32_t firstDropped = -1;
  for (std::int32_t i = 0; i < read.Count(); ++i) {
    const std::string& line = read[i];
    // Blank lines count neither as dropped nor as the first dropped line.
    if (Trim(line).empty()) continue;
    const std::int32_t slot = SlotOfLine(line);
    // A second line for a slot would give two boxes one genre.
    if (slot < 0 || given[slot]) {
      if (dropped++ == 0) firstDropped = i;
      continue;
    }
    given[slot] = true;
    // The line is rebuilt with GenreLine rather than kept as read, so its name goes through
    // OneLineName.
    lines.push_back(GenreLine(OneLineName(NameOfLine(line)), slot));
  }
  std::int32_t missing = 0;
  for (std::int32_t slot = 0; slot < GenreSlotCount; ++slot) {
    if (given[slot]) continue;
    ++missing;
    // A text with 30 good lines leaves 2 slots unset, and each gets a line such as "zzzz 31".
    lines.push_back(GenreLine(UnusedGenreName, slot));
  }
  // Both counts share one event line, joined by "; " when both are non-zero.
  if (dropped > 0 || missing > 0) {
    std::string event = std::string(GenreListFileName) + ": ";
    if (dropped > 0)
      event += IntToStr(dropped) + (dropped == 1 ? " line" : " lines") +
               " without a genre slot of its own dropped, first at line " + IntToStr(firstDropped + 1) + ": " +
               read[firstDropped].substr(0, kShownWidth) + (missing > 0 ? "; " : "");
    if (missing > 0)
      event += IntToStr(missing) + (missing == 1 ? " slot" : " slots") + " missing, read as \"" +
               UnusedGenreName + "\"";
    Event(event);
  }
  SetLines(std::move(lines));
  // Only dropped lines are counted in the result; slots filled with "zzzz" are reported in the
  // event alone.
  return dropped;
}

bool TGenreList::LoadFromFile(const std::string& fileName) {
  std::string text;
  // When ReadNameFile fails, the list stays as it was.
  if (!ReadNameFile(fileName, text, OnEvent)) return false;
  ReadLines(text);
  return true;
}

void TGenreList::SetDefaultGenre(const std::string& folder) {
  const std::string file = UserFile(folder, GenreListFileName);
  // A default file is written only when nothing at all is under the name, so a folder or pipe
  // there is never written over.
  if (NonRegularFileKind(file).empty() && !FileExists(file)) {
    // A new file holds the defaults in slot order.
    TStringList defaults;
    for (std::string& line : DefaultGenreLines()) defaults.Add(std::move(line));
    try {
      defaults.SaveToFile(file);
    } catch (const std::exception& e) {
      Event(std::string(GenreListFileName) + " could not be written: " + e.what());
    }
  }
  // Setting the defaults first means a file that cannot be read leaves the defaults in place, not
  // the previous list.
  SetLines(DefaultGenreLines());
  LoadFromFile(file);
}

std::string TGenreList::Text() const {
  std::string text;
  // Every line ends with CR LF, the last one too.
  for (const std::string& line : FLines) text += line + "\r\n";
  return text;
}

void TGenreList::Save(const std::string& folder) const {
  TStringList lines;
  for (const std::string& line : FLines) lines.Add(line);
  lines.SaveToFile(UserFile(folder, GenreListFileName));
}

const std::string& TGenreList::Line(std::int32_t k) const {
  if (k < 0 || k >= Count()) throw EListError(Format("List index out of bounds (%d)", k));
  return FLines[k];
}

// Goes through Line, so an index out of range raises instead of reading past FLines.
std::int32_t TGenreList::SlotAt(std::int32_t k) const { return SlotOfLine(Line(k)); }

std::int32_t TGenreList::PositionOfSlot(std::int32_t slot) const {
  for (std::int32_t k = 0; k < Count(); ++k)
    if (SlotOfLine(FLines[k]) == slot) return k;
  return -1;
}

std::string TGenreList::CaptionAt(std::int32_t k) const {
  const std::string_view name = NameOfLine(Line(k));
  return name == UnusedGenreName ? std::string() : std::string(name);
}

void TGenreList::SetName(std::int32_t slot, std::string_view name) {
  const std::int32_t k = PositionOfSlot(slot);
  // A slot with no line is ignored and nothing changes.
  if (k < 0) return;
  std::string clean = Trim(OneLineName(name));
  if (clean.empty()) clean = UnusedGenreName;
  std::vector<std::string> lines = FLines;
  lines[k] = GenreLine(clean, slot);
  // Sorting again can move the renamed line, so positions taken before the call must be looked up
  // again with PositionOfSlot.
  SetLines(std::move(lines));
}
