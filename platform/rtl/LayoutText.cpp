/*
 * Turns layout text into tokens, one at a time, and spells values back into layout text.
 * TLayoutLexer holds a view of the text, a byte position and a line count. The constructor skips a
 * UTF-8 byte order mark and lexes the first token. Each Next then skips blanks, picks a lexer from
 * the first character and fills FToken. Every error goes through Fail, which raises with the
 * lexer's line at that moment. The functions after the lexer are the inverse a writer uses: quoted
 * strings, shortest floats and hex binary.
 */
#include "platform/rtl/LayoutText.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// LexCharCode rejects codes above this. It also caps its running value at one above it, so a long
// run of digits cannot wrap into a valid code.
constexpr std::uint32_t MaxCodePoint = 0x10FFFF;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsSurrogate(std::uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// These are C0 controls, DEL and C1 controls. QuoteLayoutString writes them as #nnn, so a quoted
// piece never holds a raw line break, which LexString would reject.
bool IsControl(std::uint32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

} // namespace

[[noreturn]] void RaiseLayoutError(std::int32_t line, const std::string& message) {
  throw EReadError("Layout line " + std::to_string(line) + ": " + message);
}

TLayoutLexer::TLayoutLexer(std::string_view text) : FText(text) {
  if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
  Next();
}

void TLayoutLexer::Fail(const std::string& message) const { RaiseLayoutError(FLine, message); }

char TLayoutLexer::Peek(std::size_t ahead) const {
  return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0';
}

void TLayoutLexer::SkipBlanks() {
  while (!AtEnd()) {
    const char c = FText[FPos];
    // LF, CRLF (counted at its LF) and a lone CR each end a line. Any other byte up to space is a
    // blank, except NUL, which stops here so Next reports it as an invalid character.
    if (c == '\n' || (c == '\r' && Peek(1) != '\n')) ++FLine;
    else if (c == '\0' || static_cast<unsigned char>(c) > ' ') return;
    ++FPos;
  }
}

void TLayoutLexer::Next() {
  SkipBlanks();
  FToken = TLayoutToken{};
  FToken.Line = FLine;
  if (AtEnd()) return;
  const char c = Peek();
  // A sign belongs to a number only when a digit or $ follows at once. So "- 5" lexes as the
  // symbol - and then the integer 5.
  const bool signedNumber = (c == '-' || c == '+') && (IsDigit(Peek(1)) || Peek(1) == '$');
  if (IsIdentStart(c)) {
    LexIdent();
  } else if (IsDigit(c) || c == '$' || signedNumber) {
    LexNumber();
  } else if (c == '\'' || c == '#') {
    LexString();
  } else if (c == '{') {
    LexBinary();
  } else if (c != '\0' && std::string_view("=:[](),+-").find(c) != std::string_view::npos) {
    FToken.Kind = ltSymbol;
    FToken.Symbol = c;
    ++FPos;
  } else {
    Fail("Invalid character #" + std::to_string(static_cast<unsigned char>(c)));
  }
}

void TLayoutLexer::LexIdent() {
  const std::size_t start = FPos;
  for (;;) {
    while (IsIdentChar(Peek())) ++FPos;
    // A dot continues the path only before an identifier start, so "a.1" stops after "a".
    if (Peek() != '.' || !IsIdentStart(Peek(1))) break;
    ++FPos;
  }
  FToken.Kind = ltIdent;
  FToken.Text = std::string(FText.substr(start, FPos - start));
}

void TLayoutLexer::LexNumber() {
  const std::size_t start = FPos;
  const bool negative = Peek() == '-';
  if (Peek() == '-' || Peek() == '+') ++FPos;
  FToken.Kind = ltInteger;
  if (Peek() == '$') {
    ++FPos;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (int h; (h = HexValue(Peek())) >= 0; ++FPos, ++digits) {
      // Keeping value at most 2^59 before the shift means value*16+15 still fits in 64 bits. The
      // int64 check after the loop then bounds the magnitude, so -$7FFFFFFFFFFFFFFF is the lowest
      // hex value accepted.
      if (value > (std::uint64_t{1} << 59)) Fail("Number out of range");
      value = value * 16 + static_cast<unsigned>(h);
    }
    if (digits == 0) Fail("Invalid number");
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      Fail("Number out of range");
    FToken.Int = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  } else {
    while (IsDigit(Peek())) ++FPos;
    if (Peek() == '.' && IsDigit(Peek(1))) {
      FToken.Kind = ltFloat;
      for (++FPos; IsDigit(Peek()); ++FPos) {
      }
    }
    // The exponent sign counts only with a digit after it. "2e-3" is a float, while "2e" ends in
    // an identifier character and fails below.
    const bool signedExponent = (Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2));
    if ((Peek() == 'e' || Peek() == 'E') && (IsDigit(Peek(1)) || signedExponent)) {
      FToken.Kind = ltFloat;
      for (FPos += signedExponent ? 2 : 1; IsDigit(Peek()); ++FPos) {
      }
    }
  }
  // Text glued to a number is rejected, e.g. "12px", or "$1G", where G ends the hex loop.
  if (IsIdentChar(Peek()) || Peek() == '$') Fail("Invalid number");
  FToken.Text = std::string(FText.substr(start, FPos - start));
  // from_chars takes no leading '+', hence the skip. A decimal integer beyond int64 fails here.
  // Floats keep only their text, so ParseLayoutFloat can read them as the property's type.
  if (FToken.Kind == ltInteger && FToken.Text.find('$') == std::string::npos) {
    const char* first = FToken.Text.data() + (FToken.Text[0] == '+' ? 1 : 0);
    const char* last = FToken.Text.data() + FToken.Text.size();
    const auto [ptr, ec] = std::from_chars(first, last, FToken.Int);
    if (ec != std::errc() || ptr != last) Fail("Number out of range");
  }
}

void TLayoutLexer::LexString() {
  FToken.Kind = ltString;
  // Adjacent pieces join with nothing between them: 'a'#10'b' decodes to a, LF, b.
  while (Peek() == '\'' || Peek() == '#') {
    if (Peek() == '#') {
      LexCharCode(FToken.Text);
      continue;
    }
    for (++FPos;; ++FPos) {
      const char c = Peek();
      if (AtEnd() || c == '\r' || c == '\n') Fail("Unterminated string");
      if (c == '\'') {
        // A doubled quote skips the first and appends the second, so 'it''s' decodes to it's.
        if (Peek(1) != '\'') break;
        ++FPos;
      }
      FToken.Text += c;
    }
    // Steps past the closing quote.
    ++FPos;
  }
}

void TLayoutLexer::LexCharCode(std::string& out) {
  ++FPos;
  const bool hex = Peek() == '$';
  if (hex) ++FPos;
  std::uint32_t code = 0;
  std::size_t digits = 0;
  for (int d; (d = hex ? HexValue(Peek()) : (IsDigit(Peek()) ? Peek() - '0' : -1)) >= 0; ++FPos, ++digits)
    code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<unsigned>(d), MaxCodePoint + 1);
  // Surrogates have no UTF-8 encoding of their own. #99999999999 fails here because of the cap
  // above.
  if (digits == 0 || code > MaxCodePoint || IsSurrogate(code)) Fail("Invalid character code");
  AppendUtf8(out, code);
}

void TLayoutLexer::LexBinary() {
  FToken.Kind = ltBinary;
  ++FPos;
  int high = -1;
  // Blanks may fall anywhere, even between the two digits of one byte, since high survives them.
  // Lines are counted so later errors name the right line.
  for (;; ++FPos) {
    const char c = Peek();
    if (AtEnd()) Fail("Unterminated binary data");
    if (c == '}') break;
    if (c == '\n' || (c == '\r' && Peek(1) != '\n')) ++FLine;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const int h = HexValue(c);
    if (h < 0) Fail("Invalid binary data");
    if (high < 0) {
      high = h;
    } else {
      FToken.Text += static_cast<char>(high * 16 + h);
      high = -1;
    }
  }
  // An odd number of digits leaves half a byte.
  if (high >= 0) Fail("Invalid binary data");
  ++FPos;
}

std::string QuoteLayoutString(std::string_view value) {
  std::string out;
  bool open = false;
  for (std::size_t i = 0, length; i < value.size(); i += length) {
    const std::uint32_t cp = DecodeUtf8(value, i, length);
    // A control character closes any open quoted piece and is written as a decimal code, e.g.
    // "a\nb" becomes 'a'#10'b'.
    if (length > 0 && IsControl(cp)) {
      if (open) out += '\'';
      open = false;
      out += '#' + std::to_string(cp);
      continue;
    }
    // Bytes that are no UTF-8 go through as they are and read back the same.
    if (length == 0) length = 1;
    if (!open) out += '\'';
    open = true;
    if (value[i] == '\'') out += '\'';
    out.append(value.substr(i, length));
  }
  if (open) out += '\'';
  // An empty value still needs a token, so it is written as ''.
  return out.empty() ? "''" : out;
}

namespace {

template <class F>
std::string ShortestText(F value) {
  char buf[128];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars without a format gives the shortest round-trip text. On failure the result is empty.
  return std::string(buf, ec == std::errc() ? ptr : buf);
}

template <class F>
bool ParseAs(std::string_view text, long double& value) {
  F v{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed. An out-of-range value makes from_chars report an error, so
  // this returns false.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return false;
  value = v;
  return true;
}

} // namespace

std::string FormatLayoutFloat(long double value, TFloatType type) {
  // These words are spelled the way ParseLayoutFloat checks them with SameText.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  switch (type) {
    // Narrowing first gives the shortest text for the property's own type: 0.1f becomes "0.1", not
    // the digits of its double value.
    case ftSingle: return ShortestText(static_cast<float>(value));
    case ftDouble: return ShortestText(static_cast<double>(value));
    default: return ShortestText(value);
  }
}

bool ParseLayoutFloat(std::string_view text, TFloatType type, long double& value) {
  // The sign is stripped only after this check, so "+Inf" is not read as infinity.
  if (SameText(text, "Inf") || SameText(text, "-Inf") || SameText(text, "NaN")) {
    value = SameText(text, "NaN") ? std::numeric_limits<long double>::quiet_NaN()
                                  : (text[0] == '-' ? -1 : 1) * std::numeric_limits<long double>::infinity();
    return true;
  }
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // Only plain decimal literals: from_chars would also take "inf" or "nan(...)".
  if (text.empty() || !(IsDigit(text[0]) || (text[0] == '-' && text.size() > 1 && IsDigit(text[1]))))
    return false;
  switch (type) {
    case ftSingle: return ParseAs<float>(text, value);
    case ftDouble: return ParseAs<double>(text, value);
    default: return ParseAs<long double>(text, value);
  }
}

std::string FormatLayoutBinary(std::string_view data, std::size_t bytesPerLine, std::string_view lineBreak) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // A break precedes each byte whose index is a multiple of bytesPerLine, except the first. For
    // 5 bytes at 2 per line that gives "0102", break, "0304", break, "05".
    if (i > 0 && i % bytesPerLine == 0) out.append(lineBreak);
    const auto b = static_cast<unsigned char>(data[i]);
    out += Digits[b >> 4];
    out += Digits[b & 0x0F];
  }
  return out;
}
