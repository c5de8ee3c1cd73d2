/*
 * Serves numbered strings and named data from the Qt resource system. The string table is built
 * once, on the first LoadStr, by parsing every file under ":/stringtable"; a number found in two
 * files keeps the text read last. LoadResourceData and ResourceExists go straight to QFile on each
 * call.
 */
#include "platform/rtl/Resources.h"

#include "platform/rtl/StrUtils.h"

#include <QDirIterator>
#include <QFile>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

// A backslash followed by n, r or t becomes that control character and before any other character
// yields that character, so "\\" gives one backslash; a lone backslash at the end is kept.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: out += c; break;
    }
  }
  return out;
}

// Lines without a tab, or whose number is not a whole non-negative integer with no blanks, are
// skipped. The text is everything after the first tab, later tabs included.
void ParseTable(const std::string& text, std::unordered_map<std::uint32_t, std::string>& table) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    std::int32_t id = 0;
    if (tab != std::string_view::npos && TryStrToInt(line.substr(0, tab), id) && id >= 0)
      table[static_cast<std::uint32_t>(id)] = Unescape(line.substr(tab + 1));
    pos = end + 1;
  }
}

// Loaded once, on first use, after every library's resources are registered.
const std::unordered_map<std::uint32_t, std::string>& StringTable() {
  // call_once lets several threads ask at once while the files are read only once.
  static std::once_flag once;
  static std::unordered_map<std::uint32_t, std::string> table;
  std::call_once(once, [] {
    QDirIterator it(QStringLiteral(":/stringtable"), QDir::Files);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly)) ParseTable(f.readAll().toStdString(), table);
    }
  });
  return table;
}

} // namespace

std::string LoadStr(std::uint32_t id) {
  const auto& table = StringTable();
  const auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}

std::optional<std::string> LoadResourceData(const std::string& path) {
  // Reads the whole resource in one go; nullopt when it cannot be opened.
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool ResourceExists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }
