#pragma once
// The main window offscreen on a User Files folder of its own, for the
// tests of its parts. The window plays through its real audio player (a
// clock-paced silent device, on tracks a minute long); a port between the
// window and the player lets a test show the window another length,
// position or state where a real one cannot be had.

#include "app/forms/MainForm.h"

#include "app/forms/AudioPlayerPort.h"
#include "app/forms/SearchPathsForm.h"
#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/play/PlayList.h"
#include "app/play/PlayerPort.h"
#include "app/upkeep/UserFiles.h"
#include "audio/KoHTimer.h"
#include "controls/KoBmpBtn.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Timers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mainformtest {

using controltest::TFormPtr;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The window's player port: the real one, with what a test sets shown in
// place of the player's own length, position or state; the commands that
// end or pause a track are noted.
class TWatchedPort final : public TPlayerPort {
public:
  explicit TWatchedPort(TKoAudioPlayer& player) : FReal(player) {}

  std::optional<std::int32_t> LengthShown;
  std::optional<std::int32_t> PositionShown;
  std::optional<std::uint32_t> StateShown;
  std::vector<std::string> Calls;
  std::int32_t LastVolume = -1;
  std::int32_t LastPitch = -99;
  std::int32_t LastFadeOutStart = -1;
  // The player's position cannot be read (a device that went away).
  bool PositionFails = false;
  // The player opened the file but does not start it.
  bool PlayFails = false;

  std::int32_t Position() override {
    if (PositionFails) throw Exception("The position cannot be read");
    return PositionShown ? *PositionShown : FReal.Position();
  }
  void SetPosition(std::int32_t ms) override { FReal.SetPosition(ms); }
  std::int32_t Length() override { return LengthShown ? *LengthShown : FReal.Length(); }
  std::uint32_t State() override { return StateShown ? *StateShown : FReal.State(); }
  void Play() override {
    Calls.push_back("Play");
    if (PlayFails) throw Exception("The player does not start");
    FReal.Play();
  }
  void Pause() override {
    Calls.push_back("Pause");
    FReal.Pause();
  }
  void Restart() override {
    Calls.push_back("Restart");
    FReal.Restart();
  }
  void Stop() override {
    Calls.push_back("Stop");
    FReal.Stop();
  }
  void FadeOutNow(std::int32_t ms) override {
    Calls.push_back("FadeOutNow " + std::to_string(ms));
    FReal.FadeOutNow(ms);
  }
  void SetFadeIn(std::int32_t ms) override { FReal.SetFadeIn(ms); }
  void SetFadeOutStart(std::int32_t ms) override {
    LastFadeOutStart = ms;
    FReal.SetFadeOutStart(ms);
  }
  std::int32_t FadeOutStart() override { return FReal.FadeOutStart(); }
  void SetFadeOut(std::int32_t ms) override { FReal.SetFadeOut(ms); }
  void SetVolume(std::int32_t v) override {
    LastVolume = v;
    FReal.SetVolume(v);
  }
  void SetPitch(std::int32_t p) override {
    LastPitch = p;
    FReal.SetPitch(p);
  }

private:
  TAudioPlayerPort FReal;
};

inline bool Contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

inline bool Playing(TPlayerPort& port) { return (port.State() & PlayerPlayingBit) != 0; }
inline bool Paused(TPlayerPort& port) { return (port.State() & PlayerPausedBit) != 0; }

// An MPEG file about a minute long: the fixture without a header, 30 times.
inline std::string MinuteLongMp3() {
  const std::string once = ReadFileBytes(testsupport::Fixture("cbr-mono-44k-noxing.mp3"));
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += once;
  return bytes;
}

// The User Files folder is resolved once per process: one for the suite,
// emptied before each test.
class TUserFilesSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = new TempDir;
    ASSERT_EQ(setenv("TUNEBARN_USER_FILES", Dir->File("User Files").c_str(), 1), 0);
    // Resolved once per process: another suite of this program may have come first.
    UserFiles = ::UserFilesDir();
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  void SetUp() override {
    std::filesystem::remove_all(UserFiles);
    std::filesystem::create_directories(UserFiles);
  }

  static inline TempDir* Dir = nullptr;
  static inline std::string UserFiles;
};

class TMainFormFixture : public TUserFilesSuite {
protected:
  static void SetUpTestSuite() {
    TUserFilesSuite::SetUpTestSuite();
    // Paced by the clock: a track plays as long as it lasts, so a minute-long
    // one is still playing when a test looks.
    ASSERT_EQ(setenv("TUNEBARN_AUDIO", "null", 1), 0);
  }
  void SetUp() override {
    TUserFilesSuite::SetUp();
    MainFormSeams().PlayerPortMaking = [this](TKoAudioPlayer& player) {
      auto port = std::make_unique<TWatchedPort>(player);
      Port = port.get();
      return std::unique_ptr<TPlayerPort>(std::move(port));
    };
  }
  void TearDown() override {
    SetDialogSeam(nullptr);
    if (Form) {
      Form->DelayTimer->SetEnabled(false);
      Form->HiTimer->SetEnabled(false);
    }
    Form.reset();
    Paths.reset();
    MainFormSeams() = TMainFormSeams{};
    Application->OnException = nullptr;
  }

  // The window as the program makes it; its 100 ms tick runs only when a
  // test calls it.
  void Create() {
    Form.reset(new TMainForm(Application));
    Form->AfterConstruction();
    Form->Show();
    Form->HiTimer->SetEnabled(false);
  }
  // The window on a library of the named tracks, each "Artist/Album/Title".
  void CreateOn(const std::vector<std::string>& tracks) {
    const std::string bytes = MinuteLongMp3();
    for (const std::string& track : tracks) {
      const std::filesystem::path path = Music.Path() / (track + ".mp3");
      std::filesystem::create_directories(path.parent_path());
      WriteFileBytes(path.string(), bytes);
    }
    WriteFileBytes(UserFiles + "/Library Paths.txt", Music.Path().string() + "\r\n");
    Create();
    Form->FindFiles(UserFiles + "/Library Paths.txt");
    ASSERT_TRUE(Form->LoadView());
    ASSERT_EQ(Form->Library().Database().Count(), static_cast<std::int32_t>(tracks.size()));
  }
  void CreateOnThreeTracks() {
    ASSERT_NO_FATAL_FAILURE(CreateOn({"Artist A/Album One/01 First", "Artist A/Album One/02 Second",
                                      "Artist B/Album Two/01 Other"}));
  }
  std::string Record(std::int32_t line) const { return Form->Library().Database().Strings(line); }
  std::string Key(std::int32_t line) const { return GetField(Record(line), rfKey); }
  std::int32_t Field(std::int32_t line, std::int32_t n) const { return StrToInt(GetField(Record(line), n)); }
  void SetFields(std::int32_t line, const std::vector<std::pair<std::int32_t, std::int32_t>>& fields) {
    std::string record = Record(line);
    for (const auto& [n, value] : fields) record = SetField(record, IntToStr(value), n);
    Form->Library().Database().SetString(line, record);
  }
  void AddAllToPlayList() {
    for (std::int32_t line = 0; line < Form->Library().Database().Count(); ++line)
      Form->PlayList().AddItemToPlayList(line);
  }
  // The playlist of every track (twice with twice), started as the user
  // starts it: play, and the tick loads item 0.
  void PlayAll(bool twice = false) {
    AddAllToPlayList();
    if (twice) AddAllToPlayList();
    Form->PlayButtonClick(Form->PlayButton);
    Tick();
  }
  void Tick() { Form->HiTimerTimer(Form->HiTimer); }
  std::string EventLog() const { return ReadFileBytes(UserFiles + "/EventLog.txt"); }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  TempDir Music;
  TWatchedPort* Port = nullptr;
  TFormPtr<TMainForm> Form;
  TFormPtr<TSearchPathsForm> Paths;
};

} // namespace mainformtest
