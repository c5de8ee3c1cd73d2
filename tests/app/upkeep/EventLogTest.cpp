// The event log: line layout, the loaded track's second line, the move to
// the old log, the exception handler's lines, and that writing never raises
// nor splits an event.

#include "app/upkeep/EventLog.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Splits the log's bytes at each CR LF; a last line without CR LF is not returned, and the check
// below then fails because start stops short of the text's end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // start moves past the two-byte break after each line, so for "a\r\nb\r\n" the lines are "a" and
  // "b", and start ends at 6, which is the size.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

// 2026-03-04 05:06:07 local time.
std::time_t FixedTime() {
  // tm_year counts from 1900 and tm_mon from 0; a tm_isdst of -1 lets mktime decide daylight
  // saving itself, so the local time read back is the one set here.
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 5;
  t.tm_min = 6;
  t.tm_sec = 7;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(EventLogTest, TheFirstEventCreatesTheLogWithOneLine) {
  TempDir dir;
  TEventLog log(dir.Path().string());
  // Now is replaced by the fixed clock so that the line's time can be compared exactly.
  log.Now = FixedTime;
  log.RecordEvent("Tunebarn started");
  const std::vector<std::string> lines = Lines(ReadFileBytes(dir.File(EventLogFileName)));
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  // The tail is compared from the line's end because the date in front depends on the locale.
  const std::string tail = "  05:06:07  V1.02.627  Module = ? : Tunebarn started";
  ASSERT_GT(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  // The date in front, in the locale's short form.
  EXPECT_FALSE(line.substr(0, line.size() - tail.size()).empty()) << line;
}

TEST(EventLogTest, ALoadedTrackAddsItsFileOnASecondLine) {
  TempDir dir;
  TEventLog log(dir.Path().string());
  std::string track;
  // LastOpenedFile is read at each event, and an empty name adds no second line, so "one" takes
  // one line and "two" takes two, three in all.
  log.LastOpenedFile = [&] { return track; };
  log.RecordEvent("one");
  track = "/media/usb/Music/Album/01 Song.mp3";
  log.RecordEvent("two");
  const std::vector<std::string> lines = Lines(ReadFileBytes(dir.File(EventLogFileName)));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(": one"), std::string::npos);
  EXPECT_NE(lines[1].find(": two"), std::string::npos);
  EXPECT_EQ(lines[2], "\t\tLast opened MP3 file = /media/usb/Music/Album/01 Song.mp3");
}

TEST(EventLogTest, ALogAboveTheLimitMovesToTheOldLogBeforeTheNextEvent) {
  struct TCase {
    std::int64_t Size;
    bool Moves;
  };
  // At exactly the limit the log is kept and appended to; one byte more makes the next event move
  // the whole log over the old one first.
  for (const TCase c : {TCase{EventLogSizeLimit, false}, TCase{EventLogSizeLimit + 1, true}}) {
    TempDir dir;
    const std::string big(static_cast<std::size_t>(c.Size), 'x');
    WriteFileBytes(dir.File(EventLogFileName), big);
    WriteFileBytes(dir.File(OldEventLogFileName), "older\r\n");
    TEventLog log(dir.Path().string());
    log.RecordEvent("next");
    const std::string now = ReadFileBytes(dir.File(EventLogFileName));
    const std::string old = ReadFileBytes(dir.File(OldEventLogFileName));
    if (c.Moves) {
      EXPECT_EQ(old, big) << "the full log replaced the older one";
      ASSERT_EQ(Lines(now).size(), 1u);
      EXPECT_NE(now.find(": next"), std::string::npos);
    } else {
      EXPECT_EQ(old, "older\r\n");
      EXPECT_EQ(now.substr(0, big.size()), big) << "appended to the log at the limit";
      EXPECT_NE(now.find(": next", big.size()), std::string::npos);
    }
  }
}

TEST(EventLogTest, TheExceptionHandlerNamesTheSenderOrSaysItIsUnknown) {
  TempDir dir;
  TEventLog log(dir.Path().string());
  // A named component puts its name where the sender goes; the null sender below gives "Sender
  // unknown" instead.
  TComponent timer(nullptr);
  timer.SetName("DelayTimer");
  log.AppException(&timer, EConvertError("'x' is not a valid integer value"));
  log.AppException(nullptr, Exception("Stream read error"));
  const std::vector<std::string> lines = Lines(ReadFileBytes(dir.File(EventLogFileName)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Module = ? : DelayTimer : 'x' is not a valid integer value"), std::string::npos)
      << lines[0];
  const std::string unknown = "Module = ? : Sender unknown : Stream read error";
  EXPECT_EQ(lines[1].substr(lines[1].size() - unknown.size()), unknown) << lines[1];
}

TEST(EventLogTest, AnUnwritableLogLosesTheEventWithoutRaising) {
  TempDir dir;
  // The folder is missing, and in the second case the log's name is a folder.
  TEventLog missing(dir.File("no such folder"));
  EXPECT_NO_THROW(missing.RecordEvent("lost"));
  std::filesystem::create_directory(dir.File(EventLogFileName));
  TEventLog blocked(dir.Path().string());
  blocked.LastOpenedFile = [] { return std::string("/a/b.mp3"); };
  EXPECT_NO_THROW(blocked.RecordEvent("lost"));
  // Recording an event must not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir.File("no such folder")));
  // A named pipe under the log's name has no reader: waiting for one would
  // hang the exception handler and the switch-off.
  TempDir pipeDir;
  // mkfifo returns 0 on success; the later check shows the FIFO is still there after the event, so
  // the log neither replaced nor removed it.
  ASSERT_EQ(::mkfifo(pipeDir.File(EventLogFileName).c_str(), 0600), 0);
  TEventLog piped(pipeDir.Path().string());
  EXPECT_NO_THROW(piped.RecordEvent("lost"));
  EXPECT_TRUE(std::filesystem::is_fifo(pipeDir.File(EventLogFileName)));
}

// The user hears of a log that cannot be written once, with the reason,
// and again only after it was written in between.
TEST(EventLogTest, AFailingLogSaysSoOnceUntilItWorksAgain) {
  TempDir dir;
  TEventLog log(dir.Path().string());
  std::vector<std::string> failures;
  // OnWriteFailed receives the message text; two failing events in a row give just one message,
  // which names the path and the system's reason.
  log.OnWriteFailed = [&](const std::string& text) { failures.push_back(text); };
  std::filesystem::create_directory(dir.File(EventLogFileName));
  log.RecordEvent("one");
  log.RecordEvent("two");
  EXPECT_EQ(failures, std::vector<std::string>{"The event log \"" + dir.File(EventLogFileName) +
                                               "\" cannot be written (Is a directory)"});
  // Removing the directory lets "three" be written, and that success clears the failure state.
  std::filesystem::remove(dir.File(EventLogFileName));
  log.RecordEvent("three");
  std::filesystem::create_directory(dir.File("x"));
  // The written log is moved aside and a folder is put in its place, so "four" fails again and a
  // second message follows.
  std::filesystem::rename(dir.File(EventLogFileName), dir.File("x/old"));
  std::filesystem::create_directory(dir.File(EventLogFileName));
  log.RecordEvent("four");
  EXPECT_EQ(failures.size(), 2u);
}

// A text with line breaks, control bytes, bytes that are not UTF-8 or a
// size of megabytes stays one readable line of bounded length.
TEST(EventLogTest, TextsAreEscapedAndCutToOneBoundedLine) {
  const struct {
    const char* Label;
    std::string Text, Expected;
  } cases[] = {
      {"plain", "Tunebarn started", "Tunebarn started"},
      {"UTF-8 kept", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"line breaks and tabs", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
      {"Latin-1 byte", "caf\xE9.mp3", "caf\\xE9.mp3"},
      {"cut sequence", "x\xE2\x82", "x\\xE2\\x82"},
      {"overlong and surrogate", "\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},
      {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(EventLogText(c.Text), c.Expected) << c.Label;
  // With a limit of 30 and 31 bytes, the marker " ... (20 bytes cut)" takes 19 bytes, which leaves
  // 11 x's kept, and 31 − 11 = 20 bytes cut.
  EXPECT_EQ(EventLogText(std::string(31, 'x'), 30), "xxxxxxxxxxx ... (20 bytes cut)");
  // The input is 33 bytes; eleven would fit, but the eleventh is the first byte of é, so the cut
  // falls before it and 33 − 10 = 23 bytes are cut.
  EXPECT_EQ(EventLogText("abcdefghij\xC3\xA9" + std::string(21, 'x'), 30), "abcdefghij ... (23 bytes cut)")
      << "never half a character";
  // Each newline becomes a 4-byte escape; two escapes plus the 19-byte marker make 27, three would
  // make 31, which is over 30, so 26 − 2 = 24 input bytes are cut.
  EXPECT_EQ(EventLogText(std::string(26, '\n'), 30), "\\x0A\\x0A ... (24 bytes cut)") << "nor half an escape";

  TempDir dir;
  TEventLog log(dir.Path().string());
  // A 10 MiB text with a line break must come out as one line, shorter than EventTextLimit plus
  // room for the line's fixed parts.
  log.RecordEvent(std::string(10 * 1024 * 1024, 'z') + "\r\nsecond");
  const std::vector<std::string> lines = Lines(ReadFileBytes(log.FileName()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].size(), EventTextLimit + 200);
}

// Each writer has its own TEventLog on the same folder, so the no-interleaving rule must hold
// across objects: 2 writers × 100 events × 2 lines give 400.
TEST(EventLogTest, EventsWrittenAtOnceFromTwoLogsNeverInterleaveTheirLines) {
  TempDir dir;
  auto writer = [&](const std::string& who) {
    TEventLog log(dir.Path().string());
    log.LastOpenedFile = [who] { return "/" + who; };
    for (int i = 0; i < 100; ++i) log.RecordEvent(who);
  };
  std::thread a(writer, std::string("alpha"));
  std::thread b(writer, std::string("beta"));
  a.join();
  b.join();
  const std::vector<std::string> lines = Lines(ReadFileBytes(dir.File(EventLogFileName)));
  ASSERT_EQ(lines.size(), 400u);
  // Pairs are checked from even indexes: each event line must be followed directly by the file
  // line of its own writer.
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    const bool alpha = lines[i].find(": alpha") != std::string::npos;
    EXPECT_EQ(lines[i + 1], std::string("\t\tLast opened MP3 file = /") + (alpha ? "alpha" : "beta"))
        << "line " << i;
  }
}

} // namespace
