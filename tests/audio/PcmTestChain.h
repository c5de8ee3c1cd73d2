#pragma once
// A PCM source and a pulling sink for testing chain members that process
// buffers: the source hands out prepared bytes, the sink pulls buffers
// through the member under test and checks that nothing is written past
// the end of a buffer.

#include "audio/KoDSPObj.h"
#include "support/PcmFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pcmtest {

inline bool SameLayout(const WAVEFORMATEX* a, const WAVEFORMATEX& b) {
  return a != nullptr && a->wFormatTag == b.wFormatTag && a->wBitsPerSample == b.wBitsPerSample &&
         a->nChannels == b.nChannels && a->nSamplesPerSec == b.nSamplesPerSec &&
         a->nBlockAlign == b.nBlockAlign && a->nAvgBytesPerSec == b.nAvgBytesPerSec;
}

// The top of a test chain: delivers Data in pieces of at most Chunk bytes
// (and at most what the caller's buffer holds). With EndWithLastData the
// load that hands out the last bytes already clears MoreBuffers; otherwise
// only a load that finds nothing left does.
class TTestSource : public TKoDSPComponent {
public:
  explicit TTestSource(const WAVEFORMATEX& format, TBytes data = {}) : TKoDSPComponent(nullptr) {
    SetAllowOutputLink(true);
    Data = std::move(data);
    SetPWaveFormat(&format);
  }

  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override {
    ++Loads;
    Headers.push_back(lpWaveHdr);
    const std::size_t n =
        std::min({static_cast<std::size_t>(lpWaveHdr->dwBufferLength), Chunk, Data.size() - Position});
    if (n > 0) std::memcpy(lpWaveHdr->lpData, Data.data() + Position, n);
    Position += n;
    lpWaveHdr->dwBytesRecorded = static_cast<DWORD>(n);
    moreBuffers = EndWithLastData ? Position < Data.size() : n > 0;
    if (Loads == WrapAtLoad) {
      TKoBufferBlock* block = BufferBlockOf(lpWaveHdr);
      block->LoopMarker = 1;
      --block->LoopsLeft;
    }
  }

  TBytes Data;
  std::size_t Position = 0;
  std::size_t Chunk = SIZE_MAX;
  bool EndWithLastData = true;
  int Loads = 0;
  // The load (counted from 1) in which the source wraps around, as a looping
  // source marks it; 0 never.
  int WrapAtLoad = 0;
  // Every header the source was asked to fill.
  std::vector<WAVEHDR*> Headers;
};

// One buffer block of Size bytes followed by a guard zone.
class TGuardedBuffer {
public:
  static constexpr int kGuard = 64;
  static constexpr std::uint8_t kGuardByte = 0xA5;

  explicit TGuardedBuffer(int size) : FSize(size), FBlock(AllocBufferBlock(size + kGuard)) {
    std::memset(FBlock->Header.lpData + size, kGuardByte, kGuard);
  }
  ~TGuardedBuffer() { FreeBufferBlock(FBlock); }
  TGuardedBuffer(const TGuardedBuffer&) = delete;
  TGuardedBuffer& operator=(const TGuardedBuffer&) = delete;

  WAVEHDR* Prepare() {
    FBlock->Header.dwBufferLength = static_cast<DWORD>(FSize);
    FBlock->Header.dwBytesRecorded = 0;
    return &FBlock->Header;
  }
  bool GuardIntact() const {
    const char* guard = FBlock->Header.lpData + FSize;
    return std::all_of(guard, guard + kGuard,
                       [](char c) { return static_cast<std::uint8_t>(c) == kGuardByte; });
  }
  TKoBufferBlock& Block() { return *FBlock; }

private:
  int FSize;
  TKoBufferBlock* FBlock;
};

// Loads one buffer of bufferSize bytes through member and appends what it
// delivered; returns the member's MoreBuffers.
inline bool PullOne(TKoDSPComponent& member, TGuardedBuffer& buffer, int bufferSize, TBytes& out) {
  WAVEHDR* header = buffer.Prepare();
  bool more = true;
  member.BufferLoad(header, more);
  EXPECT_LE(header->dwBytesRecorded, static_cast<DWORD>(bufferSize));
  EXPECT_TRUE(buffer.GuardIntact()) << "written past a buffer of " << bufferSize << " bytes";
  const auto n = std::min<std::size_t>(header->dwBytesRecorded, static_cast<std::size_t>(bufferSize));
  out.insert(out.end(), header->lpData, header->lpData + n);
  return more;
}

// Pulls buffers until member reports no more. A member that keeps
// delivering nothing while claiming more fails the test.
inline TBytes PullAll(TKoDSPComponent& member, int bufferSize) {
  TGuardedBuffer buffer(bufferSize);
  TBytes out;
  int idle = 0;
  for (;;) {
    const std::size_t before = out.size();
    const bool more = PullOne(member, buffer, bufferSize, out);
    if (!more || ::testing::Test::HasFailure()) break;
    idle = out.size() == before ? idle + 1 : 0;
    if (idle > 100) {
      ADD_FAILURE() << "loads deliver nothing but claim more";
      break;
    }
  }
  return out;
}

// Sample frames whose values tell the frame's index: 16-bit stereo carries
// the low and high word of the index, 16-bit mono the low word, 8-bit mono
// the low byte.
inline TBytes IndexFrames(int bits, int channels, std::int64_t frames) {
  TBytes out;
  out.reserve(static_cast<std::size_t>(frames * bits / 8 * channels));
  for (std::int64_t i = 0; i < frames; ++i) {
    if (bits == 8) {
      out.push_back(static_cast<std::uint8_t>(i));
      continue;
    }
    for (int ch = 0; ch < channels; ++ch) {
      const auto word = static_cast<std::uint16_t>(ch == 0 ? i : i >> 16);
      out.push_back(static_cast<std::uint8_t>(word));
      out.push_back(static_cast<std::uint8_t>(word >> 8));
    }
  }
  return out;
}

// The index a frame made by IndexFrames carries (as far as its width tells).
inline std::int64_t FrameIndex(const TBytes& data, std::size_t offset, int bits, int channels) {
  if (bits == 8) return data[offset];
  const std::int64_t low = data[offset] | (data[offset + 1] << 8);
  if (channels == 1) return low;
  return low | (static_cast<std::int64_t>(data[offset + 2] | (data[offset + 3] << 8)) << 16);
}

} // namespace pcmtest
