#pragma once
// The tokens of the text layout format and the spelling of its literal
// values, shared by the layout reader and writer.
//
// Tokens: identifiers (dotted paths such as Bevel.BevelOuter are one token),
// integers (decimal with optional sign, or $hex), floats (1.5, -2e-3),
// strings ('it''s' pieces and #nnn / #$hh character codes, adjacent pieces
// forming one string), binary data ({ hex digits, line breaks allowed })
// and the symbols = : [ ] ( ) , + -. Line breaks only separate tokens.

#include "platform/rtl/TypInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

enum TLayoutTokenKind : std::uint8_t { ltEnd, ltSymbol, ltIdent, ltInteger, ltFloat, ltString, ltBinary };

struct TLayoutToken {
  TLayoutTokenKind Kind = ltEnd;
  char Symbol = 0;       // ltSymbol
  std::int64_t Int = 0;  // ltInteger
  std::string Text;      // identifier, float literal, decoded string or the binary bytes
  std::int32_t Line = 1; // where the token starts
};

// Raises EReadError "Layout line N: ..." for text that forms no token.
class TLayoutLexer {
public:
  explicit TLayoutLexer(std::string_view text);

  const TLayoutToken& Current() const { return FToken; }
  void Next();

private:
  [[noreturn]] void Fail(const std::string& message) const;
  bool AtEnd() const { return FPos >= FText.size(); }
  char Peek(std::size_t ahead = 0) const;
  void SkipBlanks();
  void LexIdent();
  void LexNumber();
  void LexString();
  void LexCharCode(std::string& out);
  void LexBinary();

  std::string_view FText;
  std::size_t FPos = 0;
  std::int32_t FLine = 1;
  TLayoutToken FToken;
};

// "Layout line N: message" as an EReadError.
[[noreturn]] void RaiseLayoutError(std::int32_t line, const std::string& message);

// The layout spelling of a string: quoted, with '' for a quote and #nnn for
// control characters.
std::string QuoteLayoutString(std::string_view value);
// The shortest text that reads back to the same value of the given type.
std::string FormatLayoutFloat(long double value, TFloatType type);
// Reads a float literal (or Inf, -Inf, NaN) as the given type; false when it
// is no number or out of the type's range.
bool ParseLayoutFloat(std::string_view text, TFloatType type, long double& value);
// Hex digits of data in lines of bytesPerLine bytes, each line after the
// first preceded by lineBreak.
std::string FormatLayoutBinary(std::string_view data, std::size_t bytesPerLine, std::string_view lineBreak);
