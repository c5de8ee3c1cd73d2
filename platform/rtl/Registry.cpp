/*
 * Keeps a per-user tree of keys and typed values in one text file and reads and replaces that file
 * on every call. The store in memory is a list of keys, each with its full path and a list of
 * values; ParseStore and FormatStore turn it into and out of lines. Each TRegistry read or write
 * takes GStoreLock, loads the whole store through LoadStore, finds or changes what it needs and,
 * for a change, saves the whole store through SaveStore. A key must be opened with OpenKey before
 * any value can be read or written; SetRootKey and CloseKey forget the open key.
 */
#include "platform/rtl/Registry.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// ---- the store in memory ----

enum TValueKind : std::uint8_t { vkString, vkInteger, vkBinary };

// One named value. Data holds the text or the raw bytes; an integer value keeps Data empty and its
// number in Integer.
struct TStoredValue {
  std::string Name;
  TValueKind Kind = vkString;
  std::string Data; // the text, or the bytes of a binary value
  std::int32_t Integer = 0;
};

// Path is the full path from the root, components joined by "\", kept in the case it was first
// written. Only keys stored explicitly appear; a parent of a stored key has no entry of its own.
struct TStoredKey {
  std::string Path;
  std::vector<TStoredValue> Values;
};

using TStore = std::vector<TStoredKey>;

// Serialises read-modify-write cycles of the instances in this process.
std::mutex GStoreLock;

// Desktop settings keys: none of them exists on Linux.
const char* const AbsentKeys[] = {"Control Panel\\Desktop"};

// Matches the absent key itself or any key below it, ignoring case; the added "\" keeps "Control
// Panel\DesktopX" from matching.
bool IsAbsentKey(const std::string& path) {
  for (const char* absent : AbsentKeys) {
    if (SameText(path, absent) || StartsText(std::string(absent) + "\\", path)) return true;
  }
  return false;
}

// "" (the root) always exists; any other key when it or a key below it is stored.
bool KeyExists(const TStore& store, const std::string& path) {
  // Appending "\" before the prefix test keeps "Ab" from counting as a key below "A"; "A" exists
  // once "A\B" is stored.
  if (path.empty()) return true;
  for (const TStoredKey& key : store) {
    if (SameText(key.Path, path) || StartsText(path + "\\", key.Path)) return true;
  }
  return false;
}

// Exact match only, unlike KeyExists, so a key that exists only through a child has no values. The
// pointer points into the vector and does not survive a later emplace_back.
TStoredKey* FindKey(TStore& store, const std::string& path) {
  for (TStoredKey& key : store) {
    if (SameText(key.Path, path)) return &key;
  }
  return nullptr;
}

// ParseStore and Store replace a value of the same name, so at most one match is stored.
TStoredValue* FindValue(TStoredKey& key, const std::string& name) {
  for (TStoredValue& value : key.Values) {
    if (SameText(value.Name, name)) return &value;
  }
  return nullptr;
}

// Joins key to base ("\" at its start: from the root). Empty components in
// the middle are invalid; one "\" at the end is allowed.
std::optional<std::string> JoinKeyPath(const std::string& base, const std::string& key) {
  // Examples: base "A" with "B\C" gives "A\B\C"; "\X" gives "X"; "\" gives "" (the root); "" gives
  // base; "B\" gives "A\B"; "B\\C" or "\\X" gives nullopt.
  std::string path = (!key.empty() && key.front() == '\\') ? "" : base;
  std::size_t start = key.empty() || key.front() != '\\' ? 0 : 1;
  while (start < key.size()) {
    std::size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    if (end == start) return std::nullopt;
    if (!path.empty()) path += '\\';
    path.append(key, start, end - start);
    start = end + 1;
  }
  return path;
}

// ---- the store on disk ----
//
//   # comment
//   [Key\Path]
//   Name=sz:text
//   Name=dword:-12
//   Name=hex:00FF
//
// Names and texts escape control characters and the characters that make
// the syntax as %XX, so no value can start a line or a key of its own.

constexpr char Hex[] = "0123456789ABCDEF";

// Escaping "%" itself lets Unescape reverse the result; "a=b" becomes "a%3Db". Bytes of 0x80 and
// above pass unchanged, so UTF-8 text stays readable.
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || std::strchr("%=[]#", c) != nullptr) {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// i is the index of the first digit; lower-case digits are accepted too, though Escape writes
// upper case.
std::optional<std::string> DecodeHexPair(const std::string& s, std::size_t i) {
  if (i + 1 >= s.size() || HexDigit(s[i]) < 0 || HexDigit(s[i + 1]) < 0) return std::nullopt;
  return std::string(1, static_cast<char>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])));
}

// A "%" not followed by two hex digits fails the whole string, so the line that holds it is
// dropped.
std::optional<std::string> Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    const auto byte = DecodeHexPair(s, i + 1);
    if (!byte) return std::nullopt;
    out += *byte;
    i += 2;
  }
  return out;
}

// An odd digit count fails; an empty string is a valid empty binary value.
std::optional<std::string> DecodeHex(const std::string& s) {
  if (s.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const auto byte = DecodeHexPair(s, i);
    if (!byte) return std::nullopt;
    out += *byte;
  }
  return out;
}

std::string FormatValue(const TStoredValue& v) {
  std::string line = Escape(v.Name) + "=";
  switch (v.Kind) {
  case vkString:
    return line + "sz:" + Escape(v.Data);
  case vkInteger:
    return line + "dword:" + std::to_string(v.Integer);
  case vkBinary:
    line += "hex:";
    for (unsigned char c : v.Data) {
      line += Hex[c >> 4];
      line += Hex[c & 15];
    }
    return line;
  }
  return line;
}

// The name runs to the first "=", the type from there to the next ":", and the data is the rest,
// which may hold further ":" characters. "Volume=dword:-12" gives an integer -12; an unknown type
// or a dword that is not a 32-bit integer gives nullopt.
std::optional<TStoredValue> ParseValue(const std::string& line) {
  const std::size_t eq = line.find('=');
  const std::size_t colon = line.find(':', eq == std::string::npos ? 0 : eq);
  if (eq == std::string::npos || colon == std::string::npos) return std::nullopt;
  const auto name = Unescape(line.substr(0, eq));
  const std::string type = line.substr(eq + 1, colon - eq - 1);
  const std::string data = line.substr(colon + 1);
  if (!name) return std::nullopt;
  TStoredValue v;
  v.Name = *name;
  std::optional<std::string> decoded;
  if (type == "sz") {
    v.Kind = vkString;
    decoded = Unescape(data);
  } else if (type == "hex") {
    v.Kind = vkBinary;
    decoded = DecodeHex(data);
  } else if (type == "dword" && TryStrToInt(data, v.Integer)) {
    v.Kind = vkInteger;
    decoded = "";
  }
  if (!decoded) return std::nullopt;
  v.Data = *decoded;
  return v;
}

// Lines that do not parse are skipped: a damaged line costs that line only.
TStore ParseStore(std::istream& in) {
  TStore store;
  TStoredKey* key = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    // Accepts files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      key = nullptr;
      // "[]" unescapes to "" and joins to the root, so values under it belong to the root key.
      const auto text = line.back() == ']' && line.size() >= 2 ? Unescape(line.substr(1, line.size() - 2))
                                                                : std::nullopt;
      const auto path = text ? JoinKeyPath("", "\\" + *text) : std::nullopt;
      if (!path) continue;
      key = FindKey(store, *path);
      if (key == nullptr) key = &store.emplace_back(TStoredKey{*path, {}});
      continue;
    }
    auto value = ParseValue(line);
    if (key == nullptr || !value) continue;
    if (TStoredValue* old = FindValue(*key, value->Name)) *old = std::move(*value);
    else key->Values.push_back(std::move(*value));
  }
  return store;
}

// Keys and values are written in stored order; Escape turns "]" and "[" in a path into %XX, while
// the "\" separators stay literal.
std::string FormatStore(const TStore& store) {
  std::string text = "# Tunebarn settings store\n";
  for (const TStoredKey& key : store) {
    text += "[" + Escape(key.Path) + "]\n";
    for (const TStoredValue& v : key.Values) text += FormatValue(v) + "\n";
  }
  return text;
}

// HOME counts only when it is absolute; otherwise the password database's entry is used, and ""
// when there is none.
std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* pw = getpwuid(getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

// The override variable wins when it is non-empty and is taken as given, even when relative;
// XDG_CONFIG_HOME counts only when absolute. "" when no home can be found, which LoadStore answers
// with nullopt.
std::string StoreFileName() {
  const char* file = std::getenv("TUNEBARN_REGISTRY_FILE");
  if (file != nullptr && file[0] != '\0') return file;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/Tunebarn/registry.txt";
  const std::string home = HomeDir();
  return home.empty() ? "" : home + "/.config/Tunebarn/registry.txt";
}

// An absent file is an empty store; nullopt when it exists but cannot be
// read (writing would then wipe it).
std::optional<TStore> LoadStore(const std::string& fileName) {
  // An empty name or a failure to test existence reads as unreadable, so callers never write over
  // a store they could not see.
  if (fileName.empty()) return std::nullopt;
  std::error_code ec;
  const bool exists = std::filesystem::exists(fileName, ec);
  if (ec) return std::nullopt;
  if (!exists) return TStore{};
  // Read through the file stream, which refuses a named pipe or a device
  // rather than waiting on it.
  TMemoryStream data;
  try {
    data.LoadFromFile(fileName);
  } catch (const Exception&) {
    return std::nullopt;
  }
  std::istringstream in(std::string(static_cast<const char*>(data.Memory()),
                                    static_cast<std::size_t>(data.Size())));
  return ParseStore(in);
}

// Partial writes continue from where they stopped and EINTR retries; a write of zero bytes counts
// as failure so the loop cannot spin.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The temporary file lies beside the target, so the rename replaces it within one file system and
// a reader sees either the old or the new store. fsync runs before the rename so the name never
// points at unwritten data. An error making the folder shows up as mkstemp failing; on any failure
// the temporary file is removed.
bool SaveStore(const std::string& fileName, const TStore& store) {
  std::error_code ec;
  const std::filesystem::path path(fileName);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::string temp = fileName + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  const bool written = WriteAll(fd, FormatStore(store)) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (written && closed && rename(temp.c_str(), fileName.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

// format takes exactly one %s, filled with the name.
[[noreturn]] void RaiseRegistryError(const char* format, const std::string& name) {
  throw ERegistryException(Format(format, name.c_str()));
}

} // namespace

void TRegistry::SetRootKey(HKEY value) {
  // Setting the same root keeps the open key; a different root closes it.
  if (value == FRootKey) return;
  CloseKey();
  FRootKey = value;
}

// The key is relative to the open key when one is open. Other roots and desktop-settings keys are
// refused before the file is read. Even an existing key needs a readable store to open; creating
// adds an empty key entry and saves it, and if the save fails the open key stays as it was.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  const auto path = JoinKeyPath(FKeyOpen ? FCurrentPath : "", key);
  if (!path || FRootKey != HKEY_CURRENT_USER || IsAbsentKey(*path)) return false;
  std::lock_guard lock(GStoreLock);
  const std::string fileName = StoreFileName();
  auto store = LoadStore(fileName);
  const bool exists = store && KeyExists(*store, *path);
  if (!exists) {
    if (!canCreate || !store) return false;
    // Only the requested path is stored; its parents then exist through KeyExists.
    store->push_back(TStoredKey{*path, {}});
    if (!SaveStore(fileName, *store)) return false;
  }
  FKeyOpen = true;
  FCurrentPath = *path;
  return true;
}

void TRegistry::CloseKey() {
  FKeyOpen = false;
  FCurrentPath.clear();
}

namespace {

// Answers a copy, since the store lives only for this call; nullopt when no key is open, the store
// cannot be read, or the key or value is missing.
std::optional<TStoredValue> LookUp(bool keyOpen, const std::string& path, const std::string& name) {
  if (!keyOpen) return std::nullopt;
  std::lock_guard lock(GStoreLock);
  auto store = LoadStore(StoreFileName());
  TStoredKey* key = store ? FindKey(*store, path) : nullptr;
  TStoredValue* value = key != nullptr ? FindValue(*key, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return *value;
}

bool Store(bool keyOpen, const std::string& path, TStoredValue value) {
  if (!keyOpen) return false;
  std::lock_guard lock(GStoreLock);
  const std::string fileName = StoreFileName();
  auto store = LoadStore(fileName);
  // Raises instead of writing when the store cannot be read, since saving an empty store would
  // wipe it.
  if (!store) RaiseRegistryError("Failed to set data for '%s'", value.Name);
  TStoredKey* key = FindKey(*store, path);
  if (key == nullptr) key = &store->emplace_back(TStoredKey{path, {}});
  // The name is copied before value is moved away, for the error message below.
  const std::string name = value.Name;
  // Replacing the whole value also replaces its kind, so a write may turn a string into an
  // integer.
  if (TStoredValue* old = FindValue(*key, name)) *old = std::move(value);
  else key->Values.push_back(std::move(value));
  if (!SaveStore(fileName, *store)) RaiseRegistryError("Failed to set data for '%s'", name);
  return true;
}

} // namespace

// False as well when no key is open or the store cannot be read.
bool TRegistry::ValueExists(const std::string& name) const {
  return LookUp(FKeyOpen, FCurrentPath, name).has_value();
}

// A negative bufSize counts as 0, so only an empty value fits. An empty value copies nothing and
// leaves buffer untouched.
std::int32_t TRegistry::ReadBinaryData(const std::string& name, void* buffer, std::int32_t bufSize) const {
  const auto value = LookUp(FKeyOpen, FCurrentPath, name);
  if (!value) return 0;
  if (value->Kind != vkBinary) RaiseRegistryError("Invalid data type for '%s'", name);
  if (value->Data.size() > static_cast<std::size_t>(std::max(bufSize, 0)))
    RaiseRegistryError("Buffer too small for '%s'", name);
  if (!value->Data.empty()) std::memcpy(buffer, value->Data.data(), value->Data.size());
  return static_cast<std::int32_t>(value->Data.size());
}

// Unlike ReadString and ReadBinaryData, a missing value raises instead of answering a default.
std::int32_t TRegistry::ReadInteger(const std::string& name) const {
  const auto value = LookUp(FKeyOpen, FCurrentPath, name);
  if (!value) RaiseRegistryError("Failed to get data for '%s'", name);
  if (value->Kind != vkInteger) RaiseRegistryError("Invalid data type for '%s'", name);
  return value->Integer;
}

std::string TRegistry::ReadString(const std::string& name) const {
  const auto value = LookUp(FKeyOpen, FCurrentPath, name);
  if (!value) return "";
  if (value->Kind != vkString) RaiseRegistryError("Invalid data type for '%s'", name);
  return value->Data;
}

bool TRegistry::WriteBinaryData(const std::string& name, const void* buffer, std::int32_t bufSize) {
  // A zero or negative size stores an empty binary value without reading buffer.
  const std::size_t size = static_cast<std::size_t>(std::max(bufSize, 0));
  const std::string data = size == 0 ? std::string() : std::string(static_cast<const char*>(buffer), size);
  return Store(FKeyOpen, FCurrentPath, TStoredValue{name, vkBinary, data, 0});
}

bool TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
  return Store(FKeyOpen, FCurrentPath, TStoredValue{name, vkInteger, "", value});
}

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
  return Store(FKeyOpen, FCurrentPath, TStoredValue{name, vkString, value, 0});
}
