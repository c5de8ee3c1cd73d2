#pragma once
// Helpers shared by the wave-out suites: formats, test buffers, an
// environment override and a callback that records what it is told.

#include "platform/mm/WaveOut.h"

#include "support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wavetest {

inline WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// Bytes that differ from buffer to buffer and from byte to byte.
inline std::string Pattern(std::size_t length, int seed) {
  std::string s(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 31 + 1) & 0xFF);
  return s;
}

// Buffers and their headers at fixed addresses.
struct TBuffers {
  std::deque<std::string> Data;
  std::deque<WAVEHDR> Headers;

  WAVEHDR& Add(std::string bytes) {
    Data.push_back(std::move(bytes));
    WAVEHDR& h = Headers.emplace_back();
    h.lpData = Data.back().data();
    h.dwBufferLength = static_cast<DWORD>(Data.back().size());
    return h;
  }
  std::string All() const {
    std::string s;
    for (const auto& d : Data) s += d;
    return s;
  }
};

// Sets TUNEBARN_AUDIO for one test and puts the old value back.
class TAudioEnv {
public:
  explicit TAudioEnv(const std::string& value) {
    if (const char* old = std::getenv("TUNEBARN_AUDIO")) FOld = old;
    setenv("TUNEBARN_AUDIO", value.c_str(), 1);
  }
  ~TAudioEnv() {
    if (FOld) setenv("TUNEBARN_AUDIO", FOld->c_str(), 1);
    else unsetenv("TUNEBARN_AUDIO");
  }
  TAudioEnv(const TAudioEnv&) = delete;
  TAudioEnv& operator=(const TAudioEnv&) = delete;

private:
  std::optional<std::string> FOld;
};

// What a device reported through CALLBACK_FUNCTION. Action, when set, runs
// inside the callback after the message has been recorded.
struct TRecorder {
  std::mutex Lock;
  std::vector<UINT> Messages;
  std::vector<WAVEHDR*> Done;
  std::vector<std::thread::id> Threads;
  std::atomic<int> DoneCount{0};
  std::atomic<int> Active{0};
  std::atomic<int> MaxActive{0};
  std::function<void(HWAVEOUT, UINT, WAVEHDR*)> Action;

  std::vector<UINT> MessagesCopy() {
    std::lock_guard lock(Lock);
    return Messages;
  }
  std::vector<WAVEHDR*> DoneCopy() {
    std::lock_guard lock(Lock);
    return Done;
  }
  bool WaitDone(int count) {
    return testsupport::PumpUntil([&] { return DoneCount.load() >= count; });
  }
  DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }
};

inline void RecordingProc(HWAVEOUT hwo, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto& rec = *reinterpret_cast<TRecorder*>(instance);
  const int active = ++rec.Active;
  int seen = rec.MaxActive.load();
  while (active > seen && !rec.MaxActive.compare_exchange_weak(seen, active)) {
  }
  auto* header = reinterpret_cast<WAVEHDR*>(param1);
  {
    std::lock_guard lock(rec.Lock);
    rec.Messages.push_back(msg);
    rec.Threads.push_back(std::this_thread::get_id());
    if (msg == MM_WOM_DONE) rec.Done.push_back(header);
  }
  if (rec.Action) rec.Action(hwo, msg, header);
  --rec.Active;
  if (msg == MM_WOM_DONE) ++rec.DoneCount;
}

inline DWORD_PTR RecordingCallback() { return reinterpret_cast<DWORD_PTR>(&RecordingProc); }

// The device thread changes the flags while the test reads them.
inline DWORD Flags(WAVEHDR& h) { return std::atomic_ref<DWORD>(h.dwFlags).load(); }

} // namespace wavetest
