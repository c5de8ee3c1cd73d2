#include "platform/mm/SoundSystemMessages.h"

#include "platform/rtl/Messages.h"
#include "platform/rtl/Threads.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Lines kept while no receiver is set: enough for the start-up's looks at
// the devices; more would only repeat them.
inline constexpr std::size_t kMaxKept = 16;

struct TReceiving {
  std::mutex Lock;
  TSoundSystemMessageReceiver Receiver;
  std::vector<std::string> Kept;
};

// Never freed: a device thread may still report while the program ends.
TReceiving& Receiving() {
  static auto* const receiving = new TReceiving;
  return *receiving;
}

// The calling thread's open scopes and what they gathered; each thread
// gathers its own, so an open on one thread never takes in another's.
struct TGathering {
  std::int32_t Depth = 0;
  std::vector<std::string> Messages;
};
thread_local TGathering tGathering;

// On the GUI thread, or where there is none (a program without windows),
// on the caller's.
void Pass(const std::string& line) {
  if (!IsGuiThread() && GuiThreadId() != 0) {
    TThread::Queue([line] { Pass(line); });
    return;
  }
  TSoundSystemMessageReceiver receiver;
  {
    TReceiving& r = Receiving();
    std::lock_guard lock(r.Lock);
    if (!r.Receiver) {
      if (r.Kept.size() < kMaxKept) r.Kept.push_back(line);
      return;
    }
    receiver = r.Receiver;
  }
  receiver(line);
}

// The first and the last message carry the cause and what failed; the
// ones between are the steps from one to the other.
std::string LineOf(const std::vector<std::string>& messages) {
  std::string line = "Sound system: " + messages.front();
  if (messages.size() == 2) line += "; " + messages.back();
  if (messages.size() > 2)
    line += "; ...; " + messages.back() + " (" + std::to_string(messages.size()) + " messages)";
  return line;
}

std::string Formatted(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

// ALSA's error printer, replaced. Called from inside ALSA: nothing may
// escape from here.
__attribute__((format(printf, 5, 6))) void TakeAlsaMessage(const char*, int, const char*, int err,
                                                           const char* format, ...) {
  try {
    va_list args;
    va_start(args, format);
    std::string text = Formatted(format, args);
    va_end(args);
    if (err != 0) text += std::string(": ") + snd_strerror(err);
    if (tGathering.Depth > 0)
      tGathering.Messages.push_back(std::move(text));
    else
      Pass(LineOf({text}));
  } catch (...) {
    // A message that cannot be kept is dropped.
  }
}

} // namespace

void SetSoundSystemMessageReceiver(TSoundSystemMessageReceiver receiver) {
  std::vector<std::string> kept;
  {
    TReceiving& r = Receiving();
    std::lock_guard lock(r.Lock);
    r.Receiver = receiver;
    if (receiver) kept.swap(r.Kept);
  }
  for (const std::string& line : kept) receiver(line);
}

TSoundSystemMessageScope::TSoundSystemMessageScope() {
  static const bool routed = (snd_lib_error_set_handler(&TakeAlsaMessage), true);
  (void)routed;
  ++tGathering.Depth;
}

TSoundSystemMessageScope::~TSoundSystemMessageScope() {
  if (--tGathering.Depth > 0 || tGathering.Messages.empty()) return;
  const std::vector<std::string> messages = std::exchange(tGathering.Messages, {});
  try {
    Pass(LineOf(messages));
  } catch (...) {
    // The open's own result says that it failed; only the detail is lost.
  }
}
