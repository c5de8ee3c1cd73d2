#pragma once
// Helpers shared by the wave-out and player suites: formats, test buffers,
// the audio device override, a callback that records what it is told, and
// the samples a capture device wrote.

#include "platform/mm/WaveOut.h"

#include "support/TestSupport.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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

// Sets TUNEBARN_AUDIO (the device the wave-out calls open) for one test.
class TAudioEnv : public testsupport::TEnvOverride {
public:
  explicit TAudioEnv(const std::string& value) : TEnvOverride("TUNEBARN_AUDIO", value) {}
};

// The samples of a WAV file written by the capture device: its data chunk.
inline std::string CapturedData(const std::string& path) {
  const std::string file = testsupport::ReadFileBytes(path);
  std::size_t pos = 12;
  while (pos + 8 <= file.size()) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
      length |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[pos + 4 + i])) << (8 * i);
    if (file.compare(pos, 4, "data") == 0) return file.substr(pos + 8, length);
    pos += 8 + length + (length & 1);
  }
  return {};
}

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
