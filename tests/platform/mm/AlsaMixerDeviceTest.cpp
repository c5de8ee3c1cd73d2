/*
 * Exercises the ALSA-backed mixer device against an in-memory card and, where the machine has one,
 * a real card. TFakeCard owns TFakeElement objects and hands out raw pointers. TFakeDevice builds
 * a card, keeps a raw pointer to it and moves ownership into a TAlsaMixerDevice, so a test can
 * drive the device and also change the element state underneath it. Values written elsewhere wait
 * in PendingVolume until Refresh copies them in. The change handler the device registers is called
 * directly to stand for card events, and TAlsaVolumeMap is tested on its own for scaling between
 * the 0..65535 mixer scale and each card's range.
 */
#include "platform/mm/AlsaMixerDevice.h"

#include "platform/mm/AlsaMixerCard.h"

#include "support/MixerTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace mixertest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

// An element held in memory. Changes made "elsewhere" wait in Pending until
// the card is refreshed, as ALSA's own copy of the values does.
class TFakeElement : public TAlsaElement {
public:
  // Defaults describe a stereo element whose channels are set apart, with a switch per channel;
  // cases pass aggregates in field order Channels, VolumeJoined, HasSwitch, SwitchJoined.
  struct TShape {
    std::int32_t Channels = 2;
    bool VolumeJoined = false;
    bool HasSwitch = true;
    bool SwitchJoined = false;
  };

  // The default range 0..87 gives 87 volume steps, which the speakers' volume control reports as
  // Steps.
  TFakeElement(std::string name, TShape shape, long minimum = 0, long maximum = 87)
      : Minimum(minimum), Maximum(maximum), FName(std::move(name)), FShape(shape) {}

  std::string Name() override { return FName; }
  std::int32_t Channels() override { return FShape.Channels; }
  bool VolumeJoined() override { return FShape.VolumeJoined; }
  bool HasSwitch() override { return FShape.HasSwitch; }
  bool SwitchJoined() override { return FShape.SwitchJoined; }
  // Every accessor reports failure only through Gone; the values are still read or written, so a
  // removed element looks like a card that stopped answering.
  bool VolumeRange(long& minimum, long& maximum) override {
    minimum = Minimum;
    maximum = Maximum;
    return !Gone;
  }
  bool GetVolume(std::int32_t channel, long& value) override {
    value = Volume[channel];
    return !Gone;
  }
  bool SetVolume(std::int32_t channel, long value) override {
    // A joined element has one volume, so writing either channel sets both slots.
    if (FShape.VolumeJoined) Volume[0] = Volume[1] = value;
    else Volume[channel] = value;
    return !Gone;
  }
  bool GetSwitch(std::int32_t channel, bool& on) override {
    on = Switch[channel];
    return !Gone;
  }
  bool SetSwitch(std::int32_t channel, bool on) override {
    if (FShape.SwitchJoined) Switch[0] = Switch[1] = on;
    else Switch[channel] = on;
    return !Gone;
  }

  long Minimum;
  long Maximum;
  // Two slots cover mono and stereo; channel indexes come from the device and are not checked
  // here.
  long Volume[2] = {0, 0};
  bool Switch[2] = {true, true};
  // Set by a test to stand for a change made outside the device; Refresh moves it into both
  // channels.
  std::optional<long> PendingVolume;
  bool Gone = false;

private:
  std::string FName;
  TShape FShape;
};

class TFakeCard : public TAlsaCard {
public:
  std::string Name() override { return "Fake"; }
  std::vector<TAlsaElement*> VolumeElements() override {
    std::vector<TAlsaElement*> list;
    for (auto& e : Elements) list.push_back(e.get());
    return list;
  }
  // Applies every pending volume to both channels and clears it, so a read before Refresh sees the
  // old value and a read after it sees the new one.
  void Refresh() override {
    for (auto& e : Elements) {
      if (e->PendingVolume) e->Volume[0] = e->Volume[1] = *e->PendingVolume;
      e->PendingVolume.reset();
    }
  }
  void SetChangeHandler(TChangeHandler handler) override { Handler = std::move(handler); }
  // Records each call so tests can check that attaching turns watching on and detaching turns it
  // off.
  void Watch(bool on) override { WatchCalls.push_back(on); }

  // The unique_ptr in Elements owns the element, so the returned reference stays valid while the
  // card lives even when the vector reallocates.
  TFakeElement& Add(std::string name, TFakeElement::TShape shape = {}) {
    Elements.push_back(std::make_unique<TFakeElement>(std::move(name), shape));
    return *Elements.back();
  }

  std::vector<std::unique_ptr<TFakeElement>> Elements;
  TChangeHandler Handler;
  std::vector<bool> WatchCalls;
};

// A device on a fake card; the card stays reachable through Card.
struct TFakeDevice {
  explicit TFakeDevice(const std::vector<std::pair<std::string, TFakeElement::TShape>>& elements) {
    auto card = std::make_unique<TFakeCard>();
    for (const auto& [name, shape] : elements) card->Add(name, shape);
    // Taken before the move so it still points at the card the device now owns; it is valid for as
    // long as Device lives.
    Card = card.get();
    Device = std::make_unique<TAlsaMixerDevice>(std::move(card), false);
  }
  TFakeElement& Element(std::size_t i) { return *Card->Elements[i]; }
  TMixerLineDesc Speakers() {
    const auto lines = Device->Lines();
    EXPECT_EQ(lines.size(), 1u);
    // Returns an empty description when no line exists, so a wrong count fails the expectation
    // without indexing an empty vector.
    return lines.empty() ? TMixerLineDesc{} : lines[0];
  }
  std::vector<std::int32_t> Get(DWORD control) {
    std::vector<std::int32_t> values;
    EXPECT_EQ(Device->GetValues(control, values), MMSYSERR_NOERROR);
    return values;
  }

  TFakeCard* Card;
  std::unique_ptr<TAlsaMixerDevice> Device;
};

constexpr DWORD kVolume = TAlsaMixerDevice::kVolumeControlId;
constexpr DWORD kMute = TAlsaMixerDevice::kMuteControlId;

// ---- Choosing the element -----------------------------------------------------

TEST(AlsaMixerDevice, MasterThenPcmThenTheFirstElementCarriesTheSpeakers) {
  // Each case lists a card's element names and the one MainElement must pick: Master before PCM,
  // PCM before the rest, otherwise the first listed; a ",1" suffix still matches by name.
  struct Case {
    std::vector<std::string> Names;
    std::string Chosen;
  };
  const Case cases[] = {
      {{"Headphone", "PCM", "Master"}, "Master"},
      {{"Speaker", "PCM", "Beep"}, "PCM"},
      {{"Speaker", "Headphone"}, "Speaker"},
      {{"Master,1", "PCM,1", "Front"}, "Master,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Chosen);
    TFakeCard card;
    for (const auto& name : c.Names) card.Add(name);
    TAlsaElement* chosen = TAlsaMixerDevice::MainElement(card.VolumeElements());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Name(), c.Chosen);
  }
  // An empty list gives no element rather than failing.
  EXPECT_EQ(TAlsaMixerDevice::MainElement({}), nullptr);
}

// ---- Mapping the volume ---------------------------------------------------------

TEST(AlsaVolumeMap, WrittenValuesReadBackWhateverTheCardsResolution) {
  struct Range {
    long Minimum;
    long Maximum;
  };
  // The ranges include a negative minimum and one wider than the mixer's 65536 values, so scaling
  // is checked both down and up.
  for (const Range range : {Range{0, 87}, Range{0, 31}, Range{-10239, 400}, Range{0, 65536}}) {
    SCOPED_TRACE(range.Maximum);
    TAlsaVolumeMap map;
    map.SetRange(range.Minimum, range.Maximum);
    long previous = range.Minimum;
    for (const std::int32_t value : {0, 1, 300, 2047, 32768, 40000, 65534, 65535}) {
      // Each mixer value must give a non-decreasing ALSA value inside the range and, read back on
      // the same channel, return exactly the value written.
      const long alsaValue = map.ToAlsa(0, value);
      EXPECT_GE(alsaValue, previous);
      EXPECT_LE(alsaValue, range.Maximum);
      previous = alsaValue;
      EXPECT_EQ(map.ToMixer(0, alsaValue), value);
    }
    // Channel 1 had nothing written, so its ends map straight to the range ends.
    EXPECT_EQ(map.ToAlsa(1, 0), range.Minimum);
    EXPECT_EQ(map.ToAlsa(1, 65535), range.Maximum);
  }
}

TEST(AlsaVolumeMap, ValuesSetElsewhereAreScaledToTheFullRange) {
  TAlsaVolumeMap map;
  map.SetRange(0, 87);
  EXPECT_EQ(map.ToAlsa(0, 32768), 44);  // 43.5 rounded
  EXPECT_EQ(map.ToMixer(0, 20), 15066); // 15065.5 rounded
  EXPECT_EQ(map.ToMixer(0, 87), 65535);
  EXPECT_EQ(map.ToMixer(0, 90), 65535); // beyond the range
  EXPECT_EQ(map.ToMixer(0, -3), 0);

  // What one channel remembers says nothing about the other.
  map.ToAlsa(0, 100);
  map.ToAlsa(1, 200);
  // ToAlsa(0, 100) on 0..87 gives 0 (100 × 87 / 65535 ≈ 0.13), yet reading 0 on channel 0 returns
  // 100: the map gives back the remembered mixer value for the ALSA value it produced.
  EXPECT_EQ(map.ToMixer(0, 0), 100);
  EXPECT_EQ(map.ToMixer(1, 0), 200);
  // A new range forgets what was written.
  map.SetRange(0, 100);
  // After SetRange the same ALSA 0 maps plainly to 0.
  EXPECT_EQ(map.ToMixer(0, 0), 0);

  // A range without width neither divides by zero nor leaves it.
  map.SetRange(5, 5);
  // The zero-width range 5..5 maps every mixer value to 5 and reads 5 as full volume.
  EXPECT_EQ(map.ToAlsa(0, 30000), 5);
  EXPECT_EQ(map.ToMixer(1, 5), 65535);
}

// ---- The device -------------------------------------------------------------------

TEST(AlsaMixerDevice, TheElementsShapeGivesTheSpeakersChannelsAndControls) {
  // UNIFORM is expected whenever channels cannot be set apart: a mono element, or a joined volume
  // or switch.
  struct Case {
    const char* Name;
    TFakeElement::TShape Shape;
    DWORD Channels;
    DWORD VolumeFlags;
    std::optional<DWORD> MuteFlags; // none: no mute control
  };
  const Case cases[] = {
      {"stereo, channels apart", {2, false, true, false}, 2, 0, 0},
      {"stereo, joined",
       {2, true, true, true},
       2,
       MIXERCONTROL_CONTROLF_UNIFORM,
       MIXERCONTROL_CONTROLF_UNIFORM},
      {"mono", {1, false, true, false}, 1, MIXERCONTROL_CONTROLF_UNIFORM, MIXERCONTROL_CONTROLF_UNIFORM},
      {"no switch", {2, true, false, false}, 2, MIXERCONTROL_CONTROLF_UNIFORM, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeDevice fake({{"Master", c.Shape}});
    const TMixerLineDesc speakers = fake.Speakers();
    EXPECT_EQ(speakers.ComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    EXPECT_EQ(speakers.Channels, c.Channels);
    // A mute control exists only when the element has a switch; without one the mute id is
    // rejected as an invalid control.
    ASSERT_EQ(speakers.Controls.size(), c.MuteFlags ? 2u : 1u);
    EXPECT_EQ(speakers.Controls[0].Type, MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_EQ(speakers.Controls[0].Flags, c.VolumeFlags);
    EXPECT_EQ(speakers.Controls[0].Maximum, 65535u);
    // Steps is the width of the fake's default range, 87 − 0.
    EXPECT_EQ(speakers.Controls[0].Steps, 87u);
    // The control name is built from the chosen element's name, here Master.
    EXPECT_EQ(speakers.Controls[0].Name, "Master Volume");
    if (c.MuteFlags) {
      EXPECT_EQ(speakers.Controls[1].Type, MIXERCONTROL_CONTROLTYPE_MUTE);
      EXPECT_EQ(speakers.Controls[1].Flags, *c.MuteFlags);
    } else {
      std::vector<std::int32_t> values;
      EXPECT_EQ(fake.Device->GetValues(kMute, values), MIXERR_INVALCONTROL);
    }
  }
}

TEST(AlsaMixerDevice, VolumeAndMuteActOnTheElement) {
  // Master sits at index 1 behind PCM, so the writes must reach Element(1) and leave PCM
  // untouched.
  TFakeDevice fake({{"PCM", {}}, {"Master", {}}});
  TFakeElement& master = fake.Element(1);

  ASSERT_EQ(fake.Device->SetValues(kVolume, {30000, 60000}), MMSYSERR_NOERROR);
  EXPECT_EQ(master.Volume[0], 40); // 39.8
  EXPECT_EQ(master.Volume[1], 80); // 79.6
  EXPECT_EQ(fake.Element(0).Volume[0], 0);
  // The exact values come back from the map's memory; 40 scaled up alone would read 40 × 65535 /
  // 87 ≈ 30131.
  EXPECT_EQ(fake.Get(kVolume), (std::vector<std::int32_t>{30000, 60000}));

  // The switch is on when there is sound: mute is its opposite.
  ASSERT_EQ(fake.Device->SetValues(kMute, {1, 0}), MMSYSERR_NOERROR);
  EXPECT_FALSE(master.Switch[0]);
  EXPECT_TRUE(master.Switch[1]);
  // Changing the switches directly shows that reads come from the element, each switch that is on
  // reading as mute 0.
  master.Switch[0] = true;
  master.Switch[1] = false;
  EXPECT_EQ(fake.Get(kMute), (std::vector<std::int32_t>{0, 1}));

  // A change made elsewhere is taken in before reading.
  master.PendingVolume = 87;
  // 87 is the range maximum, so both channels read 65535; this holds only because the device
  // refreshes the card before reading, otherwise it would still see 40 and 80.
  EXPECT_EQ(fake.Get(kVolume), (std::vector<std::int32_t>{65535, 65535}));

  // Once the element reports failure, both reading and writing answer MMSYSERR_NODRIVER.
  master.Gone = true;
  std::vector<std::int32_t> values;
  EXPECT_EQ(fake.Device->GetValues(kVolume, values), MMSYSERR_NODRIVER);
  EXPECT_EQ(fake.Device->SetValues(kVolume, {1, 2}), MMSYSERR_NODRIVER);
}

TEST(AlsaMixerDevice, ChangesOfTheElementAreNoticedByTheAttachedWindows) {
  // Master is chosen, so changes reported for Headphone must produce no notices.
  TFakeDevice fake({{"Master", {}}, {"Headphone", {}}});
  TNoticeWindow window;
  const auto handle = reinterpret_cast<HMIXER>(0x5000);
  fake.Device->Attach(handle, window.Wnd());
  // Attaching a window calls Watch(true) exactly once.
  EXPECT_EQ(fake.Card->WatchCalls, std::vector<bool>{true});
  const auto notice = [&](UINT msg, DWORD id) {
    return TNotice{msg, reinterpret_cast<WPARAM>(handle), static_cast<LPARAM>(id), true};
  };

  // Another element's change is not ours.
  fake.Card->Handler(fake.Element(1), false);
  fake.Card->Handler(fake.Element(0), false);
  // Notices arrive through the window's message queue, so messages are pumped until two have come;
  // the exact list also proves the Headphone call sent none.
  ASSERT_TRUE(PumpUntil([&] { return window.Received.size() >= 2; }));
  EXPECT_EQ(window.Received, (std::vector<TNotice>{notice(MM_MIXM_CONTROL_CHANGE, kVolume),
                                                   notice(MM_MIXM_CONTROL_CHANGE, kMute)}));

  window.Received.clear();
  // A true second argument puts a line-change notice ahead of the control notices, so the wait is
  // for three.
  fake.Card->Handler(fake.Element(0), true);
  ASSERT_TRUE(PumpUntil([&] { return window.Received.size() >= 3; }));
  EXPECT_EQ(window.Received.front(), notice(MM_MIXM_LINE_CHANGE, TAlsaMixerDevice::kSpeakersLineId));

  fake.Device->Detach(handle);
  // Detaching calls Watch(false), and later card events reach no window.
  EXPECT_EQ(fake.Card->WatchCalls, (std::vector<bool>{true, false}));
  window.Received.clear();
  fake.Card->Handler(fake.Element(0), false);
  // Absence can only be shown by waiting; 20 ms of pumping gives any queued notice time to arrive.
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(window.Received.empty());
}

// ---- A real card, where there is one ------------------------------------------------

TEST(AlsaMixerCard, VolumeWrittenToACardReadsBack) {
  auto cards = TAlsaMixerCard::OpenAll();
  // Runs only where a card with a mixer can be opened; elsewhere the test is skipped.
  if (cards.empty()) GTEST_SKIP() << "no sound card with a mixer";
  TAlsaMixerDevice device(std::move(cards.front()), true);
  const auto lines = device.Lines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_FALSE(lines[0].Controls.empty());
  std::vector<std::int32_t> original;
  ASSERT_EQ(device.GetValues(kVolume, original), MMSYSERR_NOERROR);
  // The user's volume comes back however the test ends.
  struct TRestore {
    TAlsaMixerDevice& Device;
    const std::vector<std::int32_t>& Values;
    // Declared after original and destroyed before it, so the reference stays valid; the
    // destructor also runs when an ASSERT returns early.
    ~TRestore() { EXPECT_EQ(Device.SetValues(kVolume, Values), MMSYSERR_NOERROR); }
  } restore{device, original};
  std::vector<std::int32_t> changed = original;
  // Subtracts 9999 from values above 32768 and adds it otherwise, which keeps every result within
  // 0..65535 and different from the original: 60000 becomes 50001, 1000 becomes 10999.
  for (auto& v : changed) v = v > 32768 ? v - 9999 : v + 9999;
  ASSERT_EQ(device.SetValues(kVolume, changed), MMSYSERR_NOERROR);
  std::vector<std::int32_t> read;
  EXPECT_EQ(device.GetValues(kVolume, read), MMSYSERR_NOERROR);
  // Exact equality depends on the device remembering the values it wrote, since the card's own
  // resolution is unknown.
  EXPECT_EQ(read, changed);
}

} // namespace
