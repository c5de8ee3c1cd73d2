#include "app/library/NameFiles.h"

#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <exception>

namespace {

bool IsLineBreaking(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

} // namespace

std::string OneLineName(std::string_view text) {
  // A name from a damaged file may be megabytes long: no button shows more.
  const std::string name = ShownText(text);
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = 0;
    const std::uint32_t cp = DecodeUtf8(name, i, length);
    if (length == 0) {
      // Not UTF-8 (an old 8-bit file): the byte stays unless it is a C0
      // control or DEL.
      const auto b = static_cast<unsigned char>(name[i]);
      out += b < 0x20 || b == 0x7F ? ' ' : name[i];
      ++i;
      continue;
    }
    if (IsLineBreaking(cp))
      out += ' ';
    else
      out.append(name.substr(i, length));
    i += length;
  }
  return out;
}

bool ReadNameFile(const std::string& fileName, std::string& text,
                  const std::function<void(const std::string& text)>& onEvent) {
  TStringList lines;
  if (ReadUserFile(fileName, lines, onEvent) != ufRead) return false;
  text = lines.Text();
  return true;
}
