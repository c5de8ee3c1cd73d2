#pragma once
// Text routines of the runtime. Strings are UTF-8 std::string throughout.

#include <cstdint>
#include <string>
#include <string_view>

// The one case-insensitive order used by every sort, search and uniqueness
// test: code points compared after Unicode simple case folding. Result < 0,
// 0 or > 0. Invalid UTF-8 bytes compare by their byte value.
int CompareText(std::string_view a, std::string_view b) noexcept;
bool SameText(std::string_view a, std::string_view b) noexcept;
// A text whose plain byte order (std::string compare) is CompareText's order
// for the original texts: each folded code point in UTF-8's byte layout.
// Sorting many texts then folds each once instead of at every comparison.
std::string CompareTextKey(std::string_view s);
// Appends s's key to key (many keys in one buffer).
void AppendCompareTextKey(std::string& key, std::string_view s);
// Case-sensitive order (byte order, which is code-point order for UTF-8).
int CompareStr(std::string_view a, std::string_view b) noexcept;

// Bytes that are not UTF-8 (a Latin-1 file name) stay as they are.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Removes blanks and control characters (<= ' ') at either end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string IntToStr(std::int64_t value);
std::string IntToHex(std::uint64_t value, int digits);
// Strict decimal: optional sign, digits only, no blanks; raises EConvertError
// with "'s' is not a valid integer value" otherwise or when out of range.
std::int32_t StrToInt(std::string_view s);
std::int64_t StrToInt64(std::string_view s);
std::int32_t StrToIntDef(std::string_view s, std::int32_t fallback) noexcept;
bool TryStrToInt(std::string_view s, std::int32_t& value) noexcept;
// Decimal floating point with '.' as separator; raises EConvertError.
double StrToFloat(std::string_view s);
// Shortest text that reads back to the same double.
std::string FloatToStr(double value);

// printf-style formatting for the formats the system quotes (%d, %5d, %s,
// %7.1f, %x, ...). The arguments are checked by the compiler.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Windows-1252 <-> UTF-8 for 8-bit texts (tags, old files). Characters that
// Windows-1252 cannot hold become '?'. Undefined bytes (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 controls of the same number.
std::string Win1252ToUtf8(std::string_view bytes);
std::string Utf8ToWin1252(std::string_view text);

// UTF-8 of one code point; values past U+10FFFF (up to 21 bits) keep the
// four-byte layout, so the byte order of the results is their numeric order.
void AppendUtf8(std::string& out, std::uint32_t codePoint);
// The code point whose UTF-8 sequence starts at s[i] and its length in
// bytes; length 0 for an invalid, overlong or surrogate sequence.
std::uint32_t DecodeUtf8(std::string_view s, std::size_t i, std::size_t& length) noexcept;
// The first count characters of a UTF-8 text (an invalid byte counts as one).
std::string LeftCharacters(std::string_view s, std::size_t count);

// How CutText writes bytes that are not printable text.
enum TCutStyle : std::uint8_t {
  csKeepBytes,   // as they are (line breaks a label shows as such)
  csEscapeBytes, // each control byte and byte that is not valid UTF-8 as "\xNN"
};
// At most limit bytes of text (an escape counts with its four), never half
// a UTF-8 character; when something was left out, " ... (N bytes cut)"
// follows within the limit, so a text cut once is never cut again. Only
// the part kept is looked at, so a text of megabytes costs no more than a
// short one: what reaches a log line, a label or a list is cut here first.
std::string CutText(std::string_view text, std::size_t limit, TCutStyle style = csKeepBytes);
// The length a text from a file or a folder name is cut to before a label,
// a list or the message panel shows it: the longest path the system opens.
inline constexpr std::size_t ShownTextLimit = 4096;
inline std::string ShownText(std::string_view text) { return CutText(text, ShownTextLimit); }

bool StartsText(std::string_view prefix, std::string_view s) noexcept;
bool EndsText(std::string_view suffix, std::string_view s) noexcept;
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);
