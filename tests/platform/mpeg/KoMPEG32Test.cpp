// The decoder library, loaded and called as the program does: dlopen from
// the binary's own folder, entry points looked up by name. Its PCM is
// compared with libmpg123's own decoding of the same files.

#include "platform/mpeg/KoMPEG32Binding.h"
#include "support/MpegModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// ---------------------------------------------------------------------------
// The library

using TMpegLibrary = mpegtest::TMpegModule;

// Loaded once and never unloaded, as in the program.
const TMpegLibrary& Lib() { return mpegtest::MpegModule(); }

using testsupport::Fixture;

// One handle, freed at the end of the scope.
class TStream {
public:
  // Init writes its status through the pointer. The code starts at -1 so that a call which never
  // writes it fails the check. The callback and its data are handed over at creation; a later test
  // shows this callback running inside SetFileName. If Init yields 0, the handle stays 0 and the
  // destructor skips Done.
  explicit TStream(TMpegCallback callback = nullptr, intptr_t data = 0) {
    int32_t code = -1;
    FHandle = Lib().Init(&code, callback, data);
    EXPECT_EQ(code, kMpegOk);
    EXPECT_NE(FHandle, 0);
  }
  ~TStream() {
    // Done takes the handle's address, and it is only called for a nonzero handle, so a failed
    // Init is never released.
    if (FHandle != 0) Lib().Done(&FHandle);
  }
  // With copying removed, two objects never call Done on the same handle.
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  TMpegHandle H() const { return FHandle; }

private:
  TMpegHandle FHandle = 0;
};

// Holds the fields of the library's binary information record once DecodeInfo has unpacked them
// from their fixed offsets.
struct TInfo {
  int Version = -1, Layer = 0, SampleRate = 0, PlayBackRate = 0, BitRate = 0, Mode = -1, Frames = 0, Time = 0;
  double FrameDuration = 0;
  std::vector<uint8_t> Reserved, Tag;
  // Frame length in samples for layer 3: 1152 for MPEG-1 and 576 for every other version. At 44100
  // Hz an MPEG-1 frame lasts 1152 * 1000 / 44100 ≈ 26.12 ms.
  int Samples() const { return Version == kMpegVersion1 ? 1152 : 576; } // layer 3
  // A single-channel stream gives one channel in every mode, and so does any mode other than both.
  // Only a stream that is not single-channel, decoded with kMpegChannelBoth, gives two.
  int Channels(int channelMode = kMpegChannelBoth) const {
    return Mode == kMpegModeSingleChannel || channelMode != kMpegChannelBoth ? 1 : 2;
  }
};

// Reads four little-endian bytes, for example 01 00 00 00 → 1. The top byte is widened to uint32_t
// before the 24-bit shift, so a set high bit never lands in the sign bit of int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Version and Mode are single bytes in the record; the other integers are little-endian 32-bit
// fields at the kMpegInfo offsets.
TInfo DecodeInfo(const uint8_t* r) {
  TInfo i;
  i.Version = r[kMpegInfoVersion];
  i.Layer = int(Le32(r + kMpegInfoLayer));
  i.SampleRate = int(Le32(r + kMpegInfoSampleRate));
  i.PlayBackRate = int(Le32(r + kMpegInfoPlayBackRate));
  i.BitRate = int(Le32(r + kMpegInfoBitRate));
  i.Mode = r[kMpegInfoMode];
  i.Frames = int(Le32(r + kMpegInfoFrames));
  i.Time = int(Le32(r + kMpegInfoTime));
  uint64_t bits = 0;
  // FrameDuration is stored as eight little-endian bytes. The loop starts at the highest byte so
  // each shift moves the earlier bytes up, and memcpy then reinterprets the 64 bits as a double
  // without a pointer cast.
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | r[kMpegInfoFrameDuration + k];
  std::memcpy(&i.FrameDuration, &bits, sizeof bits);
  // Reserved and Tag are copied raw, so tests can compare them byte for byte.
  i.Reserved.assign(r + kMpegInfoReserved, r + kMpegInfoReserved + 4);
  i.Tag.assign(r + kMpegInfoTag, r + kMpegInfoTag + kMpegInfoTagSize);
  return i;
}

TInfo GetInfo(const TStream& s) {
  // The record is 8 bytes longer than kMpegInfoSize and filled with 0xAB. Any write beyond the
  // record size leaves a changed byte for the loop below to find.
  std::vector<uint8_t> record(kMpegInfoSize + 8, 0xAB);
  EXPECT_EQ(Lib().GetFileInfo(s.H(), record.data()), kMpegOk);
  for (std::size_t k = kMpegInfoSize; k < record.size(); ++k)
    EXPECT_EQ(record[k], 0xAB) << "wrote past the record";
  return DecodeInfo(record.data());
}

using TPcm = std::vector<int16_t>;

// Reads until the end in requests of `chunk` bytes; every request but the
// last must be filled whole.
TPcm ReadAll(const TStream& s, int32_t chunk) {
  std::vector<uint8_t> bytes;
  // The buffer has 16 spare bytes filled with 0xCD; the byte at index chunk must still hold that
  // value after every read.
  std::vector<uint8_t> buffer(std::size_t(chunk) + 16, 0xCD);
  // Caps the loop at a million requests, so a library that never reports its end cannot hang the
  // test.
  for (int guard = 0; guard < 1000000; ++guard) {
    const int32_t n = Lib().ReadDataBytes(s.H(), buffer.data(), chunk);
    EXPECT_GE(n, 0);
    // Zero means the end. A negative code has already failed the expectation above, and it stops
    // the loop too.
    if (n <= 0) break;
    EXPECT_EQ(buffer[std::size_t(chunk)], 0xCD) << "wrote past the request";
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    // A request filled only partly must be the last one: Done must already be true and the next
    // request must return 0. With chunk 4608 on a stream of whole 4608-byte frames, no read is
    // short, and the loop ends on the 0 instead.
    if (n < chunk) {
      EXPECT_TRUE(Lib().GetDone(s.H())) << "a short read before the end";
      EXPECT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), chunk), 0);
      break;
    }
  }
  // The PCM is 16-bit, so the byte count must be even. The copy takes bytes / 2 samples.
  EXPECT_EQ(bytes.size() % 2, 0u);
  TPcm pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

// ---------------------------------------------------------------------------
// libmpg123's own decoding, frame by frame

long FlagsFor(int channelMode, bool monoStream, int channels) {
  // Picks libmpg123 flags whose output layout matches what the library should give. Two channels
  // force stereo. A mono stream always mixes. Otherwise left or right selects that channel, and
  // downmix falls to the last line and mixes. Example: a stereo stream in kMpegChannelRight mode
  // has Channels() 1 and gets MPG123_MONO_RIGHT.
  if (channels == 2) return MPG123_FORCE_STEREO;
  if (monoStream) return MPG123_MONO_MIX;
  if (channelMode == kMpegChannelLeft) return MPG123_MONO_LEFT;
  if (channelMode == kMpegChannelRight) return MPG123_MONO_RIGHT;
  return MPG123_MONO_MIX;
}

// Keeps the reference PCM per decoded frame, so a read that starts at any frame can be compared
// with the frames from that index on.
struct TReference {
  std::vector<TPcm> Frames;
  // Concatenates the frames from index frame to the last; an index at or past the end gives an
  // empty vector.
  TPcm From(std::size_t frame) const {
    TPcm pcm;
    for (std::size_t k = frame; k < Frames.size(); ++k)
      pcm.insert(pcm.end(), Frames[k].begin(), Frames[k].end());
    return pcm;
  }
};

// Decodes path with libmpg123 into 16-bit frames at the given rate and channel count. Failures to
// create or open the decoder throw, since the function returns a value and cannot use ASSERT;
// gtest counts the uncaught exception as a failure.
TReference Reference(const std::string& path, long rate, int channels, long flags) {
  TReference ref;
  int error = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (mh == nullptr) throw std::runtime_error("mpg123_new");
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | flags, 0);
  // With gapless mode off, libmpg123 does not trim encoder delay or padding, so every frame keeps
  // its full sample count and frame indices match the library's positions.
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  // Clearing all formats first and then enabling one leaves exactly this rate, channel count and
  // signed 16-bit encoding as the output.
  mpg123_format_none(mh);
  mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
  if (mpg123_open(mh, path.c_str()) != MPG123_OK) throw std::runtime_error("mpg123_open " + path);
  for (;;) {
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int r = mpg123_decode_frame(mh, &num, &audio, &bytes);
    // The new-format notice comes before audio is delivered and carries none, so decoding simply
    // goes on.
    if (r == MPG123_NEW_FORMAT) continue;
    // Any other code, the end of the stream included, stops the loop.
    if (r != MPG123_OK) break;
    // Only frames that produced bytes are stored, so an index in Frames counts audio-bearing
    // frames.
    if (bytes > 0)
      ref.Frames.emplace_back(reinterpret_cast<int16_t*>(audio), reinterpret_cast<int16_t*>(audio + bytes));
  }
  mpg123_delete(mh);
  return ref;
}

TReference Reference(const std::string& path, const TInfo& info, int channelMode = kMpegChannelBoth) {
  // Derives channels and flags from the library's own information, so both decoders are asked for
  // the same layout and rate.
  const int channels = info.Channels(channelMode);
  return Reference(path, info.SampleRate, channels,
                   FlagsFor(channelMode, info.Mode == kMpegModeSingleChannel, channels));
}

// Opens name in a new handle; the caller checks the result.
void SetAndOpen(const TStream& s, const std::string& name, TInfo& info) {
  // The information is read after the name is set and before the file is opened, so it reflects
  // what SetFileName alone produced. A failing ASSERT here only returns from this helper.
  ASSERT_EQ(Lib().SetFileName(s.H(), name.c_str()), kMpegOk) << name;
  info = GetInfo(s);
  ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
}

// Whether this process holds a descriptor on the file.
bool FileHeldOpen(const std::string& path) {
  // canonical resolves symlinks and relative parts, so the path compares equal to the absolute
  // targets of the /proc/self/fd links. Entries whose link cannot be read are skipped through ec.
  const auto target = std::filesystem::canonical(path);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && link == target) return true;
  }
  return false;
}

// The fixtures that hold MPEG audio, with what their information must say.
struct TFileCase {
  // Describes one fixture and the values its information must report. Cut marks a stream that ends
  // early; for it the frame count may be one off.
  const char* File;
  const char* Decoded;                    // what libmpg123 decodes for the reference, when not File
  int Version, SampleRate, Mode, BitRate; // BitRate 0: a VBR stream
  bool Cut;
  // Files without a Decoded entry are their own reference. The wave file is compared with the
  // plain stream it carries.
  std::string ReferenceFile() const { return Fixture(Decoded != nullptr ? Decoded : File); }
};

// The wave row names cbr-stereo-44k.mp3 as its reference, so its PCM must equal that stream's
// decoding exactly.
const TFileCase kFiles[] = {
    {"cbr-stereo-44k.mp3", nullptr, kMpegVersion1, 44100, kMpegModeJointStereo, 128, false},
    {"cbr-mono-44k-noxing.mp3", nullptr, kMpegVersion1, 44100, kMpegModeSingleChannel, 64, false},
    {"vbr-stereo-44k-xing.mp3", nullptr, kMpegVersion1, 44100, kMpegModeJointStereo, 0, false},
    {"vbr-stereo-44k-noxing.mp3", nullptr, kMpegVersion1, 44100, kMpegModeJointStereo, 0, false},
    {"mpeg2-mono-22k.mp3", nullptr, kMpegVersion2LSF, 22050, kMpegModeSingleChannel, 32, false},
    {"mpeg2-stereo-22k-vbr.mp3", nullptr, kMpegVersion2LSF, 22050, kMpegModeJointStereo, 0, false},
    {"id3v1.mp3", nullptr, kMpegVersion1, 32000, kMpegModeJointStereo, 96, false},
    {"id3v2-id3v1.mp3", nullptr, kMpegVersion1, 32000, kMpegModeJointStereo, 96, false},
    {"mp3-in-wave.wav", "cbr-stereo-44k.mp3", kMpegVersion1, 44100, kMpegModeJointStereo, 128, false},
    {"truncated.mp3", nullptr, kMpegVersion1, 44100, kMpegModeJointStereo, 0, true},
};

// ---------------------------------------------------------------------------

TEST(KoMPEG32, LoadsWithEveryEntryPoint) {
  // Missing lists the entry points the binding could not find by name; the binding also exposes a
  // version number, which must be at least 16.
  const TMpegLibrary& lib = Lib();
  EXPECT_TRUE(lib.Missing.empty()) << "missing: " << lib.Missing.front();
  EXPECT_GE(lib.Version(), 16);
  TStream s;
  // The calls the program never makes answer with a code and do nothing.
  EXPECT_NE(lib.SetFileOffset(s.H(), 10), kMpegOk);
  EXPECT_NE(lib.ScanFile(s.H()), kMpegOk);
  uint8_t tag[128] = {};
  EXPECT_NE(lib.ReadID3Tag(s.H(), tag), kMpegOk);
  // Unlike the three calls above, SetExactPosition reports success.
  EXPECT_EQ(lib.SetExactPosition(s.H(), 1), kMpegOk);
  // Handle 0 is refused. SetFileName returns the code as it is, while ReadDataBytes returns it
  // negated, because its positive results are byte counts.
  EXPECT_EQ(lib.SetFileName(0, Fixture("cbr-stereo-44k.mp3").c_str()), kMpegErrInvalidHandle);
  EXPECT_EQ(lib.ReadDataBytes(0, tag, 4), -kMpegErrInvalidHandle);
}

// Only SetFileName is called, never OpenFile, so every value here must come from the name alone.
TEST(KoMPEG32, InformationOfEachFile) {
  for (const TFileCase& c : kFiles) {
    SCOPED_TRACE(c.File);
    TStream s;
    ASSERT_EQ(Lib().SetFileName(s.H(), Fixture(c.File).c_str()), kMpegOk);
    EXPECT_FALSE(Lib().GetEmpty(s.H()));
    const TInfo info = GetInfo(s);
    EXPECT_EQ(info.Version, c.Version);
    EXPECT_EQ(info.Layer, 3);
    EXPECT_EQ(info.SampleRate, c.SampleRate);
    EXPECT_EQ(info.PlayBackRate, c.SampleRate);
    EXPECT_EQ(info.Mode, c.Mode);
    EXPECT_EQ(info.Reserved, std::vector<uint8_t>(4, 0));
    // Expected duration in ms: 1152 * 1000 / 44100 ≈ 26.12 for MPEG-1 at 44.1 kHz, and 576 * 1000
    // / 22050 ≈ 26.12 for MPEG-2 at 22.05 kHz.
    EXPECT_DOUBLE_EQ(info.FrameDuration, info.Samples() * 1000.0 / c.SampleRate);

    const TReference ref = Reference(c.ReferenceFile(), info);
    const int frames = int(ref.Frames.size());
    ASSERT_GT(frames, 20);
    // The true length is what the decoder delivers.
    const double trueMs = double(frames) * info.Samples() * 1000.0 / c.SampleRate;
    // Time may differ from that by at most one frame's duration.
    EXPECT_LE(std::abs(info.Time - trueMs), info.FrameDuration);
    // The frame count must be exact, except that a cut stream may be one frame off.
    EXPECT_LE(std::abs(info.Frames - frames), c.Cut ? 1 : 0);

    if (c.BitRate != 0) {
      EXPECT_EQ(info.BitRate, c.BitRate);
    } else {
      // The average over the stream.
      const double bytes = double(std::filesystem::file_size(c.ReferenceFile()));
      const double kbps = bytes * 8.0 / (trueMs / 1000.0) / 1000.0;
      EXPECT_NEAR(info.BitRate, kbps, kbps * 0.05);
    }
  }
}

TEST(KoMPEG32, TagIsTheRawLast128BytesWhenPresent) {
  // Two tagged files, one untagged stream and the wave file, which must report no tag.
  for (const char* file : {"id3v1.mp3", "id3v2-id3v1.mp3", "cbr-stereo-44k.mp3", "mp3-in-wave.wav"}) {
    SCOPED_TRACE(file);
    TStream s;
    ASSERT_EQ(Lib().SetFileName(s.H(), Fixture(file).c_str()), kMpegOk);
    const std::string bytes = ReadFileBytes(Fixture(file));
    const std::string tail = bytes.substr(bytes.size() - 128);
    // A tag is present when the last 128 bytes start with TAG. The test also requires this to hold
    // exactly for the files with id3 in their names.
    const bool tagged = tail.compare(0, 3, "TAG") == 0;
    EXPECT_EQ(tagged, std::string(file).find("id3") != std::string::npos);
    const std::vector<uint8_t> expected =
        tagged ? std::vector<uint8_t>(tail.begin(), tail.end()) : std::vector<uint8_t>(128, 0);
    EXPECT_EQ(GetInfo(s).Tag, expected);
  }
}

TEST(KoMPEG32, PcmEqualsTheReferenceForAnyRequestSize) {
  // The request sizes are cycled over the fixtures. 4608 is one MPEG-1 stereo frame (1152 samples
  // * 2 channels * 2 bytes) and 2304 is half of that. 1000 splits frames unevenly, 7 splits
  // samples across requests, and 65536 spans many frames.
  const int32_t chunks[] = {4608, 1000, 7, 65536, 2304};
  int k = 0;
  for (const TFileCase& c : kFiles) {
    const int32_t chunk = chunks[k++ % std::size(chunks)];
    SCOPED_TRACE(std::string(c.File) + " in requests of " + std::to_string(chunk));
    TStream s;
    TInfo info;
    SetAndOpen(s, Fixture(c.File), info);
    const TReference ref = Reference(c.ReferenceFile(), info);
    EXPECT_FALSE(Lib().GetDone(s.H()));
    const TPcm pcm = ReadAll(s, chunk);
    // The sizes are compared first, so a length mismatch reports two numbers rather than a huge
    // vector comparison.
    EXPECT_EQ(pcm.size(), ref.From(0).size());
    EXPECT_TRUE(pcm == ref.From(0));
    EXPECT_TRUE(Lib().GetDone(s.H()));
    // After the whole stream has been read, the position equals the number of frames that gave
    // audio.
    EXPECT_EQ(Lib().GetPosition(s.H()), int(ref.Frames.size()));
  }
}

TEST(KoMPEG32, SetPositionGivesTheReferenceFromThatFrame) {
  const char* files[] = {"cbr-stereo-44k.mp3", "vbr-stereo-44k-xing.mp3",  "vbr-stereo-44k-noxing.mp3",
                         "mpeg2-mono-22k.mp3", "mpeg2-stereo-22k-vbr.mp3", "id3v2-id3v1.mp3"};
  for (const char* file : files) {
    TStream s;
    TInfo info;
    SetAndOpen(s, Fixture(file), info);
    const TReference ref = Reference(Fixture(file), info);
    const int frames = int(ref.Frames.size());
    // Forward and backward jumps, to frames on both sides of a restart
    // point of the decoder, and to the first and last frames.
    for (int frame : {17, 5, 1, 0, 33, 31, 48, 47, frames - 1, 2, 63, 64, 65}) {
      if (frame >= frames) continue;
      SCOPED_TRACE(std::string(file) + " frame " + std::to_string(frame));
      // Seeking while open sets the position at once and clears Done.
      ASSERT_EQ(Lib().SetPosition(s.H(), frame), kMpegOk);
      EXPECT_EQ(Lib().GetPosition(s.H()), frame);
      EXPECT_FALSE(Lib().GetDone(s.H()));
      // 4000 bytes is not a whole number of frames for any of these streams, so reads after a seek
      // also cross frame edges.
      const TPcm pcm = ReadAll(s, 4000);
      EXPECT_EQ(pcm.size(), ref.From(std::size_t(frame)).size());
      EXPECT_TRUE(pcm == ref.From(std::size_t(frame)));
    }
    // A position set while closed is where the next opening starts.
    ASSERT_EQ(Lib().CloseFile(s.H()), kMpegOk);
    ASSERT_EQ(Lib().SetPosition(s.H(), 40), kMpegOk);
    EXPECT_EQ(Lib().GetPosition(s.H()), 40);
    ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
    EXPECT_EQ(Lib().GetPosition(s.H()), 40);
    EXPECT_TRUE(ReadAll(s, 4608) == ref.From(40)) << file;
  }
}

// Streams for seeking to every frame: the MPEG-2 and 2.5 ones at each sample
// rate, mono and stereo, whose frames nearly all take main data from earlier
// frames, and the other fixtures' streams.
struct TSeekCase {
  const char* File;
  // A nonzero rate marks an MPEG-2 or 2.5 stream, whose version and rate are checked.
  int SampleRate; // 0: not checked
  int Channels;
};

const TSeekCase kSeekCases[] = {
    {"mpeg25-mono-8k.mp3", 8000, 1},
    {"mpeg25-stereo-8k-vbr.mp3", 8000, 2},
    {"mpeg25-mono-11k-vbr.mp3", 11025, 1},
    {"mpeg25-stereo-11k.mp3", 11025, 2},
    {"mpeg2-mono-16k-crc.mp3", 16000, 1},
    {"mpeg2-stereo-16k-crc.mp3", 16000, 2},
    {"mpeg2-stereo-16k-vbr.mp3", 16000, 2},
    {"mpeg2-mono-22k-vbr.mp3", 22050, 1},
    {"mpeg2-mono-22k.mp3", 22050, 1},
    {"mpeg2-stereo-22k-vbr.mp3", 22050, 2},
    {"mpeg2-mono-24k.mp3", 24000, 1},
    {"mpeg2-stereo-24k.mp3", 24000, 2},
    {"cbr-stereo-44k.mp3", 0, 2},
    {"cbr-mono-44k-noxing.mp3", 0, 1},
    {"vbr-stereo-44k-xing.mp3", 0, 2},
    {"vbr-stereo-44k-noxing.mp3", 0, 2},
    {"id3v2-id3v1.mp3", 0, 2},
};

TEST(KoMPEG32, SeekToAnyFrameGivesExactlyTheSamplesOfADecodingFromTheStart) {
  for (const TSeekCase& c : kSeekCases) {
    SCOPED_TRACE(c.File);
    TStream s;
    TInfo info;
    SetAndOpen(s, Fixture(c.File), info);
    if (c.SampleRate != 0) {
      // MPEG-2.5 streams must also report kMpegVersion2LSF.
      EXPECT_EQ(info.Version, kMpegVersion2LSF);
      EXPECT_EQ(info.SampleRate, c.SampleRate);
    }
    EXPECT_EQ(info.Channels(), c.Channels);
    const TReference ref = Reference(Fixture(c.File), info);
    const int frames = int(ref.Frames.size());
    // More than 50 frames, so seeks land well past the start of each stream.
    ASSERT_GT(frames, 50);
    // Collects every failing frame instead of stopping at the first, so one run shows the whole
    // pattern of bad seeks.
    std::string wrong; // the frames whose seek went wrong, with the largest error
    for (int frame = 0; frame < frames; ++frame) {
      ASSERT_EQ(Lib().SetPosition(s.H(), frame), kMpegOk) << frame;
      const TPcm pcm = ReadAll(s, 4096);
      const TPcm expected = ref.From(std::size_t(frame));
      if (pcm == expected) continue;
      int largest = 0;
      // The largest absolute difference over the common length. int16 values promote to int before
      // subtracting, so the difference cannot overflow. An entry reads like " 12(length)(340)"
      // when the sizes also differ.
      for (std::size_t k = 0; k < std::min(pcm.size(), expected.size()); ++k)
        largest = std::max(largest, std::abs(pcm[k] - expected[k]));
      wrong += " " + std::to_string(frame) + (pcm.size() != expected.size() ? "(length)" : "") + "(" +
               std::to_string(largest) + ")";
    }
    EXPECT_EQ(wrong, "") << "seeks to these frames gave other samples (largest difference)";
  }
}

TEST(KoMPEG32, PositionAdvancesOncePerFrameDeliveredAndDoneComesWithTheLastPcm) {
  TStream s;
  TInfo info;
  SetAndOpen(s, Fixture("vbr-stereo-44k-xing.mp3"), info);
  const TReference ref = Reference(Fixture("vbr-stereo-44k-xing.mp3"), info);
  // One frame of PCM in bytes: 1152 samples * 2 channels * 2 bytes = 4608 for this MPEG-1 stereo
  // stream.
  const int32_t frameBytes = info.Samples() * info.Channels() * 2;
  std::vector<uint8_t> buffer(std::size_t(frameBytes) * 2);
  const int frames = int(ref.Frames.size());

  // Half a frame does not move the position; the other half does.
  EXPECT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), frameBytes / 2), frameBytes / 2);
  EXPECT_EQ(Lib().GetPosition(s.H()), 0);
  EXPECT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), frameBytes / 2), frameBytes / 2);
  EXPECT_EQ(Lib().GetPosition(s.H()), 1);
  // Frame 0 was read in halves, so the loop starts at frame 1, and each read of exactly one frame
  // must match that reference frame byte for byte.
  for (int frame = 1; frame < frames; ++frame) {
    EXPECT_FALSE(Lib().GetDone(s.H())) << frame;
    ASSERT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), frameBytes), frameBytes);
    EXPECT_EQ(Lib().GetPosition(s.H()), frame + 1);
    EXPECT_EQ(std::memcmp(buffer.data(), ref.Frames[std::size_t(frame)].data(), std::size_t(frameBytes)), 0);
  }
  // Done is already true after the read that delivered the last frame, before any read returns 0.
  EXPECT_TRUE(Lib().GetDone(s.H())) << "the read that delivered the last frame reports the end";
  EXPECT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), frameBytes), 0);
  EXPECT_TRUE(Lib().GetDone(s.H()));
  EXPECT_EQ(Lib().GetPosition(s.H()), frames);

  // Beyond the end: nothing is left.
  ASSERT_EQ(Lib().SetPosition(s.H(), frames + 100), kMpegOk);
  EXPECT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), frameBytes), 0);
  EXPECT_TRUE(Lib().GetDone(s.H()));

  // Reset rewinds; closing keeps the position and reopening continues there.
  ASSERT_EQ(Lib().ResetFile(s.H()), kMpegOk);
  EXPECT_EQ(Lib().GetPosition(s.H()), 0);
  EXPECT_FALSE(Lib().GetDone(s.H()));
  // Reading two frames after the reset moves the position to 2, which Close must keep.
  ASSERT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), frameBytes * 2), frameBytes * 2);
  EXPECT_EQ(std::memcmp(buffer.data(), ref.Frames[0].data(), std::size_t(frameBytes)), 0);
  ASSERT_EQ(Lib().CloseFile(s.H()), kMpegOk);
  EXPECT_EQ(Lib().GetPosition(s.H()), 2);
  // While closed, a read returns the negated not-open code.
  EXPECT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), frameBytes), -kMpegErrNotOpen);
  ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
  ASSERT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), frameBytes), frameBytes);
  EXPECT_EQ(std::memcmp(buffer.data(), ref.Frames[2].data(), std::size_t(frameBytes)), 0);
}

TEST(KoMPEG32, FileIsHeldOnlyWhileOpen) {
  const std::string file = Fixture("cbr-stereo-44k.mp3");
  TStream s;
  ASSERT_EQ(Lib().SetFileName(s.H(), file.c_str()), kMpegOk);
  // The information was gathered without keeping a descriptor on the file.
  EXPECT_FALSE(FileHeldOpen(file)) << "the information needs no open file";
  ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
  EXPECT_TRUE(FileHeldOpen(file));
  ASSERT_EQ(Lib().CloseFile(s.H()), kMpegOk);
  EXPECT_FALSE(FileHeldOpen(file));
  ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
  // Clear releases the open file and empties the handle.
  ASSERT_EQ(Lib().Clear(s.H()), kMpegOk);
  EXPECT_FALSE(FileHeldOpen(file));
  EXPECT_TRUE(Lib().GetEmpty(s.H()));
}

TEST(KoMPEG32, ChannelModes) {
  const std::string stereo = Fixture("cbr-stereo-44k.mp3");
  TStream s;
  ASSERT_EQ(Lib().SetFileName(s.H(), stereo.c_str()), kMpegOk);
  const TInfo info = GetInfo(s);
  // Both channels of the stereo stream, interleaved left then right; the mono modes are checked
  // against them.
  const TPcm both = Reference(stereo, info).From(0);

  struct TCase {
    uint8_t Mode;
    int Channels;
  };
  for (const TCase c : {TCase{kMpegChannelLeft, 1}, TCase{kMpegChannelRight, 1},
                        TCase{kMpegChannelDownMix, 1}, TCase{kMpegChannelBoth, 2}}) {
    SCOPED_TRACE(int(c.Mode));
    // The mode is set while closed. GetChannelMode both returns the mode and writes it through the
    // pointer.
    ASSERT_EQ(Lib().SetChannelMode(s.H(), c.Mode), kMpegOk);
    uint8_t mode = 99;
    EXPECT_EQ(Lib().GetChannelMode(s.H(), &mode), c.Mode);
    EXPECT_EQ(mode, c.Mode);
    ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
    // (c.Mode + 1) % 4 is another valid mode; changing the mode while the file is open is refused.
    EXPECT_EQ(Lib().SetChannelMode(s.H(), (c.Mode + 1) % 4), kMpegErrFileOpen);
    const TPcm pcm = ReadAll(s, 4608);
    ASSERT_EQ(Lib().CloseFile(s.H()), kMpegOk);
    // Close keeps the position, so Reset rewinds it and the next round reads from frame 0.
    ASSERT_EQ(Lib().ResetFile(s.H()), kMpegOk);

    EXPECT_TRUE(pcm == Reference(stereo, info, c.Mode).From(0));
    // A one-channel read holds half the stereo samples: 2 / 1 = 2 times pcm.size() must equal
    // both.size(), and for stereo 2 / 2 = 1.
    ASSERT_EQ(pcm.size() * std::size_t(2 / c.Channels), both.size());
    // The two tones are told apart: each mode picks or mixes the right ones.
    std::size_t wrong = 0;
    // The mono modes allow a difference of 1 for rounding. For example, l = 100 and r = -51 give
    // (100 + -51) / 2 = 24, so a mixed sample of 25 still passes. Stereo must match exactly.
    for (std::size_t k = 0; k < pcm.size() / c.Channels; ++k) {
      const int l = both[2 * k], r = both[2 * k + 1];
      switch (c.Mode) {
      case kMpegChannelLeft: wrong += std::abs(pcm[k] - l) > 1; break;
      case kMpegChannelRight: wrong += std::abs(pcm[k] - r) > 1; break;
      case kMpegChannelDownMix: wrong += std::abs(pcm[k] - (l + r) / 2) > 1; break;
      default: wrong += pcm[2 * k] != l || pcm[2 * k + 1] != r; break;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
  // 4 lies outside the four modes used above.
  EXPECT_EQ(Lib().SetChannelMode(s.H(), 4), kMpegErrInvalidParameter);

  // A mono stream gives one channel in every mode.
  const std::string mono = Fixture("mpeg2-mono-22k.mp3");
  // A new name on the closed handle replaces the stereo stream; the channel mode stays as last
  // set.
  ASSERT_EQ(Lib().SetFileName(s.H(), mono.c_str()), kMpegOk);
  const TPcm monoRef = Reference(mono, GetInfo(s)).From(0);
  // Both the default mode and left must give the single channel unchanged.
  for (uint8_t mode : {kMpegChannelBoth, kMpegChannelLeft}) {
    ASSERT_EQ(Lib().SetChannelMode(s.H(), mode), kMpegOk);
    ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
    EXPECT_TRUE(ReadAll(s, 4096) == monoRef) << int(mode);
    ASSERT_EQ(Lib().CloseFile(s.H()), kMpegOk);
    ASSERT_EQ(Lib().ResetFile(s.H()), kMpegOk);
  }
}

TEST(KoMPEG32, FilesThatHoldNoMpegAudioGiveTheirCodes) {
  TempDir dir;
  std::string noise(20000, '\0');
  // A fixed seed gives the same bytes on every run; each step keeps the top byte of the new state.
  uint32_t seed = 12345;
  for (char& ch : noise) {
    seed = seed * 1103515245u + 12345u;
    ch = char(seed >> 24);
  }
  WriteFileBytes(dir.File("noise.mp3"), noise);
  // A FIFO with no writer; opening it for reading would normally block.
  ASSERT_EQ(mkfifo(dir.File("pipe.mp3").c_str(), 0600), 0);

  struct TCase {
    std::string Name;
    int32_t Code;
  };
  const TCase cases[] = {
      {Fixture("empty.mp3"), kMpegErrNotMpeg},
      {Fixture("not-mpeg.mp3"), kMpegErrNotMpeg},
      {Fixture("pcm8-mono.wav"), kMpegErrNotMpeg},
      {Fixture("pcm16-stereo.wav"), kMpegErrNotMpeg},
      {Fixture("pcm16-info.wav"), kMpegErrNotMpeg},
      {dir.File("noise.mp3"), kMpegErrNotMpeg},
      {dir.File("missing.mp3"), kMpegErrCannotOpen},
      {dir.Path().string(), kMpegErrCannotOpen},
      // A named pipe is refused without waiting for a writer.
      {dir.File("pipe.mp3"), kMpegErrCannotOpen},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStream s;
    // A stream set before is forgotten.
    ASSERT_EQ(Lib().SetFileName(s.H(), Fixture("cbr-stereo-44k.mp3").c_str()), kMpegOk);
    // Setting a failing name must drop the good stream set just before: the handle becomes empty,
    // its name reads back empty, and every call that needs a stream refuses.
    EXPECT_EQ(Lib().SetFileName(s.H(), c.Name.c_str()), c.Code);
    EXPECT_TRUE(Lib().GetEmpty(s.H()));
    char name[kMpegFileNameSize] = "x";
    EXPECT_EQ(Lib().GetFileName(s.H(), name, sizeof name), kMpegOk);
    EXPECT_STREQ(name, "");
    std::vector<uint8_t> record(kMpegInfoSize, 0xAB);
    EXPECT_EQ(Lib().GetFileInfo(s.H(), record.data()), kMpegErrNoStream);
    // Even on failure the whole record is overwritten, with zeros.
    EXPECT_EQ(record, std::vector<uint8_t>(kMpegInfoSize, 0));
    EXPECT_EQ(Lib().OpenFile(s.H()), kMpegErrNoStream);
    EXPECT_EQ(Lib().SetPosition(s.H(), 3), kMpegErrNoStream);
    EXPECT_EQ(Lib().ReadDataBytes(s.H(), record.data(), 4), -kMpegErrNotOpen);
  }
  TStream s;
  // An empty name is accepted and leaves the handle empty.
  EXPECT_EQ(Lib().SetFileName(s.H(), ""), kMpegOk);
  EXPECT_TRUE(Lib().GetEmpty(s.H()));
}

TEST(KoMPEG32, WaveFormatTagDecides) {
  TempDir dir;
  const std::string wave = ReadFileBytes(Fixture("mp3-in-wave.wav"));
  // In a RIFF chunk, 8 bytes after the start of "fmt " come the 4-byte chunk id and 4-byte size,
  // so this lands on the low byte of the format tag.
  const std::size_t tagAt = wave.find("fmt ") + 8;
  ASSERT_EQ(uint8_t(wave[tagAt]), 0x55);
  // Only the low byte is patched. Two tag values must be accepted as MPEG and two refused.
  for (const auto& [tag, code] : {std::pair{0x55, kMpegOk}, std::pair{0x50, kMpegOk},
                                  std::pair{0x01, kMpegErrNotMpeg}, std::pair{0x02, kMpegErrNotMpeg}}) {
    std::string bytes = wave;
    bytes[tagAt] = char(tag);
    WriteFileBytes(dir.File("t.wav"), bytes);
    TStream s;
    EXPECT_EQ(Lib().SetFileName(s.H(), dir.File("t.wav").c_str()), int32_t(code)) << tag;
  }
}

TEST(KoMPEG32, DamagedStreamIsDecodedPastTheDamage) {
  TempDir dir;
  std::string bytes = ReadFileBytes(Fixture("cbr-stereo-44k.mp3"));
  // Garbage over a few frames in the middle (sync-like bytes included), and
  // a torn frame header at the end.
  for (std::size_t k = 12000; k < 13500; ++k) bytes[k] = char((k * 37) ^ (k % 3 ? 0xFF : 0xE2));
  bytes += std::string("\xFF\xFB\x90", 3);
  WriteFileBytes(dir.File("damaged.mp3"), bytes);

  TStream s;
  TInfo info;
  SetAndOpen(s, dir.File("damaged.mp3"), info);
  const TReference clean = Reference(Fixture("cbr-stereo-44k.mp3"), info);
  const TPcm pcm = ReadAll(s, 4608);
  EXPECT_TRUE(Lib().GetDone(s.H()));
  // The PCM length of one frame, taken from the clean decoding; losses are counted in whole frames
  // of this size.
  const std::size_t frameSamples = clean.Frames[0].size();
  EXPECT_EQ(pcm.size() % frameSamples, 0u);
  // Only the damaged frames (and those whose bits they held) are lost; the
  // start is untouched.
  EXPECT_GE(pcm.size() / frameSamples, clean.Frames.size() - 8);
  EXPECT_LE(pcm.size() / frameSamples, clean.Frames.size());
  // The first frame lies before the damage and must come out unchanged.
  EXPECT_TRUE(std::equal(clean.Frames[0].begin(), clean.Frames[0].end(), pcm.begin()));
  // Seeking into and past the damage works too.
  for (int frame : {30, 40, 70}) {
    EXPECT_EQ(Lib().SetPosition(s.H(), frame), kMpegOk);
    // Each seek only needs to deliver some PCM; its exact values are not compared.
    EXPECT_FALSE(ReadAll(s, 4608).empty());
  }
}

TEST(KoMPEG32, VbrHeaderIsTrustedOnlyWhenTheFileHoldsItsBytes) {
  TempDir dir;
  // A VBRI header frame (a silent frame, as such encoders write it) in front
  // of a stream without a header.
  const std::string stream = ReadFileBytes(Fixture("vbr-stereo-44k-noxing.mp3"));
  // Counts the frames of the stream behind the header with libmpg123, forcing stereo at 44100 Hz.
  const int streamFrames =
      int(Reference(Fixture("vbr-stereo-44k-noxing.mp3"), 44100, 2, MPG123_FORCE_STEREO).Frames.size());
  // Writes v as four big-endian bytes starting at position at.
  auto be32 = [](std::string& s, std::size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + std::size_t(k)] = char(v >> (24 - 8 * k));
  };
  // Builds a 417-byte header frame. The VBRI tag sits at offset 36 and its version at 41, followed
  // by big-endian byte and frame counts at 46 and 50. The frame is placed in front of the stream.
  auto vbriFile = [&](uint32_t bytes, uint32_t frames) {
    std::string frame(417, '\0'); // MPEG-1 layer 3, 128 kbit/s, 44.1 kHz
    frame.replace(0, 4, "\xFF\xFB\x90\x64", 4);
    frame.replace(36, 4, "VBRI");
    frame[41] = 1; // version
    be32(frame, 46, bytes);
    be32(frame, 50, frames);
    return frame + stream;
  };
  const uint32_t total = uint32_t(417 + stream.size());
  // The byte count matches the file exactly, and the frame count is made 50 more than the real
  // one, so only a trusted header can produce it.
  WriteFileBytes(dir.File("vbri.mp3"), vbriFile(total, uint32_t(streamFrames + 50)));
  // The header claims 10000 more bytes than the file holds, so its count must be ignored and the
  // frames counted instead.
  WriteFileBytes(dir.File("vbri-cut.mp3"), vbriFile(total + 10000, uint32_t(streamFrames + 50)));

  struct TCase {
    std::string File;
    int Frames;
  };
  const int xingCutFrames =
      int(Reference(Fixture("truncated.mp3"), 44100, 2, MPG123_FORCE_STEREO).Frames.size());
  const TCase cases[] = {
      {Fixture("vbr-stereo-44k-xing.mp3"), 116},    // the Xing header's count
      {Fixture("truncated.mp3"), xingCutFrames},    // counted: the header announces more than is there
      {dir.File("vbri.mp3"), streamFrames + 50},    // the VBRI header's count
      {dir.File("vbri-cut.mp3"), streamFrames + 1}, // counted, the VBRI frame included
  };
  for (const TCase& c : cases) {
    TStream s;
    ASSERT_EQ(Lib().SetFileName(s.H(), c.File.c_str()), kMpegOk) << c.File;
    const TInfo info = GetInfo(s);
    EXPECT_EQ(info.Frames, c.Frames) << c.File;
    // Time is the frame count in ms at 1152 samples per frame, rounded. For example, 116 frames
    // give 133632000 / 44100 ≈ 3030.2 → 3030.
    EXPECT_EQ(info.Time, int(std::lround(c.Frames * 1152 * 1000.0 / 44100))) << c.File;
  }
  // The VBRI frame plays as the silent frame it is.
  TStream s;
  TInfo info;
  SetAndOpen(s, dir.File("vbri.mp3"), info);
  // libmpg123 decodes the header frame as audio too, so the whole file must match from frame 0.
  EXPECT_TRUE(ReadAll(s, 4608) == Reference(dir.File("vbri.mp3"), info).From(0));
}

TEST(KoMPEG32, TrailingBytesAreNotAudio) {
  TStream s;
  const std::string file = Fixture("id3v1.mp3");
  ASSERT_EQ(Lib().SetFileName(s.H(), file.c_str()), kMpegOk);
  const TInfo whole = GetInfo(s);
  // A negative trailing size is refused.
  EXPECT_EQ(Lib().SetTrailingHeader(s.H(), -1), kMpegErrInvalidParameter);
  // 96 kbit/s frames at 32 kHz are 432 bytes: 1000 bytes before the tag
  // take the last two frames and part of a third.
  ASSERT_EQ(Lib().SetTrailingHeader(s.H(), 1000), kMpegOk);
  const TInfo cut = GetInfo(s);
  // With 1000 bytes excluded, two whole frames and part of a third are lost, so three fewer frames
  // are counted.
  EXPECT_EQ(cut.Frames, whole.Frames - 3);
  // The excluded bytes do not change where the tag is read.
  EXPECT_EQ(cut.Tag, whole.Tag);
  ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
  TPcm expected = Reference(file, whole).From(0);
  // The full reference cut after cut.Frames stereo frames of 1152 samples each.
  expected.resize(std::size_t(cut.Frames) * 1152 * 2);
  EXPECT_TRUE(ReadAll(s, 4608) == expected);
  // A name set later is measured the same way.
  ASSERT_EQ(Lib().SetFileName(s.H(), file.c_str()), kMpegOk);
  EXPECT_EQ(GetInfo(s).Frames, cut.Frames);
}

TEST(KoMPEG32, FileNameIsUtf8AndCutSafely) {
  TempDir dir;
  const std::string name = dir.File("Gr\xC3\xB6\xC3\x9F"
                                    "e \xE2\x99\xAB.mp3");
  std::filesystem::copy_file(Fixture("mpeg2-mono-22k.mp3"), name);
  TStream s;
  ASSERT_EQ(Lib().SetFileName(s.H(), name.c_str()), kMpegOk);
  char buffer[kMpegFileNameSize];
  ASSERT_EQ(Lib().GetFileName(s.H(), buffer, sizeof buffer), kMpegOk);
  // The full name must come back byte for byte.
  EXPECT_EQ(std::string(buffer), name);

  // Cut inside the three-byte note: it is left out whole.
  const std::size_t noteAt = name.find("\xE2\x99\xAB");
  // With the terminator, the name up to the note needs noteAt + 1 bytes and the whole note noteAt
  // + 4. Every size tried here therefore leaves only the text before the note.
  for (std::size_t size : {noteAt + 1, noteAt + 2, noteAt + 3}) {
    std::vector<char> small(size + 4, 'z');
    ASSERT_EQ(Lib().GetFileName(s.H(), small.data(), int32_t(size)), kMpegOk);
    EXPECT_EQ(std::string(small.data()), name.substr(0, noteAt)) << size;
    // The byte at index size must stay 'z': nothing is written beyond the given size.
    EXPECT_EQ(small[size], 'z') << "wrote past the buffer";
  }
  buffer[0] = 'x';
  // A size of 1 leaves room for the terminator alone.
  EXPECT_EQ(Lib().GetFileName(s.H(), buffer, 1), kMpegOk);
  EXPECT_EQ(buffer[0], 0);
  // A size of 0 and a null buffer are both refused.
  EXPECT_EQ(Lib().GetFileName(s.H(), buffer, 0), kMpegErrInvalidParameter);
  EXPECT_EQ(Lib().GetFileName(s.H(), nullptr, 10), kMpegErrInvalidParameter);
}

TEST(KoMPEG32, ErrorTexts) {
  char text[kMpegFileNameSize];
  // Every code from kMpegOk to kMpegErrLast must have a text, given as it is and negated, as
  // ReadDataBytes returns it.
  for (int32_t code = kMpegOk; code <= kMpegErrLast; ++code) {
    for (int32_t asGiven : {code, -code}) {
      std::memset(text, 0, sizeof text);
      EXPECT_EQ(Lib().GetErrorText(asGiven, text, sizeof text), 0) << asGiven;
      EXPECT_GT(std::strlen(text), 3u) << asGiven;
    }
  }
  std::strcpy(text, "old");
  // An unknown code fails and leaves an empty string, not the old contents.
  EXPECT_NE(Lib().GetErrorText(kMpegErrLast + 1, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  // INT32_MIN has no positive counterpart in int32_t and must still be refused.
  EXPECT_NE(Lib().GetErrorText(INT32_MIN, text, sizeof text), 0);
  char small[5] = "zzzz";
  // Size 3 keeps two characters and the terminator; small[3] must stay 'z'.
  EXPECT_EQ(Lib().GetErrorText(kMpegErrNotMpeg, small, 3), 0);
  EXPECT_EQ(std::strlen(small), 2u);
  EXPECT_EQ(small[3], 'z');
}

// ---------------------------------------------------------------------------
// Callbacks

struct TCallbackLog {
  // Calls counts the invocations; Handle and Thread record the last one.
  int Calls = 0;
  TMpegHandle Handle = 0;
  std::thread::id Thread;
  int FramesSeen = 0; // the information read back from inside the callback
};

void LogInfo(intptr_t handle, intptr_t data) {
  // data carries a TCallbackLog pointer, turned back into it here.
  auto* log = reinterpret_cast<TCallbackLog*>(data);
  ++log->Calls;
  log->Handle = handle;
  log->Thread = std::this_thread::get_id();
  uint8_t record[kMpegInfoSize];
  // Reads the information through the same handle from inside the callback, so the handle must
  // accept calls while its callback runs.
  if (Lib().GetFileInfo(handle, record) == kMpegOk) log->FramesSeen = DecodeInfo(record).Frames;
}

struct TCallbackFailure {};

void Throw(intptr_t, intptr_t) { throw TCallbackFailure(); }

TEST(KoMPEG32, InfoCallbackRunsInSetFileNameOnTheCallersThread) {
  TCallbackLog log;
  TStream s(LogInfo, reinterpret_cast<intptr_t>(&log));
  ASSERT_EQ(Lib().SetFileName(s.H(), Fixture("vbr-stereo-44k-xing.mp3").c_str()), kMpegOk);
  EXPECT_EQ(log.Calls, 1);
  EXPECT_EQ(log.Handle, s.H());
  EXPECT_EQ(log.Thread, std::this_thread::get_id());
  // 116 is the Xing header's frame count for this fixture, as the VBR test also expects.
  EXPECT_EQ(log.FramesSeen, 116) << "the information is ready when the callback runs";

  // Nothing for a failure, nor while decoding.
  EXPECT_EQ(Lib().SetFileName(s.H(), Fixture("not-mpeg.mp3").c_str()), kMpegErrNotMpeg);
  ASSERT_EQ(Lib().SetFileName(s.H(), Fixture("cbr-stereo-44k.mp3").c_str()), kMpegOk);
  ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
  ReadAll(s, 10000);
  // Only the two successful SetFileName calls count; opening and reading must not call the info
  // callback.
  EXPECT_EQ(log.Calls, 2);
}

TEST(KoMPEG32, WhatTheCallbackThrowsReachesTheCaller) {
  TStream s(Throw, 0);
  // The exception passes through the library back to this caller.
  EXPECT_THROW(Lib().SetFileName(s.H(), Fixture("cbr-stereo-44k.mp3").c_str()), TCallbackFailure);
  // The handle is not left locked or half set.
  EXPECT_FALSE(Lib().GetEmpty(s.H()));
  // 78 is the frame count this stream must report, showing that the information was stored before
  // the callback threw.
  EXPECT_EQ(GetInfo(s).Frames, 78);
  ASSERT_EQ(Lib().OpenFile(s.H()), kMpegOk);
  EXPECT_FALSE(ReadAll(s, 4608).empty());
}

TEST(KoMPEG32, DecodeCallbackFollowsReadsThatDecoded) {
  TCallbackLog log;
  TStream s;
  TInfo info;
  SetAndOpen(s, Fixture("cbr-stereo-44k.mp3"), info);
  // The decode callback is set separately, after opening, and takes the same callback signature.
  ASSERT_EQ(Lib().SetDecodeCallback(s.H(), LogInfo, reinterpret_cast<intptr_t>(&log)), kMpegOk);
  std::vector<uint8_t> buffer(4608);
  // 4608 bytes is one frame here, and the read that decoded it makes exactly one call.
  ASSERT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), 4608), 4608);
  EXPECT_EQ(log.Calls, 1);
  EXPECT_EQ(log.Handle, s.H());
  // A null callback stops the calls.
  ASSERT_EQ(Lib().SetDecodeCallback(s.H(), nullptr, 0), kMpegOk);
  ASSERT_EQ(Lib().ReadDataBytes(s.H(), buffer.data(), 4608), 4608);
  EXPECT_EQ(log.Calls, 1);
}

// ---------------------------------------------------------------------------
// Threads

TEST(KoMPEG32, TwoHandlesDecodeOnTwoThreadsAtOnce) {
  const char* files[2] = {"vbr-stereo-44k-xing.mp3", "mpeg2-stereo-22k-vbr.mp3"};
  // Each thread writes only its own element, and both are read after the joins.
  bool same[2] = {false, false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        TStream s;
        TInfo info;
        SetAndOpen(s, Fixture(files[t]), info);
        const TReference ref = Reference(Fixture(files[t]), info);
        // Each round seeks to a different frame (10, 11 or 12) on a fresh handle.
        ASSERT_EQ(Lib().SetPosition(s.H(), 10 + round), kMpegOk);
        // The request sizes, 3000 and 3001 bytes, differ between the threads.
        same[t] = ReadAll(s, 3000 + t) == ref.From(std::size_t(10 + round));
        // A mismatch ends this thread's rounds, leaving false behind. An ASSERT failure above
        // returns from the lambda too.
        if (!same[t]) return;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}

TEST(KoMPEG32, OneHandleSharedByAReaderAndAPositioningThread) {
  TStream s;
  TInfo info;
  SetAndOpen(s, Fixture("cbr-stereo-44k.mp3"), info);
  const TReference ref = Reference(Fixture("cbr-stereo-44k.mp3"), info);
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0};
  // Reads as fast as it can on the same handle while the main thread seeks, closes and reopens it.
  std::thread reader([&] {
    std::vector<uint8_t> buffer(4608);
    while (!stop) {
      const int32_t n = Lib().ReadDataBytes(s.H(), buffer.data(), int32_t(buffer.size()));
      // Reads while the file is closed answer "not open"; nothing else may fail.
      if ((n < 0 && n != -kMpegErrNotOpen) || n > int32_t(buffer.size())) ++badReads;
    }
  });
  for (int k = 0; k < 200; ++k) {
    // (k * 7) % 80 jumps around frames 0 to 79; for example, k = 12 gives 84 % 80 = 4.
    EXPECT_EQ(Lib().SetPosition(s.H(), (k * 7) % 80), kMpegOk);
    EXPECT_GE(Lib().GetPosition(s.H()), 0);
    // The result is ignored; the call only adds concurrent access to the handle.
    Lib().GetDone(s.H());
    // Runs at k = 0, 50, 100 and 150, so the file is closed and reopened four times under the
    // reader.
    if (k % 50 == 0) {
      EXPECT_EQ(Lib().CloseFile(s.H()), kMpegOk);
      EXPECT_EQ(Lib().OpenFile(s.H()), kMpegOk);
    }
  }
  // The reader is stopped and joined before the final read, so that read runs alone.
  stop = true;
  reader.join();
  EXPECT_EQ(badReads.load(), 0);
  ASSERT_EQ(Lib().SetPosition(s.H(), 20), kMpegOk);
  // After all that traffic, a seek and a full read must still equal the reference from frame 20.
  EXPECT_TRUE(ReadAll(s, 4608) == ref.From(20));
}

} // namespace
