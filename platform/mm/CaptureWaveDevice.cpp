#include "platform/mm/CaptureWaveDevice.h"

#include <algorithm>

namespace {

// The RIFF size field counts everything after its own 8 bytes: the rest of
// the header (36 bytes), the samples and a pad byte for an odd count.
inline constexpr std::uint32_t kMaxDataBytes = 0xFFFFFFFFu - 36 - 1;
// The consumed front of the unheard bytes is given back once it is this big.
inline constexpr std::size_t kCompactBytes = 65536;

void PutTag(unsigned char* at, const char* tag) { std::copy(tag, tag + 4, at); }

void PutLE(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

std::unique_ptr<TCaptureWaveDevice> TCaptureWaveDevice::Create(const std::string& fileName,
                                                               const WAVEFORMATEX& format, bool paced,
                                                               MMRESULT& result) {
  std::FILE* file = std::fopen(fileName.c_str(), "wbe");
  if (file == nullptr) {
    result = MMSYSERR_NODRIVER;
    return nullptr;
  }
  std::unique_ptr<TCaptureWaveDevice> device(new TCaptureWaveDevice(file, format, paced));
  const auto header = FileHeader(format, 0);
  device->WriteBytes(header.data(), header.size());
  result = device->FFailed ? MMSYSERR_WRITEERROR : MMSYSERR_NOERROR;
  if (device->FFailed) return nullptr;
  return device;
}

TCaptureWaveDevice::TCaptureWaveDevice(std::FILE* file, const WAVEFORMATEX& format, bool paced)
    : TNullWaveDevice(format, paced), FFile(file), FFormat(format) {}

TCaptureWaveDevice::~TCaptureWaveDevice() {
  if (FFile != nullptr) Finish();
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
  if (std::fclose(FFile) != 0) FFailed = true;
  FFile = nullptr;
  return FFailed ? MMSYSERR_WRITEERROR : MMSYSERR_NOERROR;
}

void TCaptureWaveDevice::Accepted(const char* data, std::int64_t bytes) {
  FUnheard.insert(FUnheard.end(), data, data + bytes);
}

void TCaptureWaveDevice::Heard(std::int64_t bytes) {
  const auto count = static_cast<std::size_t>(bytes);
  // Past the largest RIFF file the samples are still played, but not kept.
  const std::size_t room = kMaxDataBytes - FDataBytes;
  const std::size_t kept = std::min(count, room - room % BlockAlign());
  WriteBytes(FUnheard.data() + FUnheardStart, kept);
  FDataBytes += static_cast<std::uint32_t>(kept);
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

void TCaptureWaveDevice::WriteBytes(const void* data, std::size_t bytes) {
  if (FFailed || FFile == nullptr || bytes == 0) return;
  if (std::fwrite(data, 1, bytes, FFile) != bytes) FFailed = true;
}
