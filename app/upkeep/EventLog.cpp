#include "app/upkeep/EventLog.h"

#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

std::string FormatTime(std::time_t when, const char* format) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::string();
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

std::string SenderName(TObject* sender) {
  if (auto* component = dynamic_cast<TComponent*>(sender); component && !component->Name().empty())
    return component->Name();
  return sender->ClassName();
}

// The length of the valid UTF-8 sequence at text[at], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF; // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else
    return 0;
  if (at + n > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return n;
}

} // namespace

std::string EventLogText(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + 16);
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t n = 1;
    std::string piece;
    if (c >= 0x20 && c < 0x7F) {
      piece.assign(1, static_cast<char>(c));
    } else if (c >= 0x80 && (n = Utf8Length(text, at)) > 0) {
      piece.assign(text.substr(at, n));
    } else {
      n = 1;
      static constexpr char kHex[] = "0123456789ABCDEF";
      piece = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
    if (out.size() + piece.size() > limit) break;
    out += piece;
    at += n;
  }
  if (at < text.size()) out += " ... (" + std::to_string(text.size() - at) + " bytes cut)";
  return out;
}

TEventLog::TEventLog(std::string folder, std::string version)
    : FFolder(std::move(folder)), FVersion(std::move(version)) {}

std::string TEventLog::FileName() const { return UserFile(FFolder, EventLogFileName); }
std::string TEventLog::OldFileName() const { return UserFile(FFolder, OldEventLogFileName); }

std::string TEventLog::FirstLine(const std::string& text) const {
  const std::time_t now = Now ? Now() : std::time(nullptr);
  // %x is the locale's own date form once the program has taken its locale.
  return FormatTime(now, "%x") + "  " + FormatTime(now, "%H:%M:%S") + "  " + FVersion +
         "  Module = ? : " + EventLogText(text);
}

void TEventLog::RecordEvent(const std::string& text) noexcept {
  try {
    const std::string log = FileName();
    // The event that takes the log past the limit is still written to it;
    // the next one starts a new log.
    if (FileSize(log) > EventLogSizeLimit) {
      DeleteFile(OldFileName());
      RenameFile(log, OldFileName());
    }
    std::string lines = FirstLine(text) + "\r\n";
    const std::string track = LastOpenedFile ? LastOpenedFile() : std::string();
    if (!track.empty()) lines += "\t\tLast opened MP3 file = " + EventLogText(track) + "\r\n";
    const bool written = AppendToFile(log, lines);
    const int error = errno;
    if (written || FFailing) {
      FFailing = !written;
      return;
    }
    FFailing = true;
    if (OnWriteFailed)
      OnWriteFailed("The event log \"" + log + "\" cannot be written (" + std::strerror(error) + ")");
  } catch (...) {
    // The log is the last resort of error reporting: a failure here is lost.
  }
}

void TEventLog::AppException(TObject* sender, const Exception& e) noexcept {
  try {
    if (sender != nullptr)
      RecordEvent(SenderName(sender) + " : " + e.Message());
    else
      RecordEvent("Sender unknown : " + e.Message());
  } catch (...) {
  }
}
