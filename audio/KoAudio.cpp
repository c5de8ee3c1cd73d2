/*
 * Plays an MPEG or WAVE file through a private chain built in the constructor: the chosen file
 * source feeds the ADPCM converter, which feeds the PCM converter, whose output is this component.
 * SetFileName closes any file, then loads through LoadMpeg or LoadWave, which leave the file's
 * length in FFadeOutStart for ResetRange to turn into the play range. Started fixes the play start
 * and builds the fade list. After that, BufferLoad on the device thread pulls each buffer through
 * the base class inside a TPullScope, applies the fade list and decides between going on, looping,
 * ending and a closing pad. Methods that take FLock call others that take it again (SetFadeIn into
 * SetFades, SetPosition into BuildFades), so the lock must allow re-entry from the same thread.
 */
#include "audio/KoAudio.h"

#include "audio/KoACMSup.h"
#include "audio/KoPCMSup.h"
#include "audio/KoWaveIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

using TLock = std::lock_guard<TCriticalSection>;

const char* const NotAnAudioFileText = "This is not a valid Audiofile";
// The closing pad, so that the device's last load is never empty.
constexpr DWORD kPadBytes = 4;
// The envelope's last point lies this far beyond the file, so that it
// never ends inside the data.
constexpr std::int64_t kEnvelopeTailMs = 10000;

// The match is case-insensitive and may sit anywhere in the name; such names skip the FileExists
// test in SetFileName.
bool IsResourceName(const std::string& name) {
  return UpperCase(name).find("RESOURCE://") != std::string::npos;
}

// Raises instead of truncating, so a 128-bit result that does not fit never turns into a wrong
// 64-bit value.
std::int64_t Narrow64(__int128 value) {
  if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max())
    RaiseIntOverflow();
  return static_cast<std::int64_t>(value);
}

// a * b / c rounded as the 32-bit conversions round: q + (2 * r) div c.
std::int64_t MulDivRound64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) RaiseDivByZero();
  // The product is taken in 128 bits, so a * b cannot overflow before the division.
  const __int128 p = static_cast<__int128>(a) * b;
  // Rounds half away from zero: 7 * 3 / 2 gives p = 21, q = 10, r = 1, 2 * 1 / 2 = 1, so 11; for p
  // = -21 the remainder is -1 and the result -11.
  return Narrow64(p / c + 2 * (p % c) / c);
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Whether the private chain delivers PCM that the stages after it take: the
// source's own, or the ADPCM converter's or the compression manager's
// decoding of it.
bool DecodesToPcm(const WAVEFORMATEX& format) {
  // PCM is checked as it is; other tags try the ADPCM converter's 16-bit decoding first, and the
  // compression manager's suggestion only when that returns null.
  if (format.wFormatTag == WAVE_FORMAT_PCM) return KoPCMSup::IsValidPCMFormat(&format);
  if (const TWaveFormatPtr decoded = TKoADPCMConverter::DecodedFormat(&format, b16Bit))
    return KoPCMSup::IsValidPCMFormat(decoded.get());
  WAVEFORMATEX suggested;
  KoACMSup::SuggestPCMFormat(&format, suggested);
  return KoPCMSup::IsValidPCMFormat(&suggested);
}

std::string CannotPlayMessage(const WAVEFORMATEX& format) {
  const unsigned channels = format.nChannels;
  const std::string layout = channels == 1   ? std::string("mono")
                             : channels == 2 ? std::string("stereo")
                                             : Format("%u channels", channels);
  // For example "(format tag 0x0055, 16 bits, 44100 Hz, stereo)"; counts other than 1 and 2 read
  // as "6 channels".
  return Format("This wave format cannot be played (format tag 0x%.4X, %u bits, %u Hz, %s)",
                unsigned{format.wFormatTag}, unsigned{format.wBitsPerSample}, unsigned{format.nSamplesPerSec},
                layout.c_str());
}

std::uint8_t SilenceOf(const WAVEFORMATEX* format) {
  // 8-bit PCM is unsigned with its midpoint at 128; every other width, and a null format, pads
  // with zero bytes.
  return format != nullptr && format->wBitsPerSample == 8 ? 128 : 0;
}

// Gives the private chain the caller's header for one pull, without the
// caller's loop request and with a shorter length, and puts both back after
// (also when the pull raises).
class TPullScope {
public:
  TPullScope(WAVEHDR& header, std::int64_t count)
      : FHeader(header), FBlock(*BufferBlockOf(&header)), FLength(header.dwBufferLength),
        FLooping(FBlock.Looping) {
    // The file decides about looping itself, at its own end.
    FBlock.Looping = 0;
    FHeader.dwBufferLength = static_cast<DWORD>(count);
    // Cleared, so that after the pull dwBytesRecorded counts only what this pull wrote.
    FHeader.dwBytesRecorded = 0;
  }
  // dwBytesRecorded is deliberately not restored: it carries the pull's result out to PullData.
  ~TPullScope() {
    FHeader.dwBufferLength = FLength;
    FBlock.Looping = FLooping;
  }
  // Holds references and restores on destruction, so a copy would restore twice.
  TPullScope(const TPullScope&) = delete;
  TPullScope& operator=(const TPullScope&) = delete;

private:
  WAVEHDR& FHeader;
  TKoBufferBlock& FBlock;
  const DWORD FLength;
  const std::int32_t FLooping;
};

} // namespace

// ---- Conversions -----------------------------------------------------------------------

namespace KoAudio {

std::int64_t TimeToBytes64(const WAVEFORMATEX* format, std::int64_t ms) {
  if (format == nullptr) return 0;
  const std::int64_t align = format->nBlockAlign;
  if (align == 0) RaiseDivByZero();
  // At 176400 bytes per second and a block of 4, 3 ms gives 529.2, rounded to 529, and is then
  // raised to the next whole block, 532; negative byte counts are rounded toward zero instead.
  const std::int64_t bytes = MulDivRound64(ms, format->nAvgBytesPerSec, 1000);
  std::int64_t blocks = bytes / align;
  if (blocks * align < bytes) ++blocks;
  return blocks * align;
}

std::int64_t BytesToTime64(const WAVEFORMATEX* format, std::int64_t bytes) {
  if (format == nullptr) return 0;
  // 176400 bytes at 176400 bytes per second give 1000 ms; a zero byte rate raises through
  // MulDivRound64.
  return MulDivRound64(bytes, 1000, format->nAvgBytesPerSec);
}

void PanVolumes(std::int32_t volume, std::int32_t panning, std::int32_t& left, std::int32_t& right) {
  left = volume;
  right = volume;
  // At volume 16384 and panning -16384, right becomes (32768 - 16384) * 16384 / 32768 = 8192 and
  // left stays 16384; the 64-bit product avoids overflow at volume 32768 and full panning.
  if (panning <= 0)
    right = static_cast<std::int32_t>((std::int64_t{MaxPanning} + panning) * right / MaxPanning);
  else
    left = static_cast<std::int32_t>((std::int64_t{MaxPanning} - panning) * left / MaxPanning);
}

} // namespace KoAudio

// ---- TKoCustomAudioFile ------------------------------------------------------------------

TKoCustomAudioFile::TKoCustomAudioFile(TComponent* owner) : TKoBaseAudioFile(owner) {
  FPCMConverter = std::make_unique<TKoPCMConverter>(nullptr);
  // This class publishes no Input: allowed for the one link to its own chain.
  SetAllowInputLink(true);
  // The input link is allowed only for this one call and then forbidden again.
  FPCMConverter->SetOutput(this);
  SetAllowInputLink(false);
  FADPCMConverter = std::make_unique<TKoADPCMConverter>(nullptr);
  FADPCMConverter->SetOutput(FPCMConverter.get());
  FWaveFile = std::make_unique<TKoWaveFile>(nullptr);
  // Milliseconds, so that the wave's position matches the millisecond positions used throughout.
  FWaveFile->Wave()->SetTimeFormat(tfMillisecond);
  FMpegFile = std::make_unique<TKoMPEGFile>(nullptr);
  // A change of either source is passed on with this component as the sender.
  FWaveFile->OnChange = [this](TObject*) { SourceChanged(); };
  FMpegFile->OnChange = [this](TObject*) { SourceChanged(); };
}

TKoCustomAudioFile::~TKoCustomAudioFile() {
  // Cleared before anything is torn down, so no source calls back into an object being destroyed.
  FWaveFile->OnChange = nullptr;
  FMpegFile->OnChange = nullptr;
  Closed();
  // From the top of the private chain down, so that no member is left
  // linked to one already gone; the PCM converter lets go of this one last.
  FADPCMConverter->SetInput(nullptr);
  FWaveFile.reset();
  FMpegFile.reset();
  FADPCMConverter.reset();
  FPCMConverter.reset();
}

void TKoCustomAudioFile::SourceChanged() {
  if (OnChange) OnChange(this);
}

void TKoCustomAudioFile::StopPlay() {
  TLock lock(FLock);
  // Nothing to do when not started; otherwise the sources are stopped from the top of the chain
  // down, then this component.
  if (!FStarted.load()) return;
  FMpegFile->Stopped();
  FWaveFile->Stopped();
  FADPCMConverter->Stopped();
  FPCMConverter->Stopped();
  Stopped();
}

// ---- The file ------------------------------------------------------------------------------

std::string TKoCustomAudioFile::GetFileName() const {
  return GetFileType() == ftMpeg ? FMpegFile->FileName() : FWaveFile->Wave()->FileName();
}

void TKoCustomAudioFile::SetFileName(const std::string& value) {
  // Setting the same name is a no-op; any other name closes the current file first, so a missing
  // file leaves the component empty.
  if (value == GetFileName()) return;
  CloseFile();
  if (value.empty()) return;
  if (!FileExists(value) && !IsResourceName(value)) return;
  if (IsMpegFile(value))
    LoadMpeg(value);
  else
    LoadWave(value);
  // Reached only when the load did not raise.
  ResetRange();
}

void TKoCustomAudioFile::LoadMpeg(const std::string& name) {
  FMpegFile->SetFileName(name);
  FADPCMConverter->SetEnabled(false);
  FADPCMConverter->SetInput(FMpegFile.get());
  TLock lock(FLock);
  // The MPEG length in ms; ResetRange takes it as both the file length and the play end.
  FFadeOutStart = FMpegFile->Time();
  FMpegInfo = FMpegFile->Mpeg()->Info();
}

void TKoCustomAudioFile::LoadWave(const std::string& name) {
  // Unlinked while the wave loads: its format must reach the PCM converter
  // (which takes PCM only) through a converter already set up for it.
  FADPCMConverter->SetInput(nullptr);
  // Raised before the wave source is touched.
  if (!KoWaveIO::IsWaveFile(name)) throw EKoAudioError(NotAnAudioFileText);
  TKoWave& wave = *FWaveFile->Wave();
  wave.SetFileName(name);
  const WAVEFORMATEX* format = wave.PWaveFormat();
  // Linked, a format that no stage turns into PCM would travel on to the
  // stages after this component, which take PCM only, and fail there with
  // the file half set up: refuse it while nothing is linked yet.
  if (format != nullptr && !DecodesToPcm(*format)) {
    const std::string message = CannotPlayMessage(*format);
    CloseFile();
    throw EKoAudioError(message);
  }
  // Enabled only for non-PCM formats, so PCM passes straight through.
  FADPCMConverter->SetEnabled(format != nullptr && format->wFormatTag != WAVE_FORMAT_PCM);
  FADPCMConverter->SetInput(FWaveFile.get());
  TLock lock(FLock);
  // Becomes the file length and play end at ResetRange.
  FFadeOutStart = wave.DataSize();
}

void TKoCustomAudioFile::CloseFile() {
  // The device's thread may be reading the sources: it is kept out first.
  StopPlay();
  // Clearing both names empties both sources, so IsEmpty holds after this.
  FMpegFile->SetFileName("");
  FWaveFile->Wave()->SetFileName("");
  TLock lock(FLock);
  FBytesDelivered = 0;
  FFadeIn = 0;
  FFadeOut = 0;
  FFadeOutStart = 0;
  FFileLength = 0;
  FPlayEnd = 0;
  // A new file starts with the automatic fade-out.
  FAutoFadeOut = true;
}

// The published FileType can be read, but setting it changes nothing; it is also not stored.
void TKoCustomAudioFile::SetFileType(TKoAudioFileType) {}

TKoAudioFileType TKoCustomAudioFile::GetFileType() const {
  // An empty component reports ftWave.
  return FMpegFile->Mpeg()->IsEmpty() ? ftWave : ftMpeg;
}

bool TKoCustomAudioFile::IsEmpty() const {
  return FMpegFile->Mpeg()->IsEmpty() && FWaveFile->Wave()->IsEmpty();
}

std::int32_t TKoCustomAudioFile::GetGranule() const {
  if (IsEmpty()) return 0;
  if (GetFileType() == ftMpeg) return FMpegFile->Mpeg()->FrameBytes();
  const WAVEFORMATEX* format = PWaveFormat();
  return format != nullptr ? format->nBlockAlign : 0;
}

void TKoCustomAudioFile::ResetRange() {
  TLock lock(FLock);
  // Play start 0, with file length and play end both taken from FFadeOutStart.
  SetPlayRange(0, FFadeOutStart, FFadeOutStart);
}

// Stores the values without checking them against each other.
void TKoCustomAudioFile::SetPlayRange(std::int32_t playStart, std::int32_t fileLength, std::int32_t playEnd) {
  TLock lock(FLock);
  FPlayStart = playStart;
  FFileLength = fileLength;
  FPlayEnd = playEnd;
}

std::int32_t TKoCustomAudioFile::PlayStart() const {
  TLock lock(FLock);
  return FPlayStart;
}

std::int32_t TKoCustomAudioFile::PlayEnd() const {
  TLock lock(FLock);
  return FPlayEnd;
}

std::int32_t TKoCustomAudioFile::FileLength() const {
  TLock lock(FLock);
  return FFileLength;
}

TKoMpegInfo TKoCustomAudioFile::MpegInfo() const {
  TLock lock(FLock);
  return FMpegInfo;
}

void TKoCustomAudioFile::SetEnabled(bool value) {
  TLock lock(FLock);
  FEnabled = value;
  FWaveFile->SetEnabled(value);
  FMpegFile->SetEnabled(value);
}

std::int32_t TKoCustomAudioFile::MpegTrailingHeader() const { return FMpegFile->TrailingHeader(); }

void TKoCustomAudioFile::SetMpegTrailingHeader(std::int32_t value) {
  if (value == FMpegFile->TrailingHeader()) return;
  StopPlay();
  FMpegFile->SetTrailingHeader(value);
}

// ---- Position ------------------------------------------------------------------------------

std::int64_t TKoCustomAudioFile::BytesOf(std::int64_t ms) const {
  return KoAudio::TimeToBytes64(PWaveFormat(), ms);
}

std::int32_t TKoCustomAudioFile::GetPosition() const {
  TLock lock(FLock);
  // The format only changes while stopped.
  if (FStarted.load())
    if (const WAVEFORMATEX* format = PWaveFormat())
      return ClampToInt32(FPlayStart + KoAudio::BytesToTime64(format, FBytesDelivered));
  if (GetFileType() == ftMpeg)
    return ClampToInt32(std::llround(FMpegFile->Mpeg()->Position() * FMpegInfo.FrameDuration));
  return FWaveFile->Wave()->Position();
}

void TKoCustomAudioFile::SetPosition(std::int32_t value) {
  TLock lock(FLock);
  // A position before the start means the start.
  const std::int32_t position = std::max(std::min(value, FPlayEnd), 0);
  if (GetFileType() == ftMpeg) {
    // Skipped when the frame duration is 0, which would divide by zero.
    if (FMpegInfo.FrameDuration > 0.0)
      FMpegFile->Mpeg()->SetPosition(ClampToInt32(std::llround(position / FMpegInfo.FrameDuration)));
  } else {
    FWaveFile->Wave()->SetPosition(position);
  }
  // When stopped only the source moves; while started the count, the bytes to the end, the
  // converters' state and the envelope all start over from the new position.
  if (!FStarted.load()) return;
  FDone = false;
  FPadded = false;
  FBytesDelivered = 0;
  FPlayStart = position;
  FBytesToEnd = BytesOf(std::int64_t{FPlayEnd} - position);
  ResetConverters();
  BuildFades();
}

void TKoCustomAudioFile::ResetConverters() {
  FADPCMConverter->Reset();
  FPCMConverter->Reset();
}

// ---- Envelope ------------------------------------------------------------------------------

std::int32_t TKoCustomAudioFile::FadeIn() const {
  TLock lock(FLock);
  return FFadeIn;
}

void TKoCustomAudioFile::SetFadeIn(std::int32_t value) {
  TLock lock(FLock);
  SetFades(value, FFadeOut, FFadeOutStart);
}

std::int32_t TKoCustomAudioFile::FadeOut() const {
  TLock lock(FLock);
  return FFadeOut;
}

void TKoCustomAudioFile::SetFadeOut(std::int32_t value) {
  TLock lock(FLock);
  SetFades(FFadeIn, value, FFadeOutStart);
}

std::int32_t TKoCustomAudioFile::FadeOutStart() const {
  TLock lock(FLock);
  return FFadeOutStart;
}

void TKoCustomAudioFile::SetFadeOutStart(std::int32_t value) {
  TLock lock(FLock);
  // Negative asks for the automatic fade-out; zero or more fixes the start by hand.
  FAutoFadeOut = value < 0;
  SetFades(FFadeIn, FFadeOut, value);
}

void TKoCustomAudioFile::SetFades(std::int32_t fadeIn, std::int32_t fadeOut, std::int32_t fadeOutStart) {
  TLock lock(FLock);
  FFadeIn = fadeIn;
  FFadeOut = fadeOut;
  // Automatic: play end 60000, fade-out 3000 and fade-in 500 give 57000; the fadeOutStart argument
  // is then ignored.
  if (FAutoFadeOut)
    FFadeOutStart = std::max(FPlayEnd - fadeOut, fadeIn);
  else
    FFadeOutStart = std::max(fadeIn, std::min(fadeOutStart, FPlayEnd - 1));
}

std::int32_t TKoCustomAudioFile::Volume() const {
  TLock lock(FLock);
  return FVolume;
}

void TKoCustomAudioFile::SetVolume(std::int32_t value) {
  TLock lock(FLock);
  value = std::clamp(value, 0, KoAudio::MaxVolume);
  if (value == FVolume) return;
  FVolume = value;
  // When stopped, the next Started builds the envelope anyway.
  if (FStarted.load()) BuildFades();
}

std::int32_t TKoCustomAudioFile::Panning() const {
  TLock lock(FLock);
  return FPanning;
}

void TKoCustomAudioFile::SetPanning(std::int32_t value) {
  TLock lock(FLock);
  value = std::clamp(value, -KoAudio::MaxPanning, KoAudio::MaxPanning);
  if (value == FPanning) return;
  FPanning = value;
  if (FStarted.load()) BuildFades();
}

void TKoCustomAudioFile::BuildFades() {
  TLock lock(FLock);
  // A list left from before would shape data it was not made for.
  FFadeList.Clear();
  const WAVEFORMATEX* format = PWaveFormat();
  if (IsEmpty() || format == nullptr || FPlayEnd < 2) return;
  // The fade-out start is absolute, while the fade-in counts from the play start.
  const std::int32_t fadeOutStart = std::clamp(FFadeOutStart, 1, FPlayEnd - 1);
  const std::int32_t fadeIn = std::clamp(FFadeIn, 0, fadeOutStart - 1);
  // Only then can FadeOutEnded end play before the play end.
  FFadeOutBeforeEnd = fadeOutStart < FPlayEnd - 1;
  std::int32_t left = 0;
  std::int32_t right = 0;
  KoAudio::PanVolumes(FVolume, FPanning, left, right);
  const auto add = [&](std::int64_t ms, std::int32_t volume, std::int32_t l, std::int32_t r) {
    FFadeList.Add(TKoFadePoint{BytesOf(ms), volume, l, r, 0});
  };
  add(0, 0, 0, 0);
  if (FPlayStart > 0) add(FPlayStart, 0, 0, 0);
  // With play start 0, fade-in 500, fade-out start 57000, fade-out 3000 and file 60000, the points
  // lie at 0, 501, 57000, 60000 and 70000 ms.
  add(std::int64_t{FPlayStart} + fadeIn + 1, FVolume, left, right);
  add(fadeOutStart, FVolume, left, right);
  add(std::int64_t{fadeOutStart} + FFadeOut, 0, 0, 0);
  add(std::int64_t{FFileLength} + kEnvelopeTailMs, 0, 0, 0);
  // Sorted because the points may come out of order, for example a late play start after the
  // fade-out start.
  FFadeList.Sort();
  const std::int64_t position = BytesOf(GetPosition());
  FFadeList.SetCurrentIndex(1);
  FFadeList.SetCurrentPosition(position);
  // The levels at the current position are taken from the envelope and panned again.
  KoAudio::PanVolumes(FFadeList.VolumeAt(position), FPanning, left, right);
  FFadeList.SetCurrentLeft(left);
  FFadeList.SetCurrentRight(right);
}

void TKoCustomAudioFile::FadeOutNow(std::int32_t length) {
  TLock lock(FLock);
  if (!FStarted.load()) return;
  FPadByte = SilenceOf(PWaveFormat());
  // A second request keeps the fade-out that a stop brings back.
  if (!FFadingNow) {
    FSavedFadeOutStart = FFadeOutStart;
    FSavedFadeOut = FFadeOut;
  }
  FFadingNow = true;
  const std::int32_t position = GetPosition();
  FFadeOutStart = position;
  // Cut to what is left of the range: at 20000 ms with play end 21000, a length of 3000 becomes
  // 1000.
  FFadeOut = std::max(std::min(length, FPlayEnd - position), 0);
  BuildFades();
}

void TKoCustomAudioFile::UndoFadeOutNow() {
  // Takes no lock: it runs from Stopped and Reset, which hold it.
  if (!FFadingNow) return;
  FFadeOutStart = FSavedFadeOutStart;
  FFadeOut = FSavedFadeOut;
  FFadingNow = false;
  FFadeOutBeforeEnd = false;
}

// ---- Chain operations ----------------------------------------------------------------------

void TKoCustomAudioFile::BeginRange() {
  // Read before the count is cleared: while started it is counted from it.
  const std::int32_t position = GetPosition();
  FDone = false;
  FPadded = false;
  FBytesDelivered = 0;
  FPlayStart = position;
  // Called under the lock from Started and Reset.
  FBytesToEnd = BytesOf(std::int64_t{FPlayEnd} - position);
}

void TKoCustomAudioFile::Opened() {
  {
    TLock lock(FLock);
    FDone = false;
    FPadded = false;
  }
  TKoBaseAudioFile::Opened();
  // Set after the base class has finished, so BufferLoad does nothing until then.
  FOpened.store(true);
}

void TKoCustomAudioFile::Closed() {
  {
    TLock lock(FLock);
    if (FStarted.load()) Stopped();
    FDone = true;
    // Marked done and padded, so a close never produces the closing pad.
    FPadded = true;
    FOpened.store(false);
  }
  TKoBaseAudioFile::Closed();
}

void TKoCustomAudioFile::Started() {
  {
    TLock lock(FLock);
    if (!FStarted.load() && !IsEmpty()) {
      FPadByte = SilenceOf(PWaveFormat());
      BeginRange();
      BuildFades();
      // Set last, so that BeginRange and BuildFades read the position from the source rather than
      // from the delivered count.
      FStarted.store(true);
    }
  }
  // The base class is told in every case, also when nothing started here.
  TKoBaseAudioFile::Started();
}

void TKoCustomAudioFile::Stopped() {
  {
    TLock lock(FLock);
    if (FStarted.load()) {
      FDone = true;
      FPadded = true;
      // Brings back the fade-out saved by FadeOutNow.
      UndoFadeOutNow();
      FStarted.store(false);
    }
  }
  TKoBaseAudioFile::Stopped();
}

void TKoCustomAudioFile::Reset() {
  {
    TLock lock(FLock);
    // Reset has no effect on the range and envelope while closed.
    if (FOpened.load()) {
      BeginRange();
      UndoFadeOutNow();
      BuildFades();
    }
  }
  TKoBaseAudioFile::Reset();
}

// ---- Loading -------------------------------------------------------------------------------

void TKoCustomAudioFile::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  TLock lock(FLock);
  // The header is left untouched when not open or not started.
  if (!FOpened.load() || !FStarted.load()) return;
  std::int64_t count = lpWaveHdr->dwBufferLength;
  // Only a play end before the file end limits the pull: with 1000 bytes to the end, 800 delivered
  // and a 4096-byte buffer, 200 bytes are asked for.
  if (FPlayEnd < FFileLength) count = std::min(count, FBytesToEnd - FBytesDelivered);
  if (count >= 1 && !FDone)
    PullData(*lpWaveHdr, count, moreBuffers);
  else
    lpWaveHdr->dwBytesRecorded = 0;
  const bool delivered = lpWaveHdr->dwBytesRecorded > 0;
  // Play goes on only if data came, the chain wants more and no early fade-out has ended.
  if (delivered && moreBuffers && !FadeOutEnded()) return;
  moreBuffers = false;
  FDone = true;
  // An immediate fade-out always ends play instead of looping.
  if (!FFadingNow && LoopAround(*BufferBlockOf(lpWaveHdr))) {
    moreBuffers = true;
    FDone = false;
  }
  // The pad comes at most once, and only when this load delivered nothing and play has really
  // ended.
  if (delivered || !FDone || FPadded) return;
  // Silence, but never more than the buffer holds.
  const DWORD pad = std::min(kPadBytes, lpWaveHdr->dwBufferLength);
  std::memset(lpWaveHdr->lpData, FPadByte, pad);
  lpWaveHdr->dwBytesRecorded = pad;
  FPadded = true;
}

void TKoCustomAudioFile::PullData(WAVEHDR& header, std::int64_t count, bool& moreBuffers) {
  {
    TPullScope scope(header, count);
    // Cleared so that the chain must ask for more buffers itself.
    moreBuffers = false;
    TKoBaseAudioFile::BufferLoad(&header, moreBuffers);
  }
  // Read after the scope has put the length back; the result is cut to what was asked for.
  const auto bytes = static_cast<std::int32_t>(std::min<std::int64_t>(header.dwBytesRecorded, count));
  header.dwBytesRecorded = static_cast<DWORD>(bytes);
  // This count drives GetPosition while started.
  FBytesDelivered += bytes;
  KoFade::ApplyFades(PWaveFormat(), header.lpData, bytes, &FFadeList);
}

bool TKoCustomAudioFile::FadeOutEnded() const {
  // True once the position reaches the end of a fade-out that starts before the play end.
  return FFadeOutBeforeEnd && GetPosition() >= std::int64_t{FFadeOutStart} + FFadeOut;
}

bool TKoCustomAudioFile::LoopAround(TKoBufferBlock& block) {
  if (block.Looping == 0) return false;
  if (block.LoopCount > 0) --block.LoopsLeft;
  // LoopCount 0 loops without end; with a positive count and LoopsLeft at 1, the first end loops
  // (0 left) and the second stops (-1).
  if (block.LoopCount != 0 && block.LoopsLeft < 0) return false;
  // Also clears the count, resets both converters and fades in afresh.
  SetPosition(0);
  FPlayStart = 0;
  block.LoopMarker = -1;
  return true;
}

namespace {

// Registered once during static initialisation, each base class before its derived class.
const bool registered = [] {
  RegisterClassInfo<TKoBaseAudioFile, TKoDSPComponent>("TKoBaseAudioFile");
  RegisterClassInfo<TKoCustomAudioFile, TKoBaseAudioFile>("TKoCustomAudioFile");
  auto builder = RegisterClassInfo<TKoAudioFile, TKoCustomAudioFile>("TKoAudioFile");
  builder.Event("OnChange", &TKoCustomAudioFile::OnChange);
  // Publishes the properties with their defaults; Stored(false) marks FileType as not stored.
  TKoDSPComponent::PublishOutput(builder)
      .String("FileName", &TKoCustomAudioFile::FileName, &TKoCustomAudioFile::SetFileName, std::string())
      .Bool("Enabled", &TKoCustomAudioFile::Enabled, &TKoCustomAudioFile::SetEnabled, true)
      .Integer("MpegTrailingHeader", &TKoCustomAudioFile::MpegTrailingHeader,
               &TKoCustomAudioFile::SetMpegTrailingHeader)
      .Enum("FileType", &TKoCustomAudioFile::FileType, &TKoCustomAudioFile::SetFileType, AudioFileTypeNames)
      .Stored(false)
      .Integer("Volume", &TKoCustomAudioFile::Volume, &TKoCustomAudioFile::SetVolume, KoAudio::UnityVolume)
      .Integer("Panning", &TKoCustomAudioFile::Panning, &TKoCustomAudioFile::SetPanning, 0);
  return true;
}();

} // namespace
