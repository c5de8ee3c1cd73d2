#pragma once
// The names of the 32 library views, shown on the view buttons and kept in
// "User Names.txt" (one line per view, in view order). Until the file gives
// them, the views keep the captions the main window's layout starts with.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* UserNamesFileName = "User Names.txt";
inline constexpr const char* FirstViewName = "All";
inline constexpr std::int32_t LibraryViewCount = 32;

// A view number as used: 1 to 32 as it is, anything else (a damaged
// setting) view 1.
constexpr std::int32_t ValidView(std::int32_t view) noexcept {
  return view >= 1 && view <= LibraryViewCount ? view : 1;
}

class TViewNames {
public:
  // View 1 "All", the others empty.
  TViewNames();
  // The layout's captions in view order; missing ones are empty, names
  // beyond 32 are not taken.
  explicit TViewNames(const std::vector<std::string>& startNames);

  // The name of a view (1 to 32; anything else reads as view 1).
  const std::string& Name(std::int32_t view) const;
  // Names a view (1 to 32; others are ignored). Line breaks and other
  // control characters become blanks: a name is one line of the file.
  void SetName(std::int32_t view, std::string_view name);
  // The 32 names in view order.
  const std::vector<std::string>& Names() const { return FNames; }
  // The current view's name as its button beside the views shows it: a
  // blank on each side.
  std::string CurrentViewName(std::int32_t view) const;

  // Reads "User Names.txt" from the folder when it is there: line i names
  // view i + 1; lines beyond the 32nd are ignored (with an OnEvent line),
  // views without a line keep their names. False when there is no file to
  // read (a folder or pipe under the name is not opened: OnEvent names it).
  bool Load(const std::string& folder);
  // Takes the lines of a text as Load does.
  void ReadLines(const std::string& text);
  // The 32 names, each ended by CR LF.
  std::string Text() const;
  // Writes "User Names.txt" into the folder as one step; raises on failure,
  // the old file whole.
  void Save(const std::string& folder) const;

  // A line for the event log.
  std::function<void(const std::string& text)> OnEvent;

private:
  std::vector<std::string> FNames;
};
