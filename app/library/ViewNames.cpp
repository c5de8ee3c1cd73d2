/*
 * Keeps the 32 view names in a vector indexed by view minus one. Every name taken from outside
 * passes through SetName, which makes it one line. ReadLines fills the names from text, Load reads
 * the user file and hands its text to ReadLines, and Text and Save write the names back in view
 * order.
 */
#include "app/library/ViewNames.h"

#include "app/library/NameFiles.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

TViewNames::TViewNames() : FNames(LibraryViewCount) { FNames[0] = FirstViewName; }

// Stops at whichever runs out first: five captions name views 1 to 5 and leave 6 to 32 empty. View
// 1 gets no "All" here; it takes the first caption.
TViewNames::TViewNames(const std::vector<std::string>& startNames) : FNames(LibraryViewCount) {
  for (std::int32_t view = 1; view <= LibraryViewCount && view <= static_cast<std::int32_t>(startNames.size());
       ++view)
    SetName(view, startNames[view - 1]);
}

const std::string& TViewNames::Name(std::int32_t view) const { return FNames[ValidView(view) - 1]; }

void TViewNames::SetName(std::int32_t view, std::string_view name) {
  if (view < 1 || view > LibraryViewCount) return;
  FNames[view - 1] = OneLineName(name);
}

std::string TViewNames::CurrentViewName(std::int32_t view) const { return " " + Name(view) + " "; }

void TViewNames::ReadLines(const std::string& text) {
  TStringList lines;
  lines.SetText(text);
  // A file of three lines renames views 1 to 3 and leaves every later view as it was.
  for (std::int32_t i = 0; i < lines.Count() && i < LibraryViewCount; ++i) SetName(i + 1, lines[i]);
  // A file of 35 lines reports 3 ignored, and only when OnEvent is set.
  if (lines.Count() > LibraryViewCount && OnEvent)
    OnEvent(Format("%s: %d lines beyond the %d views ignored", UserNamesFileName, lines.Count() - LibraryViewCount,
                   LibraryViewCount));
}

bool TViewNames::Load(const std::string& folder) {
  std::string text;
  if (!ReadNameFile(UserFile(folder, UserNamesFileName), text, OnEvent)) return false;
  ReadLines(text);
  return true;
}

std::string TViewNames::Text() const {
  std::string text;
  // Every name, even an empty one, gets its CR LF, so the text always has 32 lines.
  for (const std::string& name : FNames) text += name + "\r\n";
  return text;
}

void TViewNames::Save(const std::string& folder) const {
  TStringList lines;
  for (const std::string& name : FNames) lines.Add(name);
  lines.SaveToFile(UserFile(folder, UserNamesFileName));
}
