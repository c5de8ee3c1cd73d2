/*
 * Runs wave format conversions through the compression manager as a chain of streams. PlanChain
 * asks the manager, one step at a time, whether a stream opens from the current format straight to
 * the destination; when none does, it takes an intermediate PCM format from ChooseIntermediate,
 * for at most kMaxSteps entries. BeginConvert opens one stream per planned format with AddStep,
 * and each step's destination buffer becomes the next step's input; the last destination is the
 * record's output. DoConvert and FinishConvert call RunChain, which feeds the given bytes through
 * the steps in order, and any failure drops kept input and leaves silence as output. ResetConvert
 * restarts every stream, and EndConvert frees the record, whose step destructors unprepare headers
 * and close streams.
 */
#include "audio/KoACMSup.h"

#include "audio/KoWaveIO.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Room the manager may use for a suggested format and its extra bytes.
constexpr std::size_t kSuggestSize = 1025;
// Keeps the format header at the front with zeroed room behind it, so the size passed to
// acmFormatSuggest covers extra bytes a manager may write after the header.
struct TSuggestBuffer {
  WAVEFORMATEX Format;
  std::uint8_t Extra[kSuggestSize - sizeof(WAVEFORMATEX)] = {};
};
// Fails to compile if padding were added, so the size handed to the manager always matches the
// room that exists.
static_assert(sizeof(TSuggestBuffer) == kSuggestSize);

// A manager whose suggestions ignore what was asked could otherwise lead
// the chain round in circles.
constexpr std::size_t kMaxSteps = 8;

// The conversion is synchronous, so the done bit is set on return; a
// manager that never sets it must not hold the audio thread for good.
constexpr int kDoneWaitPolls = 100;
// With kDoneWaitPolls sleeps of this length, WaitDone gives up after about 100 ms or more.
constexpr auto kDoneWaitPoll = std::chrono::milliseconds(1);

// Upper bound for every buffer size, so sizes fit the int32 fields of the step and the record.
constexpr std::int32_t kMaxBytes = std::numeric_limits<std::int32_t>::max();

// Called by every entry point except FormatsDiffer and again on each run. It compares the high
// word of acmGetVersion with kRequiredVersion and needs every entry point this file calls.
bool Usable() noexcept {
  namespace b = KoACM;
  if (!b::ACMPresent || b::acmGetVersion == nullptr || (b::acmGetVersion() >> 16) < b::kRequiredVersion)
    return false;
  return b::acmFormatSuggest != nullptr && b::acmStreamOpen != nullptr && b::acmStreamClose != nullptr &&
         b::acmStreamSize != nullptr && b::acmStreamConvert != nullptr &&
         b::acmStreamPrepareHeader != nullptr && b::acmStreamUnprepareHeader != nullptr;
}

// Real-time streams get no flag; otherwise the manager may spend more time for quality.
DWORD OpenFlags(bool realTime) noexcept { return realTime ? 0 : ACM_STREAMOPENF_NONREALTIME; }

// A query opens no stream and keeps no handle, so nothing has to be closed afterward.
bool QueryOpen(const WAVEFORMATEX* source, const WAVEFORMATEX* dest, DWORD flags) {
  return KoACM::acmStreamOpen(nullptr, nullptr, source, dest, nullptr, 0, 0, flags | ACM_STREAMOPENF_QUERY) ==
         MMSYSERR_NOERROR;
}

// The flags name the fields of buffer.Format the manager must keep as set; the size given is the
// whole buffer, so the suggestion may use the extra room.
bool Suggest(const WAVEFORMATEX* source, TSuggestBuffer& buffer, DWORD flags) {
  return KoACM::acmFormatSuggest(nullptr, source, &buffer.Format, sizeof(buffer), flags) == MMSYSERR_NOERROR;
}

TWaveFormatPtr CopyFormat(const WAVEFORMATEX* format, std::size_t bytes) {
  return TWaveFormatPtr(KoWaveIO::CopyWaveFormat(format, bytes));
}

TKoACMBlock AllocBlock(std::int64_t bytes) {
  return TKoACMBlock(static_cast<std::uint8_t*>(KoUtils::GlobalAllocMem(static_cast<std::size_t>(bytes))));
}

// Copies only the fixed header and leaves any extra bytes behind.
WAVEFORMATEX FormatHeader(const WAVEFORMATEX* format) {
  WAVEFORMATEX header;
  std::memcpy(&header, format, sizeof(header));
  return header;
}

// The PCM format to pass through on the way from source to dest; nil when
// there is none.
TWaveFormatPtr ChooseIntermediate(const WAVEFORMATEX* source, const WAVEFORMATEX* dest, DWORD flags) {
  TSuggestBuffer buffer;
  WAVEFORMATEX& f = buffer.Format;
  constexpr DWORD layout = ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC;
  // A PCM source only needs its layout changed. When channels and rate already match the
  // destination, a PCM intermediate would not help, so none is offered.
  if (source->wFormatTag == WAVE_FORMAT_PCM) {
    if (dest->nChannels == source->nChannels && dest->nSamplesPerSec == source->nSamplesPerSec)
      return nullptr;
    f.nChannels = dest->nChannels;
    f.nSamplesPerSec = dest->nSamplesPerSec;
    if (!Suggest(source, buffer, layout)) return nullptr;
    // The destination stream may refuse the width the manager picked.
    if (!QueryOpen(&f, dest, flags)) {
      // The destination may take only the other width.
      f.wBitsPerSample = f.wBitsPerSample == 16 ? 8 : 16;
      // The width is now fixed too, so the manager must keep it.
      if (!Suggest(source, buffer, layout | ACM_FORMATSUGGESTF_WBITSPERSAMPLE)) return nullptr;
    }
  } else {
    // A compressed source is first decoded to PCM at the destination's layout. If the manager
    // refuses, any PCM it can decode to is taken, and a later step changes the layout.
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = dest->nChannels;
    f.nSamplesPerSec = dest->nSamplesPerSec;
    if (!Suggest(source, buffer, ACM_FORMATSUGGESTF_WFORMATTAG | layout)) {
      // Reset so that no field from the failed try constrains the second one.
      buffer = TSuggestBuffer();
      f.wFormatTag = WAVE_FORMAT_PCM;
      if (!Suggest(source, buffer, ACM_FORMATSUGGESTF_WFORMATTAG)) return nullptr;
    }
  }
  // The whole buffer is copied, so extra bytes the manager wrote stay with the format.
  return CopyFormat(&f, sizeof(buffer));
}

// The formats the conversion passes through after the source, one per
// step: the destination's last when a stream reaches it, or an intermediate
// that does not differ from it. False when the conversion cannot be done.
bool PlanChain(const WAVEFORMATEX* source, const WAVEFORMATEX* dest, DWORD flags,
               std::vector<TWaveFormatPtr>& chain) {
  // Each pass starts from the last format added. The kMaxSteps cap turns suggestions that never
  // approach dest into failure instead of a loop.
  for (const WAVEFORMATEX* from = source; chain.size() < kMaxSteps; from = chain.back().get()) {
    // For equal formats this is reached at once, giving an empty chain that QueryConvert counts as
    // convertible. It is also reached after an intermediate that matches dest, which then serves
    // as the last entry.
    if (!KoACMSup::FormatsDiffer(from, dest)) return true;
    if (QueryOpen(from, dest, flags)) {
      chain.push_back(CopyFormat(dest, static_cast<std::size_t>(KoWaveIO::WaveFormatSize(dest))));
      return true;
    }
    TWaveFormatPtr intermediate = ChooseIntermediate(from, dest, flags);
    // The intermediate must itself be reachable in one stream, or the plan fails.
    if (!intermediate || !QueryOpen(from, intermediate.get(), flags)) return false;
    chain.push_back(std::move(intermediate));
  }
  return false;
}

// Opens one step of the chain and prepares its header; the record takes
// the step as soon as its stream is open, so a failure later ends it.
bool AddStep(TKoACMConversion& record, const WAVEFORMATEX* from, const WAVEFORMATEX* to, std::uint8_t* input,
             std::int32_t inputSize, DWORD flags) {
  auto added = std::make_unique<TKoACMStep>();
  if (KoACM::acmStreamOpen(&added->Stream, nullptr, from, to, nullptr, 0, 0, flags) != MMSYSERR_NOERROR) {
    // Cleared so the destructor, which skips a null Stream, closes nothing for a failed open.
    added->Stream = nullptr;
    return false;
  }
  // From here the record owns the step, so a later false leaves the cleanup to the record's
  // destruction in BeginConvert.
  record.Steps.push_back(std::move(added));
  TKoACMStep& step = *record.Steps.back();
  step.SrcBuffer = input;
  step.SrcSize = inputSize;
  // New input behind as much again kept from before.
  const std::int64_t stagingSize = 2 * static_cast<std::int64_t>(inputSize);
  DWORD destSize = 0;
  // The manager sizes the destination for one full input block. Example: inputSize 4096 gives
  // staging of 8192. A staging size over kMaxBytes, a failed size query, or a zero or oversized
  // answer ends the step.
  if (stagingSize > kMaxBytes ||
      KoACM::acmStreamSize(step.Stream, static_cast<DWORD>(inputSize), &destSize, ACM_STREAMSIZEF_SOURCE) !=
          MMSYSERR_NOERROR ||
      destSize == 0 || destSize > static_cast<DWORD>(kMaxBytes))
    return false;
  step.Staging = AllocBlock(stagingSize);
  step.StagingSize = static_cast<std::int32_t>(stagingSize);
  step.DstBuffer = AllocBlock(destSize);
  step.DstSize = static_cast<std::int32_t>(destSize);
  ACMSTREAMHEADER& h = step.Header;
  h.cbStruct = sizeof(ACMSTREAMHEADER);
  h.pbSrc = step.Staging.get();
  h.cbSrcLength = static_cast<DWORD>(step.StagingSize);
  h.dwSrcUser = h.cbSrcLength;
  h.pbDst = step.DstBuffer.get();
  h.cbDstLength = destSize;
  h.dwDstUser = destSize;
  // Preparing comes last. The destructor unprepares only when the prepared status bit is set.
  return KoACM::acmStreamPrepareHeader(step.Stream, &h, 0) == MMSYSERR_NOERROR;
}

// Reads the status through atomic_ref with acquire ordering. It returns false after kDoneWaitPolls
// sleeps without the done bit, so the caller treats the conversion as failed.
bool WaitDone(ACMSTREAMHEADER& header) {
  const std::atomic_ref<DWORD> status(header.fdwStatus);
  for (int poll = 0; (status.load(std::memory_order_acquire) & ACMSTREAMHEADER_STATUSF_DONE) == 0; ++poll) {
    if (poll == kDoneWaitPolls) return false;
    std::this_thread::sleep_for(kDoneWaitPoll);
  }
  return true;
}

// Converts the kept bytes and n new ones; the output bytes, or -1.
std::int32_t ConvertStep(TKoACMConversion& record, TKoACMStep& step, const std::uint8_t* input,
                         std::int32_t n, bool end) {
  // Kept plus new bytes must fit the staging area. Example: staging 8192 with kept 5000 and n 4096
  // offers 9096, which is refused.
  const std::int64_t offered = static_cast<std::int64_t>(step.Kept) + n;
  if (offered > step.StagingSize) return -1; // the stream has stopped taking input
  if (n > 0) std::memcpy(step.Staging.get() + step.Kept, input, static_cast<std::size_t>(n));
  ACMSTREAMHEADER& h = step.Header;
  h.cbSrcLength = static_cast<DWORD>(offered);
  h.cbDstLength = static_cast<DWORD>(step.DstSize);
  h.cbSrcLengthUsed = 0;
  h.cbDstLengthUsed = 0;
  // Mid-stream conversions take whole blocks only and leave a partial block kept for the next
  // call; the end flag lets the stream flush what it holds.
  const DWORD flags = end ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
  if (KoACM::acmStreamConvert(step.Stream, &h, flags) != MMSYSERR_NOERROR || !WaitDone(h)) return -1;
  // The answers are trusted no further than the buffers reach.
  const auto used = static_cast<std::int32_t>(std::min<std::int64_t>(h.cbSrcLengthUsed, offered));
  const auto produced = static_cast<std::int32_t>(std::min<std::int64_t>(h.cbDstLengthUsed, step.DstSize));
  // Example: offered 6000 and used 4096 keep 1904 bytes, which move to the front and set
  // RemainderPending.
  step.Kept = static_cast<std::int32_t>(offered - used);
  if (step.Kept > 0) {
    std::memmove(step.Staging.get(), step.Staging.get() + used, static_cast<std::size_t>(step.Kept));
    record.RemainderPending = true;
  }
  // Input consumed without output means the stream is holding data, reported as Drained and not as
  // a failure.
  if (!end && used > 0 && produced == 0) record.Drained = true;
  return produced;
}

// The output bytes of silence that last as long as the given input.
std::int32_t SilenceBytes(const TKoACMConversion& record, std::int32_t given) {
  // Silence is written only for 8- or 16-bit PCM, whose silent values are known. Example: 4096
  // given bytes, source 4000 and output 44100 bytes per second give 45158. The result is capped at
  // the last destination's size and cut to whole blocks: 45156 for a block align of 4.
  const WAVEFORMATEX& out = record.OutputFormat;
  const bool pcm = out.wFormatTag == WAVE_FORMAT_PCM && (out.wBitsPerSample == 8 || out.wBitsPerSample == 16);
  if (!pcm || out.nBlockAlign == 0 || record.SourceFormat.nAvgBytesPerSec == 0 || record.Steps.empty())
    return 0;
  std::int64_t bytes =
      static_cast<std::int64_t>(given) * out.nAvgBytesPerSec / record.SourceFormat.nAvgBytesPerSec;
  bytes = std::min<std::int64_t>(bytes, record.Steps.back()->DstSize);
  return static_cast<std::int32_t>(bytes - bytes % out.nBlockAlign);
}

std::int32_t Fail(TKoACMConversion& record, std::int32_t given) {
  // Every step's kept input is dropped, so a failed run carries nothing into the next one.
  for (const auto& step : record.Steps) step->Kept = 0;
  record.RemainderPending = false;
  const std::int32_t silence = SilenceBytes(record, given);
  if (silence > 0)
    std::memset(record.OutputBuffer, record.OutputFormat.wBitsPerSample == 8 ? 0x80 : 0,
                static_cast<std::size_t>(silence));
  // The caller gets -1 while OutputSize holds the length of the silence written.
  record.OutputSize = silence;
  record.ReadPosition = 0;
  return -1;
}

std::int32_t RunChain(TKoACMConversion* record, std::int32_t bytes, bool end) {
  if (record == nullptr) return -1;
  // Cleared first so that they describe only this call.
  record->RemainderPending = false;
  record->Drained = false;
  // Example: BlockSize 4096 and bytes 10000 give 4096. Negative bytes give 0, which with the end
  // flag still lets the streams flush.
  const std::int32_t given = std::clamp(bytes, 0, record->BlockSize);
  // Checked on each run; an unusable manager yields silence instead of stale output.
  if (!Usable()) return Fail(*record, given);
  const std::uint8_t* input = record->SourceBuffer;
  std::int32_t n = given;
  for (const auto& step : record->Steps) {
    n = ConvertStep(*record, *step, input, n, end);
    if (n < 0) return Fail(*record, given);
    // Each step's output count becomes the next step's new input, read from its destination
    // buffer.
    input = step->DstBuffer.get();
  }
  record->OutputSize = n;
  record->ReadPosition = 0;
  return n;
}

} // namespace

TKoACMStep::~TKoACMStep() {
  if (Stream == nullptr) return;
  if ((Header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) != 0 &&
      KoACM::acmStreamUnprepareHeader != nullptr) {
    // The prepared lengths kept in the user fields are restored first, because each conversion
    // rewrote cbSrcLength and cbDstLength.
    Header.cbSrcLength = static_cast<DWORD>(Header.dwSrcUser);
    Header.cbDstLength = static_cast<DWORD>(Header.dwDstUser);
    KoACM::acmStreamUnprepareHeader(Stream, &Header, 0);
  }
  if (KoACM::acmStreamClose != nullptr) KoACM::acmStreamClose(Stream, 0);
}

namespace KoACMSup {

bool FormatsDiffer(const WAVEFORMATEX* a, const WAVEFORMATEX* b) noexcept {
  // Null on either side counts as no difference.
  if (a == nullptr || b == nullptr) return false;
  return a->wFormatTag != b->wFormatTag || a->wBitsPerSample != b->wBitsPerSample ||
         a->nChannels != b->nChannels || a->nSamplesPerSec != b->nSamplesPerSec;
}

void SuggestPCMFormat(const WAVEFORMATEX* source, WAVEFORMATEX& dest) {
  // Cleared first so that every early return leaves an all-zero format.
  dest = WAVEFORMATEX();
  if (source == nullptr || !Usable()) return;
  if (source->wFormatTag == WAVE_FORMAT_PCM) {
    dest = FormatHeader(source);
    return;
  }
  // Only the header's size is offered, so the manager can suggest only a format without extra
  // bytes.
  WAVEFORMATEX suggestion;
  suggestion.wFormatTag = WAVE_FORMAT_PCM;
  if (KoACM::acmFormatSuggest(nullptr, source, &suggestion, sizeof(suggestion),
                              ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR &&
      QueryOpen(source, &suggestion, 0))
    dest = suggestion;
}

bool QueryConvert(const WAVEFORMATEX* source, const WAVEFORMATEX* dest, bool realTime) {
  if (!Usable() || source == nullptr || dest == nullptr) return false;
  // The chain is planned with queries only and then discarded; no stream stays open.
  std::vector<TWaveFormatPtr> chain;
  return PlanChain(source, dest, OpenFlags(realTime), chain);
}

TKoACMConversion* BeginConvert(const WAVEFORMATEX* source, const WAVEFORMATEX* dest, void* sourceBuffer,
                               std::int32_t size, bool realTime) {
  // FormatsDiffer is false for a null format, so source is non-null by the time nBlockAlign is
  // read.
  if (!Usable() || !FormatsDiffer(source, dest) || source->nBlockAlign == 0 || size <= 0) return nullptr;
  // Example: size 1000 with a block align of 36 gives 972. A size below one block gives 0 and no
  // record.
  const std::int32_t blockSize = size - size % source->nBlockAlign;
  if (blockSize == 0) return nullptr;
  const DWORD flags = OpenFlags(realTime);
  std::vector<TWaveFormatPtr> chain;
  if (!PlanChain(source, dest, flags, chain) || chain.empty()) return nullptr;

  // The deleter calls EndConvert, so each return of nullptr below ends the streams already opened.
  TKoACMConversionPtr record(new TKoACMConversion);
  record->BlockSize = blockSize;
  record->SourceFormat = FormatHeader(source);
  if (sourceBuffer != nullptr) {
    record->SourceBuffer = static_cast<std::uint8_t*>(sourceBuffer);
  } else {
    record->OwnedSource = AllocBlock(4 * static_cast<std::int64_t>(blockSize));
    record->SourceBuffer = record->OwnedSource.get();
    record->OwnsSource = true;
  }
  const WAVEFORMATEX* from = source;
  std::uint8_t* input = record->SourceBuffer;
  std::int32_t inputSize = blockSize;
  // Each step reads from the previous step's destination, sized by AddStep from the manager's
  // answer.
  for (const TWaveFormatPtr& to : chain) {
    if (!AddStep(*record, from, to.get(), input, inputSize, flags)) return nullptr;
    input = record->Steps.back()->DstBuffer.get();
    inputSize = record->Steps.back()->DstSize;
    from = to.get();
  }
  record->OutputBuffer = input;
  record->OutputFormat = FormatHeader(from);
  // Ownership passes to the caller, who must end the record with EndConvert.
  return record.release();
}

std::int32_t DoConvert(TKoACMConversion* record, std::int32_t bytes) {
  return RunChain(record, bytes, false);
}

std::int32_t FinishConvert(TKoACMConversion* record, std::int32_t bytes) {
  return RunChain(record, bytes, true);
}

bool ResetConvert(TKoACMConversion* record) {
  if (record == nullptr) return false;
  // Moving ReadPosition to OutputSize leaves no unread output without touching the buffer.
  record->ReadPosition = record->OutputSize;
  record->RemainderPending = false;
  record->Drained = false;
  const bool usable = Usable();
  for (const auto& step : record->Steps) {
    step->Kept = 0;
    if (!usable) continue;
    ACMSTREAMHEADER& h = step->Header;
    // A conversion of no input with start and end flags restarts the stream; its outcome is not
    // reported.
    h.cbSrcLength = 0;
    h.cbDstLength = static_cast<DWORD>(step->DstSize);
    if (KoACM::acmStreamConvert(step->Stream, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END) ==
        MMSYSERR_NOERROR)
      WaitDone(h);
  }
  // True whenever the manager is usable, even if a restart failed.
  return usable;
}

void EndConvert(TKoACMConversion*& record) noexcept {
  delete record;
  record = nullptr;
}

} // namespace KoACMSup
