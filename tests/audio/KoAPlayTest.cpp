/*
 * Tests TKoAudioPlayer end to end against a test audio environment. With a capture target,
 * TAudioEnv writes what the device receives to a wave file. The "null" target is used where output
 * must be paced in real time and need not be kept. Each test sets up a player, counts its events
 * through TEvents, calls Play and pumps messages with PumpUntil until a stop is reported. It then
 * compares the captured PCM with a direct TKoMpeg decoding, with reference wave decodings, or with
 * envref's independent model of the envelope. Other tests steer pause, restart, seeks, pitch and
 * file changes during play, and one reads and writes the player's layout.
 */
#include "audio/KoAPlay.h"

#include "audio/KoMPEG.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Messages.h"
#include "support/WaveTestSupport.h"
#include "support/TestSupport.h"

#include "EnvelopeReference.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::ReadFileBytes;
using wavetest::CapturedData;
using wavetest::TAudioEnv;

namespace {

using testsupport::Fixture;

const char* const kStereoMp3 = "cbr-stereo-44k.mp3";

// The file's whole PCM, decoded directly.
std::string DecodeMpeg(const std::string& file) {
  TKoMpeg mpeg;
  mpeg.SetFileName(Fixture(file));
  mpeg.OpenFile();
  std::string pcm;
  std::vector<char> buffer(65536);
  for (;;) {
    // Reads until ReadData returns 0 or less and keeps every chunk. The result is what the device
    // should receive from a whole-file play.
    const std::int32_t n = mpeg.ReadData(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    if (n <= 0) break;
    pcm.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return pcm;
}

struct TEvents {
  // Counters the tests read after pumping; each handler only increments its own count.
  int Starts = 0, Stops = 0, Pauses = 0, Restarts = 0, Changes = 0;
  void Attach(TKoAudioPlayer& player) {
    player.OnStart = [this](TObject*) { ++Starts; };
    player.OnStop = [this](TObject*) { ++Stops; };
    player.OnPause = [this](TObject*) { ++Pauses; };
    player.OnRestart = [this](TObject*) { ++Restarts; };
    player.OnChange = [this](TObject*) { ++Changes; };
  }
};

} // namespace

TEST(TKoAudioPlayer, PlaysAFileWholeToTheDeviceAndStopsOnce) {
  // Both callback modes must deliver the same data and exactly one stop.
  for (const TKoCBMode mode : {cmThread, cmWindow}) {
    testsupport::TempDir dir;
    TAudioEnv audio("capture-fast:" + dir.File("out.wav"));
    TKoAudioPlayer player(nullptr);
    TEvents events;
    events.Attach(player);
    player.SetCallBackMode(mode);
    player.SetNumBuffers(8);
    player.SetFileName(Fixture(kStereoMp3));
    // Loading a file raises one change event before any play.
    EXPECT_EQ(events.Changes, 1);
    player.Play();
    EXPECT_EQ(events.Starts, 1);
    ASSERT_TRUE(PumpUntil([&] { return events.Stops > 0; }, 10s)) << int(mode);
    // Pumping on after the stop gives a second stop event a chance to appear.
    PumpFor(50ms);
    EXPECT_EQ(events.Stops, 1);
    EXPECT_EQ(player.State(), 0u);
    EXPECT_EQ(CapturedData(dir.File("out.wav")), DecodeMpeg(kStereoMp3)) << int(mode);
  }
}

// Below the player: records each played buffer it is handed.
class TPlayedRecorder : public TKoDSPComponent {
public:
  // Records each header before forwarding it, so the order of entries matches the order in which
  // buffers pass down the chain.
  TPlayedRecorder() : TKoDSPComponent(nullptr) { SetAllowInputLink(true); }
  void BufferReady(WAVEHDR* lpWaveHdr) override {
    Seen.emplace_back("output", lpWaveHdr);
    TKoDSPComponent::BufferReady(lpWaveHdr);
  }
  // Who saw which header, in order (the wave-out thread writes, the test
  // reads after the stop).
  std::vector<std::pair<std::string, WAVEHDR*>> Seen;
};

TEST(TKoAudioPlayer, OnDataSeesEachPlayedBufferOnceBeforeItsOutputWhateverTheDeviceHooks) {
  testsupport::TempDir dir;
  TAudioEnv audio("capture-fast:" + dir.File("out.wav"));
  TKoAudioPlayer player(nullptr);
  TEvents events;
  events.Attach(player);
  TPlayedRecorder below;
  player.SetOutput(&below);
  player.SetCallBackMode(cmThread);
  player.SetNumBuffers(4);
  player.SetFileName(Fixture(kStereoMp3));
  std::string heard;
  // OnData writes into the recorder's list, so that one list shows, for each header, whether data
  // came before output.
  player.OnData = [&](TObject* sender, WAVEHDR* header) {
    EXPECT_EQ(sender, &player);
    below.Seen.emplace_back("data", header);
    heard.append(header->lpData, header->dwBufferLength);
  };
  // A hook of the application's own on the device takes nothing from the player.
  int deviceHooked = 0;
  player.WaveOut().OnBufferReady = [&](TObject*, WAVEHDR*) { ++deviceHooked; };
  player.Play();
  ASSERT_TRUE(PumpUntil([&] { return events.Stops > 0; }, 10s));
  EXPECT_EQ(heard, DecodeMpeg(kStereoMp3));
  // Entries must come in data/output pairs. One device callback per pair shows that the
  // application's hook ran once per buffer without taking buffers from the player.
  ASSERT_EQ(below.Seen.size() % 2, 0u);
  EXPECT_EQ(deviceHooked, static_cast<int>(below.Seen.size() / 2));
  for (std::size_t i = 0; i + 1 < below.Seen.size(); i += 2) {
    EXPECT_EQ(below.Seen[i].first, "data") << i;
    EXPECT_EQ(below.Seen[i + 1].first, "output") << i;
    EXPECT_EQ(below.Seen[i].second, below.Seen[i + 1].second) << i;
  }
  // Unlinks the recorder; it is declared after the player, so it is destroyed first.
  player.SetOutput(nullptr);
}

TEST(TKoAudioPlayer, PlaysTheRangeThroughItsEnvelopeToTheDevice) {
  // Start, end, fades, volume and panning set on the player; what the device
  // receives is compared with the decoder's PCM shaped by an envelope worked
  // out independently.
  const envref::TEnvelopeCase cases[] = {
      {"from 500 ms, fade-out before the end", kStereoMp3, 500, 250, 300, 1500, 12000, 16384, 2048},
      {"loud and panned left", kStereoMp3, 200, 100, 200, 1700, 32768, -20000, 2048},
      {"mono, automatic end", "cbr-mono-44k-noxing.mp3", 100, 150, 150, -1, 20000, 10000, 2048},
  };
  for (const envref::TEnvelopeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const envref::TMpegReference ref = envref::ReadMpeg(c.File);
    testsupport::TempDir dir;
    TAudioEnv audio("capture-fast:" + dir.File("out.wav"));
    TKoAudioPlayer player(nullptr);
    TEvents events;
    events.Attach(player);
    player.SetBufferSize(c.BufferSize);
    player.SetFileName(Fixture(c.File));
    player.SetPosition(c.Start);
    // The start snaps to the nearest whole frame. With 1152-sample frames at 44100 Hz (about 26.12
    // ms), 500 ms gives frame 19 and a play start of 496 ms.
    const std::int64_t frame = std::llround(c.Start / ref.FrameDuration);
    const auto playStart = static_cast<std::int32_t>(std::llround(frame * ref.FrameDuration));
    // envref::Apply gives the player the case's settings and returns the envelope the expected PCM
    // is shaped with.
    const envref::TEnvelope e = envref::Apply(player, c, ref.Time, playStart);
    player.Play();
    ASSERT_TRUE(PumpUntil([&] { return events.Stops > 0; }, 10s));

    // The frame's byte offset locates the start in the decoded PCM. LengthUntilEnd then limits the
    // expected output to what the envelope and the remaining data allow.
    const std::int64_t offset = frame * ref.FrameBytes;
    const std::int64_t available = static_cast<std::int64_t>(ref.Pcm.size()) - offset;
    const std::int64_t length = envref::LengthUntilEnd(ref.Format, e, 0, c.BufferSize, available);
    const std::string expected =
        envref::ShapedAt(ref.Format, e, envref::MsToBytes(ref.Format, playStart),
                         ref.Pcm.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    envref::ExpectSamePcm(CapturedData(dir.File("out.wav")), expected, c.Name);
  }
}

TEST(TKoAudioPlayer, PitchChangesTheLengthOfWhatIsPlayedByItsRate) {
  const std::size_t whole = DecodeMpeg(kStereoMp3).size();
  for (const float pitch : {5.0f, -5.0f}) {
    testsupport::TempDir dir;
    TAudioEnv audio("capture-fast:" + dir.File("out.wav"));
    TKoAudioPlayer player(nullptr);
    TEvents events;
    events.Attach(player);
    player.SetFileName(Fixture(kStereoMp3));
    player.SetPitch(pitch);
    player.Play();
    ASSERT_TRUE(PumpUntil([&] { return events.Stops > 0; }, 10s));
    const double played = static_cast<double>(CapturedData(dir.File("out.wav")).size());
    // At +5 the captured length must be the whole decoding divided by 1.05, and at -5 divided by
    // 0.95, within 0.2 %.
    EXPECT_NEAR(played, whole / (1.0 + pitch / 100.0), whole * 0.002) << pitch;
  }
}

TEST(TKoAudioPlayer, PauseRestartAndSeeksDuringPlayKeepItConsistent) {
  // Run under the thread sanitizer as well: the GUI thread steers while the
  // wave-out thread moves the buffers.
  TAudioEnv audio("null");
  TKoAudioPlayer player(nullptr);
  TEvents events;
  events.Attach(player);
  player.SetCallBackMode(cmThread);
  player.SetFileName(Fixture(kStereoMp3));
  player.Play();
  // Each step waits until buffers are heard again, so every pause and seek
  // meets a play in motion.
  ASSERT_TRUE(PumpUntil([&] { return player.Position() > 0; }));
  for (int i = 0; i < 6; ++i) {
    player.Pause();
    // Seeks to 0, 200, up to 1000 ms while paused, and the position must read within 30 ms of the
    // target before the restart.
    player.SetPosition(200 * i);
    EXPECT_NEAR(player.Position(), 200 * i, 30);
    player.Restart();
    // Waiting until the position passes the target shows that the restart resumed from the seek.
    ASSERT_TRUE(PumpUntil([&] { return player.Position() > 200 * i; }));
    EXPECT_GE(player.Position(), 200 * i);
  }
  EXPECT_EQ(events.Pauses, 6);
  EXPECT_EQ(events.Restarts, 6);
  player.Stop();
  EXPECT_EQ(events.Stops, 1);
}

TEST(TKoAudioPlayer, NothingHappensWithoutAFileOrWhilePaused) {
  testsupport::TempDir dir;
  TAudioEnv audio("capture-fast:" + dir.File("out.wav"));
  TKoAudioPlayer player(nullptr);
  TEvents events;
  events.Attach(player);
  // Without a file, Play raises no start and leaves the state at 0.
  player.Play();
  EXPECT_EQ(events.Starts, 0);
  EXPECT_EQ(player.State(), 0u);

  player.SetFileName(Fixture(kStereoMp3));
  player.Play();
  player.Pause();
  EXPECT_EQ(events.Pauses, 1);
  player.Play(); // paused: Restart is the way on
  EXPECT_EQ(events.Starts, 1);
  EXPECT_NE(player.State() & 8u, 0u);
  player.Stop();
  EXPECT_EQ(events.Stops, 1);
}

TEST(TKoAudioPlayer, APositionWrittenWhilePausedStaysPausedWithoutEvents) {
  TAudioEnv audio("null");
  TKoAudioPlayer player(nullptr);
  TEvents events;
  events.Attach(player);
  player.SetFileName(Fixture(kStereoMp3));
  player.Play();
  player.Pause();
  const int pauses = events.Pauses;
  // Seeking while paused keeps the player paused and raises neither pause nor restart.
  player.SetPosition(1000);
  EXPECT_NE(player.State() & 8u, 0u);
  EXPECT_EQ(events.Pauses, pauses);
  EXPECT_EQ(events.Restarts, 0);
  EXPECT_NEAR(player.Position(), 1000, 30);
  player.Stop();
}

TEST(TKoAudioPlayer, AfterTheEndTheNextPlayStartsFromTheBeginning) {
  testsupport::TempDir dir;
  TAudioEnv audio("capture-fast:" + dir.File("out.wav"));
  TKoAudioPlayer player(nullptr);
  TEvents events;
  events.Attach(player);
  player.SetFileName(Fixture(kStereoMp3));
  player.SetPosition(1500);
  player.Play();
  ASSERT_TRUE(PumpUntil([&] { return events.Stops == 1; }, 10s));
  // After the end, the position reaches the file's length within 30 ms.
  EXPECT_GE(player.Position(), player.Length() - 30);
  // A capture of its own, as later opens in one format add to the first file.
  TAudioEnv second("capture-fast:" + dir.File("second.wav"));
  // The first play began at 1500 ms, but this one starts from 0, so the second capture holds the
  // whole decoding.
  player.Play();
  ASSERT_TRUE(PumpUntil([&] { return events.Stops == 2; }, 10s));
  EXPECT_EQ(CapturedData(dir.File("second.wav")), DecodeMpeg(kStereoMp3));
}

TEST(TKoAudioPlayer, PositionStaysInFileTimeAtAnyPitch) {
  // Paced output, so positions can be read while the sound is heard. At a
  // faster pitch the file ends sooner, but the position still reaches its
  // length rather than the elapsed time.
  for (const float pitch : {20.0f, -20.0f}) {
    TAudioEnv audio("null");
    TKoAudioPlayer player(nullptr);
    TEvents events;
    events.Attach(player);
    player.SetFileName(Fixture(kStereoMp3));
    player.SetPitch(pitch);
    const auto started = std::chrono::steady_clock::now();
    player.Play();
    std::int32_t last = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
          if (player.State() & 4u) last = std::max(last, player.Position());
          return events.Stops > 0;
        },
        10s));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double length = player.Length() / 1000.0;
    // Wall time follows the pitch: at +20 the file ends in length / 1.2 seconds, within 0.4 s.
    EXPECT_NEAR(seconds, length / (1.0 + pitch / 100.0), 0.4) << pitch;
    // The largest position read comes within 250 ms of Length and never exceeds it by more than 50
    // ms, so positions count file time rather than playing time.
    EXPECT_GT(last, player.Length() - 250) << pitch;
    EXPECT_LE(last, player.Length() + 50) << pitch;
  }
}

TEST(TKoAudioPlayer, ANewFileWhilePlayingStopsAndReports) {
  TAudioEnv audio("null");
  TKoAudioPlayer player(nullptr);
  TEvents events;
  events.Attach(player);
  player.SetFileName(Fixture(kStereoMp3));
  player.Play();
  ASSERT_TRUE(PumpUntil([&] { return player.Position() > 0; }));
  // Changing files during play stops it with one stop event and raises a second change event.
  player.SetFileName(Fixture("cbr-mono-44k-noxing.mp3"));
  EXPECT_EQ(events.Stops, 1);
  EXPECT_EQ(events.Changes, 2);
  EXPECT_EQ(player.State(), 0u);
}

TEST(TKoAudioPlayer, WithoutResetPositionPlayGoesOnFromTheStop) {
  TAudioEnv audio("null");
  TKoAudioPlayer player(nullptr);
  player.SetResetPosition(false);
  player.SetFileName(Fixture(kStereoMp3));
  player.Play();
  ASSERT_TRUE(PumpUntil([&] { return player.Position() > 100; }));
  player.Stop();
  const std::int32_t stoppedAt = player.Position();
  // The stop falls between 100 and 1500 ms, so resuming at the start cannot pass by chance.
  EXPECT_GT(stoppedAt, 100);
  EXPECT_LT(stoppedAt, 1500);
  player.Play();
  // Play goes on within 60 ms of where Stop left it.
  EXPECT_NEAR(player.Position(), stoppedAt, 60);
  player.Stop();
}

TEST(TKoAudioPlayer, ReadsItsLayout) {
  std::unique_ptr<TComponent> c(ReadComponent("object AudioPlayer: TKoAudioPlayer\n"
                                              "  BufferSize = 4096\n"
                                              "  NumBuffers = 40\n"
                                              "  DeviceID = MapperId\n"
                                              "  CallBackMode = cmThread\n"
                                              "end\n",
                                              nullptr));
  auto* player = dynamic_cast<TKoAudioPlayer*>(c.get());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetBufferSize(), 4096);
  EXPECT_EQ(player->NumBuffers(), 40);
  EXPECT_EQ(player->DeviceID(), MapperId);
  EXPECT_EQ(player->CallBackMode(), cmThread);
  const std::string written = WriteComponentResource(player);
  // MapperId is written back by name, and Pitch is written even though it is 0.
  EXPECT_NE(written.find("DeviceID = MapperId"), std::string::npos) << written;
  EXPECT_NE(written.find("Pitch = 0"), std::string::npos) << written;
}

namespace {

// The format record of a canonical PCM wave (as sox writes them).
WAVEFORMATEX CanonicalFormat(const std::string& wav) {
  // A canonical RIFF file puts the format record at byte 20, after the 12-byte RIFF header and the
  // fmt chunk's id and size. The copy takes every field before cbSize.
  const std::string bytes = ReadFileBytes(wav).substr(20, sizeof(WAVEFORMATEX) - 2);
  WAVEFORMATEX format;
  std::memcpy(static_cast<void*>(&format), bytes.data(), bytes.size());
  return format;
}

// What the device receives of a decoded wave under the default envelope:
// the 1 ms fade-in from silence, silence after the file's length in ms.
std::string PlayedWhole(const std::string& refWav, std::int32_t length) {
  envref::TEnvelope e;
  // All three ends sit at the file's length in ms, so nothing fades out before the data ends.
  e.FileLength = e.PlayEnd = e.FadeOutStart = length;
  return envref::ShapedAt(CanonicalFormat(refWav), e, 0, CapturedData(refWav));
}

} // namespace

TEST(TKoAudioPlayer, PlaysCodedWaveFilesAsTheirReferenceDecodings) {
  // Decoded by the compression manager behind the audio file, against sox's decoding.
  for (const char* name : {"ima-adpcm-mono", "ima-adpcm-stereo", "ima-adpcm-mono-36", "ima-adpcm-stereo-24",
                           "mulaw-mono", "alaw-stereo"}) {
    SCOPED_TRACE(name);
    const std::string ref = Fixture(std::string(name) + "-ref.wav");
    testsupport::TempDir dir;
    TAudioEnv audio("capture-fast:" + dir.File("out.wav"));
    TKoAudioPlayer player(nullptr);
    TEvents events;
    events.Attach(player);
    player.SetFileName(Fixture(std::string(name) + ".wav"));
    player.Play();
    ASSERT_TRUE(PumpUntil([&] { return events.Stops > 0; }, 10s));
    const auto refBytes = static_cast<std::int64_t>(CapturedData(ref).size());
    // The length in ms must agree within 1 ms with the reference's byte count converted at its own
    // format.
    EXPECT_NEAR(player.Length(), envref::BytesToMs(CanonicalFormat(ref), refBytes), 1);
    envref::ExpectSamePcm(CapturedData(dir.File("out.wav")), PlayedWhole(ref, player.Length()), name);
  }
}

TEST(TKoAudioPlayer, RefusesAWaveNothingDecodesAndPlaysTheNextFile) {
  testsupport::TempDir dir;
  const std::string undecodable = dir.File("tag-1234.wav");
  std::string bytes = ReadFileBytes(Fixture("pcm16-stereo.wav"));
  // The tag follows the fmt chunk's 4-byte id and 4-byte size; writing 0x34 and then 0x12 stores
  // 0x1234, a tag nothing decodes.
  const std::size_t tagAt = bytes.find("fmt ") + 8;
  bytes[tagAt] = 0x34;
  bytes[tagAt + 1] = 0x12;
  testsupport::WriteFileBytes(undecodable, bytes);
  TAudioEnv audio("capture-fast:" + dir.File("out.wav"));
  TKoAudioPlayer player(nullptr);
  TEvents events;
  events.Attach(player);
  player.SetFileName(Fixture(kStereoMp3));
  std::string error;
  try {
    // The refusal throws and also drops the MP3 loaded before. Name, length and audio file are
    // cleared, so the following Play does nothing.
    player.SetFileName(undecodable);
  } catch (const EKoAudioError& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, "This wave format cannot be played (format tag 0x1234, 16 bits, 11025 Hz, stereo)");
  EXPECT_EQ(player.FileName(), "");
  EXPECT_EQ(player.Length(), 0);
  EXPECT_TRUE(player.AudioFile().IsEmpty());
  player.Play();
  EXPECT_EQ(events.Starts, 0);
  EXPECT_EQ(player.State(), 0u);

  // A decodable file loaded after the refusal plays normally, with a single start.
  player.SetFileName(Fixture("mulaw-mono.wav"));
  player.Play();
  ASSERT_TRUE(PumpUntil([&] { return events.Stops > 0; }, 10s));
  EXPECT_EQ(events.Starts, 1);
  envref::ExpectSamePcm(CapturedData(dir.File("out.wav")),
                        PlayedWhole(Fixture("mulaw-mono-ref.wav"), player.Length()), "mu-law");
}
