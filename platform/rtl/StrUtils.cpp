#include "platform/rtl/StrUtils.h"

#include "platform/rtl/Exceptions.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// The highest Unicode code point; DecodeUtf8 rejects anything above.
constexpr std::uint32_t MaxCodePoint = 0x10FFFF;

// The UTF-16 surrogate range, which is never a valid code point in UTF-8.
bool IsSurrogate(std::uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

} // namespace

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// i must be below s.size(). On an invalid sequence it answers 0 with length 0; a NUL byte also
// answers 0, but with length 1, so callers test length. Example: C3 A9 gives cp 0x03, then (0x03
// << 6) | 0x29 = 0xE9, length 2; C0 80 decodes to 0, below 0x80, and is rejected as overlong.
std::uint32_t DecodeUtf8(std::string_view s, std::size_t i, std::size_t& length) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = 0;
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  // Sequence length, payload bits of the lead byte and the smallest code
  // point of that length (a smaller one is an overlong, invalid form).
  struct TLead {
    unsigned char Mask, Value;
    std::size_t Length;
    std::uint32_t Min;
  };
  static constexpr TLead Leads[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  const TLead* lead = nullptr;
  for (const TLead& l : Leads)
    if ((b0 & l.Mask) == l.Value) lead = &l;
  // Continuation bytes 80 to BF and lead bytes F8 to FF match no form.
  if (!lead) return 0;
  const std::size_t n = lead->Length;
  const std::uint32_t min = lead->Min;
  std::uint32_t cp = b0 & static_cast<unsigned char>(~lead->Mask);
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > MaxCodePoint || IsSurrogate(cp)) return 0;
  length = n;
  return cp;
}

namespace {

// The code point at s[i], moving i past it. An invalid byte stands for
// itself, offset past the Unicode range so that it sorts after every letter.
char32_t NextCodePoint(std::string_view s, std::size_t& i) noexcept {
  std::size_t length = 0;
  const std::uint32_t cp = DecodeUtf8(s, i, length);
  // i must be below s.size(); invalid bytes are consumed one at a time.
  if (length == 0) return 0x110000 + static_cast<unsigned char>(s[i++]);
  i += length;
  return cp;
}

} // namespace

// count is in code points, each invalid byte counting as one, so the cut never splits a valid
// sequence.
std::string LeftCharacters(std::string_view s, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < count && end < s.size(); ++n) NextCodePoint(s, end);
  return std::string(s.substr(0, end));
}

namespace {

// Appends text to out as CutText writes it, while it fits in room bytes;
// returns how many bytes of text were taken.
std::size_t AppendCut(std::string_view text, std::size_t room, TCutStyle style, std::string& out) {
  // Printable ASCII and valid multi-byte sequences are copied whole; a sequence that does not fit
  // stops the copy rather than being split. With csEscapeBytes a control byte or invalid byte
  // becomes four characters \xHH.
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t n = 1;
    const bool printable = c >= 0x20 && c < 0x7F;
    if (!printable && c >= 0x80) DecodeUtf8(text, at, n);
    if (style == csEscapeBytes && !printable && (c < 0x80 || n == 0)) {
      if (out.size() + 4 > room) break;
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      ++at;
      continue;
    }
    n = std::max<std::size_t>(n, 1);
    if (out.size() + n > room) break;
    out.append(text.substr(at, n));
    at += n;
  }
  return at;
}

} // namespace

// Example: 1000 bytes with limit 100 gives a note of 17 + 4 = 21 characters, so 79 bytes are kept
// and " ... (921 bytes cut)" follows, at most 100 in all. When limit is no larger than the note,
// no text is kept and the note alone is returned.
std::string CutText(std::string_view text, std::size_t limit, TCutStyle style) {
  std::string out;
  out.reserve(std::min(text.size(), limit));
  if (AppendCut(text, limit, style, out) == text.size()) return out;
  // The note counts in the limit, so that a text cut once is never cut again.
  const std::size_t note = std::string_view(" ... ( bytes cut)").size() + std::to_string(text.size()).size();
  out.clear();
  const std::size_t at = AppendCut(text, limit > note ? limit - note : 0, style, out);
  out += " ... (" + std::to_string(text.size() - at) + " bytes cut)";
  return out;
}

namespace {

// Folded forms of the two-byte range (Latin, Greek, Cyrillic, ...), where
// names mostly live, looked up instead of asked for each time.
constexpr char32_t kFoldTableSize = 0x800;

char32_t Fold(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (cp < kFoldTableSize) {
    static const auto table = [] {
      std::vector<char32_t> t(kFoldTableSize);
      for (char32_t c = 0; c < kFoldTableSize; ++c) t[c] = QChar::toCaseFolded(c);
      return t;
    }();
    return table[cp];
  }
  if (cp > 0x10FFFF) return cp;
  return QChar::toCaseFolded(static_cast<char32_t>(cp));
}

char ToAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Pure ASCII skips the QString round trip.
std::string ConvertCase(std::string_view s, bool upper) {
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(s);
    for (char& c : out) {
      if (upper) c = ToAsciiUpper(c);
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  // Valid runs change case; an invalid byte (a Latin-1 file name) stays as
  // it is, where the conversion would make it U+FFFD.
  std::string out;
  out.reserve(s.size());
  const auto convertRun = [&](std::string_view run) {
    const QString q = QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size()));
    out += (upper ? q.toUpper() : q.toLower()).toStdString();
  };
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t length = 0;
    DecodeUtf8(s, i, length);
    if (length > 0) {
      i += length;
      continue;
    }
    // The valid run before the bad byte is converted, then the byte is copied as it stands.
    convertRun(s.substr(runStart, i - runStart));
    out += s[i++];
    runStart = i;
  }
  convertRun(s.substr(runStart));
  return out;
}

// Space and every control byte count as blank; bytes of 0x80 and above do not.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

[[noreturn]] void RaiseNotInteger(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

// Windows-1252 code points for bytes 0x80..0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// ASCII pairs compare lower-cased bytes; otherwise whole code points are folded and compared, and
// invalid bytes sort after every valid code point. When one string is a prefix of the other, the
// shorter sorts first.
int CompareText(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if ((ca | cb) < 0x80) {
      // ASCII fast path.
      const int fa = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
      const int fb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
      if (fa != fb) return fa < fb ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    const char32_t fa = Fold(NextCodePoint(a, i));
    const char32_t fb = Fold(NextCodePoint(b, j));
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool SameText(std::string_view a, std::string_view b) noexcept { return CompareText(a, b) == 0; }

std::string CompareTextKey(std::string_view s) {
  std::string key;
  key.reserve(s.size());
  AppendCompareTextKey(key, s);
  return key;
}

// Since UTF-8 keeps code point order in byte order, comparing two keys byte by byte follows
// CompareText's order, and strings SameText calls equal give equal keys.
void AppendCompareTextKey(std::string& key, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // A run of ASCII is its own folded form, lower-cased.
    std::size_t end = i;
    while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80) ++end;
    if (end > i) {
      const std::size_t at = key.size();
      key.resize(at + (end - i));
      for (std::size_t k = i; k < end; ++k) {
        const char c = s[k];
        key[at + (k - i)] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      }
      i = end;
      continue;
    }
    const char32_t cp = Fold(NextCodePoint(s, i));
    // The invalid-byte stand-ins lie past U+10FFFF: AppendUtf8 keeps them
    // in code point order too.
    AppendUtf8(key, cp);
  }
}

// Plain byte order, reduced to -1, 0 or 1.
int CompareStr(std::string_view a, std::string_view b) noexcept {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string UpperCase(std::string_view s) { return ConvertCase(s, true); }
std::string LowerCase(std::string_view s) { return ConvertCase(s, false); }

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string IntToHex(std::uint64_t value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buf;
}

// No blanks are allowed; a single leading "+" is skipped, but "+-5" is refused. Values outside the
// 64-bit range make from_chars fail and raise EConvertError.
std::int64_t StrToInt64(std::string_view s) {
  std::size_t start = 0;
  if (!s.empty() && s[0] == '+') start = 1;
  const char* first = s.data() + start;
  const char* last = s.data() + s.size();
  if (first == last || (*first == '-' && start == 1)) RaiseNotInteger(s);
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value, 10);
  if (ec != std::errc() || ptr != last) RaiseNotInteger(s);
  return value;
}

// Parses at 64 bits first, so "3000000000" is read and then refused as out of range instead of
// wrapping.
std::int32_t StrToInt(std::string_view s) {
  const std::int64_t v = StrToInt64(s);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    RaiseNotInteger(s);
  return static_cast<std::int32_t>(v);
}

bool TryStrToInt(std::string_view s, std::int32_t& value) noexcept {
  try {
    value = StrToInt(s);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t fallback) noexcept {
  std::int32_t v = 0;
  return TryStrToInt(s, v) ? v : fallback;
}

// Blanks around the number are trimmed; from_chars does not accept a leading "+", so one is
// skipped by hand.
double StrToFloat(std::string_view s) {
  const std::string t = Trim(s);
  double value = 0;
  const char* first = t.data();
  if (!t.empty() && t[0] == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size())
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return value;
}

std::string FloatToStr(double value) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes the shortest form that reads back to the same value; an empty string when it
  // fails.
  return std::string(buf, ec == std::errc() ? ptr : buf);
}

// The first vsnprintf only measures and consumes its argument list, hence the va_copy; the second
// writes into room for the terminator, which is then cut off. An empty format result or an
// encoding error gives "".
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return out;
}

// Bytes A0 to FF map to the code point of the same value; 80 to 9F go through the table.
std::string Win1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) out += c;
    else if (b < 0xA0) AppendUtf8(out, kCp1252High[b - 0x80]);
    else AppendUtf8(out, b);
  }
  return out;
}

std::string Utf8ToWin1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = NextCodePoint(text, i);
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] == cp) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += mapped;
  }
  return out;
}

// An empty prefix always matches; s running out first means no match.
bool StartsText(std::string_view prefix, std::string_view s) noexcept {
  // Compare whole code points: the prefix must match a leading run of s.
  std::size_t i = 0, j = 0;
  while (i < prefix.size()) {
    if (j >= s.size()) return false;
    if (Fold(NextCodePoint(prefix, i)) != Fold(NextCodePoint(s, j))) return false;
  }
  return true;
}

bool EndsText(std::string_view suffix, std::string_view s) noexcept {
  // Byte lengths of a letter and its other case agree for the scripts
  // file names use, so the tail of the same byte length is compared.
  if (suffix.size() > s.size()) return false;
  return SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty search string would match everywhere, so s comes back unchanged.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    // Matches are replaced left to right without overlapping: "aaa" with "aa" replaced by "b"
    // gives "ba".
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}
