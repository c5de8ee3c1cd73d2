// Decodes arbitrary bytes under an arbitrary format record: the tag-2 format
// checks and decoder, the headerless 4-bit decoders with an arbitrary
// starting state, and the converter pulling the bytes through a chain in
// arbitrary pieces. Every buffer is allocated to its exact size, so the
// sanitizers catch any access outside; the checks catch sizes reported
// beyond what was given.
//
// Input: a control byte, the format record's length (2 bytes), the record,
// then the data.

#include "audio/KoADCvt.h"
#include "audio/KoADPCM.h"
#include "audio/KoAntex.h"
#include "audio/KoDSPObj.h"
#include "audio/KoWaveIO.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

class TFuzzSource : public TKoDSPComponent {
public:
  explicit TFuzzSource(TComponent* owner) : TKoDSPComponent(owner) { SetAllowOutputLink(true); }
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override {
    std::size_t n = std::min<std::size_t>({lpWaveHdr->dwBufferLength, Data.size() - Position, Chunk});
    if (n > 0) std::memcpy(lpWaveHdr->lpData, Data.data() + Position, n);
    Position += n;
    lpWaveHdr->dwBytesRecorded = static_cast<DWORD>(n);
    moreBuffers = Position < Data.size();
  }
  std::vector<std::uint8_t> Data;
  std::size_t Position = 0;
  std::size_t Chunk = 1;
};

class TFuzzSink : public TKoDSPComponent {
public:
  explicit TFuzzSink(TComponent* owner) : TKoDSPComponent(owner) { SetAllowInputLink(true); }
};

void DecodeTag2(const WAVEFORMATEX* format, const std::vector<std::uint8_t>& data, std::uint8_t control) {
  (void)KoADPCM::IsStandardMSADPCMFormat(format);
  (void)KoADPCM::SamplesPerBlock(format);
  TWaveFormatPtr pcm;
  if (!KoADPCM::BuildADPCMFormat(format, pcm, control & 1 ? 8 : 16, 0, 0)) return;
  const auto bytes = static_cast<std::int32_t>(data.size());
  const std::int32_t size = KoADPCM::DecodedMSADPCMBytes(format, pcm.get(), bytes);
  Check(size >= 0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  const std::int32_t n = KoADPCM::DecodeMSADPCM(format, pcm.get(), data.data(), bytes, out.data());
  Check(n >= 0 && n <= size);
}

void DecodeNibbles(const std::vector<std::uint8_t>& data, const std::uint8_t* stateBytes) {
  using TDecoder = std::int32_t (*)(KoAntex::TState&, std::int32_t, void*, const void*) noexcept;
  struct TCase {
    TDecoder Decode;
    std::size_t Channels;
  };
  for (const TCase& c : {TCase{KoAntex::DecodeMono3, 1}, TCase{KoAntex::DecodeStereo3, 2},
                         TCase{KoAntex::DecodeMonoE, 1}, TCase{KoAntex::DecodeStereoE, 2}}) {
    KoAntex::TState state;
    std::memcpy(&state, stateBytes, sizeof state);
    std::vector<std::uint8_t> out(data.size() * 4);
    const std::int32_t n = c.Decode(state, static_cast<std::int32_t>(data.size()), out.data(), data.data());
    Check(n == static_cast<std::int32_t>(data.size() * 4));
    // A decoded channel's step index is back in range, whatever it started at.
    for (std::size_t ch = 0; ch < c.Channels && n > 0; ++ch)
      Check(state[ch].StepIndex >= 0 && state[ch].StepIndex <= 88);
  }
}

void Convert(const WAVEFORMATEX* format, const std::vector<std::uint8_t>& data, std::uint8_t control) {
  TFuzzSource source(nullptr);
  TKoADPCMConverter converter(nullptr);
  TFuzzSink sink(nullptr);
  source.Data = data;
  source.Chunk = 1 + (control >> 4) * 97;
  source.SetPWaveFormat(format);
  converter.SetBitLength(control & 2 ? b8Bit : b16Bit);
  converter.SetInput(&source);
  converter.SetOutput(&sink);
  try {
    converter.Opened();
  } catch (const EKoADPCMError&) {
    return;
  }
  converter.Started();
  const std::int32_t bufferSize = 1 + (control & 12) * 300;
  std::unique_ptr<TKoBufferBlock, void (*)(TKoBufferBlock*)> block(
      AllocBufferBlock(bufferSize), [](TKoBufferBlock* b) { FreeBufferBlock(b); });
  bool more = true;
  for (int loads = 0; more && loads < 20000; ++loads) {
    block->Header.dwBufferLength = static_cast<DWORD>(bufferSize);
    block->Header.dwBytesRecorded = 0;
    converter.BufferLoad(&block->Header, more);
    Check(block->Header.dwBytesRecorded <= block->Header.dwBufferLength);
  }
  converter.Closed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 3 + 12) return 0;
  const std::uint8_t control = bytes[0];
  const std::size_t formatBytes = std::min<std::size_t>(bytes[1] | (bytes[2] << 8), size - 3);
  if (formatBytes == 0) return 0;
  // A record whose block is exactly as long as its cbSize says.
  TWaveFormatPtr format(
      KoWaveIO::CopyWaveFormat(reinterpret_cast<const WAVEFORMATEX*>(bytes + 3), formatBytes));
  const std::vector<std::uint8_t> data(bytes + 3 + formatBytes, bytes + size);
  DecodeTag2(format.get(), data, control);
  DecodeNibbles(data, bytes + size - 12);
  Convert(format.get(), data, control);
  return 0;
}
