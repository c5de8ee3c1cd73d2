#include "app/upkeep/EventLog.h"

#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StrUtils.h"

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

} // namespace

std::string EventLogText(std::string_view text, std::size_t limit) {
  return CutText(text, limit, csEscapeBytes);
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
