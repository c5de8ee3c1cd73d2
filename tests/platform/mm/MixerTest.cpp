/*
 * Tests the mixer API on the software mixer: one device whose single Speakers destination carries
 * a volume and a mute control. The helpers fill the records a caller would fill. TMixerName pairs
 * an object with its MIXER_OBJECTF flag, so the same check can run by mixer id, by open handle or
 * by wave-out device. The MixerTest fixture selects the software mixer through an environment
 * variable and resets master volume and mute before and after each test. TMaster finds the control
 * ids the way a caller does. Tests cover lookup, values, change notices to windows, scaling of
 * wave-out output, and refusal of bad ids, handles, flags and records.
 */
#include "platform/mm/Mixer.h"

#include "platform/mm/MixerDevice.h"
#include "platform/mm/WaveOut.h"

#include "support/MixerTestSupport.h"
#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mixertest;
using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::TEnvOverride;

// Id turns a plain number (a device id, WAVE_MAPPER or a foreign handle value) into the object
// type; Obj does so for an open mixer handle.
HMIXEROBJ Id(std::uintptr_t value) { return reinterpret_cast<HMIXEROBJ>(value); }
HMIXEROBJ Obj(HMIXER handle) { return reinterpret_cast<HMIXEROBJ>(handle); }

// How a test names the mixer in a call: an object and its flag.
struct TMixerName {
  HMIXEROBJ Object;
  DWORD Flags;
};

// Sets cbStruct on every call, so callers fill only the fields their query reads; the query flag
// is ORed with the object flag.
MMRESULT LineInfo(TMixerName mixer, MIXERLINE& line, DWORD query) {
  line.cbStruct = sizeof(line);
  return mixerGetLineInfo(mixer.Object, &line, mixer.Flags | query);
}

// Asks for exactly one control. ownerLine gets dwLineID as it stands after the call, which a by-id
// lookup fills with the owning line.
MMRESULT OneControl(TMixerName mixer, DWORD lineId, DWORD idOrType, DWORD query, MIXERCONTROL& control,
                    DWORD* ownerLine = nullptr) {
  MIXERLINECONTROLS request;
  request.cbStruct = sizeof(request);
  request.dwLineID = lineId;
  request.dwControlID = idOrType;
  request.cControls = 1;
  request.cbmxctrl = sizeof(MIXERCONTROL);
  request.pamxctrl = &control;
  const MMRESULT result = mixerGetLineControls(mixer.Object, &request, mixer.Flags | query);
  if (ownerLine != nullptr) *ownerLine = request.dwLineID;
  return result;
}

// Each channel is one 32-bit signed record, and the channel count is the vector size. paDetails
// points into values, so the vector must outlive the record.
MIXERCONTROLDETAILS Details(DWORD controlId, std::vector<std::int32_t>& values) {
  MIXERCONTROLDETAILS details;
  details.cbStruct = sizeof(details);
  details.dwControlID = controlId;
  details.cChannels = static_cast<DWORD>(values.size());
  details.cbDetails = sizeof(MIXERCONTROLDETAILS_SIGNED);
  details.paDetails = values.data();
  return details;
}

MMRESULT GetValues(TMixerName mixer, DWORD controlId, std::vector<std::int32_t>& values) {
  MIXERCONTROLDETAILS details = Details(controlId, values);
  return mixerGetControlDetails(mixer.Object, &details, mixer.Flags | MIXER_GETCONTROLDETAILSF_VALUE);
}

// Takes values by value so a braced list can be passed; the details point into this copy for the
// length of the call.
MMRESULT SetValues(TMixerName mixer, DWORD controlId, std::vector<std::int32_t> values) {
  MIXERCONTROLDETAILS details = Details(controlId, values);
  return mixerSetControlDetails(mixer.Object, &details, mixer.Flags | MIXER_SETCONTROLDETAILSF_VALUE);
}

std::vector<std::int32_t> Read(TMixerName mixer, DWORD controlId, std::size_t channels) {
  // Prefilled with -7 so a channel the call leaves unwritten shows as a mismatch.
  std::vector<std::int32_t> values(channels, -7);
  EXPECT_EQ(GetValues(mixer, controlId, values), MMSYSERR_NOERROR);
  return values;
}

// Mixer 0 named by its device id.
const TMixerName kMixer0{Id(0), MIXER_OBJECTF_MIXER};

// The master volume and mute of mixer 0, found as a caller finds them.
struct TMaster {
  DWORD LineId = 0;
  DWORD Channels = 0;
  DWORD Volume = 0;
  DWORD Mute = 0;

  // Finds the speakers destination by component type, then its volume and mute by control type.
  // EXPECT rather than ASSERT lets it return the struct even after a failure.
  static TMaster Find(TMixerName mixer = kMixer0) {
    TMaster master;
    MIXERLINE line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    EXPECT_EQ(LineInfo(mixer, line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
    master.LineId = line.dwLineID;
    master.Channels = line.cChannels;
    MIXERCONTROL control;
    EXPECT_EQ(OneControl(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         MIXER_GETLINECONTROLSF_ONEBYTYPE, control),
              MMSYSERR_NOERROR);
    master.Volume = control.dwControlID;
    EXPECT_EQ(OneControl(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE,
                         MIXER_GETLINECONTROLSF_ONEBYTYPE, control),
              MMSYSERR_NOERROR);
    master.Mute = control.dwControlID;
    return master;
  }
};

// Every test runs on the software mixer and leaves it at full volume, so
// that the other suites play unscaled.
class MixerTest : public testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // 65535 on both channels is full volume, and 0 turns mute off.
  static void Reset() {
    const TMaster master = TMaster::Find();
    EXPECT_EQ(SetValues(kMixer0, master.Volume, {65535, 65535}), MMSYSERR_NOERROR);
    EXPECT_EQ(SetValues(kMixer0, master.Mute, {0}), MMSYSERR_NOERROR);
  }

  // A member is built before SetUp runs, so the variable is already set when the first Reset looks
  // up the controls. It is destroyed after TearDown.
  TEnvOverride FSoftware{kMixerEnvVar, "software"};
};

// An open mixer, closed at the end.
class TOpenMixer {
public:
  // Window 0 opens with CALLBACK_NULL, so that handle gets no notices. Result is kept for the test
  // to assert.
  explicit TOpenMixer(HWND window = 0, UINT id = 0, DWORD objectFlag = MIXER_OBJECTF_MIXER) {
    Result = mixerOpen(&Handle, id, window, 0, (window != 0 ? CALLBACK_WINDOW : CALLBACK_NULL) | objectFlag);
  }
  // Closes only a handle still open, so Close followed by destruction does not close twice.
  ~TOpenMixer() {
    if (Handle != nullptr) mixerClose(Handle);
  }
  TOpenMixer(const TOpenMixer&) = delete;
  TOpenMixer& operator=(const TOpenMixer&) = delete;

  TMixerName Name() const { return {Obj(Handle), MIXER_OBJECTF_HMIXER}; }
  // Handle is cleared whatever the result, so the destructor never closes it again.
  MMRESULT Close() {
    const MMRESULT result = mixerClose(Handle);
    Handle = nullptr;
    return result;
  }

  HMIXER Handle = nullptr;
  MMRESULT Result = MMSYSERR_ERROR;
};

// ---- Finding the master volume ---------------------------------------------

TEST_F(MixerTest, DeviceLeadsToTheSpeakersLineAndItsVolumeAndMute) {
  ASSERT_EQ(mixerGetNumDevs(), 1u);
  MIXERCAPS caps;
  ASSERT_EQ(mixerGetDevCaps(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Software mixer");
  EXPECT_EQ(caps.cDestinations, 1u);

  // Open with no window and default flags, to compare handle answers with id answers.
  TOpenMixer opened;
  ASSERT_EQ(opened.Result, MMSYSERR_NOERROR);
  // The same answers by id and through an open handle.
  for (const TMixerName mixer : {kMixer0, opened.Name()}) {
    MIXERLINE speakers;
    speakers.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    ASSERT_EQ(LineInfo(mixer, speakers, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
    EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    EXPECT_EQ(speakers.dwDestination, 0u);
    EXPECT_EQ(speakers.fdwLine, MIXERLINE_LINEF_ACTIVE);
    EXPECT_EQ(speakers.cChannels, 2u);
    EXPECT_EQ(speakers.cConnections, 0u);
    EXPECT_EQ(speakers.cControls, 2u);
    EXPECT_STREQ(speakers.szName, "Speakers");
    EXPECT_EQ(speakers.Target.dwType, MIXERLINE_TARGETTYPE_WAVEOUT);

    // The destination index and the line id find the same line.
    MIXERLINE byIndex;
    byIndex.dwDestination = 0;
    ASSERT_EQ(LineInfo(mixer, byIndex, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(byIndex.dwLineID, speakers.dwLineID);
    MIXERLINE byId;
    byId.dwLineID = speakers.dwLineID;
    ASSERT_EQ(LineInfo(mixer, byId, MIXER_GETLINEINFOF_LINEID), MMSYSERR_NOERROR);
    // The lookup by line id must fill every byte of the record exactly as the lookup by type did.
    EXPECT_EQ(std::memcmp(&byId, &speakers, sizeof(byId)), 0);

    MIXERCONTROL volume;
    ASSERT_EQ(OneControl(mixer, speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         MIXER_GETLINECONTROLSF_ONEBYTYPE, volume),
              MMSYSERR_NOERROR);
    EXPECT_EQ(volume.dwControlType, 0x50030001u);
    // The uniform flag is clear, so each channel of the volume has its own value.
    EXPECT_EQ(volume.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM, 0u);
    EXPECT_EQ(volume.Bounds.dwMinimum, 0u);
    EXPECT_EQ(volume.Bounds.dwMaximum, 65535u);
    EXPECT_GT(volume.Metrics.cSteps, 0u);

    MIXERCONTROL mute;
    ASSERT_EQ(OneControl(mixer, speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE,
                         MIXER_GETLINECONTROLSF_ONEBYTYPE, mute),
              MMSYSERR_NOERROR);
    EXPECT_EQ(mute.dwControlType, 0x20010002u);
    // Mute is uniform: one value stands for all channels.
    EXPECT_EQ(mute.fdwControl, MIXERCONTROL_CONTROLF_UNIFORM);
    EXPECT_NE(mute.dwControlID, volume.dwControlID);

    // A control found by id names its line.
    MIXERCONTROL byControlId;
    // Prefilled so the check proves the by-id lookup wrote the owning line.
    DWORD owner = 0xDEAD;
    // Line id 0 is passed because a by-id lookup finds the line from the control.
    ASSERT_EQ(OneControl(mixer, 0, mute.dwControlID, MIXER_GETLINECONTROLSF_ONEBYID, byControlId, &owner),
              MMSYSERR_NOERROR);
    EXPECT_EQ(owner, speakers.dwLineID);
    EXPECT_EQ(std::memcmp(&byControlId, &mute, sizeof(mute)), 0);

    // All controls at once, in records further apart than ours.
    struct TWideRecord {
      MIXERCONTROL Control;
      char Padding[3];
    };
    TWideRecord all[2];
    MIXERLINECONTROLS request;
    request.cbStruct = sizeof(request);
    request.dwLineID = speakers.dwLineID;
    request.cControls = 2;
    // The stride is larger than MIXERCONTROL, so the mixer must step by cbmxctrl, not by the
    // struct size, to put the second control in all[1].
    request.cbmxctrl = sizeof(TWideRecord);
    request.pamxctrl = &all[0].Control;
    ASSERT_EQ(mixerGetLineControls(mixer.Object, &request, mixer.Flags | MIXER_GETLINECONTROLSF_ALL),
              MMSYSERR_NOERROR);
    EXPECT_EQ(std::memcmp(&all[0].Control, &volume, sizeof(volume)), 0);
    EXPECT_EQ(std::memcmp(&all[1].Control, &mute, sizeof(mute)), 0);
  }
}

// The target fields copied from wave-out device 0's caps find the speakers; with the first name
// character changed, nothing matches.
TEST_F(MixerTest, SpeakersAreFoundByTheirWaveOutTarget) {
  WAVEOUTCAPS caps;
  ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  MIXERLINE query;
  query.Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
  query.Target.wMid = caps.wMid;
  query.Target.wPid = caps.wPid;
  query.Target.vDriverVersion = caps.vDriverVersion;
  std::memcpy(query.Target.szPname, caps.szPname, sizeof(caps.szPname));
  ASSERT_EQ(LineInfo(kMixer0, query, MIXER_GETLINEINFOF_TARGETTYPE), MMSYSERR_NOERROR);
  EXPECT_EQ(query.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  EXPECT_EQ(query.Target.dwDeviceID, 0u);

  query.Target.szPname[0] = '?';
  EXPECT_EQ(LineInfo(kMixer0, query, MIXER_GETLINEINFOF_TARGETTYPE), MIXERR_INVALLINE);
}

// ---- Values ------------------------------------------------------------------

TEST_F(MixerTest, WrittenValuesReadBackThroughEveryWayOfNamingTheMixer) {
  TOpenMixer opened;
  ASSERT_EQ(opened.Result, MMSYSERR_NOERROR);
  const TMaster master = TMaster::Find();
  const TMixerName byWaveOut{Id(0), MIXER_OBJECTF_WAVEOUT};
  const TMixerName byMapper{Id(WAVE_MAPPER), MIXER_OBJECTF_WAVEOUT};

  struct Case {
    const char* Name;
    TMixerName Writer;
    DWORD Control;
    std::vector<std::int32_t> Written;
    std::vector<std::int32_t> ReadPerChannel;
    std::int32_t ReadAsOne; // cChannels 1: the highest channel
  };
  // For example, {12345, 54321} reads back per channel unchanged and as 54321 with one channel; a
  // single written value {40000} sets both channels.
  const Case cases[] = {
      {"volume per channel, by id", kMixer0, master.Volume, {12345, 54321}, {12345, 54321}, 54321},
      {"volume per channel, by handle", opened.Name(), master.Volume, {65535, 1}, {65535, 1}, 65535},
      {"volume bounds", byWaveOut, master.Volume, {0, 65535}, {0, 65535}, 65535},
      {"one value sets both channels", byMapper, master.Volume, {40000}, {40000, 40000}, 40000},
      {"mute on", opened.Name(), master.Mute, {1}, {1}, 1},
      {"any value but 0 is true", kMixer0, master.Mute, {-5}, {1}, 1},
      {"mute off", byWaveOut, master.Mute, {0}, {0}, 0},
  };
  const std::vector<TMixerName> readers = {kMixer0, opened.Name(), byWaveOut};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(SetValues(c.Writer, c.Control, c.Written), MMSYSERR_NOERROR);
    // Each value written one way must read back the same by id, by handle and by wave-out device.
    for (const TMixerName reader : readers) {
      EXPECT_EQ(Read(reader, c.Control, c.ReadPerChannel.size()), c.ReadPerChannel);
      EXPECT_EQ(Read(reader, c.Control, 1), std::vector<std::int32_t>{c.ReadAsOne});
    }
  }
}

TEST_F(MixerTest, BooleanAndUnsignedDetailsCarryTheSameValues) {
  const TMaster master = TMaster::Find();
  // Unsigned records are read and written like the signed ones, with the same values.
  MIXERCONTROLDETAILS_UNSIGNED volume[2] = {{30000}, {20000}};
  MIXERCONTROLDETAILS details;
  details.cbStruct = sizeof(details);
  details.dwControlID = master.Volume;
  details.cChannels = 2;
  details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
  details.paDetails = volume;
  ASSERT_EQ(mixerSetControlDetails(Id(0), &details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  // Zeroed before the read, so the values seen must come from the mixer.
  volume[0].dwValue = volume[1].dwValue = 0;
  ASSERT_EQ(mixerGetControlDetails(Id(0), &details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  EXPECT_EQ(volume[0].dwValue, 30000u);
  EXPECT_EQ(volume[1].dwValue, 20000u);

  // A boolean record with 1 turns mute on, and it reads back as 1.
  MIXERCONTROLDETAILS_BOOLEAN mute{1};
  details.dwControlID = master.Mute;
  details.cChannels = 1;
  details.cbDetails = sizeof(mute);
  details.paDetails = &mute;
  ASSERT_EQ(mixerSetControlDetails(Id(0), &details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  mute.fValue = 0;
  ASSERT_EQ(mixerGetControlDetails(Id(0), &details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
  EXPECT_EQ(mute.fValue, 1);
}

TEST_F(MixerTest, AValueOutOfBoundsChangesNothing) {
  const TMaster master = TMaster::Find();
  ASSERT_EQ(SetValues(kMixer0, master.Volume, {1000, 2000}), MMSYSERR_NOERROR);
  // Any channel out of 0..65535 refuses the whole write: {3000, 65536} must leave the first
  // channel at 1000, not 3000.
  const std::vector<std::int32_t> refused[] = {{3000, 65536}, {-1, 3000}, {70000}};
  for (const auto& values : refused) {
    EXPECT_EQ(SetValues(kMixer0, master.Volume, values), MIXERR_INVALVALUE);
    EXPECT_EQ(Read(kMixer0, master.Volume, 2), (std::vector<std::int32_t>{1000, 2000}));
  }
}

// ---- Change notices ------------------------------------------------------------

TEST_F(MixerTest, ChangesReachEveryOpenWindowOnTheGuiThread) {
  // Two windows each get notices; quiet has no window and only writes.
  TNoticeWindow first;
  TNoticeWindow second;
  TOpenMixer a(first.Wnd());
  TOpenMixer b(second.Wnd());
  TOpenMixer quiet; // no window
  ASSERT_EQ(a.Result, MMSYSERR_NOERROR);
  ASSERT_EQ(b.Result, MMSYSERR_NOERROR);
  ASSERT_EQ(quiet.Result, MMSYSERR_NOERROR);
  const TMaster master = TMaster::Find();
  // The expected notice carries the receiving mixer's own handle in wParam and the control id in
  // lParam.
  const auto notice = [](const TOpenMixer& m, DWORD control) {
    return TNotice{MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(m.Handle), static_cast<LPARAM>(control),
                   true};
  };

  // Set through another handle, and from a thread that is not the GUI thread.
  std::thread([&] {
    // The write comes from another thread, yet notices must arrive through the test thread's
    // message pump.
    EXPECT_EQ(SetValues(quiet.Name(), master.Volume, {20000, 20000}), MMSYSERR_NOERROR);
  }).join();
  ASSERT_TRUE(PumpUntil([&] { return !first.Received.empty() && !second.Received.empty(); }));
  // Each window gets exactly one notice, naming its own handle.
  EXPECT_EQ(first.Received, std::vector<TNotice>{notice(a, master.Volume)});
  EXPECT_EQ(second.Received, std::vector<TNotice>{notice(b, master.Volume)});

  // The writer's own window hears of its change too; a closed handle does not.
  ASSERT_EQ(a.Close(), MMSYSERR_NOERROR);
  // b is the writer here, and its window must still get the notice.
  ASSERT_EQ(SetValues(b.Name(), master.Mute, {1}), MMSYSERR_NOERROR);
  ASSERT_TRUE(PumpUntil([&] { return second.Received.size() >= 2; }));
  EXPECT_EQ(second.Received.back(), notice(b, master.Mute));
  // Leaves time for a notice to a's closed handle to arrive, if one wrongly would.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(first.Received.size(), 1u);
}

TEST_F(MixerTest, WritingTheValueAlreadyThereSendsNoNotice) {
  TNoticeWindow window;
  TOpenMixer opened(window.Wnd());
  ASSERT_EQ(opened.Result, MMSYSERR_NOERROR);
  const TMaster master = TMaster::Find();
  // These two writes repeat the values SetUp left, so they must send nothing.
  ASSERT_EQ(SetValues(kMixer0, master.Volume, {65535, 65535}), MMSYSERR_NOERROR);
  ASSERT_EQ(SetValues(kMixer0, master.Mute, {0}), MMSYSERR_NOERROR);
  // A change after them is the first notice.
  ASSERT_EQ(SetValues(kMixer0, master.Volume, {65535, 100}), MMSYSERR_NOERROR);
  ASSERT_TRUE(PumpUntil([&] { return !window.Received.empty(); }));
  // The extra 20 ms lets a second, wrong notice show up before the count is checked.
  PumpFor(std::chrono::milliseconds(20));
  ASSERT_EQ(window.Received.size(), 1u);
  EXPECT_EQ(window.Received[0].LParam, static_cast<LPARAM>(master.Volume));
}

// ---- The software mixer scales our own output ------------------------------------

// Samples of every size, both signs and the extremes.
std::string TestSamples(const WAVEFORMATEX& format) {
  // 300 frames per channel. 8-bit bytes follow two interleaved patterns that cover the byte range.
  // 16-bit samples start with -32768 and 32767, and the rest step by 2731 modulo 65536 (i = 2
  // gives -27306), written little-endian.
  std::string bytes;
  const int frames = 300;
  for (int i = 0; i < frames * format.nChannels; ++i) {
    if (format.wBitsPerSample == 8) {
      bytes += static_cast<char>(i % 2 == 0 ? (i * 37) % 256 : 255 - (i * 11) % 256);
    } else {
      const auto sample = static_cast<std::int16_t>(i == 0   ? -32768
                                                    : i == 1 ? 32767
                                                             : (i * 2731) % 65536 - 32768);
      bytes += static_cast<char>(sample & 0xFF);
      bytes += static_cast<char>((sample >> 8) & 0xFF);
    }
  }
  return bytes;
}

// Plays the bytes on a capture device and answers what the file holds.
std::string Captured(const WAVEFORMATEX& format, const std::string& bytes) {
  // The environment points wave output at a capture device that writes a WAV file in the temporary
  // directory.
  testsupport::TempDir dir;
  const std::string file = dir.File("out.wav");
  wavetest::TAudioEnv env("capture-fast:" + file);
  HWAVEOUT handle = nullptr;
  EXPECT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::string buffer = bytes;
  WAVEHDR header;
  header.lpData = buffer.data();
  header.dwBufferLength = static_cast<DWORD>(buffer.size());
  EXPECT_EQ(waveOutPrepareHeader(handle, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(handle, &header, sizeof(header)), MMSYSERR_NOERROR);
  // Playback is done when the header gets WHDR_DONE.
  EXPECT_TRUE(PumpUntil([&] { return (wavetest::Flags(header) & WHDR_DONE) != 0; }));
  EXPECT_EQ(waveOutUnprepareHeader(handle, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
  // The caller's buffer is played from, never changed.
  EXPECT_EQ(buffer, bytes);
  const std::string wav = testsupport::ReadFileBytes(file);
  // Skips the 44-byte canonical WAV header; a shorter file gives an empty string, which fails the
  // size check.
  return wav.size() >= 44 ? wav.substr(44) : std::string();
}

// 8-bit samples are unsigned around 128 (byte 0 gives -128); 16-bit samples are little-endian
// signed.
std::int32_t SampleAt(const std::string& bytes, std::size_t index, int bits) {
  if (bits == 8) return static_cast<unsigned char>(bytes[index]) - 128;
  const auto low = static_cast<unsigned char>(bytes[2 * index]);
  const auto high = static_cast<unsigned char>(bytes[2 * index + 1]);
  return static_cast<std::int16_t>(low | (high << 8));
}

TEST_F(MixerTest, SoftwareVolumeScalesWhatTheWaveOutDevicesPlay) {
  const TMaster master = TMaster::Find();
  struct Case {
    const char* Name;
    WAVEFORMATEX Format;
    std::vector<std::int32_t> Volume;
    bool Mute;
    double Gain[2]; // left, right: volume / 65535
  };
  // 32768 / 65535 is a little above 0.5; the gain is the written volume divided by full scale.
  const double half = 32768 / 65535.0;
  const double quarter = 16384 / 65535.0;
  const Case cases[] = {
      {"half volume, 16-bit stereo", wavetest::Pcm(44100, 16, 2), {32768, 32768}, false, {half, half}},
      {"left half, right full", wavetest::Pcm(44100, 16, 2), {32768, 65535}, false, {half, 1.0}},
      {"quarter volume, 8-bit stereo", wavetest::Pcm(22050, 8, 2), {16384, 16384}, false, {quarter, quarter}},
      {"mono follows the louder channel", wavetest::Pcm(8000, 16, 1), {0, 32768}, false, {half, half}},
      {"muted 16-bit", wavetest::Pcm(44100, 16, 2), {65535, 65535}, true, {0, 0}},
      {"muted 8-bit", wavetest::Pcm(8000, 8, 1), {65535, 65535}, true, {0, 0}},
      {"volume 0", wavetest::Pcm(44100, 16, 2), {0, 0}, false, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(SetValues(kMixer0, master.Volume, c.Volume), MMSYSERR_NOERROR);
    ASSERT_EQ(SetValues(kMixer0, master.Mute, {c.Mute ? 1 : 0}), MMSYSERR_NOERROR);
    const std::string played = TestSamples(c.Format);
    const std::string heard = Captured(c.Format, played);
    ASSERT_EQ(heard.size(), played.size());
    const int bits = c.Format.wBitsPerSample;
    // Sample count: 1200 bytes of 16-bit data give 600 samples.
    const std::size_t samples = played.size() * 8 / static_cast<std::size_t>(bits);
    for (std::size_t i = 0; i < samples; ++i) {
      // Samples interleave by channel, so index i uses gain i % nChannels; mono uses index 0.
      const double expected = SampleAt(played, i, bits) * c.Gain[i % c.Format.nChannels];
      // A tolerance of 0.51 requires rounding to the nearest value: an 8-bit sample of -100 at
      // quarter gain (about -25.0015) must be heard as -25.
      ASSERT_LE(std::abs(SampleAt(heard, i, bits) - expected), 0.51) << "sample " << i;
    }
  }
}

TEST_F(MixerTest, FullVolumePlaysTheBytesUnchanged) {
  const TMaster master = TMaster::Find();
  // Back to full from another value, so the gain really was taken off.
  ASSERT_EQ(SetValues(kMixer0, master.Volume, {100, 100}), MMSYSERR_NOERROR);
  ASSERT_EQ(SetValues(kMixer0, master.Volume, {65535, 65535}), MMSYSERR_NOERROR);
  for (const WAVEFORMATEX& format : {wavetest::Pcm(44100, 16, 2), wavetest::Pcm(8000, 8, 1)}) {
    const std::string played = TestSamples(format);
    // At full volume the captured bytes must equal the played bytes exactly, for 16-bit and 8-bit.
    EXPECT_EQ(Captured(format, played), played);
  }
}

// ---- Wrong ids, handles and flags ------------------------------------------------

TEST_F(MixerTest, DevicesHandlesAndFlagsAreChecked) {
  MIXERCAPS caps;
  // Only device 0 exists.
  EXPECT_EQ(mixerGetDevCaps(1, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(mixerGetDevCaps(static_cast<UINT>(-1), &caps, sizeof(caps)), MMSYSERR_BADDEVICEID); // no mapper
  EXPECT_EQ(mixerGetDevCaps(0, nullptr, sizeof(caps)), MMSYSERR_INVALPARAM);

  HMIXER handle = nullptr;
  EXPECT_EQ(mixerOpen(&handle, 1, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  // A function callback is refused as a bad flag, and CALLBACK_WINDOW with window 0 as a bad
  // parameter.
  EXPECT_EQ(mixerOpen(&handle, 0, 0x1234, 0, CALLBACK_FUNCTION), MMSYSERR_INVALFLAG);
  EXPECT_EQ(mixerOpen(&handle, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerOpen(&handle, 0, 0, 0, 0x00000100), MMSYSERR_INVALFLAG);
  EXPECT_EQ(mixerOpen(nullptr, 0, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  // None of the failed opens wrote a handle.
  EXPECT_EQ(handle, nullptr);

  TOpenMixer closed;
  ASSERT_EQ(closed.Result, MMSYSERR_NOERROR);
  const HMIXER stale = closed.Handle;
  ASSERT_EQ(closed.Close(), MMSYSERR_NOERROR);
  EXPECT_EQ(mixerClose(stale), MMSYSERR_INVALHANDLE);
  // A closed handle is no longer accepted where a device id is expected; a live handle is.
  EXPECT_EQ(mixerGetDevCaps(reinterpret_cast<UINT_PTR>(stale), &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
  TOpenMixer live;
  ASSERT_EQ(live.Result, MMSYSERR_NOERROR);
  EXPECT_EQ(mixerGetDevCaps(reinterpret_cast<UINT_PTR>(live.Handle), &caps, sizeof(caps)), MMSYSERR_NOERROR);

  // Only as many bytes as asked for are written.
  char head[41];
  // 41 bytes filled with 'x' and 40 passed as the size: the last byte must stay untouched. The
  // name starts at byte 8, after the two WORD ids and the 4-byte driver version.
  std::memset(head, 'x', sizeof(head));
  ASSERT_EQ(mixerGetDevCaps(0, reinterpret_cast<MIXERCAPS*>(head), sizeof(head) - 1), MMSYSERR_NOERROR);
  EXPECT_EQ(head[sizeof(head) - 1], 'x');
  EXPECT_STREQ(head + 8, "Software mixer");
}

// mixerGetID maps each object to mixer 0. On failure it sets the id to -1, so the 12345 prefill
// becomes none.
TEST_F(MixerTest, MixerIdsOfOtherDevices) {
  TOpenMixer opened;
  ASSERT_EQ(opened.Result, MMSYSERR_NOERROR);
  TOpenMixer stale;
  const HMIXER staleHandle = stale.Handle;
  ASSERT_EQ(stale.Close(), MMSYSERR_NOERROR);
  HWAVEOUT wave = nullptr;
  const WAVEFORMATEX format = wavetest::Pcm(44100, 16, 2);
  ASSERT_EQ(waveOutOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);

  struct Case {
    const char* Name;
    HMIXEROBJ Object;
    DWORD Flags;
    MMRESULT Result;
    UINT Id;
  };
  const UINT none = static_cast<UINT>(-1);
  const Case cases[] = {
      {"mixer id", Id(0), MIXER_OBJECTF_MIXER, MMSYSERR_NOERROR, 0},
      {"mixer id out of range", Id(3), MIXER_OBJECTF_MIXER, MMSYSERR_BADDEVICEID, none},
      {"open mixer handle", Obj(opened.Handle), MIXER_OBJECTF_HMIXER, MMSYSERR_NOERROR, 0},
      {"open mixer handle given as an id", Obj(opened.Handle), MIXER_OBJECTF_MIXER, MMSYSERR_NOERROR, 0},
      {"closed mixer handle", Obj(staleHandle), MIXER_OBJECTF_HMIXER, MMSYSERR_INVALHANDLE, none},
      {"an id is no handle", Id(0), MIXER_OBJECTF_HMIXER, MMSYSERR_INVALHANDLE, none},
      {"wave-out id", Id(0), MIXER_OBJECTF_WAVEOUT, MMSYSERR_NOERROR, 0},
      {"wave-out mapper", Id(WAVE_MAPPER), MIXER_OBJECTF_WAVEOUT, MMSYSERR_NOERROR, 0},
      {"wave-out id out of range", Id(99), MIXER_OBJECTF_WAVEOUT, MMSYSERR_BADDEVICEID, none},
      {"open wave-out handle", Id(reinterpret_cast<std::uintptr_t>(wave)), MIXER_OBJECTF_HWAVEOUT,
       MMSYSERR_NOERROR, 0},
      {"unknown wave-out handle", Id(0x7777), MIXER_OBJECTF_HWAVEOUT, MMSYSERR_INVALHANDLE, none},
      {"wave-in", Id(0), MIXER_OBJECTF_WAVEIN, MMSYSERR_NODRIVER, none},
      {"MIDI out", Id(0), MIXER_OBJECTF_MIDIOUT, MMSYSERR_NODRIVER, none},
      {"MIDI in", Id(0), MIXER_OBJECTF_MIDIIN, MMSYSERR_NODRIVER, none},
      {"auxiliary", Id(0), MIXER_OBJECTF_AUX, MMSYSERR_NODRIVER, none},
      {"wave-in handle", Id(0x7777), MIXER_OBJECTF_HWAVEIN, MMSYSERR_INVALHANDLE, none},
      {"unknown object kind", Id(0), 0x60000000, MMSYSERR_INVALFLAG, none},
      {"stray flag", Id(0), 0x00000001, MMSYSERR_INVALFLAG, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UINT id = 12345;
    EXPECT_EQ(mixerGetID(c.Object, &id, c.Flags), c.Result);
    EXPECT_EQ(id, c.Id);
  }
  // A null output pointer is a bad parameter.
  EXPECT_EQ(mixerGetID(Id(0), nullptr, MIXER_OBJECTF_MIXER), MMSYSERR_INVALPARAM);
  // Once the wave-out device is closed, its handle is unknown.
  ASSERT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
  UINT id = 0;
  EXPECT_EQ(mixerGetID(Id(reinterpret_cast<std::uintptr_t>(wave)), &id, MIXER_OBJECTF_HWAVEOUT),
            MMSYSERR_INVALHANDLE);
}

TEST_F(MixerTest, UnknownLinesAndControlsAndBadRecordsAreRefused) {
  const TMaster master = TMaster::Find();
  struct LineCase {
    const char* Name;
    DWORD Query;
    MIXERLINE Line;
    MMRESULT Result;
  };
  MIXERLINE second;
  second.dwDestination = 1;
  MIXERLINE source;
  source.dwDestination = 0;
  source.dwSource = 0;
  MIXERLINE unknownId;
  unknownId.dwLineID = 77;
  MIXERLINE headphones;
  headphones.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_HEADPHONES;
  const LineCase lineCases[] = {
      {"second destination", MIXER_GETLINEINFOF_DESTINATION, second, MIXERR_INVALLINE},
      {"a source of the speakers", MIXER_GETLINEINFOF_SOURCE, source, MIXERR_INVALLINE},
      {"unknown line id", MIXER_GETLINEINFOF_LINEID, unknownId, MIXERR_INVALLINE},
      {"no headphones", MIXER_GETLINEINFOF_COMPONENTTYPE, headphones, MIXERR_INVALLINE},
      {"unknown query", 5, MIXERLINE{}, MMSYSERR_INVALFLAG},
  };
  for (LineCase c : lineCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LineInfo(kMixer0, c.Line, c.Query), c.Result);
  }
  // cbStruct is 8 bytes short. With an unknown device id, the bad device is reported instead of
  // the bad record.
  MIXERLINE small;
  small.cbStruct = sizeof(small) - 8;
  EXPECT_EQ(mixerGetLineInfo(Id(0), &small, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerGetLineInfo(Id(5), &small, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_BADDEVICEID);

  MIXERCONTROL control;
  // Control 99 is unknown and the speakers have no bass control. An unknown line gives
  // MIXERR_INVALLINE rather than an invalid control, and query value 3 is a bad flag.
  EXPECT_EQ(OneControl(kMixer0, 0, 99, MIXER_GETLINECONTROLSF_ONEBYID, control), MIXERR_INVALCONTROL);
  EXPECT_EQ(OneControl(kMixer0, master.LineId, MIXERCONTROL_CONTROLTYPE_BASS,
                       MIXER_GETLINECONTROLSF_ONEBYTYPE, control),
            MIXERR_INVALCONTROL);
  EXPECT_EQ(
      OneControl(kMixer0, 77, MIXERCONTROL_CONTROLTYPE_VOLUME, MIXER_GETLINECONTROLSF_ONEBYTYPE, control),
      MIXERR_INVALLINE);
  EXPECT_EQ(OneControl(kMixer0, master.LineId, 0, 3, control), MMSYSERR_INVALFLAG);
  MIXERLINECONTROLS all;
  all.cbStruct = sizeof(all);
  all.dwLineID = master.LineId;
  all.cControls = 1; // the line has two
  all.cbmxctrl = sizeof(MIXERCONTROL);
  all.pamxctrl = &control;
  // For MIXER_GETLINECONTROLSF_ALL, cControls must equal the line's control count.
  EXPECT_EQ(mixerGetLineControls(Id(0), &all, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);
  all.cControls = 2;
  // A record stride smaller than MIXERCONTROL is refused.
  all.cbmxctrl = sizeof(MIXERCONTROL) - 4;
  EXPECT_EQ(mixerGetLineControls(Id(0), &all, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);
}

TEST_F(MixerTest, BadDetailsRecordsAreRefused) {
  const TMaster master = TMaster::Find();
  std::int32_t values[3] = {};
  struct Case {
    const char* Name;
    DWORD Control;
    DWORD Channels;
    DWORD Items;
    DWORD DetailSize;
    DWORD Flags;
    MMRESULT Result;
  };
  // Each case must fail the same way for get and for set; the three-value array covers the largest
  // channel count tried.
  const Case cases[] = {
      {"unknown control", 99, 1, 0, 4, 0, MIXERR_INVALCONTROL},
      {"three channels on a stereo line", master.Volume, 3, 0, 4, 0, MMSYSERR_INVALPARAM},
      {"no channels", master.Volume, 0, 0, 4, 0, MMSYSERR_INVALPARAM},
      {"two channels of a uniform control", master.Mute, 2, 0, 4, 0, MMSYSERR_INVALPARAM},
      {"items on a single-item control", master.Volume, 2, 1, 4, 0, MMSYSERR_INVALPARAM},
      {"details too small", master.Volume, 2, 0, 2, 0, MMSYSERR_INVALPARAM},
      {"list texts", master.Volume, 2, 0, 4, MIXER_GETCONTROLDETAILSF_LISTTEXT, MMSYSERR_NOTSUPPORTED},
      {"unknown query", master.Volume, 2, 0, 4, 2, MMSYSERR_INVALFLAG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MIXERCONTROLDETAILS details;
    details.cbStruct = sizeof(details);
    details.dwControlID = c.Control;
    details.cChannels = c.Channels;
    details.cMultipleItems = c.Items;
    details.cbDetails = c.DetailSize;
    details.paDetails = values;
    EXPECT_EQ(mixerGetControlDetails(Id(0), &details, c.Flags), c.Result);
    EXPECT_EQ(mixerSetControlDetails(Id(0), &details, c.Flags), c.Result);
  }
  MIXERCONTROLDETAILS noArray;
  noArray.cbStruct = sizeof(noArray);
  noArray.dwControlID = master.Volume;
  noArray.cChannels = 2;
  noArray.cbDetails = 4;
  EXPECT_EQ(mixerGetControlDetails(Id(0), &noArray, 0), MMSYSERR_INVALPARAM);
  // A null details pointer is a bad parameter.
  EXPECT_EQ(mixerGetControlDetails(Id(0), nullptr, 0), MMSYSERR_INVALPARAM);
  // None of the refused calls changed the volume, still at full from SetUp.
  EXPECT_EQ(Read(kMixer0, master.Volume, 2), (std::vector<std::int32_t>{65535, 65535}));
}

} // namespace
