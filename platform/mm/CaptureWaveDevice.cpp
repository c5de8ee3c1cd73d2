#include "platform/mm/CaptureWaveDevice.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include <sys/stat.h>

// One file of a run: where it is, its format, and how it was left.
struct TCaptureFile {
  std::string Path;
  WAVEFORMATEX Format{};
  // A device writes to it now.
  bool InUse = false;
  // Closed whole at least once: the fields below describe it on disk.
  bool Closed = false;
  std::uint32_t DataBytes = 0;
  std::chrono::steady_clock::time_point ClosedAt;
  dev_t Device = 0;
  ino_t Inode = 0;
};

namespace {

// The RIFF size field counts everything after its own 8 bytes: the rest of
// the header (36 bytes), the samples and a pad byte for an odd count.
inline constexpr std::uint32_t kMaxDataBytes = 0xFFFFFFFFu - 36 - 1;
// The consumed front of the unheard bytes is given back once it is this big.
inline constexpr std::size_t kCompactBytes = 65536;
inline constexpr std::size_t kSilenceChunk = 65536;
inline constexpr std::int64_t kNsPerSecond = 1000000000;

void PutTag(unsigned char* at, const char* tag) { std::copy(tag, tag + 4, at); }

void PutLE(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.nBlockAlign == b.nBlockAlign && a.wBitsPerSample == b.wBitsPerSample;
}

// The files of one capture name in this process, the newest last.
struct TCaptureRun {
  std::int32_t Files = 0;
  std::shared_ptr<TCaptureFile> Newest;
};

struct TCaptureRuns {
  std::mutex Lock;
  std::map<std::string, TCaptureRun> ByName;
};

TCaptureRuns& Runs() {
  static TCaptureRuns* runs = new TCaptureRuns; // devices may finish during exit
  return *runs;
}

// The file an open writes to, marked in use; Append when it is the newest
// file of the run, in the same format and closed whole before.
struct TClaim {
  std::shared_ptr<TCaptureFile> File;
  std::shared_ptr<TCaptureFile> Before;
  bool Fresh = false;
  bool Append = false;
};

TClaim ClaimFile(const std::string& fileName, const WAVEFORMATEX& format) {
  TCaptureRuns& runs = Runs();
  std::lock_guard lock(runs.Lock);
  TCaptureRun& run = runs.ByName[fileName];
  TClaim claim;
  claim.Before = run.Newest;
  if (run.Newest && !run.Newest->InUse && SameFormat(run.Newest->Format, format)) {
    claim.File = run.Newest;
    claim.Append = run.Newest->Closed;
  } else {
    claim.File = std::make_shared<TCaptureFile>();
    claim.File->Path = TCaptureWaveDevice::NumberedFileName(fileName, ++run.Files);
    claim.File->Format = format;
    claim.Fresh = true;
    run.Newest = claim.File;
  }
  claim.File->InUse = true;
  return claim;
}

// An open that could not write its file takes back its claim: a new number
// is not used up, and a file that was not written is not appended to.
void GiveBack(const std::string& fileName, const TClaim& claim) {
  TCaptureRuns& runs = Runs();
  std::lock_guard lock(runs.Lock);
  claim.File->InUse = false;
  claim.File->Closed = false;
  TCaptureRun& run = runs.ByName[fileName];
  if (claim.Fresh && run.Newest == claim.File) {
    run.Newest = claim.Before;
    --run.Files;
  }
}

// The file as it was closed, open at its end for more samples; nullptr when
// it is gone or was changed since (it is then started anew).
std::FILE* ReopenAtEnd(const TCaptureFile& file) {
  std::FILE* f = std::fopen(file.Path.c_str(), "r+be");
  if (f == nullptr) return nullptr;
  struct stat st {};
  const off_t end = 44 + static_cast<off_t>(file.DataBytes);
  const bool same = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.Device &&
                    st.st_ino == file.Inode && st.st_size == end + static_cast<off_t>(file.DataBytes & 1);
  // A pad byte after an odd count is written over.
  if (!same || fseeko(f, end, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

std::int64_t FramesIn(std::chrono::steady_clock::duration gap, std::uint32_t rate) {
  const std::int64_t ns = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(gap).count(), 0);
  return ns / kNsPerSecond * rate + ns % kNsPerSecond * rate / kNsPerSecond;
}

} // namespace

std::unique_ptr<TCaptureWaveDevice> TCaptureWaveDevice::Create(const std::string& fileName,
                                                               const WAVEFORMATEX& format, bool paced,
                                                               MMRESULT& result) {
  const TClaim claim = ClaimFile(fileName, format);
  std::FILE* file = claim.Append ? ReopenAtEnd(*claim.File) : nullptr;
  const bool append = file != nullptr;
  if (!append) file = std::fopen(claim.File->Path.c_str(), "wbe");
  if (file == nullptr) {
    GiveBack(fileName, claim);
    result = MMSYSERR_NODRIVER;
    return nullptr;
  }
  std::unique_ptr<TCaptureWaveDevice> device(new TCaptureWaveDevice(file, format, paced, claim.File));
  if (append) {
    device->FDataBytes = claim.File->DataBytes;
    if (paced) device->KeepSilence(FramesIn(std::chrono::steady_clock::now() - claim.File->ClosedAt,
                                            format.nSamplesPerSec));
  } else {
    const auto header = FileHeader(format, 0);
    device->WriteBytes(header.data(), header.size());
  }
  result = device->FFailed ? MMSYSERR_WRITEERROR : MMSYSERR_NOERROR;
  if (device->FFailed) return nullptr;
  return device;
}

TCaptureWaveDevice::TCaptureWaveDevice(std::FILE* file, const WAVEFORMATEX& format, bool paced,
                                       std::shared_ptr<TCaptureFile> run)
    : TNullWaveDevice(format, paced), FFile(file), FFormat(format), FRun(std::move(run)) {}

TCaptureWaveDevice::~TCaptureWaveDevice() {
  if (FFile != nullptr) Finish();
}

std::string TCaptureWaveDevice::NumberedFileName(const std::string& fileName, std::int32_t n) {
  if (n <= 1) return fileName;
  const std::size_t slash = fileName.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = fileName.size();
  return fileName.substr(0, dot) + "." + std::to_string(n) + fileName.substr(dot);
}

std::array<unsigned char, 44> TCaptureWaveDevice::FileHeader(const WAVEFORMATEX& format,
                                                             std::uint32_t dataBytes) {
  std::array<unsigned char, 44> h{};
  PutTag(&h[0], "RIFF");
  PutLE(&h[4], 36 + dataBytes + (dataBytes & 1), 4);
  PutTag(&h[8], "WAVE");
  PutTag(&h[12], "fmt ");
  PutLE(&h[16], 16, 4);
  PutLE(&h[20], WAVE_FORMAT_PCM, 2);
  PutLE(&h[22], format.nChannels, 2);
  PutLE(&h[24], format.nSamplesPerSec, 4);
  PutLE(&h[28], format.nSamplesPerSec * format.nBlockAlign, 4);
  PutLE(&h[32], format.nBlockAlign, 2);
  PutLE(&h[34], format.wBitsPerSample, 2);
  PutTag(&h[36], "data");
  PutLE(&h[40], dataBytes, 4);
  return h;
}

MMRESULT TCaptureWaveDevice::Pending(std::int64_t& frames) {
  const MMRESULT result = TNullWaveDevice::Pending(frames);
  return FFailed ? MMSYSERR_WRITEERROR : result;
}

MMRESULT TCaptureWaveDevice::Finish() {
  if (FFile == nullptr) return MMSYSERR_NOERROR;
  if (FDataBytes & 1) WriteBytes("", 1); // RIFF chunks keep an even size
  const auto header = FileHeader(FFormat, FDataBytes);
  if (std::fseek(FFile, 0, SEEK_SET) != 0) FFailed = true;
  WriteBytes(header.data(), header.size());
  if (std::fflush(FFile) != 0) FFailed = true;
  struct stat st {};
  if (fstat(fileno(FFile), &st) != 0) FFailed = true;
  if (std::fclose(FFile) != 0) FFailed = true;
  FFile = nullptr;
  {
    TCaptureRuns& runs = Runs();
    std::lock_guard lock(runs.Lock);
    FRun->InUse = false;
    FRun->Closed = !FFailed;
    FRun->DataBytes = FDataBytes;
    FRun->ClosedAt = std::chrono::steady_clock::now();
    FRun->Device = st.st_dev;
    FRun->Inode = st.st_ino;
  }
  return FFailed ? MMSYSERR_WRITEERROR : MMSYSERR_NOERROR;
}

void TCaptureWaveDevice::Accepted(const char* data, std::int64_t bytes) {
  FUnheard.insert(FUnheard.end(), data, data + bytes);
}

void TCaptureWaveDevice::Heard(std::int64_t bytes) {
  const auto count = static_cast<std::size_t>(bytes);
  KeepSamples(FUnheard.data() + FUnheardStart, count);
  FUnheardStart += count;
  if (FUnheardStart == FUnheard.size()) {
    FUnheard.clear();
    FUnheardStart = 0;
  } else if (FUnheardStart >= kCompactBytes) {
    FUnheard.erase(FUnheard.begin(), FUnheard.begin() + static_cast<std::ptrdiff_t>(FUnheardStart));
    FUnheardStart = 0;
  }
}

void TCaptureWaveDevice::Dropped() {
  FUnheard.clear();
  FUnheardStart = 0;
}

void TCaptureWaveDevice::KeepSamples(const char* data, std::size_t bytes) {
  // Past the largest RIFF file the samples are still played, but not kept.
  const std::size_t room = kMaxDataBytes - FDataBytes;
  const std::size_t kept = std::min(bytes, room - room % BlockAlign());
  WriteBytes(data, kept);
  FDataBytes += static_cast<std::uint32_t>(kept);
}

void TCaptureWaveDevice::KeepSilence(std::int64_t frames) {
  // Unsigned 8-bit samples are silent at their middle value.
  const char silent = FFormat.wBitsPerSample == 8 ? static_cast<char>(0x80) : 0;
  const std::size_t align = static_cast<std::size_t>(BlockAlign());
  const std::vector<char> chunk(kSilenceChunk - kSilenceChunk % align, silent);
  std::uint64_t left = static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0)) * align;
  while (left > 0 && !FFailed) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    const std::uint32_t before = FDataBytes;
    KeepSamples(chunk.data(), part);
    if (FDataBytes == before) break; // the file is full
    left -= part;
  }
}

void TCaptureWaveDevice::WriteBytes(const void* data, std::size_t bytes) {
  if (FFailed || FFile == nullptr || bytes == 0) return;
  if (std::fwrite(data, 1, bytes, FFile) != bytes) FFailed = true;
}
