#pragma once
// A device that writes what it plays to a PCM WAV file: the canonical
// 44-byte header, then the samples as they are heard. The sizes in the
// header are filled in each time the device finishes.
//
// One file holds a whole run: the first open in the process creates (or
// empties) it, and each later open in the same format, once the device
// before it has finished, appends to it. An open in another format (or
// while the file is still in use) starts FILE.2.wav, then FILE.3.wav, ...,
// the later opens going to the newest file. A paced device writes the time
// the file was closed between two opens as silence, so the file is the
// timeline a listener heard.

#include "platform/mm/NullWaveDevice.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct TCaptureFile;

class TCaptureWaveDevice : public TNullWaveDevice {
public:
  // Opens the run's file for the format; nullptr and result when that fails.
  static std::unique_ptr<TCaptureWaveDevice> Create(const std::string& fileName, const WAVEFORMATEX& format,
                                                    bool paced, MMRESULT& result);
  ~TCaptureWaveDevice() override;

  // A failed file write is reported here, as the device failing.
  MMRESULT Pending(std::int64_t& frames) override;
  MMRESULT Finish() override;

  // The 44-byte header of a PCM WAV file holding dataBytes of samples.
  static std::array<unsigned char, 44> FileHeader(const WAVEFORMATEX& format, std::uint32_t dataBytes);
  // The name of the run's file number n: fileName itself for 1, else n
  // before the extension ("out.wav" → "out.2.wav").
  static std::string NumberedFileName(const std::string& fileName, std::int32_t n);

protected:
  void Accepted(const char* data, std::int64_t bytes) override;
  void Heard(std::int64_t bytes) override;
  void Dropped() override;

private:
  TCaptureWaveDevice(std::FILE* file, const WAVEFORMATEX& format, bool paced, std::shared_ptr<TCaptureFile> run);
  // Appends the samples, up to the largest RIFF file.
  void KeepSamples(const char* data, std::size_t bytes);
  void KeepSilence(std::int64_t frames);
  void WriteBytes(const void* data, std::size_t bytes);

  std::FILE* FFile;
  const WAVEFORMATEX FFormat;
  // The file's place in the run, shared with the opens before and after.
  std::shared_ptr<TCaptureFile> FRun;
  // Taken and not yet heard: FUnheard from FUnheardStart on.
  std::vector<char> FUnheard;
  std::size_t FUnheardStart = 0;
  std::uint32_t FDataBytes = 0;
  bool FFailed = false;
};
