#pragma once
// A device that writes what it plays to a PCM WAV file: the canonical
// 44-byte header, then the samples as they are heard. The sizes in the
// header are filled in when the device finishes.

#include "platform/mm/NullWaveDevice.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TCaptureWaveDevice : public TNullWaveDevice {
public:
  // Creates (or empties) the file; nullptr and result when that fails.
  static std::unique_ptr<TCaptureWaveDevice> Create(const std::string& fileName, const WAVEFORMATEX& format,
                                                    bool paced, MMRESULT& result);
  ~TCaptureWaveDevice() override;

  // A failed file write is reported here, as the device failing.
  MMRESULT Pending(std::int64_t& frames) override;
  MMRESULT Finish() override;

  // The 44-byte header of a PCM WAV file holding dataBytes of samples.
  static std::array<unsigned char, 44> FileHeader(const WAVEFORMATEX& format, std::uint32_t dataBytes);

protected:
  void Accepted(const char* data, std::int64_t bytes) override;
  void Heard(std::int64_t bytes) override;
  void Dropped() override;

private:
  TCaptureWaveDevice(std::FILE* file, const WAVEFORMATEX& format, bool paced);
  void WriteBytes(const void* data, std::size_t bytes);

  std::FILE* FFile;
  const WAVEFORMATEX FFormat;
  // Taken and not yet heard: FUnheard from FUnheardStart on.
  std::vector<char> FUnheard;
  std::size_t FUnheardStart = 0;
  std::uint32_t FDataBytes = 0;
  bool FFailed = false;
};
