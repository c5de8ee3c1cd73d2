// The bitmap-list codec: the coded forms of known inputs, chunk limits, the
// stored fallback, round trips of random data and the refusal of damaged
// records.
#include "controls/KoBmpLstCodec.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace KoBmpLstCodec;

// The bytes of s, without a terminating zero.
Bytes Of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(KoBmpLstCodecTest, KnownInputsCodeAsExpected) {
  struct TCase {
    const char* What;
    Bytes Input;
    Bytes Encoded;
  };
  // The one-byte case shows the stored form: a 0x80 byte, then the input unchanged. The other
  // cases pin the coded bytes exactly, so any change in how runs and repeats are found fails here.
  const TCase cases[] = {
      {"a run of 16", Bytes(16, 0x5A), {0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 0x5A}},
      {"abcabcabc", Of("abcabcabc"), {0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x33}},
      {"one byte is stored", Of("x"), {0x80, 'x'}},
      {"a run of 4095 and one more",
       [] {
         // Built in a lambda so that the 4096 equal bytes can sit inside the aggregate list of
         // cases.
         Bytes b(4096, 7);
         return b;
       }(),
       {0x40, 0x80, 0x00, 0x00, 0x0F, 0xEF, 0x07, 0x07}},
  };
  // An encoder can be wrong and still agree with its own decoder, so the fixed bytes are also
  // decoded and compared with the input.
  for (const TCase& c : cases) {
    EXPECT_EQ(CompressChunk(c.Input), c.Encoded) << c.What;
    EXPECT_EQ(DecompressChunk(c.Encoded), c.Input) << c.What;
  }
}

TEST(KoBmpLstCodecTest, IncompressibleDataIsStored) {
  // A fixed seed gives the same noise, and so the same result, on every run.
  std::mt19937 random(7);
  Bytes noise(1000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  const Bytes encoded = CompressChunk(noise);
  // Noise that cannot shrink costs exactly one byte: the 0x80 marker, then the 1000 input bytes.
  ASSERT_EQ(encoded.size(), noise.size() + 1);
  EXPECT_EQ(encoded[0], 0x80);
  EXPECT_EQ(DecompressChunk(encoded), noise);
}

// Codes image as one record with CompressStream and returns the record's bytes as a string.
std::string Record(const std::string& image) {
  TMemoryStream source, dest;
  source.WriteBuffer(image.data(), static_cast<std::int32_t>(image.size()));
  source.SetPosition(0);
  CompressStream(source, dest, static_cast<std::int64_t>(image.size()));
  return {static_cast<const char*>(dest.Memory()), static_cast<std::size_t>(dest.Size())};
}

// Reads a little-endian 32-bit value at offset at. Each char goes through uint8_t first, so a byte
// above 0x7F is not sign-extended into the higher bytes.
std::int32_t Int32At(const std::string& s, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8) |
                                   (static_cast<std::uint8_t>(s[at + 2]) << 16) |
                                   (static_cast<std::uint8_t>(s[at + 3]) << 24));
}

// Noise makes every chunk fall back to the stored form, so each chunk's coded length is known: its
// data plus the 0x80 byte.
TEST(KoBmpLstCodecTest, RecordsSplitIntoChunksOf32781Bytes) {
  std::mt19937 random(3);
  std::string image(ChunkSize + 1, '\0');
  for (auto& ch : image) ch = static_cast<char>(random());
  const std::string one = Record(image.substr(0, ChunkSize));
  // A record starts with its total length. For one stored chunk that total is the chunk's 4-byte
  // length, plus ChunkSize data bytes, plus the 0x80 byte.
  EXPECT_EQ(Int32At(one, 0), 4 + ChunkSize + 1) << "one stored chunk";
  const std::string two = Record(image);
  // With ChunkSize + 1 bytes, the first chunk's length sits after the record total at offset 4,
  // and it covers one full stored chunk.
  const std::int32_t first = Int32At(two, 4);
  EXPECT_EQ(first, ChunkSize + 1);
  // The second chunk's length comes after the record total (4 bytes), the first length (4 bytes)
  // and the first chunk's bytes.
  const std::size_t second = 8 + static_cast<std::size_t>(first);
  EXPECT_EQ(Int32At(two, second), 2) << "the last byte alone, stored";
  EXPECT_EQ(static_cast<std::uint8_t>(two[second + 4]), 0x80);
  // The record total counts every byte that follows its own 4 bytes.
  EXPECT_EQ(Int32At(two, 0), static_cast<std::int32_t>(two.size()) - 4);

  // Decoding the two-chunk record must join the chunks back into the whole image.
  TMemoryStream in, out;
  in.WriteBuffer(two.data(), static_cast<std::int32_t>(two.size()));
  in.SetPosition(0);
  DecompressStream(in, out);
  EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())), image);
}

// Each round writes 0 to 3 images of up to 69999 bytes, once plain and once compressed, and reads
// them back.
TEST(KoBmpLstCodecTest, RandomStreamsRoundTrip) {
  std::mt19937 random(11);
  for (int round = 0; round < 30; ++round) {
    std::vector<std::string> images(random() % 4);
    for (auto& image : images) {
      image.resize(random() % 70000);
      // Runs, repeats and noise mixed, so that every kind of item appears.
      for (std::size_t i = 0; i < image.size(); ++i) {
        // Blocks of 97 bytes cycle through a run of 'r', the repeated word and random bytes. Index
        // 150 falls in block 1, so it takes "pattern"[150 % 7], which is 't'.
        const auto kind = (i / 97) % 3;
        image[i] = kind == 0 ? 'r' : kind == 1 ? static_cast<char>("pattern"[i % 7]) : static_cast<char>(random());
      }
    }
    for (const bool compressed : {false, true}) {
      TMemoryStream stream;
      WriteBitmapListStream(stream, images, compressed);
      stream.SetPosition(0);
      std::vector<std::string> back;
      // Starts opposite to the expected value, so the check below proves that the read sets the
      // flag.
      bool wasCompressed = !compressed;
      ReadBitmapListStream(stream, back, wasCompressed);
      EXPECT_EQ(back, images);
      EXPECT_EQ(wasCompressed, compressed);
    }
  }
}

// Builds a stream head: the 4-byte magic, then count as a little-endian 32-bit value, then body
// unchanged.
std::string Stream(const std::string& magic, std::int32_t count, const std::string& body) {
  std::string s = magic;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
  return s + body;
}

// Little-endian bytes of v. The unsigned cast makes -1 come out as four 0xFF bytes.
std::string Le(std::int32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
  return s;
}

TEST(KoBmpLstCodecTest, DamagedStreamsAreRefused) {
  const std::string abc = "\x40\x10\x00" "abc\x00\x33";
  struct TCase {
    const char* What;
    std::string Data;
  };
  const TCase cases[] = {
      {"wrong magic", Stream("KBMX", 0, "")},
      {"short header", "KBM"},
      {"count without records", Stream("KBML", 2, Le(1) + "x")},
      {"plain size beyond the stream", Stream("KBML", 1, Le(100) + "abc")},
      {"negative plain size", Stream("KBML", 1, Le(-1))},
      {"chunk longer than its record", Stream("KBMC", 1, Le(8) + Le(9) + abc)},
      {"chunk above the limit", Stream("KBMC", 1, Le(40000) + Le(39996) + std::string(39996, 'a'))},
      {"short chunk", Stream("KBMC", 1, Le(13) + Le(9) + "\x40\x10")},
      {"match before the start", Stream("KBMC", 1, Le(9) + Le(5) + std::string("\x40\x80\x00\x00\x53", 5))},
      {"truncated match item", Stream("KBMC", 1, Le(8) + Le(4) + std::string("\x40\x80\x00\x00", 4))},
      {"output beyond a chunk (nine runs of 4095)", Stream("KBMC", 1, Le(4 + 39) + Le(39) + [] {
         // Nine runs of 4095 would give 36855 bytes. Eight runs, 32760 bytes, are accepted in the
         // last test, so the ninth pushes the chunk's output past its limit. The record total 43
         // is the chunk length field (4) plus the 39 coded bytes (3 + 9 × 4).
         std::string c = std::string("\x40\xFF\xFF", 3);
         for (int i = 0; i < 9; ++i) c += std::string("\x00\x0F\xEF\x41", 4);
         return c;
       }())},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    stream.WriteBuffer(c.Data.data(), static_cast<std::int32_t>(c.Data.size()));
    stream.SetPosition(0);
    // Prefilled, so the check after the call shows that a refused read leaves the output empty
    // instead of holding old or partial images.
    std::vector<std::string> images{"left over"};
    bool compressed = false;
    try {
      // Reaching the next line means the damaged stream was accepted.
      ReadBitmapListStream(stream, images, compressed);
      ADD_FAILURE() << c.What << ": accepted";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), "Invalid BitmapList stream") << c.What;
    }
    EXPECT_TRUE(images.empty()) << c.What;
  }
}

TEST(KoBmpLstCodecTest, ARecordDecodingBeyond256MiBIsRefused) {
  // One coded chunk of runs decodes to 32760 bytes; 8300 of them pass 256 MiB.
  Bytes encoded = {0x40, 0xFF, 0xFF};
  for (int i = 0; i < 8; ++i) {
    const Bytes run = {0x00, 0x0F, 0xEF, 0x41};
    encoded.insert(encoded.end(), run.begin(), run.end());
  }
  ASSERT_EQ(DecompressChunk(encoded).size(), 8u * 4095u);
  std::string body;
  const std::string piece = Le(static_cast<std::int32_t>(encoded.size())) + std::string(encoded.begin(), encoded.end());
  // 8300 × 32760 = 271,908,000 decoded bytes, which is above 268,435,456 (256 MiB). The coded data
  // stays small: 35 bytes per chunk plus its 4-byte length.
  const std::int32_t chunks = 8300;
  body.reserve(piece.size() * chunks + 4);
  // The record total counts every chunk's length field and bytes, so the framing is valid and only
  // the decoded size can cause the refusal.
  body += Le(static_cast<std::int32_t>(piece.size()) * chunks);
  for (int i = 0; i < chunks; ++i) body += piece;
  TMemoryStream in, out;
  in.WriteBuffer(body.data(), static_cast<std::int32_t>(body.size()));
  in.SetPosition(0);
  EXPECT_THROW(DecompressStream(in, out), EStreamError);
}

} // namespace
