/*
 * Checks two things: how the audio environment value is parsed into a device spec, and how the
 * null device keeps time. A paced null device drains what is written at the sample rate and does
 * not count idle time, while an unpaced one reports nothing pending at once. The device tests only
 * use Write, Pending and Drop, and check the frames still pending against bounds taken from the
 * clock.
 */
#include "platform/mm/WaveDevice.h"

#include "platform/mm/NullWaveDevice.h"

#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using wavetest::Pcm;
using TClock = std::chrono::steady_clock;

TEST(WaveDeviceSpec, ParsesTheEnvironmentValue) {
  struct Case {
    const char* Text;
    TWaveDeviceSpec Expected;
  };
  // Prefixes match in any case. A capture name keeps everything after the first colon, so
  // "a:b.wav" keeps its colon. An empty name or an unknown null mode is invalid, and any other
  // text, "nullx" among them, is taken as an ALSA PCM name.
  const Case cases[] = {
      {"", {wdkNone, true, ""}},
      {"null", {wdkNull, true, ""}},
      {"NULL", {wdkNull, true, ""}},
      {"null:fast", {wdkNull, false, ""}},
      {"Null:Fast", {wdkNull, false, ""}},
      {"null:slow", {wdkInvalid, true, ""}},
      {"null:", {wdkInvalid, true, ""}},
      {"capture:out.wav", {wdkCapture, true, "out.wav"}},
      {"Capture:Dir/Out.WAV", {wdkCapture, true, "Dir/Out.WAV"}},
      {"capture-fast:a:b.wav", {wdkCapture, false, "a:b.wav"}},
      {"capture:", {wdkInvalid, true, ""}},
      {"capture-fast:", {wdkInvalid, false, ""}},
      {"capture", {wdkInvalid, true, ""}},
      {"default", {wdkAlsa, true, "default"}},
      {"hw:0,0", {wdkAlsa, true, "hw:0,0"}},
      {"plughw:CARD=PCH,DEV=0", {wdkAlsa, true, "plughw:CARD=PCH,DEV=0"}},
      {"nullx", {wdkAlsa, true, "nullx"}},
  };
  for (const Case& c : cases) {
    const TWaveDeviceSpec spec = ParseWaveDeviceSpec(c.Text);
    EXPECT_EQ(spec.Kind, c.Expected.Kind) << c.Text;
    EXPECT_EQ(spec.Name, c.Expected.Name) << c.Text;
    // Paced is checked only for specs that name a device; for wdkNone and wdkInvalid the expected
    // Paced value is ignored.
    if (spec.Kind != wdkInvalid && spec.Kind != wdkNone) {
      EXPECT_EQ(spec.Paced, c.Expected.Paced) << c.Text;
    }
  }
}

// Frames the paced device may have played between two clock readings.
std::int64_t MostPlayed(TClock::time_point from, TClock::time_point to, std::int64_t rate) {
  // An upper bound: whole microseconds times the rate, plus one frame for the part that truncation
  // drops. For example, 10 ms at 8000 Hz gives 10000 * 8000 / 1000000 + 1 = 81 frames.
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count() * rate / 1000000 + 1;
}

TEST(NullWaveDevice, PlaysAtTheRateAndCreditsNoIdleTime) {
  constexpr std::int64_t kRate = 8000;
  // 8-bit mono at 8000 Hz, so each frame is one byte and 80 frames last 10 ms.
  TNullWaveDevice device(Pcm(kRate, 8, 1), true);
  const std::string data(8000, '\0');
  std::int64_t accepted = 0;
  std::int64_t pending = 0;

  auto t0 = TClock::now();
  ASSERT_EQ(device.Write(data.data(), 80, accepted), MMSYSERR_NOERROR); // 10 ms
  EXPECT_EQ(accepted, 80);
  ASSERT_EQ(device.Pending(pending), MMSYSERR_NOERROR);
  EXPECT_GE(pending, 80 - MostPlayed(t0, TClock::now(), kRate));
  std::this_thread::sleep_for(40ms);
  ASSERT_EQ(device.Pending(pending), MMSYSERR_NOERROR);
  // 40 ms is well past the 10 ms written, so the paced clock must have drained everything.
  EXPECT_EQ(pending, 0);

  // The 30 ms the device stood idle do not shorten the next second.
  t0 = TClock::now();
  ASSERT_EQ(device.Write(data.data(), 8000, accepted), MMSYSERR_NOERROR);
  ASSERT_EQ(device.Pending(pending), MMSYSERR_NOERROR);
  EXPECT_GE(pending, 8000 - MostPlayed(t0, TClock::now(), kRate));
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(device.Pending(pending), MMSYSERR_NOERROR);
  // Had the 30 idle ms been credited, about 240 frames would vanish at once; the lower bound below
  // rules that out.
  EXPECT_LT(pending, 8000);
  EXPECT_GE(pending, 8000 - MostPlayed(t0, TClock::now(), kRate));

  // Drop discards whatever is still pending, so nothing is left to play.
  device.Drop();
  ASSERT_EQ(device.Pending(pending), MMSYSERR_NOERROR);
  EXPECT_EQ(pending, 0);
}

TEST(NullWaveDevice, UnpacedHearsAtOnce) {
  // At 16-bit stereo a frame is four bytes, so the 4000-byte string holds the 1000 frames written.
  TNullWaveDevice device(Pcm(44100, 16, 2), false);
  const std::string data(4000, '\0');
  std::int64_t accepted = 0;
  std::int64_t pending = -1;
  ASSERT_EQ(device.Write(data.data(), 1000, accepted), MMSYSERR_NOERROR);
  ASSERT_EQ(device.Pending(pending), MMSYSERR_NOERROR);
  EXPECT_EQ(pending, 0);
}

} // namespace
