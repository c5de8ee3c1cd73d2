// Walks arbitrary bytes as a RIFF memory file: every chunk is descended
// into, read and ascended from, forms recursively; then the chunk sizes are
// rewritten in a writable copy. The sanitizers catch any access outside the
// block; the checks catch chunk descriptions that do not match the bytes.

#include "platform/mm/MMIO.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct TInput {
  const std::vector<char>& Bytes;
  HMMIO Handle;
};

bool IsForm(const MMCKINFO& ck) {
  return (ck.ckid == FOURCC_RIFF || ck.ckid == FOURCC_LIST) && ck.cksize >= 4;
}

void CheckChunk(const TInput& in, const MMCKINFO& ck, const MMCKINFO* parent) {
  const std::int64_t size = static_cast<std::int64_t>(in.Bytes.size());
  const std::int64_t data = ck.dwDataOffset;
  Check(data >= 8 && data <= size);
  Check(std::memcmp(in.Bytes.data() + data - 8, &ck.ckid, 4) == 0);
  if (parent != nullptr) {
    Check(data - 8 >= std::int64_t(parent->dwDataOffset));
    Check(data + (IsForm(ck) ? 4 : 0) <= std::int64_t(parent->dwDataOffset) + parent->cksize);
  }
  const std::int64_t pos = mmioSeek(in.Handle, 0, SEEK_CUR);
  Check(pos == data + (IsForm(ck) ? 4 : 0));
}

// Reads the chunk's body (at most 64 KiB of it) and compares it with the input.
void ReadBody(const TInput& in, const MMCKINFO& ck) {
  const std::int64_t size = static_cast<std::int64_t>(in.Bytes.size());
  const std::int64_t pos = mmioSeek(in.Handle, 0, SEEK_CUR);
  const std::int64_t want = std::min<std::int64_t>(std::int64_t(ck.dwDataOffset) + ck.cksize - pos, 1 << 16);
  std::vector<char> body(static_cast<std::size_t>(std::max<std::int64_t>(want, 1)));
  const LONG got = mmioRead(in.Handle, body.data(), static_cast<LONG>(want));
  Check(got == std::min(want, std::max<std::int64_t>(size - pos, 0)));
  Check(got == 0 || std::memcmp(body.data(), in.Bytes.data() + pos, static_cast<std::size_t>(got)) == 0);
}

void Walk(const TInput& in, const MMCKINFO* parent, int depth) {
  MMCKINFO ck;
  while (mmioDescend(in.Handle, &ck, parent, 0) == MMSYSERR_NOERROR) {
    CheckChunk(in, ck, parent);
    if (IsForm(ck) && depth < 8) {
      Walk(in, &ck, depth + 1);
    } else {
      ReadBody(in, ck);
    }
    Check(mmioAscend(in.Handle, &ck, 0) == MMSYSERR_NOERROR);
  }
}

HMMIO OpenBlock(std::vector<char>& block, DWORD flags) {
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = block.data();
  info.cchBuffer = static_cast<LONG>(block.size());
  return mmioOpen(nullptr, &info, flags);
}

// Searches the way a wave reader does.
void FindWaveChunks(const TInput& in) {
  mmioSeek(in.Handle, 0, SEEK_SET);
  MMCKINFO riff;
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(in.Handle, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return;
  CheckChunk(in, riff, nullptr);
  for (const char* id : {"fmt ", "data", "fact"}) {
    MMCKINFO ck;
    ck.ckid = mmioStringToFOURCC(id, 0);
    mmioSeek(in.Handle, static_cast<LONG>(riff.dwDataOffset) + 4, SEEK_SET);
    if (mmioDescend(in.Handle, &ck, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) continue;
    CheckChunk(in, ck, &riff);
    ReadBody(in, ck);
  }
}

// Marks every top-level chunk dirty right after its header, so ascending
// rewrites its size; writes never leave the block.
void RewriteSizes(std::vector<char>& block) {
  HMMIO h = OpenBlock(block, MMIO_READWRITE);
  Check(h != nullptr);
  MMCKINFO ck;
  while (mmioDescend(h, &ck, nullptr, 0) == MMSYSERR_NOERROR) {
    ck.dwFlags |= MMIO_DIRTY;
    const MMRESULT result = mmioAscend(h, &ck, 0);
    Check(result == MMSYSERR_NOERROR || result == MMIOERR_CANNOTEXPAND);
    if (result != MMSYSERR_NOERROR) break;
  }
  MMCKINFO extra;
  extra.ckid = mmioFOURCC('x', 't', 'r', 'a');
  const MMRESULT created = mmioCreateChunk(h, &extra, 0);
  Check(created == MMSYSERR_NOERROR || created == MMIOERR_CANNOTEXPAND);
  Check(mmioClose(h, 0) == MMSYSERR_NOERROR);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size heap copy, so any read past the end is caught.
  std::vector<char> bytes(data, data + size);
  std::vector<char> block = bytes;
  HMMIO h = OpenBlock(block, MMIO_READ);
  Check(h != nullptr);
  const TInput in{bytes, h};
  Walk(in, nullptr, 0);
  FindWaveChunks(in);
  Check(mmioClose(h, 0) == MMSYSERR_NOERROR);
  Check(block == bytes); // reading never writes
  RewriteSizes(block);
  return 0;
}
