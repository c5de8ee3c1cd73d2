// Reads arbitrary bytes as a wave image in memory: measures it, reads its
// data, seeks, reads its texts, then writes what it found to a file and reads
// that back. The sanitizers catch any access outside the block; the checks
// catch records that promise more than the bytes hold or do not survive the
// round trip.

#include "audio/KoRIFF.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KoWaveIO;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// One temporary file per process, removed after each round trip (libFuzzer
// may end the process without running exit handlers).
const std::string& TempName() {
  static const std::string name = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/koriff-fuzz-" +
           std::to_string(::getpid()) + ".wav";
  }();
  return name;
}

void CheckRecord(const TKoWaveFileInfo& r, std::int64_t size) {
  Check(r.DataOffset >= 12 && r.DataLength >= 0 && r.DataOffset + r.DataLength <= size);
  Check(r.FileSize == size && r.PlayStart == 0 && r.PlayEnd == r.TotalSamples);
  const WAVEFORMATEX& f = *r.Format;
  Check(f.nBlockAlign != 0 && f.nAvgBytesPerSec != 0 && f.nSamplesPerSec != 0);
  Check(r.DataLength % f.nBlockAlign == 0);
  Check(r.FormatSize >= 18 && WaveFormatSize(&f) <= r.FormatSize);
  for (const TKoInfoEntry& e : r.InfoList.Entries)
    Check(e.TextOffset + e.TextLength <= r.InfoList.Data.size());
}

std::string ReadData(PKoWaveFileInfo r) {
  Check(ReopenWave(r) == kWaveNoError);
  std::string data;
  char buffer[4099];
  std::int32_t got;
  while ((got = ReadWave(r, sizeof buffer, buffer)) > 0) data.append(buffer, static_cast<std::size_t>(got));
  Check(got == 0);
  return data;
}

void ReadAndSeek(PKoWaveFileInfo r, const std::vector<char>& bytes) {
  const std::string data = ReadData(r);
  Check(static_cast<std::int64_t>(data.size()) == r->DataLength);
  Check(data.empty() || std::memcmp(data.data(), bytes.data() + r->DataOffset, data.size()) == 0);
  Check(SeekWave(r, r->TotalSamples / 2) == kWaveNoError);
  Check(r->BytePosition >= 0 && r->BytePosition <= r->DataLength);
  char buffer[64];
  Check(ReadWave(r, sizeof buffer, buffer) >= 0);
  Check(CloseWaveFile(r) == kWaveNoError);
}

// Writes the record's format, texts and data to a file and reads it back.
void RoundTrip(PKoWaveFileInfo r, const std::string& data) {
  if (CreateWaveFile(r, TempName()) != kWaveNoError) return;
  Check(data.empty() || WriteWave(r, data.data(), static_cast<std::int32_t>(data.size())) ==
                            static_cast<std::int32_t>(data.size()));
  Check(CloseWaveFile(r) == kWaveNoError);
  PKoWaveFileInfo back = nullptr;
  Check(ReadWaveInfo(back, TempName(), kFormWave, kWaveModeFile) == kWaveNoError);
  Check(back->DataLength == static_cast<std::int64_t>(data.size()));
  Check(std::memcmp(back->Format.get(), r->Format.get(), 16) == 0);
  for (const TKoInfoId& id : InfoIds) {
    // Texts are cut at their first zero and stored as they were.
    Check(GetInfoText(back, id.Id) == GetInfoText(r, id.Id));
  }
  Check(ReadData(back) == data);
  Check(FreeWaveRecord(back) == kWaveNoError);
  ::unlink(TempName().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size heap copy, so any read past the end is caught.
  const std::vector<char> bytes(data, data + size);
  std::vector<char> block = bytes;
  PKoWaveFileInfo r = nullptr;
  const std::int32_t code = OpenWaveMemory(r, block.data(), static_cast<std::int64_t>(block.size()));
  Check((code == kWaveNoError) == (r != nullptr));
  if (r != nullptr) {
    CheckRecord(*r, static_cast<std::int64_t>(size));
    for (const TKoInfoId& id : InfoIds) GetInfoText(r, id.Id);
    GetDispText(r);
    ReadAndSeek(r, bytes);
    const std::string audio = ReadData(r);
    Check(CloseWaveFile(r) == kWaveNoError);
    RoundTrip(r, audio);
    Check(FreeWaveRecord(r) == kWaveNoError && r == nullptr);
  }
  // The lists alone, with or without a format.
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = block.data();
  info.cchBuffer = static_cast<LONG>(block.size());
  PKoWaveFileInfo lists = nullptr;
  if (ReadWaveInfo(lists, std::string(), kFormWave, kWaveModeMemory | kWaveModeInfoOnly, &info) ==
      kWaveNoError)
    Check(FreeWaveRecord(lists) == kWaveNoError);
  Check(block == bytes); // reading never writes
  return 0;
}
