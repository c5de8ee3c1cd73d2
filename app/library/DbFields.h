#pragma once
// The "|" lines of the library: records of "Tunebarn.db", key index entries
// "key|index|" and scan lines "path|key|label|dt|". Every field is followed
// by "|"; no field is quoted, so no stored text may hold "|" or a line break.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class TStringList;

inline constexpr char FieldSeparator = '|';
// What "|" in an outside text (a tag, an edit) becomes: "¦" (U+00A6, in
// Windows-1252 too).
inline constexpr const char* SeparatorStandIn = "\xC2\xA6";

// Field n (from 1): the text after the (n-1)-th "|" up to the n-th; empty
// for n below 1 or beyond the line's last "|".
std::string GetField(std::string_view line, std::int32_t n);
// The same without a copy; the view points into line.
std::string_view FieldView(std::string_view line, std::int32_t n) noexcept;
// The line with field n replaced by value (made safe by CleanFieldText);
// everything after the field is kept whole. A line with fewer fields gets
// empty ones up to n; n below 1 returns the line unchanged.
std::string SetField(std::string_view line, std::string_view value, std::int32_t n);
// The number of "|" in the line.
std::int32_t SeparatorCount(std::string_view line) noexcept;

// "|" becomes "¦" and every control character (below 0x20, and 0x7F) a
// blank, so the text can stand in a field.
std::string CleanFieldText(std::string_view text);
// Whether a text can stand in a field as it is (no "|", no control character).
bool IsFieldSafe(std::string_view text) noexcept;

// Index of the first line of a list sorted by field n (without regard to
// case) whose field n equals key without regard to case; -1 when none.
std::int32_t FindByField(const TStringList& list, std::int32_t n, std::string_view key);

// Texts folded for sorting without regard to case, kept in one buffer:
// their plain byte order is CompareText's order (see CompareTextKey). A text
// may be made of parts that compare one after the other, as fields do.
class TFoldedTexts {
public:
  explicit TFoldedTexts(std::size_t expectedBytes = 0) { FBuffer.reserve(expectedBytes); }
  // Adds the folded form of text; its number counts from 0.
  std::size_t Add(std::string_view text) { return Add({text}); }
  std::size_t Add(std::initializer_list<std::string_view> parts);
  std::size_t Count() const { return FStarts.size() - 1; }
  // Valid once every text has been added.
  std::string_view operator[](std::size_t i) const {
    return std::string_view(FBuffer).substr(FStarts[i], FStarts[i + 1] - FStarts[i]);
  }
  // The texts' numbers in order; equal texts keep the order they came in.
  std::vector<std::int32_t> StableOrder() const;

private:
  std::string FBuffer;
  std::vector<std::size_t> FStarts{0};
};

// Called once per line by long loops so that the GUI can stay alive.
using TProcessOtherMessages = std::function<void(std::int32_t n)>;

// Lines sorted by field n: CompareText when ignoreCase, else CompareStr.
// Equal lines keep their order. With dropDuplicates only the first of equal
// lines stays, and log receives, for each dropped line in input order,
// "Using :\t" + the kept line and "Skipped :\t" + the dropped line. pump
// (when set) is called with 100 before each line is taken.
std::vector<std::string> SortLinesByField(std::vector<std::string> lines, std::int32_t n,
                                          bool ignoreCase, bool dropDuplicates,
                                          const TProcessOtherMessages& pump,
                                          std::vector<std::string>* log);

inline constexpr const char* DupLogFileName = "DupLog.txt";

// Sorts the list's lines as SortLinesByField; the list's content is
// replaced once the sort is done. With dropDuplicates and more than one log
// line, the log is saved as dupLogFile ("" saves nothing).
void SortByField(TStringList& list, std::int32_t n, bool ignoreCase, bool dropDuplicates,
                 const TProcessOtherMessages& pump, const std::string& dupLogFile);
