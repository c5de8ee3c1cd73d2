#pragma once
// Decoders of two families of headerless 4-bit ADPCM: format tag 3, and the
// pair of tags 0x33 and 0x206. Each 4-bit code looks up the size of its step
// in a difference table (89 step indexes by the code's low three bits; bit 3
// is the sign) and moves the step index by the adjustment table. Each source
// byte gives two 16-bit samples (little-endian).
//
// The decoder state lives in the caller's record, so that decoding goes on
// seamlessly across calls and several streams can be decoded at once.

#include "platform/mm/ImaAdpcmSteps.h"
#include "platform/mm/MMSystem.h"

#include <array>
#include <cstdint>

namespace KoAntex {

inline constexpr WORD WAVE_FORMAT_ADPCM3 = 0x0003;
inline constexpr WORD WAVE_FORMAT_ADPCME = 0x0033;
inline constexpr WORD WAVE_FORMAT_ADPCME2 = 0x0206;

inline constexpr std::int32_t StepIndexCount = ImaAdpcm::StepCount;
using TDifferenceTable = std::array<std::array<std::uint16_t, 8>, StepIndexCount>;

// Tag 3: the predictor wraps around in 16 bits.
const TDifferenceTable& DifferenceTable3() noexcept;
// Tags 0x33/0x206: the predictor is held to -32768..32767.
const TDifferenceTable& DifferenceTableE() noexcept;

struct TChannelState {
  std::int16_t LastCode = 0;
  // 0..88; a value outside is taken as the nearer end.
  std::int16_t StepIndex = 0;
  std::int16_t Sample = 0;
};
// Left, then right (mono uses the left).
using TState = std::array<TChannelState, 2>;

// Each returns sourceBytes * 4, the bytes written to dest (0 for no bytes).
// Mono: high nibble first. Tag-3 stereo: the low nibble is left, the high
// nibble right.
std::int32_t DecodeMono3(TState& state, std::int32_t sourceBytes, void* dest, const void* source) noexcept;
std::int32_t DecodeStereo3(TState& state, std::int32_t sourceBytes, void* dest, const void* source) noexcept;
// Stereo for 0x33/0x206: the high nibble is left, the low nibble right, and
// the bytes come in swapped pairs (1, 0, 3, 2, ...); an unpaired last byte
// is decoded on its own.
std::int32_t DecodeMonoE(TState& state, std::int32_t sourceBytes, void* dest, const void* source) noexcept;
std::int32_t DecodeStereoE(TState& state, std::int32_t sourceBytes, void* dest, const void* source) noexcept;

} // namespace KoAntex
