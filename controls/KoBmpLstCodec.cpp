/*
 * Reads and writes the bitmap list stream. The stream holds a 4-byte magic, an image count, and
 * then each image, either as a little-endian length with the raw bytes or as a compressed block. A
 * compressed block is a total length followed by chunks of at most ChunkSize input bytes, each
 * prefixed with its encoded length. CompressChunk and DecompressChunk code each chunk as a control
 * word followed by literals, back-references and runs, with a stored copy used instead when the
 * coded form would outgrow the input. Readers check every length and report any damage as
 * EStreamError.
 */
#include "controls/KoBmpLstCodec.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace KoBmpLstCodec {

namespace {

constexpr std::uint8_t FlagCoded = 0x40;
constexpr std::uint8_t FlagStored = 0x80;
constexpr std::uint16_t EmptySlot = 0xFFFF;
// A stored chunk is its flag byte plus up to ChunkSize raw bytes, the longest encoded chunk the
// writer produces.
constexpr std::int32_t MaxEncoded = ChunkSize + 1;

[[noreturn]] void Damaged() { throw EStreamError("Invalid BitmapList stream"); }

// Control words and coded items are big-endian, unlike the little-endian lengths of WriteInt32 and
// ReadInt32.
void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t word) {
  out[at] = static_cast<std::uint8_t>(word >> 8);
  out[at + 1] = static_cast<std::uint8_t>(word);
}

// Folds the next three bytes into a 12-bit index of the 4096-slot match table.
std::uint32_t Hash(const std::uint8_t* p) {
  const std::uint32_t v = ((((static_cast<std::uint32_t>(p[0]) << 4) ^ p[1]) << 4) ^ p[2]);
  return ((v * 40543u) >> 4) & 0xFFF;
}

void WriteInt32(TStream& s, std::int64_t value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  s.WriteBuffer(b, 4);
}

// A short stream is damage, not a read error of its own.
void ReadExactly(TStream& s, void* buffer, std::int32_t count) {
  if (count > 0 && s.Read(buffer, count) != count) Damaged();
}

std::int32_t ReadInt32(TStream& s) {
  std::uint8_t b[4];
  ReadExactly(s, b, 4);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) |
                                   (static_cast<std::uint32_t>(b[3]) << 24));
}

} // namespace

// Layout: a flag byte, a 16-bit control word at slot, then up to 16 items, and so on. A control
// bit of 0 is a literal byte. A bit of 1 is either a 2-byte back-reference, (distance << 4) +
// length - 3 with a distance of 1 to 4095 and a length of 3 to 18, or a 4-byte run whose leading
// zero byte makes the word's distance 0.
std::vector<std::uint8_t> CompressChunk(std::span<const std::uint8_t> chunk) {
  const std::size_t n = chunk.size();
  const std::uint8_t* in = chunk.data();
  std::vector<std::uint16_t> table(4096, EmptySlot);
  // Room for a control word and a 4-byte item placed at position n.
  std::vector<std::uint8_t> out(n + 8, 0);
  out[0] = FlagCoded;
  std::size_t slot = 1;
  std::size_t pos = 3;
  std::size_t x = 0;
  std::uint32_t control = 0;
  std::int32_t items = 0;
  // Coding stops as soon as the output has grown past the input length; the stored form is then
  // returned instead.
  while (x < n && pos <= n) {
    if (items == 16) {
      PutWord(out, slot, control);
      slot = pos;
      pos += 2;
      items = 0;
      control = 0;
    }
    std::size_t run = 1;
    while (x + run < n && run < 4095 && in[x + run] == in[x]) ++run;
    // A run of 20 equal bytes becomes 0, 0, 4 and the byte itself, since the count is stored as
    // run - 16.
    if (run >= 16) {
      const std::uint32_t extra = static_cast<std::uint32_t>(run - 16);
      out[pos] = 0;
      out[pos + 1] = static_cast<std::uint8_t>(extra >> 8);
      out[pos + 2] = static_cast<std::uint8_t>(extra);
      out[pos + 3] = in[x];
      pos += 4;
      x += run;
      control = control * 2 + 1;
    } else {
      std::size_t length = 0;
      std::size_t candidate = EmptySlot;
      // Fewer than three bytes left can only be literals.
      if (x + 2 < n) {
        const std::uint32_t h = Hash(in + x);
        candidate = table[h];
        // Only the latest position per hash is kept, so a candidate can be a collision; the
        // compare loop below finds its true match length, which may be 0.
        table[h] = static_cast<std::uint16_t>(x);
        if (candidate != EmptySlot && x - candidate < 4096) {
          const std::size_t limit = std::min<std::size_t>(18, n - x);
          while (length < limit && in[x + length] == in[candidate + length]) ++length;
        }
      }
      if (length >= 3) {
        // A match 5 bytes back of length 7 gives (5 << 4) + 4 = 84, the word 0x0054. The distance
        // is never 0 because the candidate was stored at an earlier x.
        const std::uint32_t v = static_cast<std::uint32_t>(((x - candidate) << 4) + (length - 3));
        PutWord(out, pos, v);
        pos += 2;
        x += length;
        control = control * 2 + 1;
      } else {
        out[pos++] = in[x++];
        control = control * 2;
      }
    }
    ++items;
  }
  // Left-aligns the bits used in the last group, because the decoder reads bits from the top.
  control <<= (16 - items);
  PutWord(out, slot, control & 0xFFFF);
  if (pos > n) {
    std::vector<std::uint8_t> stored(n + 1);
    stored[0] = FlagStored;
    std::memcpy(stored.data() + 1, in, n);
    return stored;
  }
  out.resize(pos);
  return out;
}

std::vector<std::uint8_t> DecompressChunk(std::span<const std::uint8_t> encoded) {
  const std::size_t c = encoded.size();
  if (c == 0 || c > static_cast<std::size_t>(MaxEncoded)) Damaged();
  const std::uint8_t* in = encoded.data();
  // Stored chunk: the bytes after the flag are the data as they are.
  if (in[0] == FlagStored) return {in + 1, in + c};
  std::vector<std::uint8_t> out;
  // A flag and a control word with no items decode to nothing.
  if (c <= 3) return out;
  out.reserve(ChunkSize);
  const auto need = [&](std::size_t at, std::size_t bytes) {
    if (at + bytes > c) Damaged();
  };
  // No chunk may decode to more than ChunkSize bytes, whatever the counts in it claim.
  const auto emit = [&](std::uint8_t b) {
    if (out.size() >= static_cast<std::size_t>(ChunkSize)) Damaged();
    out.push_back(b);
  };
  std::uint32_t control = (static_cast<std::uint32_t>(in[1]) << 8) | in[2];
  std::size_t pos = 3;
  std::int32_t bits = 16;
  while (pos < c) {
    if (bits == 0) {
      need(pos, 2);
      control = (static_cast<std::uint32_t>(in[pos]) << 8) | in[pos + 1];
      pos += 2;
      bits = 16;
      // A control word at the very end with no items after it ends the chunk.
      if (pos >= c) break;
    }
    const bool coded = (control & 0x8000) != 0;
    control <<= 1;
    --bits;
    if (!coded) {
      emit(in[pos++]);
      continue;
    }
    need(pos, 2);
    const std::uint32_t v = (static_cast<std::uint32_t>(in[pos]) << 8) | in[pos + 1];
    if ((v >> 4) != 0) {
      const std::size_t distance = v >> 4;
      const std::size_t length = (v & 15) + 3;
      if (distance > out.size()) Damaged();
      // Copies one byte at a time, so a match may overlap the bytes it is producing: a distance of
      // 1 with a length of 5 repeats the last byte five times.
      for (std::size_t i = 0; i < length; ++i) emit(out[out.size() - distance]);
      pos += 2;
    } else {
      need(pos, 4);
      const std::size_t count = ((static_cast<std::size_t>(in[pos + 1]) << 8) | in[pos + 2]) + 16;
      if (count > 4095) Damaged();
      for (std::size_t i = 0; i < count; ++i) emit(in[pos + 3]);
      pos += 4;
    }
  }
  return out;
}

// The total is written as a placeholder first and patched once every chunk has been written. An
// empty image writes a total of 0 and no chunks.
void CompressStream(TStream& source, TStream& dest, std::int64_t size) {
  const std::int64_t start = dest.Position();
  WriteInt32(dest, 0);
  std::int64_t total = 0;
  std::vector<std::uint8_t> chunk(ChunkSize);
  while (size > 0) {
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(size, ChunkSize));
    source.ReadBuffer(chunk.data(), n);
    const std::vector<std::uint8_t> encoded = CompressChunk({chunk.data(), static_cast<std::size_t>(n)});
    const std::int32_t c = static_cast<std::int32_t>(encoded.size());
    WriteInt32(dest, c);
    dest.WriteBuffer(encoded.data(), c);
    // The total counts each chunk's 4-byte length prefix as well as its encoded bytes.
    total += c + 4;
    size -= n;
  }
  const std::int64_t end = dest.Position();
  dest.SetPosition(start);
  WriteInt32(dest, total);
  dest.SetPosition(end);
}

void DecompressStream(TStream& source, TStream& dest) {
  std::int64_t total = ReadInt32(source);
  if (total < 0) Damaged();
  std::int64_t decoded = 0;
  std::vector<std::uint8_t> encoded;
  while (total > 0) {
    const std::int32_t c = ReadInt32(source);
    // Since c + 4 never exceeds what is left, total falls to exactly 0 after the last chunk.
    if (c <= 0 || c > MaxEncoded || c + 4 > total) Damaged();
    encoded.resize(static_cast<std::size_t>(c));
    ReadExactly(source, encoded.data(), c);
    const std::vector<std::uint8_t> bytes = DecompressChunk(encoded);
    decoded += static_cast<std::int64_t>(bytes.size());
    // Caps the size of the decoded image across all of its chunks, not only per chunk.
    if (decoded > MaxDecodedImage) Damaged();
    dest.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    total -= 4 + c;
  }
}

void WriteBitmapListStream(TStream& dest, const std::vector<std::string>& images, bool compressed) {
  dest.WriteBuffer(compressed ? CompressedMagic : PlainMagic, 4);
  WriteInt32(dest, static_cast<std::int64_t>(images.size()));
  for (const std::string& image : images) {
    const std::int32_t size = static_cast<std::int32_t>(image.size());
    if (compressed) {
      TMemoryStream memory;
      memory.WriteBuffer(image.data(), size);
      memory.SetPosition(0);
      // Each image becomes its own compressed block, so chunking starts afresh for every image.
      CompressStream(memory, dest, size);
    } else {
      WriteInt32(dest, size);
      dest.WriteBuffer(image.data(), size);
    }
  }
}

void ReadBitmapListStream(TStream& source, std::vector<std::string>& images, bool& compressed) {
  images.clear();
  try {
    char magic[4];
    ReadExactly(source, magic, 4);
    if (std::memcmp(magic, PlainMagic, 4) == 0)
      compressed = false;
    else if (std::memcmp(magic, CompressedMagic, 4) == 0)
      compressed = true;
    else
      Damaged();
    const std::int32_t count = ReadInt32(source);
    if (count < 0) Damaged();
    for (std::int32_t i = 0; i < count; ++i) {
      if (compressed) {
        TMemoryStream memory;
        DecompressStream(source, memory);
        images.emplace_back(static_cast<const char*>(memory.Memory()), static_cast<std::size_t>(memory.Size()));
        continue;
      }
      const std::int32_t size = ReadInt32(source);
      // The size is checked against the bytes actually left in the stream before anything is
      // allocated.
      if (size < 0 || size > MaxDecodedImage || size > source.Size() - source.Position()) Damaged();
      std::string image(static_cast<std::size_t>(size), '\0');
      ReadExactly(source, image.data(), size);
      images.push_back(std::move(image));
    }
  } catch (...) {
    images.clear();
    throw;
  }
}

} // namespace KoBmpLstCodec
