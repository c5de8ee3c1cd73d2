#pragma once
// The application's event log "EventLog.txt": one or two lines per event,
// appended with a single write. A log above 32000 bytes moves to
// "OldEventLog.txt" (one generation) before the next event is written.
// Writing never raises: it runs inside the exception handler. Texts are
// cut to EventTextLimit bytes with control bytes and invalid UTF-8
// escaped, so one huge or binary text cannot push the history out.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

class Exception;
class TObject;

inline constexpr const char* EventLogFileName = "EventLog.txt";
inline constexpr const char* OldEventLogFileName = "OldEventLog.txt";
inline constexpr std::int64_t EventLogSizeLimit = 32000;
inline constexpr const char* VersionText = "V1.02.627";
inline constexpr std::size_t EventTextLimit = 1000;

// The text as a log line holds it: each control byte and each byte that is
// not part of valid UTF-8 as "\xNN", cut after limit bytes with a note of
// how many were left out.
std::string EventLogText(std::string_view text, std::size_t limit = EventTextLimit);

class TEventLog {
public:
  // folder: the User Files folder; version: the Version label's caption.
  explicit TEventLog(std::string folder, std::string version = VersionText);

  // date (the locale's short format), "  ", time "hh:mm:ss", "  ", version,
  // "  Module = ? : ", text; then, when LastOpenedFile gives a path, a second
  // line: two tabs, "Last opened MP3 file = " and the path. An event that
  // cannot be written is lost; OnWriteFailed says so, once until a write
  // succeeds again.
  void RecordEvent(const std::string& text) noexcept;
  // The application's exception handler: "<sender's name> : <message>", or
  // "Sender unknown : <message>" without a sender.
  void AppException(TObject* sender, const Exception& e) noexcept;

  // The full path of the loaded track while a track and the database are
  // loaded, else "" (the library's CurrentTrackFile).
  std::function<std::string()> LastOpenedFile;
  // The log cannot be written: its name and the system's reason.
  std::function<void(const std::string& text)> OnWriteFailed;
  // The clock (tests fix it); empty: the system's time.
  std::function<std::time_t()> Now;

  std::string FileName() const;
  std::string OldFileName() const;
  // The event's first line as RecordEvent writes it, without line break.
  std::string FirstLine(const std::string& text) const;

private:
  std::string FFolder;
  std::string FVersion;
  bool FFailing = false;
};
