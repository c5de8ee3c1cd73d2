/*
 * Decodes ADPCM input to PCM as a DSP component in a pull chain. When the component is enabled
 * with a non-PCM source, Update derives the decoded format and announces it downstream, and it
 * sizes the buffers if the component is open; Opened and Closed allocate and free them. BufferLoad
 * hands out decoded output. When that runs dry, PullInput fetches more from the upstream component
 * behind bytes kept from before, and DecodeInput decodes whole units through the MS ADPCM block
 * decoder or a KoAntex decoder, keeping the rest. Started, Stopped and Reset clear output and kept
 * bytes, and Started and Reset also clear the decoder state and end flags.
 */
#include "audio/KoADCvt.h"

#include "audio/KoADPCM.h"
#include "audio/KoPCMSup.h"
#include "audio/KoUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr const char* kUnableToConvert = "Unable to convert to destination format";

// The tags decoded through KoAntex; DecodedFormat builds a PCM output for them only for mono or
// stereo.
bool IsNibbleTag(WORD tag) {
  return tag == KoAntex::WAVE_FORMAT_ADPCM3 || tag == KoAntex::WAVE_FORMAT_ADPCME ||
         tag == KoAntex::WAVE_FORMAT_ADPCME2;
}

// Stereo 0x33/0x206 data comes in byte pairs that must not be split.
bool IsPairedStereo(const WAVEFORMATEX& format) {
  return format.nChannels == 2 && format.wFormatTag != KoAntex::WAVE_FORMAT_ADPCM3;
}

// Copied both ways: the upstream sees the caller's loop state, and the caller gets back any loop
// marker the upstream set.
void CopyLoopFields(const TKoBufferBlock& from, TKoBufferBlock& to) {
  to.Looping = from.Looping;
  to.LoopCount = from.LoopCount;
  to.LoopsLeft = from.LoopsLeft;
  to.LoopMarker = from.LoopMarker;
}

using TNibbleDecoder = std::int32_t (*)(KoAntex::TState&, std::int32_t, void*, const void*) noexcept;

// WAVE_FORMAT_ADPCM3 has its own decoders; the other nibble tags share DecodeMonoE and
// DecodeStereoE.
TNibbleDecoder NibbleDecoder(const WAVEFORMATEX& format) {
  const bool stereo = format.nChannels == 2;
  if (format.wFormatTag == KoAntex::WAVE_FORMAT_ADPCM3)
    return stereo ? KoAntex::DecodeStereo3 : KoAntex::DecodeMono3;
  return stereo ? KoAntex::DecodeStereoE : KoAntex::DecodeMonoE;
}

} // namespace

TKoADPCMConverter::TKoADPCMConverter(TComponent* owner) : TKoDSPComponent(owner) {}

TKoADPCMConverter::~TKoADPCMConverter() = default;

void TKoADPCMConverter::Loaded() {
  TKoDSPComponent::Loaded();
  Update();
}

void TKoADPCMConverter::SetPWaveFormat(const WAVEFORMATEX* format) {
  if (format != FSourceFormat.get()) {
    // A new source stops a running conversion before the format is replaced. The copy keeps the
    // source's extra bytes, and Update runs even for the same pointer.
    if (FStarted.load()) Stopped();
    FSourceFormat.reset(
        KoWaveIO::CopyWaveFormat(format, static_cast<std::size_t>(KoWaveIO::WaveFormatSize(format))));
  }
  Update();
}

// Ignores the notification; Update announces formats downstream through the base class.
void TKoADPCMConverter::ChangePWaveFormat(const WAVEFORMATEX*) {}

void TKoADPCMConverter::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Update();
}

void TKoADPCMConverter::SetBitLength(TKoBits value) {
  // Values above b16Bit are ignored.
  if (value == FBitLength || value > b16Bit) return;
  FBitLength = value;
  Update();
}

bool TKoADPCMConverter::FormatSupported() const {
  const WAVEFORMATEX* source = FSourceFormat.get();
  if (source == nullptr) return false;
  // PCM passes through unchanged, so it counts as supported; other tags count only when Update
  // found a PCM output.
  return source->wFormatTag == WAVE_FORMAT_PCM || FPossible;
}

void TKoADPCMConverter::Update() {
  // A running conversion is stopped first, since its buffers and decoder state belong to the old
  // format.
  if (FStarted.load()) Stopped();
  FCanConvert = false;
  FOutputFormat.reset();
  const WAVEFORMATEX* source = FSourceFormat.get();
  if (source != nullptr && FEnabled && source->wFormatTag != WAVE_FORMAT_PCM) {
    FCanConvert = true;
    UpdateOutputFormat();
  }
  // A tag with no decoder leaves FOutputFormat empty, so FPossible stays false and the source
  // passes through.
  FPossible = FOutputFormat && FOutputFormat->wFormatTag == WAVE_FORMAT_PCM;
  // Buffers sized for the old format must not serve the new one.
  if (FOpened) {
    FreeBuffers();
    if (FEnabled && FCanConvert && FPossible) AllocateBuffers();
  }
  // Downstream sees the decoded format only when decoding can happen, and otherwise the source's
  // own format.
  TKoDSPComponent::ChangePWaveFormat(FPossible ? FOutputFormat.get() : source);
}

void TKoADPCMConverter::UpdateOutputFormat() {
  FOutputFormat = DecodedFormat(FSourceFormat.get(), FBitLength);
}

TWaveFormatPtr TKoADPCMConverter::DecodedFormat(const WAVEFORMATEX* source, TKoBits bits) {
  TWaveFormatPtr output;
  if (source == nullptr) return output;
  // The width is 8 times one more than the enum value, so the first value gives 8 bits and the
  // next 16.
  const std::int32_t width = (bits + 1) * 8;
  const auto rate = static_cast<std::int32_t>(source->nSamplesPerSec);
  if (source->wFormatTag == KoADPCM::WAVE_FORMAT_ADPCM) {
    KoADPCM::BuildADPCMFormat(source, output, width, rate, source->nChannels);
  } else if (IsNibbleTag(source->wFormatTag) && (source->nChannels == 1 || source->nChannels == 2)) {
    // Sized for the plain header, since a PCM format carries no extra bytes.
    output.reset(static_cast<WAVEFORMATEX*>(KoUtils::GlobalAllocMem(kWaveFormatExSize)));
    KoPCMSup::BuildPCMFormat(*output, width, source->nChannels, rate);
  }
  return output;
}

void TKoADPCMConverter::AllocateBuffers() {
  const WAVEFORMATEX& source = *FSourceFormat;
  std::int32_t outputBytes = 0;
  if (source.wFormatTag == KoADPCM::WAVE_FORMAT_ADPCM) {
    FUnitBytes = source.nBlockAlign;
    // Rounded down to whole blocks, with at least one. Example: InputBlockSize 5000 with a block
    // align of 1024 pulls 4 blocks, 4096 bytes, and the decoder sizes the output for them.
    FPullBytes = std::max(1, InputBlockSize / FUnitBytes) * FUnitBytes;
    outputBytes = KoADPCM::DecodedMSADPCMBytes(&source, FOutputFormat.get(), FPullBytes);
  } else {
    // Units are one byte, or two for paired stereo. Nibble formats pull the input block size as is
    // and reserve four output bytes per input byte.
    FUnitBytes = IsPairedStereo(source) ? 2 : 1;
    FPullBytes = InputBlockSize;
    outputBytes = InputBlockSize * 4;
  }
  try {
    // A non-positive size from the decoder is treated like a failed allocation.
    if (outputBytes <= 0) throw EOutOfMemory(SOutOfMemory);
    FPullBlock.reset(AllocBufferBlock(FPullBytes));
    FOutput.assign(static_cast<std::size_t>(outputBytes), 0);
  } catch (const EOutOfMemory&) {
    // Either failure ends in FailConversion, which frees what was allocated and throws
    // EKoADPCMError.
    FailConversion();
  } catch (const std::bad_alloc&) {
    FailConversion();
  }
}

void TKoADPCMConverter::FailConversion() {
  FreeBuffers();
  // With FPossible false, BufferLoad passes input through unchanged.
  FPossible = false;
  // What passes from now on is the source's data, so downstream must see its format.
  TKoDSPComponent::ChangePWaveFormat(FSourceFormat.get());
  throw EKoADPCMError(kUnableToConvert);
}

void TKoADPCMConverter::FreeBuffers() noexcept {
  FPullBlock.reset();
  FOutput.clear();
  FOutput.shrink_to_fit();
  FKept = 0;
  FOutputSize = 0;
  FReadPosition = 0;
}

// Forgets output and kept input but keeps the buffers, unlike FreeBuffers.
void TKoADPCMConverter::DropOutput() noexcept {
  FOutputSize = 0;
  FReadPosition = 0;
  FKept = 0;
}

void TKoADPCMConverter::Opened() {
  // A repeated open is ignored, so buffers are allocated only once per open.
  if (FOpened) return;
  if (FEnabled && FCanConvert && FPossible) AllocateBuffers();
  FOpened = true;
  TKoDSPComponent::Opened();
}

void TKoADPCMConverter::Closed() {
  // Stopped first, so the buffers are freed with no conversion marked running.
  Stopped();
  FOpened = false;
  FreeBuffers();
  TKoDSPComponent::Closed();
}

void TKoADPCMConverter::Started() {
  FInputHasMore = false;
  FEndOfInput = false;
  DropOutput();
  FDecoderState = {};
  // Set last, after output, kept bytes and decoder state are cleared.
  FStarted.store(true);
  TKoDSPComponent::Started();
}

void TKoADPCMConverter::Stopped() {
  FStarted.store(false);
  DropOutput();
  TKoDSPComponent::Stopped();
}

void TKoADPCMConverter::Reset() {
  TKoDSPComponent::Reset();
  DropOutput();
  FDecoderState = {};
  // The input starts again somewhere else (a seek or a loop back), so an
  // end met before is no longer the end.
  FInputHasMore = false;
  FEndOfInput = false;
}

// The pull block exists only after AllocateBuffers succeeded, so all three are needed.
bool TKoADPCMConverter::Converting() const { return FOpened && FStarted.load() && FPullBlock != nullptr; }

std::int32_t TKoADPCMConverter::PullInput(TKoBufferBlock& caller) {
  TKoDSPComponent* input = Input();
  // With no upstream, the input counts as ended.
  if (input == nullptr) {
    FInputHasMore = false;
    FEndOfInput = true;
    return 0;
  }
  TKoBufferBlock& pull = *FPullBlock;
  auto* data = reinterpret_cast<std::uint8_t*>(&pull) + KoBufferHeaderSize;
  // New input lands behind the FKept bytes left from the last decode. Example: FPullBytes 4096 and
  // FKept 100 ask for at most 3996 bytes at offset 100.
  pull.Header.lpData = reinterpret_cast<char*>(data + FKept);
  pull.Header.dwBufferLength = static_cast<DWORD>(FPullBytes - FKept);
  pull.Header.dwBytesRecorded = 0;
  CopyLoopFields(caller, pull);
  bool more = true;
  input->BufferLoad(&pull.Header, more);
  CopyLoopFields(pull, caller);
  // The upstream's count is capped at the room that was offered.
  const auto got =
      static_cast<std::int32_t>(std::min(pull.Header.dwBytesRecorded, pull.Header.dwBufferLength));
  FInputHasMore = more;
  // An empty answer also ends the input, so a source that stalls cannot keep BufferLoad looping.
  if (!more || got == 0) FEndOfInput = true;
  return got;
}

std::int32_t TKoADPCMConverter::DecodeMSBlocks(std::int32_t available, bool endOfInput, std::int32_t& used) {
  const WAVEFORMATEX* source = FSourceFormat.get();
  const WAVEFORMATEX* output = FOutputFormat.get();
  const std::uint8_t* in = reinterpret_cast<std::uint8_t*>(FPullBlock.get()) + KoBufferHeaderSize;
  std::uint8_t* out = FOutput.data();
  // Output of one whole block, used to fill a rejected block with silence.
  const std::int32_t blockOutput = KoADPCM::SamplesPerBlock(source) * output->nBlockAlign;
  const std::uint8_t silence = output->wBitsPerSample == 8 ? 128 : 0;
  std::int32_t produced = 0;
  used = 0;
  // Block by block, so that a corrupt block costs only its own stretch,
  // which becomes silence.
  for (; available - used >= FUnitBytes; used += FUnitBytes) {
    std::int32_t n = KoADPCM::DecodeMSADPCM(source, output, in + used, FUnitBytes, out + produced);
    // A zero result marks a block the decoder rejected; its place gets a block of silence so
    // timing is kept.
    if (n == 0) {
      std::memset(out + produced, silence, static_cast<std::size_t>(blockOutput));
      n = blockOutput;
    }
    produced += n;
  }
  // The last block of a stream may be shorter.
  if (endOfInput && available > used) {
    // Example: with 1024-byte blocks and 2500 bytes at the end, the loop decodes two blocks and
    // the last 452 bytes decode as a short block.
    produced += KoADPCM::DecodeMSADPCM(source, output, in + used, available - used, out + produced);
    used = available;
  }
  return produced;
}

std::int32_t TKoADPCMConverter::DecodeNibbles(std::int32_t available, bool endOfInput, std::int32_t& used) {
  const std::uint8_t* in = reinterpret_cast<std::uint8_t*>(FPullBlock.get()) + KoBufferHeaderSize;
  std::uint8_t* out = FOutput.data();
  // At the end all input is decoded, and otherwise only whole units, so a stereo byte pair is
  // never split. Example: 4095 bytes with 2-byte units use 4094 and keep 1.
  used = endOfInput ? available : available / FUnitBytes * FUnitBytes;
  std::int32_t produced = NibbleDecoder(*FSourceFormat)(FDecoderState, used, out, in);
  // For 8-bit output the 16-bit samples are converted in place, and the count ConvertPCMBits
  // returns replaces produced.
  if (FBitLength == b8Bit) produced = KoPCMSup::ConvertPCMBits(8, out, 16, produced, out);
  return produced;
}

std::int32_t TKoADPCMConverter::DecodeInput(std::int32_t available, bool endOfInput) {
  std::int32_t used = 0;
  const std::int32_t produced = FSourceFormat->wFormatTag == KoADPCM::WAVE_FORMAT_ADPCM
                                    ? DecodeMSBlocks(available, endOfInput, used)
                                    : DecodeNibbles(available, endOfInput, used);
  auto* data = reinterpret_cast<std::uint8_t*>(FPullBlock.get()) + KoBufferHeaderSize;
  // The unused tail moves to the front of the pull block, where PullInput appends the next input.
  FKept = available - used;
  std::memmove(data, data + used, static_cast<std::size_t>(FKept));
  return produced;
}

void TKoADPCMConverter::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  // Input passes straight through when no decoding applies.
  if (!FEnabled || !FCanConvert || !FPossible) {
    TKoDSPComponent::BufferLoad(lpWaveHdr, moreBuffers);
    return;
  }
  // The decoded format has been announced: undecoded input must not pass.
  if (!Converting()) {
    lpWaveHdr->dwBytesRecorded = 0;
    return;
  }
  TKoBufferBlock& caller = *BufferBlockOf(lpWaveHdr);
  auto* dest = reinterpret_cast<std::uint8_t*>(lpWaveHdr->lpData);
  const auto capacity = static_cast<std::int32_t>(lpWaveHdr->dwBufferLength);
  std::int32_t written = 0;
  for (;;) {
    // Hands out what is left of the last decode first, then decodes more until the caller's buffer
    // is full.
    const std::int32_t n = std::min(FOutputSize - FReadPosition, capacity - written);
    std::memcpy(dest + written, FOutput.data() + FReadPosition, static_cast<std::size_t>(n));
    written += n;
    FReadPosition += n;
    // Stops at a loop marker set by the upstream, when stopped, or when the caller's buffer is
    // full.
    if (caller.LoopMarker != 0 || !FStarted.load() || written == capacity) break;
    // After the end only kept bytes remain; with none left, nothing more can come.
    if (FEndOfInput && FKept == 0) break;
    // Example: after the end with FKept 3, nothing is pulled and DecodeInput gets the 3 kept bytes
    // with the end flag set.
    const std::int32_t pulled = FEndOfInput ? 0 : PullInput(caller);
    const std::int32_t produced = DecodeInput(FKept + pulled, FEndOfInput);
    FOutputSize = produced;
    FReadPosition = 0;
    // Nothing decoded: an incomplete unit waits for more input, or the end
    // dropped it.
    if (produced == 0 && FEndOfInput) break;
  }
  lpWaveHdr->dwBytesRecorded = static_cast<DWORD>(written);
  // Once the input has ended (or delivered nothing) no more is asked of it.
  moreBuffers = FReadPosition < FOutputSize || (FInputHasMore && !FEndOfInput);
}

namespace {

// Registers the class with its published input and output, plus Enabled (default true) and
// BitLength (default b16Bit).
const bool registered = [] {
  auto builder = RegisterClassInfo<TKoADPCMConverter, TKoDSPComponent>("TKoADPCMConverter");
  TKoDSPComponent::PublishOutput(TKoDSPComponent::PublishInput(builder));
  builder.Bool("Enabled", &TKoADPCMConverter::Enabled, &TKoADPCMConverter::SetEnabled, true)
      .Enum("BitLength", &TKoADPCMConverter::BitLength, &TKoADPCMConverter::SetBitLength, KoBitsNames,
            b16Bit);
  return true;
}();

} // namespace
