/*
 * Tests the KoMixer components against the platform's software mixer, which the fixture selects
 * through an environment override. The components are the mixer device, the audio lines it exposes
 * and the controls on those lines. Helpers read and write control values through the raw mixer
 * API, as another program would. TMaster wires a mixer to its speakers line and that line's volume
 * and mute controls. TNoticeLog records observer notices by their class. Because the software
 * mixer's gain belongs to the whole process, every test starts and ends with full volume and no
 * mute. The tests cover line and control resolution, value round trips, error classes and
 * messages, API mapping tables, change delivery on the GUI thread, freeing of links, and layout
 * streaming.
 */
#include "audio/KoMixer.h"

#include "platform/mm/Mixer.h"
#include "platform/mm/MixerDevice.h"
#include "platform/mm/SoftwareMixerDevice.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include "support/MixerTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Ids the software mixer device publishes for its one destination line and its two controls.
constexpr TKoControlId kVolume = TSoftwareMixerDevice::kVolumeControlId;
constexpr TKoControlId kMute = TSoftwareMixerDevice::kMuteControlId;
constexpr TKoLineId kSpeakers = TSoftwareMixerDevice::kSpeakersLineId;

// The values of a control as another program sees them (mixer 0 by id).
std::vector<std::int32_t> RawValues(TKoControlId control, std::size_t channels) {
  // Prefilled with -7 so that any entry the API leaves unwritten shows up in a failed comparison.
  std::vector<std::int32_t> values(channels, -7);
  // A null handle with MIXER_OBJECTF_MIXER addresses mixer 0 by id rather than through an open
  // handle.
  MIXERCONTROLDETAILS details;
  details.cbStruct = sizeof(details);
  details.dwControlID = static_cast<DWORD>(control);
  details.cChannels = static_cast<DWORD>(channels);
  // One 32-bit value per channel, written into the vector's storage, which lives until the
  // function returns.
  details.cbDetails = sizeof(std::int32_t);
  details.paDetails = values.data();
  EXPECT_EQ(mixerGetControlDetails(nullptr, &details, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
  return values;
}

// Takes the values by value so paDetails points into storage owned for the whole call. Returns the
// MMRESULT so callers can use another handle or check the error themselves.
MMRESULT SetRawValues(HMIXEROBJ mixer, DWORD flags, TKoControlId control, std::vector<std::int32_t> values) {
  MIXERCONTROLDETAILS details;
  details.cbStruct = sizeof(details);
  details.dwControlID = static_cast<DWORD>(control);
  details.cChannels = static_cast<DWORD>(values.size());
  details.cbDetails = sizeof(std::int32_t);
  details.paDetails = values.data();
  return mixerSetControlDetails(mixer, &details, flags);
}

// Writes to mixer 0 by id and expects success.
void SetRawValues(TKoControlId control, std::vector<std::int32_t> values) {
  EXPECT_EQ(SetRawValues(nullptr, MIXER_OBJECTF_MIXER, control, std::move(values)), MMSYSERR_NOERROR);
}

// A device whose kind a test chooses.
class TKindDevice : public TKoCustomAudioDevice {
public:
  using TKoCustomAudioDevice::SetDeviceKind;
  using TKoCustomAudioDevice::TKoCustomAudioDevice;
};

// A mixer whose notices a test can deliver by hand.
class TNoticeMixer : public TKoMixerDevice {
public:
  using TKoMixerDevice::ControlChange;
  using TKoMixerDevice::LineChange;
  using TKoMixerDevice::TKoMixerDevice;
};

// The master volume as the main window wires it: a mixer, its speakers line
// and that line's volume and mute.
struct TMaster {
  // Every component gets Owner as its owner. The line is given its mixer before its component
  // type, so the type can be resolved against that mixer. The controls are made last, once the
  // line they attach to exists.
  TMaster() {
    Mixer = new TNoticeMixer(&Owner);
    Line = new TKoAudioLine(&Owner);
    Line->SetMixer(Mixer);
    Line->SetComponentType(ctDstSpeakers);
    Volume = MakeControl(ctVolume);
    Mute = MakeControl(ctMute);
  }
  // Attaches the new control to Line first, then selects its type on that line.
  TKoMixerControl* MakeControl(TKoControlType type) {
    auto* control = new TKoMixerControl(&Owner);
    control->SetAudioLine(Line);
    control->SetControlType(type);
    return control;
  }

  // Declared first, so Owner is constructed before the constructor body hands its address to each
  // new component.
  TComponent Owner{nullptr};
  TNoticeMixer* Mixer;
  TKoAudioLine* Line;
  TKoMixerControl* Volume;
  TKoMixerControl* Mute;
};

// Notes what an observer is told, by the notice's class.
struct TNoticeLog {
  TNoticeLog() {
    // The lambda captures this, so a TNoticeLog must stay where it is while its observer is
    // registered. Classes are tried in this order, and only the first match is logged.
    Observer.OnNotify = [this](TObject*, void* data) {
      TObject* notice = static_cast<TObject*>(data);
      if (auto* c = dynamic_cast<TKoControlChange*>(notice))
        Entries.push_back("control " + std::to_string(c->LineId()) + "/" + std::to_string(c->ControlId()));
      else if (auto* l = dynamic_cast<TKoLineChange*>(notice))
        Entries.push_back("line " + std::to_string(l->LineId()));
      else if (dynamic_cast<TKoLineIdChange*>(notice))
        Entries.push_back("line id");
      else if (dynamic_cast<TKoControlIdChange*>(notice))
        Entries.push_back("control id");
      else
        Entries.push_back("other");
    };
  }
  TKoObserver Observer;
  std::vector<std::string> Entries;
};

// Runs action and returns the message of an E it throws, or "(no exception)" when it returns.
// Exceptions of other types propagate to the test.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.Message();
  }
  return "(no exception)";
}

// Every test runs on the software mixer, whose gain is the whole process's,
// and leaves it at full volume and unmuted for the other suites.
class KoMixerTest : public testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Writes both volume channels to 65535 and mute to 0 through the raw API, independently of any
  // component.
  static void Reset() {
    SetRawValues(kVolume, {65535, 65535});
    SetRawValues(kMute, {0});
  }

  // Being a member, the override is in effect before SetUp calls Reset, so Reset already talks to
  // the software mixer.
  testsupport::TEnvOverride FSoftware{kMixerEnvVar, "software"};
};

} // namespace

TEST_F(KoMixerTest, DeviceLeadsToTheSpeakersLineAndItsVolumeAndMute) {
  TMaster master;
  // The software mixer offers exactly one device with one destination.
  EXPECT_EQ(master.Mixer->DeviceCount(), 1);
  EXPECT_EQ(master.Mixer->DeviceCaps()->ProductName(), "Software mixer");
  EXPECT_EQ(master.Mixer->Destinations(), 1);

  TKoAudioLine& line = *master.Line;
  ASSERT_TRUE(line.IsValid());
  EXPECT_EQ(line.LineId(), kSpeakers);
  EXPECT_EQ(line.ComponentType(), ctDstSpeakers);
  EXPECT_EQ(line.DestinationIndex(), 0) << "a destination keeps its index";
  EXPECT_EQ(line.LineInfo()->Flags(), TKoLineFlags{cfActive});
  EXPECT_EQ(line.LineInfo()->Channels(), 2);
  EXPECT_EQ(line.LineInfo()->Connections(), 0);
  EXPECT_EQ(line.LineInfo()->Controls(), 2);
  EXPECT_EQ(line.LineInfo()->Name(), "Speakers");

  // Expected shape of each control: the volume is a two-channel fader from 0 to 65535 in 64 steps,
  // and the mute is a uniform one-channel switch with a maximum of 1.
  struct Case {
    TKoMixerControl* control;
    TKoControlId id;
    TKoControlClass controlClass;
    TKoControlFlags flags;
    std::int32_t channels;
    std::int64_t maxValue;
    std::int32_t steps;
  } cases[] = {{master.Volume, kVolume, ccFader, {}, 2, 65535, 64},
               {master.Mute, kMute, ccSwitch, {cfUniform}, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(c.control->IsValid());
    EXPECT_EQ(c.control->ControlId(), c.id);
    EXPECT_EQ(c.control->ControlClass(), c.controlClass);
    EXPECT_EQ(c.control->ControlInfo()->Flags(), c.flags);
    EXPECT_EQ(c.control->Channels(), c.channels);
    EXPECT_EQ(c.control->Items(), 0);
    EXPECT_EQ(c.control->ControlInfo()->MinValue(), 0);
    EXPECT_EQ(c.control->ControlInfo()->MaxValue(), c.maxValue);
    EXPECT_EQ(c.control->ControlInfo()->Steps(), c.steps);
    // An ordinary control has no items, yet one value per channel.
    EXPECT_EQ(c.control->GetSignedValues().size(), static_cast<std::size_t>(c.channels));
  }
}

TEST_F(KoMixerTest, OtherWaysOfFindingTheLineAndLinesThatAreMissing) {
  TMaster master;
  TKoAudioLine& line = *master.Line;
  TKoCustomAudioDevice waveOut(nullptr);

  // Selecting by target switches the selection to lsTarget, and device 0's mixer line is the
  // speakers.
  line.SetTarget(&waveOut);
  EXPECT_EQ(line.Selection(), lsTarget);
  EXPECT_EQ(line.LineId(), kSpeakers);
  // The target's notices re-resolve the line.
  waveOut.SetDeviceId(InvalidId);
  EXPECT_EQ(line.LineId(), badLineId);
  waveOut.SetDeviceId(0);
  EXPECT_EQ(line.LineId(), kSpeakers);

  // Setting a line id switches the selection back to lsLineId, and the controls stay valid.
  line.SetLineId(kSpeakers);
  EXPECT_EQ(line.Selection(), lsLineId);
  EXPECT_TRUE(master.Volume->IsValid());

  // Two ways to lose the line: an id the mixer lacks, and a component type the software mixer does
  // not have. Either way the line and its volume control become unresolved with empty info.
  for (const auto& select : {std::function<void()>([&] { line.SetLineId(5); }),
                             std::function<void()>([&] { line.SetComponentType(ctDstHeadPhones); })}) {
    // Restores a resolved line before each case, so each case starts from a valid volume control.
    line.SetLineId(kSpeakers);
    ASSERT_TRUE(master.Volume->IsValid());
    select();
    EXPECT_EQ(line.LineId(), badLineId);
    EXPECT_FALSE(line.IsValid());
    EXPECT_EQ(line.DestinationIndex(), -1);
    EXPECT_EQ(line.LineInfo()->Channels(), 0);
    EXPECT_EQ(line.LineInfo()->Name(), "");
    EXPECT_FALSE(master.Volume->IsValid());
    EXPECT_EQ(master.Volume->ControlInfo()->MaxValue(), 0);
  }
  // The line id asked for is kept, so the line is found again.
  line.SetLineId(kSpeakers);
  EXPECT_TRUE(master.Volume->IsValid());
}

TEST_F(KoMixerTest, SourceLinesAreLookedUpThroughTheirDestination) {
  TMaster master;
  TKoAudioLine source(nullptr);
  TNoticeLog log;
  source.AddObserver(&log.Observer);
  source.SetMixer(master.Mixer);
  source.SetComponentType(ctSrcWaveOut);
  // The source is looked up among the destination line's sources instead of by its own selection.
  source.SetDestLine(master.Line);
  // The speakers have no sources here.
  EXPECT_EQ(source.LineId(), badLineId);
  // The destination resolving anew makes the source look again.
  log.Entries.clear();
  // Re-selecting the destination makes the source resolve again, and it reports only a line id
  // notice.
  master.Line->SetLineId(kSpeakers);
  EXPECT_EQ(log.Entries, (std::vector<std::string>{"line id"}));

  // Without the destination the selection applies again.
  source.SetDestLine(nullptr);
  // With no destination, a destination component type on this line resolves directly to the
  // speakers.
  source.SetComponentType(ctDstSpeakers);
  EXPECT_EQ(source.LineId(), kSpeakers);
}

TEST_F(KoMixerTest, ValuesRoundTripByChannelAndItem) {
  TMaster master;
  TKoMixerControl& volume = *master.Volume;
  TKoMixerControl& mute = *master.Mute;

  // KoAllChannels writes every channel, while channel 0 writes only the first.
  volume.SetUnsignedValue(KoAllChannels, NoItem, 30000);
  EXPECT_EQ(RawValues(kVolume, 2), (std::vector<std::int32_t>{30000, 30000}));
  volume.SetUnsignedValue(0, NoItem, 1000);
  EXPECT_EQ(RawValues(kVolume, 2), (std::vector<std::int32_t>{1000, 30000})) << "the other channel stays";

  // The table expects KoAllChannels to read channel 0's value, and channel 7, beyond the two
  // channels, to read the last channel's value.
  SetRawValues(kVolume, {222, 111});
  struct Read {
    std::int32_t channel;
    std::uint32_t expected;
  } reads[] = {{0, 222}, {1, 111}, {KoAllChannels, 222}, {7, 111}};
  for (const Read& r : reads) {
    EXPECT_EQ(volume.GetUnsignedValue(r.channel, NoItem), r.expected) << r.channel;
    EXPECT_EQ(volume.GetSignedValue(r.channel, NoItem), static_cast<std::int32_t>(r.expected)) << r.channel;
  }

  // The whole-vector setters take one value per channel, in channel order.
  volume.SetSignedValues({5, 6});
  EXPECT_EQ(volume.GetSignedValues(), (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(volume.GetUnsignedValues(), (std::vector<std::uint32_t>{5, 6}));
  volume.SetUnsignedValues({65535, 7});
  EXPECT_EQ(RawValues(kVolume, 2), (std::vector<std::int32_t>{65535, 7}));

  // A uniform control has one value whichever channel is asked for.
  mute.SetBooleanValue(1, NoItem, true);
  EXPECT_EQ(RawValues(kMute, 1), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(mute.GetBooleanValue(0, NoItem));
  EXPECT_EQ(mute.GetBooleanValues(), (std::vector<bool>{true}));
  mute.SetBooleanValues({false});
  EXPECT_FALSE(mute.GetBooleanValue(KoAllChannels, NoItem));
}

TEST_F(KoMixerTest, ValueOperationsRefuseWhatTheyCannotDo) {
  TMaster master;
  // lonely has no line, and onLineWithoutMixer has a line that has no mixer.
  TKoMixerControl lonely(nullptr);
  TKoAudioLine lineWithoutMixer(nullptr);
  TKoMixerControl onLineWithoutMixer(nullptr);
  onLineWithoutMixer.SetAudioLine(&lineWithoutMixer);
  TKoMixerControl& volume = *master.Volume;
  // Each refused operation raises EKoMixerControlError with a fixed message. The checks cover a
  // missing line, a missing mixer, any item index on a control without items, and a value count
  // that differs from the channel count.
  struct Case {
    const char* what;
    std::function<void()> action;
    std::string message;
  } cases[] = {
      {"no line", [&] { lonely.GetSignedValue(0, NoItem); }, "Control not valid"},
      {"no line, all values", [&] { lonely.SetBooleanValues({true}); }, "Control not valid"},
      {"no mixer", [&] { onLineWithoutMixer.GetUnsignedValues(); }, "Mixer required for this operation"},
      {"item of an ordinary control", [&] { volume.GetSignedValue(0, 0); }, "Item index out of range"},
      {"negative item", [&] { volume.SetSignedValue(0, -2, 1); }, "Item index out of range"},
      {"too few values", [&] { volume.SetSignedValues({1}); }, "Value count doesn't fit the control"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageOf<EKoMixerControlError>(c.action), c.message) << c.what;

  // A value above the maximum of 65535 reaches the API and comes back as an EKoMCIError carrying
  // the API error code.
  try {
    volume.SetSignedValue(0, NoItem, 70000);
    ADD_FAILURE() << "a value above the maximum was written";
  } catch (const EKoMCIError& e) {
    EXPECT_EQ(e.ErrorCode(), MIXERR_INVALVALUE);
    EXPECT_EQ(e.Message(), "MMSystem error: 1026");
  }
  // The refused write leaves both channels at the 65535 Reset wrote.
  EXPECT_EQ(RawValues(kVolume, 2), (std::vector<std::int32_t>{65535, 65535}));
}

TEST_F(KoMixerTest, WiringErrorsRaiseTheirClasses) {
  TMaster master;
  TKoMixerDevice otherMixer(nullptr);
  TKoAudioLine other(nullptr);
  TKoAudioLine& line = *master.Line;
  // Wiring errors: a mixer may not reference another mixer or itself, and a line may not target a
  // mixer. A line's dest line must be a TKoAudioLine that does not lead back to the line.
  struct Case {
    const char* what;
    std::function<void()> action;
    std::string message;
  } cases[] = {
      {"mixer device", [&] { master.Mixer->SetDevice(&otherMixer); }, "Mixer can't reference mixer"},
      {"itself", [&] { master.Mixer->SetDevice(master.Mixer); }, "Mixer can't reference mixer"},
      {"target", [&] { line.SetTarget(&otherMixer); }, "Can't target to mixer"},
      {"dest line", [&] { line.SetDestLine(master.Volume); }, "DestLine should be TKoAudioLine"},
      {"own dest line", [&] { line.SetDestLine(&line); }, "DestLine can't lead back to this line"},
      {"loop",
       [&] {
         // Succeeds, since other's chain does not yet contain line; the next call would close a
         // loop through other. The action runs twice, so this call repeats harmlessly.
         other.SetDestLine(&line);
         line.SetDestLine(&other);
       },
       "DestLine can't lead back to this line"},
  };
  for (const Case& c : cases) {
    // The mixer's own class derives from the device error.
    EXPECT_EQ(MessageOf<EKoDeviceError>(c.action), c.message) << c.what;
    EXPECT_EQ(MessageOf<EKoMixerDeviceError>(c.action), c.message) << c.what;
  }
  // Each refused assignment leaves the previous value, here none.
  EXPECT_EQ(master.Mixer->Device(), nullptr);
  EXPECT_EQ(line.DestLine(), nullptr);

  // With an invalid device id the mixer cannot open, and the line and its controls lose their
  // resolution.
  master.Mixer->SetDeviceId(InvalidId);
  EXPECT_EQ(MessageOf<EKoMixerDeviceError>([&] { master.Mixer->SetActive(true); }), "Device not valid");
  EXPECT_FALSE(master.Mixer->Active());
  EXPECT_FALSE(master.Volume->IsValid());
  EXPECT_EQ(master.Mixer->Destinations(), 0);
}

TEST(KoMixerServices, TablesMapToThePlatformValues) {
  // Round trip over each enum value between the first and last listed, assuming those ranges are
  // contiguous.
  for (int t = ctDstDigital; t <= ctSrcWaveOut; ++t) {
    const auto type = static_cast<TKoComponentType>(t);
    EXPECT_EQ(KoComponentTypeFromAPI(KoComponentTypeToAPI(type)), type);
  }
  for (int t = ctCustom; t <= ctMilliTime; ++t) {
    const auto type = static_cast<TKoControlType>(t);
    EXPECT_EQ(KoControlTypeFromAPI(KoControlTypeToAPI(type)), type);
  }
  EXPECT_EQ(KoComponentTypeToAPI(ctDstSpeakers), MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  EXPECT_EQ(KoComponentTypeToAPI(ctSrcAnalog), MIXERLINE_COMPONENTTYPE_SRC_ANALOG);
  EXPECT_EQ(KoControlTypeToAPI(ctVolume), MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(KoControlTypeToAPI(ctSignerMeter), MIXERCONTROL_CONTROLTYPE_SIGNEDMETER);
  // An unknown API control type falls back to ctCustom, whereas an unknown component type raises
  // an error further down.
  EXPECT_EQ(KoControlTypeFromAPI(0x50031234), ctCustom);

  // One type per control class, mapped by KoControlClassOf.
  const std::pair<TKoControlType, TKoControlClass> classes[] = {
      {ctCustom, ccCustom},   {ctVolume, ccFader}, {ctMux, ccList},    {ctPeakMeter, ccMeter},
      {ctDecibels, ccNumber}, {ctPan, ccSlider},   {ctMute, ccSwitch}, {ctMilliTime, ccTime}};
  for (const auto& [type, controlClass] : classes)
    EXPECT_EQ(KoControlClassOf(type), controlClass) << type;

  EXPECT_EQ(KoTargetTypeOf(dkWaveOut), MIXERLINE_TARGETTYPE_WAVEOUT);
  EXPECT_EQ(KoTargetTypeOf(dkMidiIn), MIXERLINE_TARGETTYPE_MIDIIN);
  // A mixer has no line target type.
  EXPECT_EQ(KoTargetTypeOf(dkMixer), MIXERLINE_TARGETTYPE_UNDEFINED);

  EXPECT_EQ(KoLineFlagsFromAPI(MIXERLINE_LINEF_SOURCE | MIXERLINE_LINEF_ACTIVE),
            (TKoLineFlags{cfActive, cfSource}));
  EXPECT_EQ(KoControlFlagsFromAPI(MIXERCONTROL_CONTROLF_DISABLED | MIXERCONTROL_CONTROLF_MULTIPLE),
            (TKoControlFlags{cfDisabled, cfMultiple}));

  EXPECT_EQ(MessageOf<EKoMixerServiceError>([] { KoComponentTypeFromAPI(0x2000); }),
            "Undefined API component type");
  EXPECT_EQ(MessageOf<EKoMixerServiceError>([] { KoControlClassFromAPI(0x80000000); }),
            "Undefined API control class");
}

TEST_F(KoMixerTest, AChangeMadeElsewhereReachesTheControlOnTheGuiThread) {
  TMaster master;
  // Opening the mixer gives it a handle, which is what lets it hear changes made elsewhere.
  master.Mixer->SetActive(true);
  ASSERT_NE(master.Mixer->Handle(), nullptr);

  std::vector<std::string> events;
  TNoticeLog volumeLog, muteLog;
  master.Volume->AddObserver(&volumeLog.Observer);
  master.Mute->AddObserver(&muteLog.Observer);
  bool onGuiThread = false;
  std::vector<std::int32_t> seen;
  // Records the event order, whether observers were told first, the calling thread and the values
  // visible at that moment.
  master.Volume->OnChange = [&](TObject* sender) {
    events.push_back(sender == master.Volume ? "volume" : "volume?");
    // The observers are told before the event.
    events.push_back(volumeLog.Entries.size() == 1 ? "observed" : "not observed");
    onGuiThread = IsGuiThread();
    seen = master.Volume->GetSignedValues();
  };
  master.Line->OnControlChange = [&](TObject*, TKoLineId line, TKoControlId control) {
    events.push_back("line " + std::to_string(line) + "/" + std::to_string(control));
  };
  master.Mixer->OnControlChange = [&](TObject*, TKoLineId line, TKoControlId control) {
    events.push_back("mixer " + std::to_string(line) + "/" + std::to_string(control));
  };

  // Another handle on the same mixer, as another program would hold one.
  HMIXER other = nullptr;
  // CALLBACK_NULL: this handle only writes and receives no notices.
  ASSERT_EQ(mixerOpen(&other, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(SetRawValues(reinterpret_cast<HMIXEROBJ>(other), MIXER_OBJECTF_HMIXER, kVolume, {1234, 4321}),
            MMSYSERR_NOERROR);
  mixerClose(other);
  // The change arrives asynchronously, so messages are pumped until the mixer's event, which comes
  // last, has been recorded.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !events.empty() && events.back().starts_with("mixer"); }));

  // Delivery order: the control's own event, then the line's, then the mixer's, each with the line
  // and control ids.
  EXPECT_EQ(events, (std::vector<std::string>{"volume", "observed", "line 0/0", "mixer 0/0"}));
  EXPECT_TRUE(onGuiThread);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1234, 4321}));
  EXPECT_EQ(volumeLog.Entries, (std::vector<std::string>{"control 0/0"}));
  // Only the changed control's observers hear of it.
  EXPECT_TRUE(muteLog.Entries.empty());

  // A closed mixer hears nothing.
  master.Mixer->SetActive(false);
  events.clear();
  SetRawValues(kVolume, {10, 10});
  // Pumps for a fixed time, since a missing event cannot be waited for.
  testsupport::PumpFor(100ms);
  EXPECT_TRUE(events.empty());
}

TEST_F(KoMixerTest, LineNoticesRefreshTheLineAndReachItsControls) {
  TMaster master;
  TNoticeLog log;
  master.Line->AddObserver(&log.Observer);
  std::vector<std::string> events;
  master.Line->OnChange = [&](TObject*) { events.push_back("line changed"); };
  master.Mixer->OnLineChange = [&](TObject*, TKoLineId id) {
    events.push_back("mixer " + std::to_string(id));
  };

  // A notice for the speakers line refreshes that line, fires its OnChange and observer, and then
  // fires the mixer's event.
  master.Mixer->LineChange(kSpeakers);
  master.Mixer->LineChange(9); // another line: only the mixer's event
  EXPECT_EQ(events, (std::vector<std::string>{"line changed", "mixer 0", "mixer 9"}));
  EXPECT_EQ(log.Entries, (std::vector<std::string>{"line 0"}));
  EXPECT_TRUE(master.Volume->IsValid());

  // A control the mixer does not know belongs to no line.
  log.Entries.clear();
  master.Mixer->OnControlChange = [&](TObject*, TKoLineId line, TKoControlId) {
    events.push_back("control on line " + std::to_string(line));
  };
  // For a control id the mixer does not know, the mixer's event reports line -1.
  master.Mixer->ControlChange(77);
  EXPECT_EQ(events.back(), "control on line -1");
  EXPECT_TRUE(log.Entries.empty());
}

TEST_F(KoMixerTest, MixerFollowsTheDeviceItReferences) {
  TMaster master;
  TKoMixerDevice& mixer = *master.Mixer;
  // The DeviceId property is fetched so its stored state can be checked as the device changes.
  const TPropInfo* deviceIdProp = GetPropInfo(mixer, "DeviceId");
  ASSERT_NE(deviceIdProp, nullptr);
  mixer.SetActive(true);
  {
    TKindDevice waveOut(nullptr);
    // A mapper wave-out device leads the mixer to mixer id 0. The mixer was active, so it is
    // reopened there.
    waveOut.SetDeviceId(MapperId);
    mixer.SetDevice(&waveOut);
    EXPECT_EQ(mixer.DeviceId(), 0);
    EXPECT_TRUE(mixer.Active()) << "reopened on the device's mixer";
    EXPECT_FALSE(deviceIdProp->IsStored(mixer)) << "the id follows from the device";

    // A device without a mixer leaves the mixer without a device.
    waveOut.SetDeviceKind(dkWaveIn);
    EXPECT_EQ(mixer.DeviceId(), InvalidId);
    EXPECT_FALSE(mixer.Active());
    EXPECT_FALSE(master.Line->IsValid());

    waveOut.SetDeviceKind(dkWaveOut);
    EXPECT_EQ(mixer.DeviceId(), 0);
    EXPECT_TRUE(master.Volume->IsValid());
    // Giving the mixer its own id makes DeviceId stored again.
    mixer.SetDeviceId(MapperId);
    EXPECT_TRUE(deviceIdProp->IsStored(mixer)) << "an id of its own is stored";
  }
  // Leaving the scope destroys waveOut, and the mixer drops its reference to it.
  EXPECT_EQ(mixer.Device(), nullptr) << "a freed device is forgotten";
}

TEST_F(KoMixerTest, FreeingALinkLeavesTheOthersUnresolved) {
  TMaster master;
  TNoticeLog log;
  master.Volume->AddObserver(&log.Observer);
  // Deleting the line clears the control's link and tells its observers the control id changed.
  delete master.Line;
  EXPECT_EQ(master.Volume->AudioLine(), nullptr);
  EXPECT_FALSE(master.Volume->IsValid());
  EXPECT_EQ(log.Entries, (std::vector<std::string>{"control id"}));

  TKoAudioLine line(nullptr);
  line.SetMixer(master.Mixer);
  line.SetComponentType(ctDstSpeakers);
  ASSERT_TRUE(line.IsValid());
  // Deleting the mixer likewise clears the line's link and unresolves it.
  delete master.Mixer;
  EXPECT_EQ(line.Mixer(), nullptr);
  EXPECT_FALSE(line.IsValid());
}

TEST_F(KoMixerTest, LayoutsWireTheMasterVolumeAndStoreOnlyTheSelectionInUse) {
  // The mixer comes last: references are fixed up before anything loads.
  const char* layout = "object Form: TComponent\n"
                       "  object Line: TKoAudioLine\n"
                       "    Mixer = MixerDevice\n"
                       "    ComponentType = ctDstSpeakers\n"
                       "  end\n"
                       "  object Volume: TKoMixerControl\n"
                       "    AudioLine = Line\n"
                       "    ControlType = ctVolume\n"
                       "  end\n"
                       "  object MixerDevice: TKoMixerDevice\n"
                       "    Active = True\n"
                       "    DeviceId = MapperId\n"
                       "  end\n"
                       "end\n";
  // ReadComponent builds the form from the layout text and hands ownership to the unique_ptr.
  std::unique_ptr<TComponent> form(ReadComponent(layout, nullptr));
  auto* mixer = dynamic_cast<TKoMixerDevice*>(form->FindComponent("MixerDevice"));
  auto* volume = dynamic_cast<TKoMixerControl*>(form->FindComponent("Volume"));
  ASSERT_NE(mixer, nullptr);
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(mixer->Active());
  EXPECT_EQ(mixer->DeviceId(), MapperId);
  ASSERT_TRUE(volume->IsValid());
  EXPECT_EQ(volume->ControlId(), kVolume);
  EXPECT_EQ(volume->ControlClass(), ccFader);

  // Only the selection each component uses is written: component and control types, the mixer's id
  // and the references. Derived ids, the target and read-only values are left out.
  const std::string written = WriteComponentResource(form.get());
  for (const char* present : {"ComponentType = ctDstSpeakers", "ControlType = ctVolume",
                              "DeviceId = MapperId", "Mixer = MixerDevice", "AudioLine = Line"})
    EXPECT_NE(written.find(present), std::string::npos) << present << "\n" << written;
  for (const char* absent : {"LineId", "ControlId", "Target", "ControlClass", "Destinations"})
    EXPECT_EQ(written.find(absent), std::string::npos) << absent << "\n" << written;
  // Reading the written text back and writing again must reproduce it exactly.
  std::unique_ptr<TComponent> again(ReadComponent(written, nullptr));
  EXPECT_EQ(WriteComponentResource(again.get()), written);
}

TEST_F(KoMixerTest, LayoutsNameTheUnsetIds) {
  // Each row selects a line and a control in a layout and gives the ids expected after loading. It
  // also gives a fragment that must appear in the written layout, or nullptr to skip that check.
  struct Case {
    const char* lineSelection;
    const char* controlSelection;
    TKoLineId lineId;
    TKoControlId controlId;
    const char* written;
  } cases[] = {
      {"LineId = 0", "ControlId = 1", kSpeakers, kMute, "ControlId = 1"},
      {"LineId = BADLINEID", "ControlType = ctVolume", badLineId, badControlId, "ControlType = ctVolume"},
      {"ComponentType = ctDstSpeakers", "ControlId = badControlId", kSpeakers, badControlId, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineSelection);
    const std::string layout = std::string("object Form: TComponent\n") +
                               "  object MixerDevice: TKoMixerDevice\n  end\n"
                               "  object Line: TKoAudioLine\n    Mixer = MixerDevice\n    " +
                               c.lineSelection +
                               "\n  end\n"
                               "  object Control: TKoMixerControl\n    AudioLine = Line\n    " +
                               c.controlSelection + "\n  end\nend\n";
    std::unique_ptr<TComponent> form(ReadComponent(layout, nullptr));
    auto* line = dynamic_cast<TKoAudioLine*>(form->FindComponent("Line"));
    auto* control = dynamic_cast<TKoMixerControl*>(form->FindComponent("Control"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(line->LineId(), c.lineId);
    EXPECT_EQ(control->ControlId(), c.controlId);
    const std::string written = WriteComponentResource(form.get());
    // Rows with no expected fragment check only the resolved ids.
    if (c.written != nullptr) {
      EXPECT_NE(written.find(c.written), std::string::npos) << written;
    }
  }

  // Each id type names the value -1. The lower-cased name must still parse to -1, and -1 must
  // print back with the name's own casing.
  struct Ident {
    const char* typeName;
    const char* name;
  } idents[] = {{KoLineIdTypeName, "badLineId"},
                {KoControlIdTypeName, "badControlId"},
                {KoItemIndexTypeName, "NoItem"}};
  for (const Ident& i : idents) {
    std::int64_t value = 0;
    EXPECT_TRUE(IdentToInt(i.typeName, LowerCase(i.name), value)) << i.name;
    EXPECT_EQ(value, -1) << i.name;
    std::string name;
    EXPECT_TRUE(IntToIdent(i.typeName, -1, name));
    EXPECT_EQ(name, i.name);
  }
}
