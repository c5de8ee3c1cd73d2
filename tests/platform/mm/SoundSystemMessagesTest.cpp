// ALSA's own error messages reach the program as one line per open or
// probe, on the GUI thread, and never stderr. The failures are forced with
// PCM names that open nowhere, so the tests hold with or without a sound
// card.

#include "platform/mm/SoundSystemMessages.h"

#include "platform/mm/AlsaMixerCard.h"
#include "platform/mm/AlsaWaveDevice.h"
#include "platform/mm/WaveOut.h"

#include "support/PcmFormats.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::PumpUntil;
using testsupport::TEnvOverride;

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class SoundSystemMessages : public testing::Test {
protected:
  void SetUp() override {
    SetSoundSystemMessageReceiver([this](const std::string& line) {
      Lines.push_back(line);
      OnGuiThread = OnGuiThread && std::this_thread::get_id() == FGuiThread;
    });
    // Kept from earlier tests in this process.
    Lines.clear();
  }
  void TearDown() override { SetSoundSystemMessageReceiver(nullptr); }

  std::vector<std::string> Lines;
  bool OnGuiThread = true;

private:
  const std::thread::id FGuiThread = std::this_thread::get_id();
};

TEST_F(SoundSystemMessages, AFailedOpenIsOneLineNamingTheDeviceAndNothingOnStderr) {
  // One message; eight (as with the default device on a machine without a card).
  for (const std::string name : {"tunebarn_no_such_device", "default:99"}) {
    SCOPED_TRACE(name);
    Lines.clear();
    const TEnvOverride audio("TUNEBARN_AUDIO", name);
    const WAVEFORMATEX format = pcmtest::Pcm(16, 2, 44100);
    HWAVEOUT h = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_TRUE(StartsWith(Lines[0], "Sound system: ")) << Lines[0];
    EXPECT_NE(Lines[0].find("Unknown PCM " + name), std::string::npos) << Lines[0];
  }
  EXPECT_TRUE(OnGuiThread);
}

TEST_F(SoundSystemMessages, TheStartUpLookAtTheDevicesSaysOneLineAtMost) {
  // What the program does first: the default device and the mixers of the
  // cards. Without a card the default device does not open.
  testing::internal::CaptureStderr();
  const bool opens = TAlsaWaveDevice::Probe("default");
  const auto cards = TAlsaMixerCard::OpenAll();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  if (opens) {
    EXPECT_EQ(Lines, std::vector<std::string>{}) << cards.size() << " cards";
  } else {
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_TRUE(StartsWith(Lines[0], "Sound system: ")) << Lines[0];
    EXPECT_NE(Lines[0].find("default"), std::string::npos) << Lines[0];
  }
}

TEST_F(SoundSystemMessages, LinesBeforeAReceiverAreKeptForTheFirstOne) {
  SetSoundSystemMessageReceiver(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TAlsaWaveDevice::Probe("tunebarn_no_such_device"));
  EXPECT_FALSE(TAlsaWaveDevice::Probe("default:99"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> handed;
  SetSoundSystemMessageReceiver([&](const std::string& line) { handed.push_back(line); });
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_NE(handed[0].find("tunebarn_no_such_device"), std::string::npos) << handed[0];
  EXPECT_NE(handed[1].find("default:99"), std::string::npos) << handed[1];
  handed.clear();
  EXPECT_FALSE(TAlsaWaveDevice::Probe("tunebarn_no_such_device"));
  EXPECT_EQ(handed.size(), 1u) << "and later ones go to it at once";
}

TEST_F(SoundSystemMessages, OpensOnOtherThreadsEachMakeTheirOwnLineForTheGuiThread) {
  // Two threads fail at once, again and again: no line takes in the
  // other thread's messages, and every line is handed to the GUI thread.
  constexpr int kRounds = 20;
  const std::string names[] = {"default:98", "default:99"};
  std::vector<std::thread> threads;
  for (const std::string& name : names)
    threads.emplace_back([name] {
      for (int i = 0; i < kRounds; ++i) TAlsaWaveDevice::Probe(name);
    });
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(PumpUntil([&] { return Lines.size() >= 2 * kRounds; })) << Lines.size();
  EXPECT_EQ(Lines.size(), 2u * kRounds);
  int perName[2] = {0, 0};
  for (const std::string& line : Lines) {
    const bool first = line.find(names[0]) != std::string::npos;
    const bool second = line.find(names[1]) != std::string::npos;
    EXPECT_NE(first, second) << line;
    ++perName[first ? 0 : 1];
  }
  EXPECT_EQ(perName[0], kRounds);
  EXPECT_EQ(perName[1], kRounds);
  EXPECT_TRUE(OnGuiThread);
}

} // namespace
