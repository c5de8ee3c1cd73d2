#pragma once
// The genre list "GenreList.kog": 32 lines, each a genre's name, a blank and
// its slot as two digits ("Blues 03"). Slot s is character s + 1 of a
// record's Type field; the name "zzzz" marks an unused slot. The list is
// kept sorted by name, so a check box at display position k stands for the
// slot in the last two characters of line k.
//
// Whatever a file holds, the list holds exactly one line per slot: a line
// that does not end in a blank and a slot 00 to 31 (or repeats a slot) is
// dropped, and a slot no line gives reads "zzzz".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* GenreListFileName = "GenreList.kog";
inline constexpr const char* UnusedGenreName = "zzzz";
inline constexpr std::int32_t GenreSlotCount = 32;

// The lines a new file gets, in slot order: "Ballad 00" to "Soul 23", then
// "zzzz 24" to "zzzz 31". "R && B" is stored so (the ampersand doubled for
// the check boxes, which show "R & B").
std::vector<std::string> DefaultGenreLines();

class TGenreList {
public:
  // The defaults, sorted by name.
  TGenreList();

  // When the folder has no "GenreList.kog", writes one with the defaults;
  // then loads it. A file that cannot be written or read leaves the
  // defaults, with an OnEvent line.
  void SetDefaultGenre(const std::string& folder);
  // Reads the file when it is there (false otherwise, nothing changes); a
  // folder or pipe under the name is not opened (OnEvent names it).
  bool LoadFromFile(const std::string& fileName);
  // Takes the lines of a text as the list, sorted by name; returns how many
  // were dropped. Blank lines are skipped quietly; dropped lines and slots
  // read as "zzzz" are told in one OnEvent line.
  std::int32_t ReadLines(const std::string& text);
  // The lines in list order, each ended by CR LF.
  std::string Text() const;
  // Writes "GenreList.kog" into the folder as one step; raises on failure,
  // the old file whole.
  void Save(const std::string& folder) const;

  std::int32_t Count() const { return static_cast<std::int32_t>(FLines.size()); }
  // Line k (0 to 31) in list order.
  const std::string& Line(std::int32_t k) const;
  // The slot line k stands for (the number in its last two characters).
  std::int32_t SlotAt(std::int32_t k) const;
  // The display position of a slot's line.
  std::int32_t PositionOfSlot(std::int32_t slot) const;
  // The check box caption of line k: the line without its last three
  // characters; "" for an unused slot.
  std::string CaptionAt(std::int32_t k) const;
  // Renames a slot's genre: the name trimmed, line breaks and other control
  // characters as blanks, "zzzz" when empty; the list is sorted again.
  void SetName(std::int32_t slot, std::string_view name);

  // A line for the event log.
  std::function<void(const std::string& text)> OnEvent;

private:
  void Event(const std::string& text) const;
  void SetLines(std::vector<std::string> lines);

  std::vector<std::string> FLines; // one per slot, sorted by name
};
