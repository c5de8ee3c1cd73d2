// Opens arbitrary bytes as a memory wave and reads it through, with a play
// range and a cut taken from the first four bytes: the wave directly in
// buffers of a chosen size, seeking into the middle and to the very end, and
// a wave file source that loops once. The sanitizers catch accesses outside
// the image; the checks catch reads that deliver more or less than the range
// promised, or an image that does not come back as it went in.
//
// Input: [buffer size] [cut start] [cut length] [range], then the image.

#include "audio/KoCutLst.h"
#include "audio/KoDSPObj.h"
#include "audio/KoWave.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A fraction of total given by a control byte.
std::int32_t Part(std::uint8_t control, std::int32_t total) {
  return static_cast<std::int32_t>(std::int64_t{total} * control / 255);
}

// Reads the whole range in buffers of exactly size bytes (on the heap, so
// that a write past one is caught); returns the bytes delivered.
std::int64_t ReadThrough(TKoWave& wave, std::int32_t size) {
  const std::int64_t promised = wave.RangeBytesLeft();
  std::int64_t total = 0;
  for (std::int64_t loads = 0;; ++loads) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    const std::int32_t got = wave.Read(buffer.data(), size);
    if (got < 0) break;
    Check(got >= 1 && got <= size);
    total += got;
    Check(loads <= promised);
  }
  Check(total == promised && wave.RangeBytesLeft() == 0);
  // Block formats may leave samples without bytes: such a range never moves.
  Check(promised == 0 || wave.Position() == wave.PlayLength());
  return total;
}

void SeekAround(TKoWave& wave) {
  const std::int32_t length = wave.PlayLength();
  wave.SetPosition(length / 2);
  Check(wave.Position() == length / 2);
  wave.SetPosition(length);
  Check(wave.RangeBytesLeft() == 0);
  wave.SetPosition(0);
}

// A source that loops once delivers the range twice, then ends.
void PlayLoopingSource(TKoWave& wave, std::int64_t rangeBytes, std::int32_t size) {
  TKoWaveFile source(nullptr);
  source.SetWave(&wave);
  source.Wave()->SetCutList(wave.CutList());
  source.Opened();
  source.Started();
  TKoBufferBlock* block = AllocBufferBlock(size);
  block->Looping = -1;
  block->LoopCount = 1;
  block->LoopsLeft = 1;
  std::int64_t total = 0;
  bool more = true;
  for (std::int64_t loads = 0; more; ++loads) {
    block->Header.dwBufferLength = static_cast<DWORD>(size);
    block->Header.dwBytesRecorded = 0;
    source.BufferLoad(&block->Header, more);
    Check(block->Header.dwBytesRecorded <= static_cast<DWORD>(size));
    total += block->Header.dwBytesRecorded;
    Check(loads <= 2 * rangeBytes + 2);
  }
  Check(total == 2 * rangeBytes);
  FreeBufferBlock(block);
  source.Closed();
}

void Run(const std::uint8_t* control, TMemoryStream& image) {
  TKoWave wave;
  try {
    wave.LoadFromStream(image);
  } catch (const EKoWaveError&) {
    return;
  }
  Check(wave.IsMemoryWave() && wave.PWaveFormat() != nullptr);
  TMemoryStream back;
  wave.SaveToStream(back);
  Check(back.Size() == image.Size() && std::memcmp(back.Memory(), image.Memory(), back.Size()) == 0);

  const std::int32_t total = wave.DataSize();
  TKoCutList cuts;
  cuts.AddCut({.Position = Part(control[1], total), .Length = Part(control[2], total) / 2});
  wave.SetCutList(&cuts);
  wave.SetPlayEnd(total - Part(control[3] & 0x0F, total / 4));
  wave.SetPlayStart(Part(control[3] >> 4, total / 4));
  wave.OpenFile();
  const std::int32_t size = 1 + (control[0] * 16 + control[0] % 7);
  const std::int64_t rangeBytes = ReadThrough(wave, size);
  SeekAround(wave);
  if (rangeBytes > 0 && rangeBytes < (1 << 18)) PlayLoopingSource(wave, rangeBytes, size);
  wave.CloseFile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  TMemoryStream image;
  if (size > 4) image.WriteBuffer(data + 4, static_cast<std::int32_t>(size - 4));
  image.SetPosition(0);
  try {
    Run(data, image);
  } catch (const EIntError&) {
    // A format whose counts do not fit the 32-bit positions: refused, not a fault.
  }
  return 0;
}
