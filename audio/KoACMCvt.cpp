/*
 * Converters sit in a chain of DSP components and work in two directions: BufferLoad pulls input
 * from upstream, converts it and fills the caller's buffer, while BufferReady takes pushed input,
 * converts it and pushes the output downstream. Update recomputes whether a conversion is needed
 * (FCanConvert) and possible (FPossible) whenever a format or Enabled changes, and announces the
 * resulting format downstream. Opened begins the conversion and Started clears the end-of-stream
 * flags. Stopped drops unread output and Closed frees the conversion. TKoPCMConverter changes only
 * how the destination format is chosen.
 */
#include "audio/KoACMCvt.h"

#include "audio/KoObj.h"
#include "audio/KoPCMSup.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kUnableToConvert = "Unable to convert to destination format";

// Source bytes taken per conversion, rounded down to whole source blocks.
constexpr std::int32_t kConvertBytes = 8192;

// Conversions in one load that give nothing (or fail) while input keeps
// coming, before the conversion is given up.
constexpr int kMaxIdleConversions = 5;

TWaveFormatPtr CopyFormat(const WAVEFORMATEX* format) {
  return TWaveFormatPtr(
      KoWaveIO::CopyWaveFormat(format, static_cast<std::size_t>(KoWaveIO::WaveFormatSize(format))));
}

// Loop state goes into the pull block and back, so upstream sees and advances the caller's loop
// position.
void CopyLoopFields(const TKoBufferBlock& from, TKoBufferBlock& to) {
  to.Looping = from.Looping;
  to.LoopCount = from.LoopCount;
  to.LoopsLeft = from.LoopsLeft;
  to.LoopMarker = from.LoopMarker;
}

// Used both as the default for Required and as the mask that SetRequired applies.
const TKoRequiredParams kAllRequired{rpBits, rpChannels, rpSampleRate};

} // namespace

// ---- TKoACMConverter ----------------------------------------------------------------

TKoACMConverter::TKoACMConverter(TComponent* owner) : TKoDSPComponent(owner) {}

// Closed stops and frees the conversion while the members it uses still exist.
TKoACMConverter::~TKoACMConverter() { Closed(); }

bool TKoACMConverter::Designing() const { return ComponentState().Contains(csDesigning); }

bool TKoACMConverter::Loading() const { return ComponentState().Contains(csLoading); }

void TKoACMConverter::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Update();
}

void TKoACMConverter::Loaded() {
  TKoDSPComponent::Loaded();
  Update();
}

void TKoACMConverter::SetPWaveFormat(const WAVEFORMATEX* format) {
  // Only the same pointer counts as unchanged; any other pointer is copied and triggers Update,
  // even with equal contents.
  if (format == FSourceFormat.get()) return;
  FSourceFormat = CopyFormat(format);
  Update();
}

void TKoACMConverter::ChangePWaveFormat(const WAVEFORMATEX* format) {
  // A format that is this component's own announced one, or one given while designing or loading,
  // is not taken as the destination; Update runs either way.
  if (!IsAnnouncedFormat(format) && !Designing() && !Loading()) FDestFormat = CopyFormat(format);
  Update();
}

// Disabled gives a nil output format, so Update falls back to announcing the source format.
void TKoACMConverter::UpdateOutputFormat() { SetOutputFormat(FEnabled ? FDestFormat.get() : nullptr); }

void TKoACMConverter::SetOutputFormat(const WAVEFORMATEX* format) {
  if (format != FOutputFormat.get()) FOutputFormat = CopyFormat(format);
}

void TKoACMConverter::Update() {
  // Stopping first drops unread output that the old conversion produced.
  if (FStarted.load()) Stopped();
  FCanConvert.store(false);
  FPossible.store(false);
  FOutputAnnounced.store(false);
  // A conversion begun for the formats before the change would deliver the
  // wrong format.
  FConversion.reset();
  if (FSourceFormat && FEnabled) {
    UpdateOutputFormat();
    const WAVEFORMATEX* source = FSourceFormat.get();
    const WAVEFORMATEX* output = FOutputFormat.get();
    // False when the source already has the output format: nothing is converted and buffers may
    // pass through.
    FCanConvert.store(KoACMSup::FormatsDiffer(source, output));
    FPossible.store(KoACMSup::QueryConvert(source, output, FQuality == cqLow));
    // While open, the conversion is rebuilt at once for the new formats; if it cannot begin,
    // FPossible is cleared and the source format is announced.
    if (FOpened.load()) BeginConversion();
    if (FPossible.load()) {
      // The output is flagged as announced only when it differs from the input, so equal formats
      // still allow pass-through.
      FOutputAnnounced.store(FCanConvert.load());
      TKoDSPComponent::ChangePWaveFormat(output);
      return;
    }
  }
  // Reached when disabled, without a source, or when the conversion is impossible: downstream is
  // told the input's format.
  TKoDSPComponent::ChangePWaveFormat(FSourceFormat.get());
}

void TKoACMConverter::BeginConversion() {
  if (!FCanConvert.load() || !FPossible.load()) return;
  // At least one whole block of the source, however large its blocks are.
  const std::int32_t bytes = std::max<std::int32_t>(kConvertBytes, FSourceFormat->nBlockAlign);
  FConversion.reset(
      KoACMSup::BeginConvert(FSourceFormat.get(), FOutputFormat.get(), nullptr, bytes, FQuality == cqLow));
  // With FPossible cleared, Converting is false, so buffers take the pass-through paths or the
  // stream ends.
  if (!FConversion) FPossible.store(false);
}

bool TKoACMConverter::Converting() const {
  return FCanConvert.load() && FPossible.load() && FConversion != nullptr;
}

// True when no conversion is needed, or when downstream was never told of a format other than the
// input's.
bool TKoACMConverter::PassesThrough() const { return !FCanConvert.load() || !FOutputAnnounced.load(); }

void TKoACMConverter::Fail() {
  FPossible.store(false);
  throw EKoConverterError(kUnableToConvert);
}

void TKoACMConverter::Opened() {
  if (!FOpened.load()) {
    if (FEnabled) {
      BeginConversion();
      // Only a conversion that is needed can be missing.
      if (FCanConvert.load() && !FPossible.load()) throw EKoConverterError(kUnableToConvert);
    }
    FOpened.store(true);
  }
  TKoDSPComponent::Opened();
}

void TKoACMConverter::Closed() {
  if (FOpened.load()) {
    Stopped();
    FOpened.store(false);
    FConversion.reset();
  }
  TKoDSPComponent::Closed();
}

void TKoACMConverter::Started() {
  TKoDSPComponent::Started();
  // A second start, or one before Opened, changes nothing; a real start clears the end-of-stream
  // flags for the new stream.
  if (FOpened.load() && !FStarted.load()) {
    FInputHasMore = false;
    FEndOfInput = false;
    FTailDone = false;
    FStarted.store(true);
  }
}

void TKoACMConverter::Stopped() {
  if (FStarted.load()) {
    FStarted.store(false);
    // Moving ReadPosition to the end drops unread output, so a later start does not deliver stale
    // bytes.
    if (FConversion) FConversion->ReadPosition = FConversion->OutputSize;
  }
  TKoDSPComponent::Stopped();
}

void TKoACMConverter::Reset() {
  TKoDSPComponent::Reset();
  KoACMSup::ResetConvert(FConversion.get());
  FEndOfInput = false;
  // With the end flags cleared, input is pulled again after the reset.
  FTailDone = false;
}

void TKoACMConverter::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  if (FOpened.load() && FStarted.load() && Converting()) {
    ConvertLoad(*lpWaveHdr);
    const TKoACMConversion& r = *FConversion;
    // The caller goes on while upstream has more, converted bytes remain unread, a remainder is
    // pending, or the end-of-stream flush has not finished.
    moreBuffers =
        FInputHasMore || r.ReadPosition < r.OutputSize || r.RemainderPending || (FEndOfInput && !FTailDone);
    return;
  }
  if (PassesThrough()) {
    TKoDSPComponent::BufferLoad(lpWaveHdr, moreBuffers);
    return;
  }
  // Downstream expects the output format: the input's bytes must not go
  // there as they are, so the stream ends.
  moreBuffers = false;
}

bool TKoACMConverter::CopyOutput(WAVEHDR& header) {
  TKoACMConversion& r = *FConversion;
  // Signed 64-bit arithmetic: length 4096 with 5000 recorded gives room -904, so nothing is copied
  // and the buffer counts as full.
  const std::int64_t room = static_cast<std::int64_t>(header.dwBufferLength) - header.dwBytesRecorded;
  const std::int64_t count = std::min<std::int64_t>(room, r.OutputSize - r.ReadPosition);
  if (count > 0) {
    std::memcpy(header.lpData + header.dwBytesRecorded, r.OutputBuffer + r.ReadPosition,
                static_cast<std::size_t>(count));
    r.ReadPosition += static_cast<std::int32_t>(count);
    header.dwBytesRecorded += static_cast<DWORD>(count);
  }
  // For example, room 4096 with 1000 copied leaves 3096 and returns false; room 1000 with 1000
  // copied returns true.
  return room - std::max<std::int64_t>(count, 0) <= 0;
}

std::int32_t TKoACMConverter::PullInput(WAVEHDR& callerHeader) {
  TKoACMConversion& r = *FConversion;
  TKoBufferBlock& caller = *BufferBlockOf(&callerHeader);
  // A fresh block each time, so no header state is left over from the previous pull.
  FPullBlock = TKoBufferBlock{};
  FPullBlock.Header.lpData = reinterpret_cast<char*>(r.SourceBuffer);
  FPullBlock.Header.dwBufferLength = static_cast<DWORD>(r.BlockSize);
  CopyLoopFields(caller, FPullBlock);
  FInputHasMore = false;
  TKoDSPComponent::BufferLoad(&FPullBlock.Header, FInputHasMore);
  CopyLoopFields(FPullBlock, caller);
  // What the input claims is trusted no further than the buffer reaches.
  return static_cast<std::int32_t>(std::min<std::int64_t>(FPullBlock.Header.dwBytesRecorded, r.BlockSize));
}

void TKoACMConverter::ConvertLoad(WAVEHDR& header) {
  TKoACMConversion& r = *FConversion;
  // Counts unproductive turns across the whole call, not only consecutive ones.
  int idle = 0;
  for (;;) {
    const bool full = CopyOutput(header);
    // Stops at a full buffer, at a loop marker (so the caller handles the loop point with this
    // block) or when stopped.
    if (full || BufferBlockOf(&header)->LoopMarker != 0 || !FStarted.load()) return;
    std::int32_t n = 0;
    if (!FEndOfInput) {
      n = PullInput(header);
      // Upstream is finished or delivered nothing: later turns flush the conversion's tail instead
      // of pulling.
      if (!FInputHasMore || n < 1) {
        FEndOfInput = true;
        FTailDone = false;
      }
    }
    if (n > 0 && FStarted.load()) {
      const std::int32_t produced = KoACMSup::DoConvert(&r, n);
      if (produced > 0) continue;
      // A failed step left silence as long as the input: deliver that.
      if (produced < 0) {
        if (++idle >= kMaxIdleConversions) Fail();
        continue;
      }
    }
    if (FEndOfInput) {
      // The tail gave nothing more, so the stream's end is complete; otherwise the loop copies
      // what the flush produced.
      if (KoACMSup::FinishConvert(&r, 0) < 1) {
        FTailDone = true;
        return;
      }
      continue;
    }
    // Input arrived but produced nothing; the fifth such turn in one call clears FPossible and
    // raises.
    if (++idle >= kMaxIdleConversions) Fail();
  }
}

void TKoACMConverter::BufferReady(WAVEHDR* lpWaveHdr) {
  if (FOpened.load() && FStarted.load() && Converting()) {
    ConvertReady(*lpWaveHdr);
    return;
  }
  if (PassesThrough()) TKoDSPComponent::BufferReady(lpWaveHdr);
  // Otherwise the conversion was lost: nothing goes on as if converted.
}

void TKoACMConverter::ConvertReady(const WAVEHDR& header) {
  TKoACMConversion& r = *FConversion;
  // The recorded count is trusted no further than the buffer's length.
  const std::int64_t total = std::min(header.dwBytesRecorded, header.dwBufferLength);
  for (std::int64_t offset = 0; offset < total && FStarted.load();) {
    // For example, BlockSize 8192 and 20000 bytes give pieces of 8192, 8192 and 3616.
    const auto piece = static_cast<std::int32_t>(std::min<std::int64_t>(r.BlockSize, total - offset));
    std::memcpy(r.SourceBuffer, header.lpData + offset, static_cast<std::size_t>(piece));
    offset += piece;
    // A step without output counts as a failure only when no remainder is held and the conversion
    // is not drained.
    if (KoACMSup::DoConvert(&r, piece) < 1 && !r.RemainderPending && !r.Drained) Fail();
    HandOnOutput();
  }
}

void TKoACMConverter::HandOnOutput() {
  TKoACMConversion& r = *FConversion;
  // The floor of one means a buffer size of 0 still moves output, one byte per piece.
  const std::int32_t size = std::max(GetBufferSize(), 1);
  while (r.ReadPosition < r.OutputSize && FStarted.load()) {
    const std::int32_t piece = std::min(size, r.OutputSize - r.ReadPosition);
    FPushBlock = TKoBufferBlock{};
    // The piece points into the conversion's output instead of being copied, and goes downstream
    // as a full buffer.
    FPushBlock.Header.lpData = reinterpret_cast<char*>(r.OutputBuffer + r.ReadPosition);
    FPushBlock.Header.dwBufferLength = static_cast<DWORD>(piece);
    FPushBlock.Header.dwBytesRecorded = static_cast<DWORD>(piece);
    r.ReadPosition += piece;
    TKoDSPComponent::BufferReady(&FPushBlock.Header);
  }
}

// ---- TKoPCMConverter ----------------------------------------------------------------

TKoPCMConverter::TKoPCMConverter(TComponent* owner) : TKoACMConverter(owner) {}

void TKoPCMConverter::ChangePWaveFormat(const WAVEFORMATEX* format) {
  // A nil format, the announced format, or any format while designing or loading skips the PCM
  // check.
  if (format != nullptr && !IsAnnouncedFormat(format) && !Designing() && !Loading() &&
      !KoPCMSup::IsValidPCMFormat(format))
    throw EKoConverterError(LoadResStr(62));
  TKoACMConverter::ChangePWaveFormat(format);
}

void TKoPCMConverter::UpdateOutputFormat() {
  if (!Enabled()) {
    SetOutputFormat(nullptr);
    return;
  }
  const WAVEFORMATEX* source = SourceFormat();
  WAVEFORMATEX format;
  if (source != nullptr) KoACMSup::SuggestPCMFormat(source, format);
  // With AutoConvert on and a source, the manager's suggestion is used as it stands.
  if (!FAutoConvert || source == nullptr) {
    const bool suggested = format.wFormatTag != 0;
    // A field that is not required comes from the suggestion, if there is one.
    if (source == nullptr || suggested || FRequired == kAllRequired) {
      const bool fromProperties = source == nullptr || !suggested;
      // For example, Required {rpBits} with BitLength b16Bit and a suggestion of 8 bits, 2
      // channels, 44100 gives 16 bits, 2 channels, 44100.
      const auto pick = [&](TKoRequiredParam param, std::int32_t property, std::int32_t suggestion) {
        return fromProperties || FRequired.Contains(param) ? property : suggestion;
      };
      KoPCMSup::BuildPCMFormat(
          format, pick(rpBits, (FBitLength + 1) * 8, format.wBitsPerSample),
          pick(rpChannels, FMode + 1, format.nChannels),
          pick(rpSampleRate, FSampleRate, static_cast<std::int32_t>(format.nSamplesPerSec)));
    }
  }
  SetOutputFormat(format.wFormatTag == 0 ? nullptr : &format);
}

void TKoPCMConverter::PropertiesChanged() {
  UpdateOutputFormat();
  // Going through ChangePWaveFormat applies the PCM check and Update to the new output.
  ChangePWaveFormat(OutputFormat());
}

void TKoPCMConverter::SetAutoConvert(bool value) {
  if (value == FAutoConvert) return;
  FAutoConvert = value;
  PropertiesChanged();
}

void TKoPCMConverter::SetSampleRate(std::int32_t value) {
  // Clamped before the comparison: 96000 becomes 88200, which is then a no-op if already held.
  value = std::clamp(value, MinSampleRate, MaxSampleRate);
  if (value == FSampleRate) return;
  FSampleRate = value;
  PropertiesChanged();
}

void TKoPCMConverter::SetBitLength(TKoBits value) {
  if (value > b16Bit || value == FBitLength) return;
  FBitLength = value;
  PropertiesChanged();
}

void TKoPCMConverter::SetMode(TKoMode value) {
  if (value > mStereo || value == FMode) return;
  FMode = value;
  PropertiesChanged();
}

void TKoPCMConverter::SetRequired(TKoRequiredParams value) {
  // The intersection keeps only the three known parameters.
  value = value * kAllRequired;
  if (value == FRequired) return;
  FRequired = value;
  PropertiesChanged();
}

namespace {

// Registers the properties once during static initialisation; each default given matches its
// field's initial value.
const bool registered = [] {
  auto acm = RegisterClassInfo<TKoACMConverter, TKoDSPComponent>("TKoACMConverter");
  TKoDSPComponent::PublishOutput(TKoDSPComponent::PublishInput(acm))
      .Bool("Enabled", &TKoACMConverter::Enabled, &TKoACMConverter::SetEnabled, true)
      .Enum("Quality", &TKoACMConverter::Quality, &TKoACMConverter::SetQuality, KoConvertQualityNames, cqLow);
  RegisterClassInfo<TKoPCMConverter, TKoACMConverter>("TKoPCMConverter")
      .Bool("AutoConvert", &TKoPCMConverter::AutoConvert, &TKoPCMConverter::SetAutoConvert, true)
      .Integer("SampleRate", &TKoPCMConverter::SampleRate, &TKoPCMConverter::SetSampleRate, 11025)
      .Enum("BitLength", &TKoPCMConverter::BitLength, &TKoPCMConverter::SetBitLength, KoBitsNames, b8Bit)
      .Enum("Mode", &TKoPCMConverter::Mode, &TKoPCMConverter::SetMode, KoModeNames, mMono)
      .Set("Required", &TKoPCMConverter::Required, &TKoPCMConverter::SetRequired, KoRequiredParamNames,
           kAllRequired);
  return true;
}();

} // namespace
