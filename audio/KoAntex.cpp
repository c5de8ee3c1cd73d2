#include "audio/KoAntex.h"

#include "platform/mm/ImaAdpcmSteps.h"

#include <algorithm>

namespace KoAntex {

namespace {

// (2 * column + 1) / 8 of the step, truncated and held to 16 bits signed.
constexpr TDifferenceTable MakeTableE() {
  TDifferenceTable table{};
  for (std::int32_t row = 0; row < StepIndexCount; ++row)
    for (std::int32_t column = 0; column < 8; ++column)
      table[row][column] =
          static_cast<std::uint16_t>(std::min(32767, (2 * column + 1) * ImaAdpcm::StepSizes[row] / 8));
  return table;
}

// The tag-3 table is known by four of its rows; the others follow the rule
// that fits those best: an eighth of the step, rounded, plus the step, half
// the step (truncated) and a quarter of it (rounded) for the code's bits 2,
// 1 and 0. It reproduces rows 1, 2 and 88 exactly; the known rows are kept
// as they are.
constexpr TDifferenceTable MakeTable3() {
  TDifferenceTable table{};
  for (std::int32_t row = 0; row < StepIndexCount; ++row) {
    const std::int32_t step = ImaAdpcm::StepSizes[row];
    for (std::int32_t column = 0; column < 8; ++column) {
      std::int32_t diff = (step + 4) >> 3;
      if (column & 4) diff += step;
      if (column & 2) diff += step >> 1;
      if (column & 1) diff += (step + 2) >> 2;
      table[row][column] = static_cast<std::uint16_t>(diff);
    }
  }
  table[0] = {0, 2, 4, 6, 8, 10, 12, 13};
  table[1] = {1, 3, 5, 7, 9, 11, 13, 15};
  table[2] = {1, 3, 5, 7, 10, 12, 14, 16};
  table[88] = {4096, 12288, 20479, 28671, 36863, 45055, 53246, 61438};
  return table;
}

constexpr TDifferenceTable kTable3 = MakeTable3();
constexpr TDifferenceTable kTableE = MakeTableE();

enum TPredictorMode : std::uint8_t { pmWrap, pmClamp };

// One channel's working copy of the caller's state.
class TChannel {
public:
  explicit TChannel(const TChannelState& state)
      : FState(state), FIndex(std::clamp<std::int32_t>(state.StepIndex, 0, StepIndexCount - 1)) {}

  template <TPredictorMode Mode>
  std::int16_t Decode(std::int32_t code, const TDifferenceTable& table) {
    std::int32_t diff = table[FIndex][code & 7];
    if (code & 8) diff = -diff;
    std::int32_t predicted = FState.Sample + diff;
    if constexpr (Mode == pmClamp) predicted = std::clamp(predicted, -32768, 32767);
    FState.Sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(predicted));
    FState.LastCode = static_cast<std::int16_t>(code);
    FIndex = ImaAdpcm::NextStepIndex(FIndex, code);
    return FState.Sample;
  }

  void StoreTo(TChannelState& state) const {
    state = FState;
    state.StepIndex = static_cast<std::int16_t>(FIndex);
  }

private:
  TChannelState FState;
  std::int32_t FIndex;
};

class TWriter {
public:
  explicit TWriter(void* dest) : FOut(static_cast<std::uint8_t*>(dest)) {}
  void Put(std::int16_t sample) {
    const auto u = static_cast<std::uint16_t>(sample);
    *FOut++ = static_cast<std::uint8_t>(u);
    *FOut++ = static_cast<std::uint8_t>(u >> 8);
  }

private:
  std::uint8_t* FOut;
};

template <TPredictorMode Mode>
std::int32_t DecodeMono(TState& state, std::int32_t sourceBytes, void* dest, const void* source,
                        const TDifferenceTable& table) {
  if (sourceBytes <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(source);
  TChannel channel(state[0]);
  TWriter out(dest);
  for (std::int32_t i = 0; i < sourceBytes; ++i) {
    out.Put(channel.Decode<Mode>(in[i] >> 4, table));
    out.Put(channel.Decode<Mode>(in[i] & 15, table));
  }
  channel.StoreTo(state[0]);
  return sourceBytes * 4;
}

// One byte of stereo: a left and a right code.
template <TPredictorMode Mode>
void DecodeFrame(TChannel& left, TChannel& right, std::int32_t leftCode, std::int32_t rightCode,
                 const TDifferenceTable& table, TWriter& out) {
  out.Put(left.Decode<Mode>(leftCode, table));
  out.Put(right.Decode<Mode>(rightCode, table));
}

} // namespace

const TDifferenceTable& DifferenceTable3() noexcept { return kTable3; }
const TDifferenceTable& DifferenceTableE() noexcept { return kTableE; }

std::int32_t DecodeMono3(TState& state, std::int32_t sourceBytes, void* dest, const void* source) noexcept {
  return DecodeMono<pmWrap>(state, sourceBytes, dest, source, kTable3);
}

std::int32_t DecodeMonoE(TState& state, std::int32_t sourceBytes, void* dest, const void* source) noexcept {
  return DecodeMono<pmClamp>(state, sourceBytes, dest, source, kTableE);
}

std::int32_t DecodeStereo3(TState& state, std::int32_t sourceBytes, void* dest, const void* source) noexcept {
  if (sourceBytes <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(source);
  TChannel left(state[0]), right(state[1]);
  TWriter out(dest);
  for (std::int32_t i = 0; i < sourceBytes; ++i)
    DecodeFrame<pmWrap>(left, right, in[i] & 15, in[i] >> 4, kTable3, out);
  left.StoreTo(state[0]);
  right.StoreTo(state[1]);
  return sourceBytes * 4;
}

std::int32_t DecodeStereoE(TState& state, std::int32_t sourceBytes, void* dest, const void* source) noexcept {
  if (sourceBytes <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(source);
  TChannel left(state[0]), right(state[1]);
  TWriter out(dest);
  for (std::int32_t i = 0; i < sourceBytes; ++i) {
    // Within each pair the second byte comes first; a last byte without a
    // partner stays where it is.
    const std::int32_t at = (i % 2 == 0) ? (i + 1 < sourceBytes ? i + 1 : i) : i - 1;
    DecodeFrame<pmClamp>(left, right, in[at] >> 4, in[at] & 15, kTableE, out);
  }
  left.StoreTo(state[0]);
  right.StoreTo(state[1]);
  return sourceBytes * 4;
}

} // namespace KoAntex
