#pragma once
// A sink that pulls its chain's buffers as the wave-out device does, one
// buffer block over and over, for the suites of the chain's sources.

#include "audio/KoDSPObj.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace audiotest {

struct TLoopSetting {
  bool Looping = false;
  std::int32_t LoopCount = 0;
};

struct TPullResult {
  std::string Pcm;
  std::string Last; // what the last load delivered
  std::int32_t Buffers = 0;
  std::int32_t LoopMarkers = 0;
  bool Ended = false; // a load cleared MoreBuffers
  bool MoreBeforeLast = false;
};

class TPullSink : public TKoCustomSoundComponent {
public:
  using TKoCustomSoundComponent::TKoCustomSoundComponent;

  struct TLoad {
    std::string Data;
    bool More = false;
    bool Marker = false;
  };

  TKoBufferBlock* NewBlock(TLoopSetting loop = {}) {
    TKoBufferBlock* block = AllocBufferBlock(BufferSize());
    block->Looping = loop.Looping ? -1 : 0;
    block->LoopCount = loop.LoopCount;
    block->LoopsLeft = loop.LoopCount;
    return block;
  }

  // One load as the device makes it; any thread.
  TLoad Load(TKoBufferBlock& block) {
    WAVEHDR& header = block.Header;
    const DWORD size = static_cast<DWORD>(BufferSize());
    header.dwBufferLength = size;
    header.dwBytesRecorded = 0;
    bool more = false;
    TKoDSPComponent::BufferLoad(&header, more);
    EXPECT_LE(header.dwBytesRecorded, size);
    EXPECT_EQ(header.dwBufferLength, size) << "the caller's length comes back";
    TLoad load{std::string(header.lpData, std::min(header.dwBytesRecorded, size)), more,
               block.LoopMarker != 0};
    block.LoopMarker = 0;
    return load;
  }

  // Loads until a load clears MoreBuffers, or maxBuffers loads.
  TPullResult Pull(std::int32_t maxBuffers, TLoopSetting loop = {}) {
    TPullResult result;
    TKoBufferBlock* block = NewBlock(loop);
    while (result.Buffers < maxBuffers) {
      const TLoad load = Load(*block);
      ++result.Buffers;
      result.Pcm += load.Data;
      result.Last = load.Data;
      if (load.Marker) ++result.LoopMarkers;
      if (!load.More) {
        result.Ended = true;
        break;
      }
      result.MoreBeforeLast = true;
    }
    FreeBufferBlock(block);
    return result;
  }
};

inline const bool PullSinkRegistered = [] {
  auto sink = RegisterClassInfo<TPullSink, TKoCustomSoundComponent>("TPullSink");
  TKoDSPComponent::PublishInput(sink);
  return true;
}();

} // namespace audiotest
