#include "audio/KoPitch.h"

#include "audio/KoObj.h"
#include "audio/KoPCMSup.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kMinPitch = -50;
constexpr float kMaxPitch = 50;

// The internal buffer holds twice the larger of this and the buffer size.
constexpr std::int64_t kMinHeldBytes = 65536;
constexpr std::int64_t kMaxBlockBytes = std::int64_t{1} << 30;

// Rate changes remembered for positions: more than the buffers the deepest
// device ring can hold, so every buffer still waiting to be heard maps.
constexpr std::size_t kMaxRateSpans = 1024;

std::int32_t FrameBytes(const WAVEFORMATEX& format) { return format.wBitsPerSample / 8 * format.nChannels; }

} // namespace

TKoPitch::TKoPitch(TComponent* owner) : TKoDSPComponent(owner) {}

TKoPitch::~TKoPitch() { FreeBufferBlock(FBlock); }

void TKoPitch::SetEnabled(bool value) {
  if (value == FEnabled.load()) return;
  // The loading thread owns the internal buffer, so it drops the input itself.
  if (value) FClearPending.store(true);
  FEnabled.store(value);
}

void TKoPitch::SetPitch(float value) {
  if (std::isnan(value)) return;
  value = std::clamp(value, kMinPitch, kMaxPitch);
  if (value == FPitch) return;
  FPitch = value;
  FRate.store(static_cast<std::int32_t>(std::trunc((static_cast<double>(value) + 50) * 65536 / 100 + 32768)));
}

void TKoPitch::ChangePWaveFormat(const WAVEFORMATEX* format) {
  if (format != nullptr && !ComponentState().Contains(csDesigning) && !KoPCMSup::IsValidPCMFormat(format))
    throw EKoPitchError(LoadResStr(62));
  TKoDSPComponent::ChangePWaveFormat(format);
}

void TKoPitch::Opened() {
  if (FBlock == nullptr) {
    const std::int64_t n = std::max<std::int64_t>(kMinHeldBytes, BufferSize());
    FBlockSize = static_cast<std::int32_t>(std::min(2 * n, kMaxBlockBytes));
    FBlock = AllocBufferBlock(FBlockSize);
    ClearHeld();
  }
  TKoDSPComponent::Opened();
}

void TKoPitch::Closed() {
  FreeBufferBlock(FBlock);
  FBlockSize = 0;
  ClearHeld();
  TKoDSPComponent::Closed();
}

void TKoPitch::Started() {
  ClearHeld();
  ClearHistory();
  TKoDSPComponent::Started();
}

void TKoPitch::Reset() {
  ClearHeld();
  ClearHistory();
  TKoDSPComponent::Reset();
}

void TKoPitch::ClearHeld() {
  FClearPending.store(false);
  FHeld = 0;
  FConsumed = 0;
  FSkip = 0;
  FAccumulator = 0;
  FMoreBuffers = true;
  FInputEnded = false;
  if (FBlock != nullptr) FBlock->LoopMarker = 0;
}

void TKoPitch::ClearHistory() {
  std::lock_guard lock(FHistoryLock);
  FHistory.clear();
  FOutputTotal = 0;
}

void TKoPitch::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  if (FClearPending.exchange(false)) ClearHeld();
  const WAVEFORMATEX* format = PWaveFormat();
  const std::int32_t rate = FRate.load();
  const bool resampling = FEnabled.load() && FBlock != nullptr && KoPCMSup::IsValidPCMFormat(format) &&
                          (rate != UnchangedRate || HoldsInput(FrameBytes(*format)));
  if (resampling) {
    Resample(*lpWaveHdr, moreBuffers, *format, rate);
    return;
  }
  const DWORD before = lpWaveHdr->dwBytesRecorded;
  TKoDSPComponent::BufferLoad(lpWaveHdr, moreBuffers);
  NoteOutput(UnchangedRate, std::max<std::int64_t>(std::int64_t{lpWaveHdr->dwBytesRecorded} - before, 0));
}

void TKoPitch::Resample(WAVEHDR& header, bool& moreBuffers, const WAVEFORMATEX& format, std::int32_t rate) {
  header.dwBytesRecorded = 0;
  if (Input() == nullptr) return;
  const std::int32_t frame = FrameBytes(format);
  auto wanted = static_cast<std::int32_t>(
      std::min<std::int64_t>(header.dwBufferLength, std::numeric_limits<std::int32_t>::max()));
  std::int32_t produced = 0;
  for (;;) {
    if (FHeld > 0) {
      std::int32_t held = FHeld;
      produced += KoPCMSup::ChangeRate(&format, FBlock->Header.lpData + FConsumed, header.lpData + produced,
                                       rate, FAccumulator, wanted, held);
      FConsumed += FHeld - held;
      // A step past the end of the held input lands inside the next input.
      if (held < 0) {
        FSkip = -held;
        held = 0;
      }
      FHeld = held;
    }
    // A partial frame of room is left unfilled rather than dropping held input.
    if (wanted < frame || FInputEnded) break;
    // Back at the unchanged rate with the held input used up: the rest comes
    // straight from the input, and the next load passes through.
    if (rate == UnchangedRate && !HoldsInput(frame)) {
      produced += PullDirect(header, produced, wanted);
      break;
    }
    if (!FetchInput(header)) break;
  }
  // Frames to skip at the start of an input that has ended are no data.
  moreBuffers = FMoreBuffers || FHeld >= frame;
  header.dwBytesRecorded = static_cast<DWORD>(produced);
  NoteOutput(rate, produced);
}

void TKoPitch::PassLoopMark(TKoBufferBlock& from, TKoBufferBlock& outer) {
  if (from.LoopMarker == 0) return;
  outer.LoopMarker = -1;
  outer.LoopsLeft = from.LoopsLeft;
  from.LoopMarker = 0;
}

std::int32_t TKoPitch::Pull(TKoBufferBlock& into, const TKoBufferBlock& outer, std::int32_t length) {
  into.Looping = outer.Looping;
  into.LoopCount = outer.LoopCount;
  into.LoopsLeft = outer.LoopsLeft;
  into.LoopMarker = 0;
  into.Header.dwBufferLength = static_cast<DWORD>(length);
  into.Header.dwBytesRecorded = 0;
  FMoreBuffers = false;
  TKoDSPComponent::BufferLoad(&into.Header, FMoreBuffers);
  const auto pulled = static_cast<std::int32_t>(std::min<std::int64_t>(into.Header.dwBytesRecorded, length));
  if (pulled == 0 || !FMoreBuffers) FInputEnded = true;
  return pulled;
}

std::int32_t TKoPitch::PullDirect(WAVEHDR& header, std::int32_t offset, std::int32_t length) {
  TKoBufferBlock& outer = *BufferBlockOf(&header);
  PassLoopMark(*FBlock, outer);
  FDirectBlock = TKoBufferBlock{};
  FDirectBlock.Header.lpData = header.lpData + offset;
  const std::int32_t pulled = Pull(FDirectBlock, outer, length);
  PassLoopMark(FDirectBlock, outer);
  return pulled;
}

bool TKoPitch::FetchInput(WAVEHDR& header) {
  TKoBufferBlock& outer = *BufferBlockOf(&header);
  // A wrap-around of the input reaches the caller once its data is used.
  PassLoopMark(*FBlock, outer);
  FHeld = 0;
  const std::int32_t pulled = Pull(*FBlock, outer, FBlockSize);
  const std::int32_t skipped = std::min(FSkip, pulled);
  FSkip -= skipped;
  FConsumed = skipped;
  FHeld = pulled - skipped;
  return pulled > 0;
}

void TKoPitch::NoteOutput(std::int32_t rate, std::int64_t bytes) {
  if (bytes <= 0) return;
  std::lock_guard lock(FHistoryLock);
  if (FHistory.empty() || FHistory.back().Rate != rate) {
    FHistory.push_back({FOutputTotal, InputAt(FOutputTotal), rate});
    if (FHistory.size() > kMaxRateSpans) FHistory.pop_front();
  }
  FOutputTotal += bytes;
}

std::int64_t TKoPitch::InputAt(std::int64_t outputBytes) const {
  if (FHistory.empty()) return outputBytes;
  const auto after =
      std::upper_bound(FHistory.begin(), FHistory.end(), outputBytes,
                       [](std::int64_t out, const TRateSpan& s) { return out < s.OutputStart; });
  const TRateSpan& span = after == FHistory.begin() ? FHistory.front() : *std::prev(after);
  return span.InputStart + (outputBytes - span.OutputStart) * span.Rate / UnchangedRate;
}

std::int64_t TKoPitch::InputBytesAt(std::int64_t outputBytes) const {
  std::lock_guard lock(FHistoryLock);
  return InputAt(outputBytes);
}

namespace {

const bool registered = [] {
  auto pitch = RegisterClassInfo<TKoPitch, TKoDSPComponent>("TKoPitch");
  // Pitch has no default, so layouts always carry it.
  TKoDSPComponent::PublishOutput(TKoDSPComponent::PublishInput(pitch))
      .Bool("Enabled", &TKoPitch::Enabled, &TKoPitch::SetEnabled, true)
      .Float("Pitch", &TKoPitch::Pitch, &TKoPitch::SetPitch);
  return true;
}();

} // namespace
