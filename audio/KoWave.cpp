/*
 * Reads and writes wave data. TKoWave holds one wave record, either read from a file or from a
 * memory image that it keeps. It turns a play range and an optional cut list into segments, and
 * then reads that range segment by segment, applying fades as it goes, or writes a new file.
 * Positions are kept in samples and are converted to TimeFormat units only at the property getters
 * and setters. TKoCustomWaveFile places a TKoWave in a DSP chain. With no Input it is a source
 * that fills buffers from the wave and wraps around to loop. With an Input it records the buffers
 * that pass through into the file. Opened opens the file (or creates it), Started moves back to
 * the saved position, and Closed stops and closes the file.
 */
#include "audio/KoWave.h"

#include "audio/KoUtils.h"
#include "audio/KoWaveIO.h"
#include "platform/rtl/BusyCursor.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Streams above this size show the busy cursor while they are copied.
constexpr std::int64_t kBusyStreamSize = 500000;
// Room kept free on the disk beyond the file's buffer and the buffer written.
constexpr std::int64_t kDiskReserve = 10240;
// The silence that stands in for data that ends early.
constexpr std::int32_t kPadBytes = 4;

// Raises EKoWaveError with the resource string for message. Being noreturn, it lets the catch in
// LoadFileIntoMemory fall through to the use of file.
[[noreturn]] void RaiseWaveError(std::int32_t message) { throw EKoWaveError(LoadResStr(message)); }

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647 rather than a negative
// number.
std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The match is case-insensitive and may occur anywhere in the name. Such names skip ExpandFileName
// and count as existing in SetFileName.
bool IsResourceName(const std::string& name) {
  return UpperCase(name).find("RESOURCE://") != std::string::npos;
}

// Two null formats are equal, and one null format is not. Otherwise the formats compare byte for
// byte over the size WaveFormatSize gives, so any extra bytes after the base structure count as
// well.
bool SameFormat(const WAVEFORMATEX* a, const WAVEFORMATEX* b) {
  if (a == nullptr || b == nullptr) return a == b;
  const std::int32_t size = KoWaveIO::WaveFormatSize(a);
  return size == KoWaveIO::WaveFormatSize(b) && std::memcmp(a, b, static_cast<std::size_t>(size)) == 0;
}

// Gives the bytes a header really carries: the recorded count capped at the buffer length. For
// example, 5000 recorded in a 4096-byte buffer gives 4096.
std::int32_t BytesOf(const WAVEHDR& header) {
  return ClampToInt32(std::min<std::int64_t>(header.dwBytesRecorded, header.dwBufferLength));
}

} // namespace

// ---- TKoWave --------------------------------------------------------------------------

TKoWave::TKoWave() = default;

TKoWave::~TKoWave() {
  OnChange = nullptr;
  ReleaseRecord();
}

// A record whose DataLength is 0 also counts as empty, so a header with no samples plays nothing.
bool TKoWave::IsEmpty() const { return FRecord == nullptr || FRecord->DataLength <= 0; }

void TKoWave::SetUpdating(bool updating) {
  // Only a change noted meanwhile is reported at the end.
  if (updating || !FChangePending) return;
  FChangePending = false;
  DoChange();
}

// Observers such as TKoCustomWaveFile hear of the change before the base class's event fires.
// Nothing is sent while an update scope is open.
void TKoWave::DoChange() {
  if (UpdateCount() != 0) return;
  FObservable.Notify(this);
  TKoObject::DoChange();
}

// Inside an update scope this only notes the change, and SetUpdating reports it once when the
// scope ends. As a result, the many setters called from Assign give one notification.
void TKoWave::Changed() {
  if (UpdateCount() != 0) FChangePending = true;
  else DoChange();
}

// The binary "Data" property is written only for a memory image. A file wave stores its FileName
// instead (see the registration below).
void TKoWave::DefineProperties(TFiler& filer) {
  TKoObject::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "Data", [this](TStream& stream) { ReadFromStream(stream); },
      [this](TStream& stream) { WriteToStream(stream); }, FMemory != nullptr && FMemory->Size() > 0);
}

// ---- Records --------------------------------------------------------------------------

void TKoWave::ClearCounters() {
  // Resets all read state: the position, the current segment, and the bytes left in it and in the
  // whole range.
  FPosition = 0;
  FSegmentIndex = 0;
  FSegmentBytesLeft = 0;
  FRangeBytesLeft = 0;
}

void TKoWave::ReleaseRecord() {
  // The record reads from the memory block, so it goes first.
  if (FRecord != nullptr) KoWaveIO::FreeWaveRecord(FRecord);
  FMemory.reset();
  // After a release, Read returns -1 until OpenFile, and CloseFile no longer treats the record as
  // written.
  FOpenForReading = false;
  FWriting = false;
  ClearCounters();
}

// Drops the data and the name and empties the range. Changed fires even when the wave was already
// empty.
void TKoWave::Clear() {
  ReleaseRecord();
  FFileName.clear();
  FPlayStart = FPlayEnd = 0;
  RebuildSegments();
  Changed();
}

// Takes ownership of record, and of memory when it is an image, after releasing the old ones. The
// range becomes the whole wave: a record of 44100 samples gives FPlayStart 0 and FPlayEnd 44100.
void TKoWave::TakeRecord(PKoWaveFileInfo record, std::unique_ptr<TMemoryStream> memory,
                         const std::string& name) {
  ReleaseRecord();
  FRecord = record;
  FMemory = std::move(memory);
  FFileName = name;
  FPlayStart = 0;
  FPlayEnd = TotalSamples();
  RebuildSegments();
  Changed();
}

std::int64_t TKoWave::TotalSamples() const { return FRecord != nullptr ? FRecord->TotalSamples : 0; }

// Resource names are kept as given; other names are expanded to full paths. An empty name clears
// the wave, and a memory wave loads the whole file into memory. The file is not read again when
// the record already has this name and the same size on disk.
void TKoWave::SetFileName(const std::string& value) {
  const std::string name = IsResourceName(value) ? value : ExpandFileName(value);
  if (name.empty()) {
    if (FRecord != nullptr || FMemory != nullptr || !FFileName.empty()) Clear();
    return;
  }
  if (IsMemoryWave()) {
    LoadFileIntoMemory(name);
    return;
  }
  if (FRecord != nullptr && name == FFileName && FRecord->FileSize == ::FileSize(name)) return;
  PKoWaveFileInfo record = nullptr;
  if (KoWaveIO::ReadWaveInfo(record, name, kFormWave, kWaveModeFile) == kWaveNoError && record != nullptr) {
    TakeRecord(record, nullptr, name);
    return;
  }
  // When the file is missing and FFileMustExist is false, the name is kept with no record and an
  // empty range.
  const bool exists = FileExists(name) || IsResourceName(name);
  if (!exists && !FFileMustExist) {
    ReleaseRecord();
    FFileName = name;
    FPlayStart = FPlayEnd = 0;
    RebuildSegments();
    Changed();
    return;
  }
  // A file that exists but is not a wave gets its own message. Every other failure to read gets
  // the message used for unreadable files.
  RaiseWaveError(exists && !KoWaveIO::IsWaveFile(name) ? 133 : 130);
}

// A stream error on opening becomes EKoWaveError. With shared deny-none access, a file held open
// elsewhere can still be read.
void TKoWave::LoadFileIntoMemory(const std::string& name) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone);
  } catch (const EStreamError&) {
    RaiseWaveError(130);
  }
  LoadImage(*file, name);
}

void TKoWave::ReadFromStream(TStream& stream) { LoadImage(stream, FFileName); }

// The busy cursor lives in an optional, so it is put back when the copy ends or throws. A failure
// raises before TakeRecord runs, which leaves the current record as it was. The record reads from
// the copied memory block, and TakeRecord keeps that block alive alongside it.
void TKoWave::LoadImage(TStream& stream, const std::string& name) {
  auto memory = std::make_unique<TMemoryStream>();
  try {
    std::optional<TBusyCursor> busy;
    if (stream.Size() > kBusyStreamSize) busy.emplace();
    memory->CopyFrom(stream, 0);
  } catch (const EStreamError&) {
    RaiseWaveError(130);
  }
  PKoWaveFileInfo record = nullptr;
  if (KoWaveIO::OpenWaveMemory(record, memory->Memory(), memory->Size()) != kWaveNoError || record == nullptr)
    RaiseWaveError(130);
  TakeRecord(record, std::move(memory), name);
}

// A memory image is saved as it is. A file wave copies the file's bytes, and writes nothing when
// the name is empty or the file is gone.
void TKoWave::WriteToStream(TStream& stream) {
  if (FMemory != nullptr) {
    FMemory->SaveToStream(stream);
    return;
  }
  if (FFileName.empty() || !FileExists(FFileName)) return;
  TFileStream file(FFileName, fmOpenRead | fmShareDenyNone);
  stream.CopyFrom(file, 0);
}

// Ignored for a wave that holds a memory block.
void TKoWave::SetFileMustExist(bool value) {
  if (FMemory == nullptr) FFileMustExist = value;
}

// Raised to at least MinIOBufferSize. An open file handle gets the new size at once; otherwise
// OpenFile or CreateFile applies it later.
void TKoWave::SetIOBufferSize(std::int32_t value) {
  value = std::max(value, MinIOBufferSize);
  if (value == FIOBufferSize) return;
  FIOBufferSize = value;
  if (FRecord != nullptr && FRecord->Handle != nullptr &&
      KoWaveIO::SetIOBuffer(FRecord, FIOBufferSize) != kWaveNoError)
    RaiseWaveError(137);
}

// Assigning the wave to itself does nothing, and a null source clears it. A source that is not a
// TKoWave goes to the base class. The update scope folds every change CopyFrom makes into one
// notification.
void TKoWave::Assign(TPersistent* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  auto* other = dynamic_cast<TKoWave*>(source);
  if (other == nullptr) {
    TKoObject::Assign(source);
    return;
  }
  TKoUpdateScope update(*this);
  CopyFrom(*other);
}

// A memory wave is copied through an image, so both waves own separate data. A file wave is shared
// by name. Clear drops this wave's memory block first; without that, SetFileMustExist would be
// ignored.
void TKoWave::CopyFrom(TKoWave& other) {
  SetTimeFormat(other.TimeFormat());
  SetIOBufferSize(other.IOBufferSize());
  if (other.IsMemoryWave()) {
    TMemoryStream image;
    other.WriteToStream(image);
    image.SetPosition(0);
    LoadImage(image, other.FileName());
  } else {
    if (IsMemoryWave()) Clear();
    SetFileMustExist(other.FileMustExist());
    SetFileName(other.FileName());
  }
  const std::int64_t total = TotalSamples();
  // The copied range is clamped to this wave's length. For example, an end of 50000 against 44100
  // samples here becomes 44100.
  FPlayStart = std::clamp<std::int64_t>(other.FPlayStart, 0, total);
  FPlayEnd = std::clamp<std::int64_t>(other.FPlayEnd, 0, total);
  RebuildSegments();
  // When the file is open, a seek brings the read counters in line with the new segments;
  // otherwise the position is only clamped.
  if (FOpenForReading) SeekSamples(other.FPosition);
  else FPosition = std::clamp<std::int64_t>(other.FPosition, 0, PlayableSamples());
  Changed();
}

// ---- Views ----------------------------------------------------------------------------

WAVEFORMATEX* TKoWave::GetPWaveFormat() const { return FRecord != nullptr ? FRecord->Format.get() : nullptr; }

std::int32_t TKoWave::BitLength() const {
  const WAVEFORMATEX* format = PWaveFormat();
  return format != nullptr ? format->wBitsPerSample : 0;
}

bool TKoWave::Mode() const {
  const WAVEFORMATEX* format = PWaveFormat();
  // True only for exactly two channels; mono, a missing format and more channels all give false.
  return format != nullptr && format->nChannels == 2;
}

std::int32_t TKoWave::FormatTag() const {
  const WAVEFORMATEX* format = PWaveFormat();
  return format != nullptr ? format->wFormatTag : 0;
}

// The resource string is a default, which GetFormatTagName may overwrite through the reference.
std::string TKoWave::FormatString() const {
  std::string name = LoadResStr(6);
  KoWaveIO::GetFormatTagName(PWaveFormat(), name);
  return name;
}

std::int32_t TKoWave::SampleRate() const {
  const WAVEFORMATEX* format = PWaveFormat();
  // Gives 11025 when there is no format.
  return format != nullptr ? ClampToInt32(format->nSamplesPerSec) : 11025;
}

std::int64_t TKoWave::FileSize() const { return FRecord != nullptr ? FRecord->FileSize : 0; }

// Covers the whole wave in TimeFormat units and ignores both the range and the cuts.
std::int32_t TKoWave::DataSize() const { return SamplesToPosition(TotalSamples()); }

std::uint8_t TKoWave::SilenceByte() const {
  const WAVEFORMATEX* format = PWaveFormat();
  // 8-bit PCM samples are unsigned and centred on 128; every other format is silent at 0.
  return format != nullptr && format->wFormatTag == WAVE_FORMAT_PCM && format->wBitsPerSample == 8 ? 128 : 0;
}

// ---- Conversions ----------------------------------------------------------------------

std::int64_t TKoWave::SamplesToBytes(std::int64_t samples) const {
  return KoWaveIO::FileSamplesToBytes(FRecord, samples);
}

std::int64_t TKoWave::BytesToSamples(std::int64_t bytes) const {
  return KoWaveIO::FileBytesToSamples(FRecord, bytes);
}

// Samples are clamped to int32 before conversion, so the result saturates for very long waves.
// tfSample, the default case, passes the value through unchanged.
std::int32_t TKoWave::SamplesToPosition(std::int64_t samples) const {
  const std::int32_t s = ClampToInt32(samples);
  switch (FTimeFormat) {
    case tfMillisecond: return KoWaveIO::SamplesToTime(PWaveFormat(), s);
    case tfByte: return KoWaveIO::SamplesToBytes(PWaveFormat(), s);
    default: return s;
  }
}

// Nothing is clamped here; the setters clamp the result to the wave or to the playable length.
std::int64_t TKoWave::PositionToSamples(std::int32_t position) const {
  switch (FTimeFormat) {
    case tfMillisecond: return KoWaveIO::TimeToSamples(PWaveFormat(), position);
    case tfByte: return KoWaveIO::BytesToSamples(PWaveFormat(), position);
    default: return position;
  }
}

// ---- Range and segments ---------------------------------------------------------------

std::int32_t TKoWave::PlayStart() const { return SamplesToPosition(FPlayStart); }

std::int32_t TKoWave::PlayEnd() const { return SamplesToPosition(FPlayEnd); }

void TKoWave::SetPlayStart(std::int32_t value) {
  // The value is converted to samples and clamped to [0, TotalSamples]; an unchanged result
  // neither rebuilds nor notifies.
  const std::int64_t samples = std::clamp<std::int64_t>(PositionToSamples(value), 0, TotalSamples());
  if (samples == FPlayStart) return;
  FPlayStart = samples;
  RangeChanged();
}

void TKoWave::SetPlayEnd(std::int32_t value) {
  const std::int64_t samples = std::clamp<std::int64_t>(PositionToSamples(value), 0, TotalSamples());
  if (samples == FPlayEnd) return;
  FPlayEnd = samples;
  RangeChanged();
}

void TKoWave::SetCutList(TKoCutList* value) {
  // Rebuilds even when the same list is set again, so setting it again picks up edits made to the
  // list.
  FCutList = value;
  RangeChanged();
}

// Rebuilds the segments, moves the position into the new ones and reports the change.
void TKoWave::RangeChanged() {
  RebuildSegments();
  // The old counters belong to the old segments.
  if (FOpenForReading) SeekSamples(FPosition);
  else FPosition = std::min(FPosition, PlayableSamples());
  Changed();
}

// Without a record there are no segments. Each byte offset is the converted sample capped at
// DataLength, so a range end past the data maps to the end of the data. The range bounds are
// clamped to int32 before being passed on.
void TKoWave::RebuildSegments() {
  if (FRecord == nullptr) {
    FSegments.Clear();
    return;
  }
  const std::int64_t dataLength = FRecord->DataLength;
  KoCutLst::BuildSegments(
      FCutList, ClampToInt32(FPlayStart), ClampToInt32(FPlayEnd),
      [this, dataLength](std::int64_t samples) { return std::min(SamplesToBytes(samples), dataLength); },
      FSegments);
}

// Adds up the segment lengths in samples. Segments of 10000 and 30000 samples give 40000, the
// upper bound for the position.
std::int64_t TKoWave::PlayableSamples() const {
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < FSegments.Count(); ++i) total += FSegments.GetItem(i).Length;
  return total;
}

std::int32_t TKoWave::PlayLength() const { return SamplesToPosition(PlayableSamples()); }

TKoFadeList* TKoWave::FadeList() {
  // Created on first use. HasFadeList lets callers check for it without creating one.
  if (FFadeList == nullptr) FFadeList = std::make_unique<TKoFadeList>();
  return FFadeList.get();
}

// ---- Reading --------------------------------------------------------------------------

std::int32_t TKoWave::Position() const { return SamplesToPosition(FPosition); }

// While the file is closed, the target is only stored, clamped. OpenFile seeks to 0, so
// TKoCustomWaveFile carries the position across with FStartPosition.
void TKoWave::SetPosition(std::int32_t value) {
  const std::int64_t samples = PositionToSamples(value);
  if (FOpenForReading) SeekSamples(samples);
  else FPosition = std::clamp<std::int64_t>(samples, 0, PlayableSamples());
}

// Walks the segments to the one holding the target, seeks the file there and sets the counters.
// Take segments of 1000 and 2000 samples and a target of 1500: this lands in segment 1 at 500
// samples in. At a target of 3000, segment 1's end leaves 0 bytes in the range.
void TKoWave::SeekSamples(std::int64_t samples) {
  ClearCounters();
  const std::int32_t count = FSegments.Count();
  // The counters stay at zero, so Read returns -1.
  if (FRecord == nullptr || count == 0) return;
  samples = std::clamp<std::int64_t>(samples, 0, PlayableSamples());
  std::int64_t before = 0;
  std::int64_t beforeBytes = 0;
  std::int32_t index = 0;
  // The very end belongs to the last segment: it is its end.
  for (; index < count - 1; ++index) {
    const TKoCutRange& segment = FSegments.GetItem(index);
    if (samples < before + segment.Length) break;
    before += segment.Length;
    beforeBytes += segment.LengthBytes;
  }
  const TKoCutRange& segment = FSegments.GetItem(index);
  const std::int64_t sample = segment.Position + (samples - before);
  // The byte offset inside the segment is clamped to its length, so rounding in the sample-to-byte
  // conversion cannot push it past either end.
  const std::int64_t offsetBytes = std::clamp<std::int64_t>(
      std::min(SamplesToBytes(sample), FRecord->DataLength) - segment.PositionBytes, 0, segment.LengthBytes);
  // ClearCounters has already run, so a failed seek leaves nothing to read.
  if (KoWaveIO::SeekWave(FRecord, sample) != kWaveNoError) RaiseWaveError(147);
  FSegmentIndex = index;
  FSegmentBytesLeft = segment.LengthBytes - offsetBytes;
  FRangeBytesLeft = FSegmentBytesLeft;
  for (std::int32_t i = index + 1; i < count; ++i) FRangeBytesLeft += FSegments.GetItem(i).LengthBytes;
  FPosition = samples;
  // Fades are placed in bytes of playable data: the bytes of the earlier segments plus the offset
  // into this one.
  if (FFadeList != nullptr) FFadeList->SetCurrentPosition(beforeBytes + offsetBytes);
}

// The segments are rebuilt from the reopened record, since their byte offsets come from its
// conversions. Reading then starts at the beginning of the range.
void TKoWave::OpenFile() {
  if (FRecord == nullptr || KoWaveIO::ReopenWave(FRecord) != kWaveNoError) RaiseWaveError(138);
  if (KoWaveIO::SetIOBuffer(FRecord, FIOBufferSize) != kWaveNoError) RaiseWaveError(137);
  RebuildSegments();
  FOpenForReading = true;
  SeekSamples(0);
}

void TKoWave::CloseFile() {
  FOpenForReading = false;
  ClearCounters();
  if (FRecord == nullptr) return;
  // A file that was written is closed first, and its record then describes what was recorded, so
  // the range becomes the whole new wave.
  const bool written = FWriting;
  FWriting = false;
  KoWaveIO::CloseWaveFile(FRecord);
  if (!written) return;
  // What was recorded is the wave now.
  FPlayStart = 0;
  FPlayEnd = TotalSamples();
  RebuildSegments();
  Changed();
}

// May return fewer bytes than asked, or 0 or less at the end of the data; Read treats any value at
// or below 0 as the end.
std::int32_t TKoWave::ReadData(void* buffer, std::int32_t bytes) {
  return KoWaveIO::ReadWave(FRecord, bytes, buffer);
}

// Moves to the next segment and seeks the file to its first sample. Returns false at the last
// segment or when the seek fails.
bool TKoWave::NextSegment() {
  if (FSegmentIndex + 1 >= FSegments.Count()) return false;
  ++FSegmentIndex;
  const TKoCutRange& segment = FSegments.GetItem(FSegmentIndex);
  FSegmentBytesLeft = segment.LengthBytes;
  return KoWaveIO::SeekWave(FRecord, segment.Position) == kWaveNoError;
}

// Marks the range as fully read, with the position at the end of the playable samples.
void TKoWave::FinishRange() {
  FSegmentIndex = std::max(FSegments.Count() - 1, 0);
  FSegmentBytesLeft = 0;
  FRangeBytesLeft = 0;
  FPosition = PlayableSamples();
}

// Works out FPosition from the segment index and the bytes left in it. With 1000 samples in the
// earlier segments, and the bytes read here converting to 200 samples, the position is 1200.
void TKoWave::UpdatePosition() {
  if (FRangeBytesLeft <= 0) {
    FinishRange();
    return;
  }
  std::int64_t before = 0;
  for (std::int32_t i = 0; i < FSegmentIndex; ++i) before += FSegments.GetItem(i).Length;
  const TKoCutRange& segment = FSegments.GetItem(FSegmentIndex);
  const std::int64_t read = BytesToSamples(segment.LengthBytes - FSegmentBytesLeft);
  FPosition = before + std::clamp<std::int64_t>(read, 0, segment.Length);
}

// Fades apply only to PCM, only with more than one fade point, and only while they are not
// disabled.
void TKoWave::ApplyFades(void* buffer, std::int32_t bytes) {
  const WAVEFORMATEX* format = PWaveFormat();
  if (FFadeList == nullptr || FFadesDisabled || FFadeList->Count() <= 1 || format == nullptr ||
      format->wFormatTag != WAVE_FORMAT_PCM)
    return;
  KoFade::ApplyFades(format, buffer, bytes, FFadeList.get());
}

// Returns -1 when nothing can be read. Otherwise it reads up to min(bytes, bytes left in the
// range), crossing into later segments. With 1000 bytes left in one segment and 3000 in the next,
// a request for 4096 returns 4000.
std::int32_t TKoWave::Read(void* buffer, std::int32_t bytes) {
  if (FRecord == nullptr || !FOpenForReading || buffer == nullptr || bytes <= 0 || FRangeBytesLeft <= 0)
    return -1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::int64_t wanted = std::min<std::int64_t>(bytes, FRangeBytesLeft);
  std::int64_t done = 0;
  while (done < wanted) {
    if (FSegmentBytesLeft <= 0) {
      if (!NextSegment()) break;
      continue;
    }
    const auto n = static_cast<std::int32_t>(std::min(wanted - done, FSegmentBytesLeft));
    // The min keeps the counters right even if ReadData reports more bytes than it was asked for.
    const std::int32_t got = std::min(ReadData(out + done, n), n);
    if (got <= 0) break;
    done += got;
    FSegmentBytesLeft -= got;
    FRangeBytesLeft -= got;
  }
  if (done == 0) {
    // The data ended before the range did: a little silence, and the end.
    const std::int32_t pad = std::min(bytes, kPadBytes);
    std::memset(out, SilenceByte(), static_cast<std::size_t>(pad));
    // The caller gets the padding as data this time, and the next Read returns -1 because the
    // range is finished.
    FinishRange();
    return pad;
  }
  ApplyFades(out, static_cast<std::int32_t>(done));
  UpdatePosition();
  return static_cast<std::int32_t>(done);
}

// ---- Writing --------------------------------------------------------------------------

void TKoWave::CreateFile(const std::string& name, const WAVEFORMATEX* format) {
  // The new record is built before anything is closed, so a missing or bad format raises while the
  // current wave is untouched.
  if (IsMemoryWave()) RaiseWaveError(131);
  PKoWaveFileInfo record = nullptr;
  if (format == nullptr ||
      KoWaveIO::NewWaveRecord(record, format, static_cast<std::size_t>(KoWaveIO::WaveFormatSize(format))) !=
          kWaveNoError)
    RaiseWaveError(139);
  // A file read under the same name is let go before it is replaced.
  if (FRecord != nullptr) CloseFile();
  const std::string fullName = ExpandFileName(name);
  // On failure only the new record is freed. The old record has already been closed by CloseFile.
  if (KoWaveIO::CreateWaveFile(record, fullName) != kWaveNoError) {
    KoWaveIO::FreeWaveRecord(record);
    RaiseWaveError(139);
  }
  TakeRecord(record, nullptr, fullName);
  // Set after TakeRecord, because its ReleaseRecord clears FWriting. CloseFile relies on this flag
  // to adopt the recorded data.
  FWriting = true;
  if (KoWaveIO::SetIOBuffer(FRecord, FIOBufferSize) != kWaveNoError) RaiseWaveError(137);
}

void TKoWave::WriteData(const void* buffer, std::int32_t bytes) {
  if (IsMemoryWave()) RaiseWaveError(131);
  if (bytes <= 0) return;
  // Raises unless exactly bytes were written, so a short write counts as a failure.
  if (FRecord == nullptr || KoWaveIO::WriteWave(FRecord, buffer, bytes) != bytes) RaiseWaveError(148);
}

// ---- TKoCustomWaveFile ----------------------------------------------------------------

TKoCustomWaveFile::TKoCustomWaveFile(TComponent* owner)
    : TKoDSPComponent(owner), FWave(std::make_unique<TKoWave>()) {
  // Every change of the wave's observable reaches WaveChanged.
  FObserver.OnNotify = [this](TObject*, void*) { WaveChanged(); };
  FWave->Observable()->AddObserver(&FObserver);
}

TKoCustomWaveFile::~TKoCustomWaveFile() {
  // Cleared so that a change raised while Closed closes a written file does not call WaveChanged
  // on a component being destroyed.
  FObserver.OnNotify = nullptr;
  try {
    Closed();
  } catch (const Exception&) {
    // Nothing to tell from a destructor; the wave is freed below anyway.
  }
}

void TKoCustomWaveFile::WaveChanged() {
  if (OnChange) OnChange(this);
  // A sink takes its Input's format; an unchanged format would only stop the chain.
  if (Input() == nullptr && !SameFormat(FWave->PWaveFormat(), PWaveFormat()))
    ChangePWaveFormat(FWave->PWaveFormat());
  // Fires after the format change, so OnChanged handlers see the new format.
  if (OnChanged) OnChanged(this);
}

bool TKoCustomWaveFile::DiskHasSpace(const std::string& fileName, std::int64_t bytes) const {
  return KoUtils::DiskHasSpace(fileName, bytes);
}

void TKoCustomWaveFile::Opened() {
  // The format is taken from Input before the base class opens the rest of the chain. FOpened
  // makes repeat calls do the base step only.
  if (Input() != nullptr) UpdateFormat();
  TKoDSPComponent::Opened();
  if (FOpened.load()) return;
  if (Input() != nullptr) {
    OpenForRecording();
  } else if (!FWave->IsEmpty()) {
    // Opening moves to the start of the play range; a start comes back here.
    FStartPosition = FWave->Position();
    FWave->OpenFile();
  }
  FOpened.store(true);
  if (OnOpen) OnOpen(this);
}

void TKoCustomWaveFile::OpenForRecording() {
  // With no name nothing is recorded. With existing data and no overwrite, the file is only
  // opened, and FRecording stays false, so Record is never reached.
  if (FWave->FileName().empty()) return;
  if (!FOverwriteExisting && !FWave->IsEmpty()) {
    FWave->OpenFile();
    return;
  }
  FWave->CreateFile(FWave->FileName(), PWaveFormat());
  FRecording.store(true);
}

void TKoCustomWaveFile::Closed() {
  // The exchange lets the close steps run only once, whether Closed comes from the chain, from a
  // failed write or from the destructor.
  if (FOpened.exchange(false)) {
    Stopped();
    FRecording.store(false);
    FWave->CloseFile();
    if (OnClose) OnClose(this);
  }
  TKoDSPComponent::Closed();
}

void TKoCustomWaveFile::Started() {
  TKoDSPComponent::Started();
  // A repeat call, or one made before Opened, does nothing more than the base class step.
  if (FStarted.load() || !FOpened.load()) return;
  // Puts back the position Opened saved, since OpenFile moved to the start of the range.
  if (Input() == nullptr && FWave->IsOpenForReading()) FWave->SetPosition(FStartPosition);
  FStarted.store(true);
}

void TKoCustomWaveFile::Stopped() {
  FStarted.store(false);
  // HasFadeList avoids creating a fade list just to clear it.
  if (FWave->HasFadeList()) FWave->FadeList()->Clear();
  TKoDSPComponent::Stopped();
}

// True means the chain may go on. Room needed is the I/O buffer plus the data plus 10240 bytes: a
// 65536-byte buffer and 4096 bytes need 79872 bytes free. A write error returns false instead of
// throwing.
bool TKoCustomWaveFile::Record(const WAVEHDR& header) {
  const std::int32_t bytes = BytesOf(header);
  if (bytes <= 0) return true;
  const std::int64_t room = std::int64_t{FWave->IOBufferSize()} + bytes + kDiskReserve;
  if (!DiskHasSpace(FWave->FileName(), room)) return false;
  try {
    FWave->WriteData(header.lpData, bytes);
  } catch (const EKoWaveError&) {
    return false;
  }
  return true;
}

// Recording needs all three: started, enabled, and a file created for recording.
bool TKoCustomWaveFile::Recording() const { return FStarted.load() && FEnabled.load() && FRecording.load(); }

// With an Input, the buffer first goes through the chain and is then recorded, and a failed record
// closes this component. Without one: an empty wave ends play, a disabled or unopened component
// gives silence and keeps going, and otherwise the wave is read.
void TKoCustomWaveFile::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  if (Input() != nullptr) {
    TKoDSPComponent::BufferLoad(lpWaveHdr, moreBuffers);
    if (Recording() && !Record(*lpWaveHdr)) Closed();
    return;
  }
  if (FWave->IsEmpty()) {
    lpWaveHdr->dwBytesRecorded = 0;
    moreBuffers = false;
    return;
  }
  if (!FEnabled.load() || !FOpened.load()) {
    FillSilence(*lpWaveHdr);
    moreBuffers = true;
    return;
  }
  LoadFromWave(*lpWaveHdr, moreBuffers);
}

void TKoCustomWaveFile::FillSilence(WAVEHDR& header) {
  // The whole buffer is made silent and its full length is reported as filled.
  std::memset(header.lpData, FWave->SilenceByte(), header.dwBufferLength);
  header.dwBytesRecorded = header.dwBufferLength;
}

void TKoCustomWaveFile::LoadFromWave(WAVEHDR& header, bool& moreBuffers) {
  // A Read that returns -1 reports 0 bytes. WrapAround runs only when the read gave data and the
  // range is used up.
  const std::int32_t got = FWave->Read(header.lpData, ClampToInt32(header.dwBufferLength));
  header.dwBytesRecorded = static_cast<DWORD>(std::max(got, 0));
  moreBuffers = got > 0 && (FWave->RangeBytesLeft() > 0 || WrapAround(*BufferBlockOf(&header)));
}

// Looping 0 never wraps, and LoopCount 0 wraps without end. Otherwise each wrap lowers LoopsLeft,
// and play ends once it falls below 0. Starting at 2, two wraps happen and the third end stops.
bool TKoCustomWaveFile::WrapAround(TKoBufferBlock& block) {
  if (block.Looping == 0) return false;
  if (block.LoopCount > 0) --block.LoopsLeft;
  if (block.LoopCount != 0 && block.LoopsLeft < 0) return false;
  try {
    // Position 0 is the start of the playable range in every time format.
    FWave->SetPosition(0);
  } catch (const EKoWaveError&) {
    // Nothing is thrown into the device's buffer thread: play ends instead.
    return false;
  }
  if (OnLooping) OnLooping(this);
  block.LoopMarker = -1;
  return true;
}

void TKoCustomWaveFile::BufferReady(WAVEHDR* lpWaveHdr) {
  // Played buffers passing through to the chain below are recorded first, and a failed record
  // closes this component.
  if (Input() != nullptr && Recording() && !Record(*lpWaveHdr)) Closed();
  TKoDSPComponent::BufferReady(lpWaveHdr);
}

namespace {

// Runs once during static initialization and registers the persistent properties of TKoWave.
const bool registered = [] {
  RegisterClassInfo<TKoWave, TKoObject>("TKoWave")
      .Enum("TimeFormat", &TKoWave::TimeFormat, &TKoWave::SetTimeFormat, KoTimeFormatNames, tfSample)
      .Bool("FileMustExist", &TKoWave::FileMustExist, &TKoWave::SetFileMustExist, true)
      .Integer("IOBufferSize", &TKoWave::IOBufferSize, &TKoWave::SetIOBufferSize,
               TKoWave::DefaultIOBufferSize)
      // A memory wave keeps its data, not the file it came from.
      .String("FileName", &TKoWave::FileName, &TKoWave::SetFileName, std::string())
      .Stored([](const TKoWave& wave) { return !wave.IsMemoryWave(); });
  RegisterClassInfo<TKoCustomWaveFile, TKoDSPComponent>("TKoCustomWaveFile");
  // TKoWaveFile publishes Wave, the chain input and output, and the component's properties and
  // events; TKoCustomWaveFile registers none of its own.
  auto builder = RegisterClassInfo<TKoWaveFile, TKoCustomWaveFile>("TKoWaveFile");
  builder.Persistent("Wave", &TKoCustomWaveFile::Wave);
  TKoDSPComponent::PublishOutput(TKoDSPComponent::PublishInput(builder))
      .Bool("Enabled", &TKoCustomWaveFile::Enabled, &TKoCustomWaveFile::SetEnabled, true)
      .Bool("OverwriteExisting", &TKoCustomWaveFile::OverwriteExisting,
            &TKoCustomWaveFile::SetOverwriteExisting, true)
      .Event("OnOpen", &TKoCustomWaveFile::OnOpen)
      .Event("OnClose", &TKoCustomWaveFile::OnClose)
      .Event("OnChange", &TKoCustomWaveFile::OnChange)
      .Event("OnChanged", &TKoCustomWaveFile::OnChanged)
      .Event("OnLooping", &TKoCustomWaveFile::OnLooping);
  return true;
}();

} // namespace
