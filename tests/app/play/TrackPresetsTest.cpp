// The loaded track's presets: loading them from its record, the hand-off
// to the player, the set-start and set-end buttons with the tick's updates
// while held, reset, save and discard, the tick's end-of-track test, and
// writes made while library work pumps messages.

#include "app/play/TrackPresets.h"

#include "PlayListFixture.h"
#include "PresetPlayerFake.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testpresets::TFakePlayerPort;
using TFields = std::map<std::int32_t, std::string>;

constexpr std::int32_t kLength = 200000;

// A record whose fields are these over the playlist suites' record.
std::string RecordWith(const std::string& key, const TFields& fields) {
  std::string record = testplay::Record({"Artist", "Album", key, key});
  for (const auto& [n, value] : fields) record = SetField(record, value, n);
  return record;
}

const TFields kStored = {{rfStartPos, "1000"}, {rfFadeIn, "2000"}, {rfEndPos, "150000"},
                         {rfFadeOut, "4000"},  {rfVolume, "20000"}, {rfPitch, "2"}};

class TrackPresetsTest : public ::testing::Test {
protected:
  // n records "Album/NNN.mp3" with the stored presets; the track Key is loaded.
  void Install(std::int32_t n = 3, const TFields& fields = kStored) {
    auto list = std::make_unique<TStringList>();
    list->BeginUpdate();
    for (std::int32_t i = 0; i < n; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "Album/%03d.mp3", i);
      list->Add(RecordWith(key, fields));
    }
    list->EndUpdate();
    ASSERT_TRUE(Library.InstallRecords(std::move(list)));
    Library.SetChanged(false);
    Library.SetCurrentKey(Key);
    Library.SetCurrentLine(Library.dbKeyToIndex(Key));
    ASSERT_GE(Library.CurrentLine(), 0);
  }
  void LoadTrack() {
    Port.SetLength(kLength);
    Presets.LoadCurrent(Port.Length());
    Port.Log.clear();
  }
  // The user moves the volume and pitch sliders.
  void MoveSliders(std::int32_t volume, std::int32_t pitch) {
    Presets.SliderMoved();
    Presets.VolumeChange(Port, volume);
    Presets.PitchChange(Port, pitch);
  }
  std::string Field(std::int32_t n) const { return GetField(Library.Database()[Library.dbKeyToIndex(Key)], n); }
  std::vector<std::int32_t> Values() const {
    return {Presets.StartPos(), Presets.FadeInLength(), Presets.EndPos(), Presets.FadeOutLength(),
            Presets.EndTotal()};
  }

  const std::string Key = "Album/001.mp3";
  testsupport::TempDir Dir;
  TLibraryDb Library{Dir.Path().string()};
  TTrackPresets Presets{Library};
  TFakePlayerPort Port;
};

// ---- Loading ---------------------------------------------------------------------

TEST_F(TrackPresetsTest, LoadTakesTheRecordsPresetsWithinTheTracksLength) {
  struct TCase {
    const char* Label;
    TFields Fields;
    std::int32_t Length;
    std::vector<std::int32_t> Values; // start, fade-in, end, fade-out, end total
    TPresetSliders Sliders;
  };
  const TCase cases[] = {
      {"stored end inside the track", kStored, kLength, {1000, 2000, 150000, 4000, 154000}, {20000, 2}},
      // A stored end beyond the length plays to the natural end, unfaded.
      {"new record's end", {{rfStartPos, "0"}, {rfFadeIn, "0"}, {rfEndPos, "5000000"}, {rfFadeOut, "3000"},
                            {rfVolume, "16384"}, {rfPitch, "0"}},
       kLength, {0, 0, kLength, 0, kLength}, {16384, 0}},
      {"end exactly at the length", {{rfEndPos, "200000"}, {rfFadeOut, "3000"}, {rfPitch, "-1"}},
       kLength, {0, 0, kLength, 0, kLength}, {0, -1}},
      {"end just inside", {{rfEndPos, "199999"}, {rfFadeOut, "3000"}}, kLength, {0, 0, 199999, 3000, 202999}, {0, 0}},
      // Records converted by older versions have no pitch.
      {"empty pitch", {{rfPitch, ""}, {rfVolume, "16384"}}, kLength, {0, 0, 0, 0, 0}, {16384, 0}},
      {"beyond the sliders", {{rfVolume, "70000"}, {rfPitch, "9"}, {rfEndPos, "9"}}, kLength, {0, 0, 9, 0, 9},
       {MaxPresetVolume, MaxPresetPitch}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TTrackPresets presets(Library);
    EXPECT_EQ(presets.Load(RecordWith("A/1.mp3", c.Fields), c.Length), c.Sliders);
    EXPECT_EQ((std::vector<std::int32_t>{presets.StartPos(), presets.FadeInLength(), presets.EndPos(),
                                         presets.FadeOutLength(), presets.EndTotal()}),
              c.Values);
    EXPECT_EQ(presets.Loaded(), c.Sliders);
  }
}

// A field that is not a 32-bit decimal number plays as a new record's
// value; it used to raise, and the tick that loaded the track stopped.
TEST_F(TrackPresetsTest, AFieldThatIsNotANumberPlaysAsANewRecordsValue) {
  const struct {
    std::int32_t Field;
    std::vector<std::int32_t> Values; // start, fade-in, end, fade-out, end total
    TPresetSliders Sliders;
  } cases[] = {
      {rfStartPos, {0, 2000, 150000, 4000, 154000}, {20000, 2}},
      {rfFadeIn, {1000, 0, 150000, 4000, 154000}, {20000, 2}},
      {rfEndPos, {1000, 2000, kLength, 0, kLength}, {20000, 2}},
      {rfFadeOut, {1000, 2000, 150000, 0, 150000}, {20000, 2}},
      {rfVolume, {1000, 2000, 150000, 4000, 154000}, {DefaultVolume, 2}},
      {rfPitch, {1000, 2000, 150000, 4000, 154000}, {20000, DefaultPitch}},
  };
  for (const auto& c : cases) {
    for (const char* bad : {"12a", "abc", "2147483648", "-2147483649"}) {
      SCOPED_TRACE(std::to_string(c.Field) + " = '" + bad + "'");
      TFields fields = kStored;
      fields[c.Field] = bad;
      EXPECT_EQ(Presets.Load(RecordWith("A/1.mp3", fields), kLength), c.Sliders);
      EXPECT_EQ(Values(), c.Values);
    }
  }
  // Out of range: positions from 0 on, fades no longer than the track.
  TFields fields = kStored;
  fields[rfStartPos] = "-5";
  fields[rfFadeIn] = "-5";
  fields[rfFadeOut] = "2147483647";
  Presets.Load(RecordWith("A/1.mp3", fields), kLength);
  EXPECT_EQ(Values(), (std::vector<std::int32_t>{0, 0, 150000, kLength, 150000 + kLength}));
}

// A database of the older form used to load with its pitch empty (the load
// raised) and its volume 0 (the track played silent).
TEST_F(TrackPresetsTest, AConvertedDatabaseLoadsAtTheUsualVolume) {
  const std::string old = "A|X|01|y|0|0|0|0|X/01.mp3|1000|0000|m|m|n||n|/m|00 |5||0|5000000|0|0|";
  testsupport::WriteFileBytes(Dir.File(DatabaseFileName), "DBV010\r\n" + old + "\r\n");
  testsupport::WriteFileBytes(Dir.File(KeyIndexFileName), "DBV010\r\nX/01.mp3|0|\r\n");
  ASSERT_TRUE(Library.OpenDB());
  Library.SetCurrentKey("X/01.mp3");
  Library.SetCurrentLine(0);
  TPresetSliders sliders;
  ASSERT_NO_THROW(sliders = Presets.LoadCurrent(kLength));
  EXPECT_EQ(sliders, (TPresetSliders{16384, 0}));
}

TEST_F(TrackPresetsTest, PlayHandsTheFadesToThePlayer) {
  Presets.Load(RecordWith("A/1.mp3", kStored), kLength);
  Presets.HandTo(Port);
  EXPECT_EQ(Port.Log, (std::vector<std::string>{"SetFadeIn 2000", "SetFadeOutStart 150000", "SetFadeOut 4000"}));
}

// ---- The tick's tests ------------------------------------------------------------

TEST_F(TrackPresetsTest, TheTrackGoesOnUntilTheEndTotalPassesOrThePlayerStops) {
  Presets.Load(RecordWith("A/1.mp3", kStored), kLength); // end total 154000
  struct TCase {
    std::int32_t Position;
    std::uint32_t State;
    bool GoesOn;
  };
  const TCase cases[] = {
      {100000, PlayerPlayingBit, true},
      {155049, PlayerPlayingBit, true},
      {155050, PlayerPlayingBit, false},
      {100000, PlayerPlayingBit | PlayerPausedBit, true},
      {100000, PlayerPausedBit, false},
      {100000, 0, false},
  };
  for (const TCase& c : cases) {
    Port.Place(c.Position);
    Port.SetState(c.State);
    EXPECT_EQ(Presets.TrackGoesOn(Port), c.GoesOn) << c.Position << " state " << c.State;
  }
  // Stored beyond the length: only the player's own end ends it.
  Presets.Load(RecordWith("A/1.mp3", {{rfEndPos, "5000000"}, {rfFadeOut, "3000"}}), kLength);
  Port.Place(kLength);
  Port.SetState(PlayerPlayingBit);
  EXPECT_TRUE(Presets.TrackGoesOn(Port));
  Port.SetState(0);
  EXPECT_FALSE(Presets.TrackGoesOn(Port));
}

TEST_F(TrackPresetsTest, TheFadeOutNoticeShowsPastTheFadeOutStart) {
  Port.SetFadeOutStart(150000);
  for (const auto& [position, past] : std::vector<std::pair<std::int32_t, bool>>{
           {149999, false}, {150000, false}, {150001, true}}) {
    Port.Place(position);
    EXPECT_EQ(TTrackPresets::PastFadeOutStart(Port), past) << position;
  }
}

// ---- Set start and set end -------------------------------------------------------

TEST_F(TrackPresetsTest, SetStartTakesThePositionOnlyUpToFiveSecondsBeforeTheEnd) {
  struct TCase {
    const char* Label;
    std::int32_t Press;
    std::int32_t Release;
    bool Taken;
    std::vector<std::int32_t> Values; // start, fade-in, end, fade-out, end total
  };
  const TCase cases[] = {
      {"inside", 20000, 23000, true, {20000, 3000, 150000, 4000, 154000}},
      // The end moves to the track's end; this play's end total stays.
      {"within 1 s of the end", 149500, 150500, true, {149500, 1000, kLength, 0, 154000}},
      {"exactly 5 s before the end", 195000, 196000, true, {195000, 1000, kLength, 0, 154000}},
      {"within the last 5 s", 195001, 199000, false, {1000, 2000, 150000, 4000, 154000}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TTrackPresets presets(Library);
    presets.Load(RecordWith("A/1.mp3", kStored), kLength);
    Port.Place(c.Press);
    EXPECT_EQ(presets.SetStartDown(Port), c.Taken);
    EXPECT_EQ(presets.SetStartHeld(), c.Taken);
    EXPECT_EQ(presets.PresetsChanged(), c.Taken);
    // A refused press used to be followed by a release that set the fade-in.
    Port.Place(c.Release);
    presets.SetStartUp(Port);
    EXPECT_FALSE(presets.SetStartHeld());
    EXPECT_EQ(presets.PresetsChanged(), c.Taken);
    EXPECT_EQ((std::vector<std::int32_t>{presets.StartPos(), presets.FadeInLength(), presets.EndPos(),
                                         presets.FadeOutLength(), presets.EndTotal()}),
              c.Values);
  }
}

TEST_F(TrackPresetsTest, SetEndLetsTheTrackPlayOnAndStoresAtLeast300Ms) {
  struct TCase {
    std::int32_t HeldMs;
    std::int32_t FadeOut;
  };
  const TCase cases[] = {{0, 300}, {100, 300}, {299, 300}, {300, 300}, {2500, 2500}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.HeldMs);
    TTrackPresets presets(Library);
    presets.Load(RecordWith("A/1.mp3", kStored), kLength);
    Port.Log.clear();
    Port.Place(120000);
    presets.SetEndDown(Port);
    EXPECT_TRUE(presets.SetEndHeld());
    EXPECT_TRUE(presets.PresetsChanged());
    EXPECT_EQ(Port.Log, (std::vector<std::string>{"SetFadeOutStart 200000"}));
    EXPECT_EQ(presets.EndTotal(), kLength);
    EXPECT_EQ(presets.EndPos(), 120000);
    Port.Place(120000 + c.HeldMs);
    presets.SetEndUp(Port);
    EXPECT_FALSE(presets.SetEndHeld());
    EXPECT_EQ(presets.FadeOutLength(), c.FadeOut);
    EXPECT_EQ(presets.EndTotal(), kLength) << "this play runs on to the end";
  }
}

TEST_F(TrackPresetsTest, TheTickGrowsTheFadeOfAHeldButtonLessTheLatency) {
  Presets.Load(RecordWith("A/1.mp3", kStored), kLength);
  EXPECT_FALSE(Presets.HeldTick(30000)) << "nothing held";
  EXPECT_EQ(Values(), (std::vector<std::int32_t>{1000, 2000, 150000, 4000, 154000}));

  Port.Place(20000);
  ASSERT_TRUE(Presets.SetStartDown(Port));
  EXPECT_TRUE(Presets.HeldTick(23050));
  EXPECT_EQ(Presets.FadeInLength(), 2000);
  Port.Place(23100);
  Presets.SetStartUp(Port);
  EXPECT_EQ(Presets.FadeInLength(), 3100) << "the release measures without the latency";
  EXPECT_FALSE(Presets.HeldTick(24000));
  EXPECT_EQ(Presets.FadeInLength(), 3100);

  Port.Place(120000);
  Presets.SetEndDown(Port);
  EXPECT_TRUE(Presets.HeldTick(125050));
  EXPECT_EQ(Presets.FadeOutLength(), 4000);
  EXPECT_EQ(Presets.FadeInLength(), 3100);
}

// A release without a press (the press went to another track's load, or
// was refused) leaves the values alone.
TEST_F(TrackPresetsTest, AReleaseWithoutAPressChangesNothing) {
  Presets.Load(RecordWith("A/1.mp3", kStored), kLength);
  Port.Place(100000);
  Presets.SetStartUp(Port);
  Presets.SetEndUp(Port);
  EXPECT_EQ(Values(), (std::vector<std::int32_t>{1000, 2000, 150000, 4000, 154000}));
  EXPECT_FALSE(Presets.PresetsChanged());
}

TEST_F(TrackPresetsTest, ASeekPastTheEndTotalPlaysOnToTheNaturalEnd) {
  Presets.Load(RecordWith("A/1.mp3", kStored), kLength);
  Port.Place(150000);
  EXPECT_FALSE(Presets.Seeked(Port, 154000));
  EXPECT_TRUE(Port.Log.empty());
  Port.Place(160000);
  EXPECT_TRUE(Presets.Seeked(Port, 160000));
  EXPECT_EQ(Port.Log, (std::vector<std::string>{"SetFadeOutStart 200000"}));
  EXPECT_EQ(Presets.EndTotal(), kLength);
  EXPECT_EQ(Presets.EndPos(), 160000);
}

// ---- Save, reset, discard ---------------------------------------------------------

TEST_F(TrackPresetsTest, SaveWritesVolumeStartFadeInEndFadeOutInThisOrder) {
  Install();
  LoadTrack();
  Port.Place(30000);
  ASSERT_TRUE(Presets.SetStartDown(Port));
  Port.Place(32000);
  Presets.SetStartUp(Port);
  {
    // Inside work the writes wait, in the order made.
    TLibraryDb::TWork work(Library);
    EXPECT_TRUE(Presets.Save(25000));
    EXPECT_FALSE(Presets.PresetsChanged());
    std::vector<std::string> writes;
    for (const TLibraryDb::TFieldWrite& w : Library.WaitingFieldWrites())
      writes.push_back(w.Key + " " + std::to_string(w.Field) + "=" + w.Value);
    EXPECT_EQ(writes, (std::vector<std::string>{Key + " 25=25000", Key + " 21=30000", Key + " 23=2000",
                                                Key + " 22=150000", Key + " 24=4000"}));
  }
  EXPECT_EQ(Field(rfVolume), "25000");
  EXPECT_EQ(Field(rfStartPos), "30000");
  EXPECT_EQ(Field(rfFadeIn), "2000");
  EXPECT_EQ(Field(rfEndPos), "150000");
  EXPECT_EQ(Field(rfFadeOut), "4000");
  EXPECT_EQ(Field(rfPitch), "2");
  EXPECT_TRUE(Library.Changed());
}

TEST_F(TrackPresetsTest, SaveWantsALoadedTrackWithChangedPresets) {
  Install();
  LoadTrack();
  const std::string before = Library.Database().Text();
  EXPECT_FALSE(Presets.Save(30000)) << "nothing changed";
  Presets.SliderMoved();
  Library.SetCurrentLine(-1);
  EXPECT_FALSE(Presets.Save(30000)) << "no track loaded";
  EXPECT_TRUE(Presets.PresetsChanged());
  EXPECT_EQ(Library.Database().Text(), before);
  EXPECT_FALSE(Library.Changed());
}

TEST_F(TrackPresetsTest, ResetClearsThePresetsInThePlayerAndTheRecord) {
  Install();
  LoadTrack();
  const std::optional<TPresetSliders> sliders = Presets.Reset(Port);
  ASSERT_TRUE(sliders.has_value());
  EXPECT_EQ(*sliders, (TPresetSliders{16384, 0}));
  EXPECT_EQ(Values(), (std::vector<std::int32_t>{0, 0, kLength, 0, kLength}));
  EXPECT_EQ(Port.Log, (std::vector<std::string>{"SetFadeIn 0", "SetFadeOutStart 200000", "SetFadeOut 0",
                                                "SetVolume 16384", "SetPitch 0"}));
  EXPECT_FALSE(Presets.PresetsChanged()) << "saved";
  const TFields stored = {{rfStartPos, "0"}, {rfFadeIn, "0"}, {rfEndPos, "200000"},
                          {rfFadeOut, "0"},  {rfVolume, "16384"}, {rfPitch, "0"}};
  for (const auto& [n, value] : stored) EXPECT_EQ(Field(n), value) << "field " << n;
  EXPECT_TRUE(Library.Changed());
}

// Without a loaded track the reset used to restart whatever file the
// player still held, and wrote nothing anywhere useful.
TEST_F(TrackPresetsTest, ResetWithoutALoadedTrackDoesNothing) {
  Install();
  LoadTrack();
  Library.SetCurrentLine(-1);
  const std::string before = Library.Database().Text();
  EXPECT_FALSE(Presets.Reset(Port).has_value());
  EXPECT_TRUE(Port.Log.empty());
  EXPECT_EQ(Values(), (std::vector<std::int32_t>{1000, 2000, 150000, 4000, 154000}));
  EXPECT_FALSE(Presets.PresetsChanged());
  EXPECT_EQ(Library.Database().Text(), before);
}

// The sliders held a volume of -1 at 0; a discard (and so every
// switch-off with unsaved presets) used to store that 0 back, and the
// track played silent from then on.
TEST_F(TrackPresetsTest, DiscardPutsBackTheFieldsAsTheRecordHeldThem) {
  Install(3, {{rfVolume, "-1"}, {rfPitch, ""}});
  LoadTrack();
  EXPECT_EQ(Presets.Loaded(), (TPresetSliders{0, 0}));
  MoveSliders(30000, -3);
  EXPECT_EQ(Presets.Discard(), (TPresetSliders{0, 0}));
  EXPECT_EQ(Field(rfVolume), "-1");
  EXPECT_EQ(Field(rfPitch), "");
}

// "No - discard settings" used to keep the volume and pitch, which the
// sliders had written into the record while moving.
TEST_F(TrackPresetsTest, DiscardPutsTheVolumeAndPitchOfTheLoadBack) {
  Install();
  LoadTrack();
  MoveSliders(30000, -3);
  EXPECT_EQ(Port.Log, (std::vector<std::string>{"SetVolume 30000", "SetPitch -3"}));
  EXPECT_EQ(Field(rfVolume), "30000");
  EXPECT_EQ(Field(rfPitch), "-3");
  EXPECT_TRUE(Presets.PresetsChanged());

  EXPECT_EQ(Presets.Discard(), (TPresetSliders{20000, 2}));
  EXPECT_FALSE(Presets.PresetsChanged());
  EXPECT_EQ(Field(rfVolume), "20000");
  EXPECT_EQ(Field(rfPitch), "2");
}

// After a save a discard goes back to what was saved, not to the load: a
// save followed by another slider move and "No" keeps the saved volume and
// pitch.
TEST_F(TrackPresetsTest, DiscardAfterASaveGoesBackToTheSavedVolumeAndPitch) {
  Install();
  LoadTrack();
  MoveSliders(30000, -3);
  ASSERT_TRUE(Presets.Save(30000));
  MoveSliders(40000, 4);
  EXPECT_EQ(Presets.Discard(), (TPresetSliders{30000, -3}));
  EXPECT_EQ(Field(rfVolume), "30000");
  EXPECT_EQ(Field(rfPitch), "-3");
}

TEST_F(TrackPresetsTest, SlidersWithoutALoadedTrackMoveOnlyThePlayer) {
  Install();
  LoadTrack();
  Library.SetCurrentLine(-1);
  const std::string before = Library.Database().Text();
  Presets.VolumeChange(Port, 30000);
  Presets.PitchChange(Port, 1);
  EXPECT_EQ(Port.Log, (std::vector<std::string>{"SetVolume 30000", "SetPitch 1"}));
  EXPECT_EQ(Library.Database().Text(), before);
}

// ---- Writes inside a pump of library work ------------------------------------------

// A save answered inside the pump of a scan's install (a merged copy that
// replaces the lists in place when the work returns) used to be lost with
// the old lists; so were the sliders' writes.
TEST_F(TrackPresetsTest, PresetsSavedInsideAPumpedInstallReachTheInstalledRecord) {
  Install(300);
  LoadTrack();
  std::int32_t saves = 0;
  Library.IsPlaying = [] { return true; };
  Library.ProcessMessages = [&] {
    if (saves > 0) return;
    ++saves;
    Presets.SliderMoved();
    Presets.VolumeChange(Port, 40000);
    Presets.PitchChange(Port, 4);
    Port.Place(50000);
    ASSERT_TRUE(Presets.SetStartDown(Port));
    Port.Place(51000);
    Presets.SetStartUp(Port);
    EXPECT_TRUE(Presets.Save(40000));
    // A load of the track now reads what was saved.
    TTrackPresets again(Library);
    EXPECT_EQ(again.LoadCurrent(kLength), (TPresetSliders{40000, 4}));
    EXPECT_EQ(again.StartPos(), 50000);
  };
  auto merged = std::make_unique<TStringList>();
  merged->Assign(Library.Database());
  ASSERT_TRUE(Library.InstallRecords(std::move(merged)));
  ASSERT_EQ(saves, 1);
  EXPECT_EQ(Field(rfVolume), "40000");
  EXPECT_EQ(Field(rfPitch), "4");
  EXPECT_EQ(Field(rfStartPos), "50000");
  EXPECT_EQ(Field(rfFadeIn), "1000");
  EXPECT_TRUE(Library.WaitingFieldWrites().empty());
}

} // namespace
