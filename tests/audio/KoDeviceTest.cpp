/*
 * Tests the audio device component through a subclass that logs each Open and Close, so tests can
 * see when the base class opens or closes the device, and through a change log that records
 * observer notices and OnChange in arrival order. The fixture holds kMixerEnvVar at "software"
 * while each test runs, and the mixer case expects a device named "Software mixer". The tests
 * cover caps per device kind, device id range checks, the order of change notices, reopening on a
 * new id, reading and writing a layout, and the mixer id of each kind. The last test checks how
 * KoMMCheck turns result codes into exceptions.
 */
#include "audio/KoDevice.h"

#include "platform/mm/Mixer.h"
#include "platform/mm/MixerDevice.h"
#include "platform/mm/WaveOut.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/TypInfo.h"

#include "support/MixerTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A device of any kind that notes when it is opened and closed.
class TTestAudioDevice : public TKoCustomAudioDevice {
public:
  using TKoCustomAudioDevice::SetDeviceKind;
  using TKoCustomAudioDevice::TKoCustomAudioDevice;

  // Entries appear in call order and are one of "open", "open while loading" or "close".
  std::vector<std::string> Log;

protected:
  void Open() override {
    // Notes whether Open runs while the component is still loading, so the layout test can tell
    // that Active is applied only after reading ends.
    Log.push_back(ComponentState().Contains(csLoading) ? "open while loading" : "open");
    TKoCustomAudioDevice::Open();
  }
  void Close() override {
    // Logs only when the device was open, so a Close call on a closed device leaves no entry.
    if (Opened()) Log.push_back("close");
    TKoCustomAudioDevice::Close();
  }
};

// Registers the class by name during static start-up, so ReadComponent can create it from the
// "object Device: TTestAudioDevice" line of a layout.
const bool registered = [] {
  RegisterClassInfo<TTestAudioDevice, TKoCustomAudioDevice>("TTestAudioDevice");
  return true;
}();

// Notes the notices and OnChange of a device in one log.
struct TChangeLog {
  explicit TChangeLog(TKoCustomAudioDevice& device) {
    // Notice data that is not a TKoDeviceChange is logged as "other", so a stray notice shows up
    // when the entries are compared.
    Observer.OnNotify = [this](TObject*, void* data) {
      Entries.push_back(dynamic_cast<TKoDeviceChange*>(static_cast<TObject*>(data)) ? "notice" : "other");
    };
    device.AddObserver(&Observer);
    // The lambda keeps references to this log and to the device, so both must outlive any change;
    // a call from another sender logs "OnChange?".
    device.OnChange = [this, &device](TObject* sender) {
      Entries.push_back(sender == &device ? "OnChange" : "OnChange?");
    };
  }
  TKoObserver Observer;
  std::vector<std::string> Entries;
};

class KoDeviceTest : public testing::Test {
protected:
  testsupport::TEnvOverride FSoftware{kMixerEnvVar, "software"};
};

} // namespace

TEST_F(KoDeviceTest, CapabilitiesAndMapperFollowTheDeviceKind) {
  WAVEOUTCAPS wave;
  // Device 0's caps supply the product name and driver version expected for the dkWaveOut case.
  ASSERT_EQ(waveOutGetDevCaps(0, &wave, sizeof(wave)), MMSYSERR_NOERROR);
  struct Case {
    TKoDeviceKind kind;
    std::int32_t count;
    std::string productName;
    std::uint32_t driverVersion;
    bool mapper;
  } cases[] = {
      {dkMidiIn, 0, "", 0, false},
      {dkMidiOut, 0, "", 0, false},
      {dkWaveIn, 0, "", 0, false},
      {dkWaveOut, static_cast<std::int32_t>(waveOutGetNumDevs()), wave.szPname, wave.vDriverVersion, true},
      {dkAux, 0, "", 0, false},
      // There is no mixer mapper; the mixer of the wave mapper stands in.
      {dkMixer, 1, "Software mixer", 0x0100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    TTestAudioDevice device(nullptr);
    // Passing through dkMixer first means every case, the starting kind included, is reached by a
    // real change of kind.
    device.SetDeviceKind(dkMixer);
    device.SetDeviceKind(c.kind);
    EXPECT_EQ(device.DeviceKind(), c.kind);
    EXPECT_EQ(device.DeviceId(), 0);
    EXPECT_EQ(device.DeviceCount(), c.count);
    EXPECT_EQ(device.IsValid(), c.count > 0);
    EXPECT_EQ(device.DeviceCaps()->ProductName(), c.productName);
    // The driver version packs major into the high byte and minor into the low byte, so 0x0100
    // gives 1.0.
    EXPECT_EQ(device.DeviceCaps()->VerMajor(), (c.driverVersion >> 8) & 0xFF);
    EXPECT_EQ(device.DeviceCaps()->VerMinor(), c.driverVersion & 0xFF);
    EXPECT_EQ(device.Mapper(), c.mapper);
  }
}

TEST_F(KoDeviceTest, DeviceIdOutsideTheDevicesIsRefusedAndNamedIdsAlwaysPass) {
  TTestAudioDevice device(nullptr);
  const auto count = static_cast<TKoDeviceId>(waveOutGetNumDevs());
  // Each bad id must raise with the message below and leave the id at 0.
  for (const TKoDeviceId bad : {count, count + 4, TKoDeviceId{-3}}) {
    try {
      device.SetDeviceId(bad);
      ADD_FAILURE() << bad << " accepted";
    } catch (const EKoDeviceError& e) {
      EXPECT_EQ(e.Message(), "Device id is out of range");
    }
    EXPECT_EQ(device.DeviceId(), 0);
  }
  // A kind without any device still takes the mapper and "no device".
  device.SetDeviceKind(dkAux);
  EXPECT_THROW(device.SetDeviceId(1), EKoDeviceError);
  device.SetDeviceId(MapperId);
  EXPECT_EQ(device.DeviceId(), MapperId);
  device.SetDeviceId(InvalidId);
  EXPECT_EQ(device.DeviceId(), InvalidId);
}

TEST_F(KoDeviceTest, ChangingTheDeviceTellsObserversBeforeOnChangeAndRefreshesCaps) {
  TTestAudioDevice device(nullptr);
  TChangeLog log(device);
  const std::string name = device.DeviceCaps()->ProductName();
  ASSERT_FALSE(name.empty());

  device.SetDeviceId(InvalidId);
  // A single change gives the observer notice first and then OnChange.
  EXPECT_EQ(log.Entries, (std::vector<std::string>{"notice", "OnChange"}));
  EXPECT_FALSE(device.IsValid());
  // Caps are read again for the new id: InvalidId gives an empty product name, and IsValid is
  // false.
  EXPECT_EQ(device.DeviceCaps()->ProductName(), "");

  log.Entries.clear();
  device.SetDeviceId(InvalidId);
  EXPECT_TRUE(log.Entries.empty()) << "an unchanged id tells nobody";

  device.SetDeviceId(0);
  EXPECT_EQ(device.DeviceCaps()->ProductName(), name);

  device.RemoveObserver(&log.Observer);
  log.Entries.clear();
  device.SetDeviceId(MapperId);
  // With the observer removed, only OnChange is left.
  EXPECT_EQ(log.Entries, (std::vector<std::string>{"OnChange"}));
}

TEST_F(KoDeviceTest, AnActiveDeviceIsReopenedOnTheNewId) {
  TTestAudioDevice device(nullptr);
  device.SetActive(true);
  EXPECT_TRUE(device.Active());
  // Setting Active to its current value does not open the device again.
  device.SetActive(true);
  device.SetDeviceId(MapperId);
  EXPECT_TRUE(device.Active());
  device.SetDeviceKind(dkMixer);
  EXPECT_FALSE(device.Active()) << "another kind starts closed on device 0";
  EXPECT_EQ(device.DeviceId(), 0);
  // The log holds one open for the first SetActive, a close and an open for the new id, and a
  // close for the kind change.
  EXPECT_EQ(device.Log, (std::vector<std::string>{"open", "close", "open", "close"}));
}

TEST_F(KoDeviceTest, LayoutOpensTheDeviceAfterLoading) {
  const char* layout = "object Device: TTestAudioDevice\n"
                       "  Active = True\n"
                       "  DeviceId = MapperId\n"
                       "end\n";
  std::unique_ptr<TComponent> root(ReadComponent(layout, nullptr));
  auto* device = dynamic_cast<TTestAudioDevice*>(root.get());
  ASSERT_NE(device, nullptr);
  // The log holds a single "open", not "open while loading": the device opens once, after loading,
  // and is already on MapperId.
  EXPECT_EQ(device->Log, (std::vector<std::string>{"open"}));
  EXPECT_EQ(device->DeviceId(), MapperId);
  EXPECT_TRUE(device->Active());
  const std::string written = WriteComponentResource(device);
  EXPECT_NE(written.find("DeviceId = MapperId"), std::string::npos) << written;
  EXPECT_NE(written.find("Active = True"), std::string::npos) << written;
  // Read-only values are never written.
  EXPECT_EQ(written.find("ProductName"), std::string::npos) << written;
  EXPECT_EQ(written.find("DeviceCount"), std::string::npos) << written;
}

TEST_F(KoDeviceTest, MixerIdOfEachKind) {
  TTestAudioDevice device(nullptr);
  // Device 0 and MapperId both answer mixer 0, and InvalidId answers InvalidId.
  EXPECT_EQ(device.MixerId(), 0);
  device.SetDeviceId(MapperId);
  EXPECT_EQ(device.MixerId(), 0);
  device.SetDeviceId(InvalidId);
  EXPECT_EQ(device.MixerId(), InvalidId);
  // The platform answers "no driver" for kinds that have no mixer.
  for (const TKoDeviceKind kind : {dkWaveIn, dkMidiOut, dkMidiIn, dkAux}) {
    device.SetDeviceKind(kind);
    EXPECT_EQ(device.MixerId(), InvalidId) << static_cast<int>(kind);
  }
  device.SetDeviceKind(dkMixer);
  EXPECT_EQ(device.MixerId(), 0);
}

TEST(KoMMCheck, PassesSuccessAndListedCodesAndRaisesTheRestWithTheirCode) {
  struct Case {
    MMRESULT result;
    bool lineQuery;      // lets "no line" and "no driver" pass, as the line queries do
    const char* message; // nullptr: passes
  } cases[] = {
      {MMSYSERR_NOERROR, false, nullptr},
      {1234, false, "MMSystem error: 1234"},
      {MMSYSERR_NODRIVER, false, "MMSystem error: 6"},
      {MMSYSERR_NODRIVER, true, nullptr},
      {MIXERR_INVALLINE, true, nullptr},
      {MIXERR_INVALCONTROL, true, "MMSystem error: 1025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // Line queries pass MIXERR_INVALLINE and MMSYSERR_NODRIVER as allowed codes; the plain check
    // allows only success.
    const auto check = [&] {
      if (c.lineQuery)
        KoMMCheck(c.result, {MIXERR_INVALLINE, MMSYSERR_NODRIVER});
      else
        KoMMCheck(c.result);
    };
    if (c.message == nullptr) {
      EXPECT_NO_THROW(check());
      continue;
    }
    try {
      check();
      ADD_FAILURE() << "no exception";
    } catch (const EKoMCIError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ErrorCode(), c.result);
    }
  }
  EXPECT_EQ(KoMMErrorText(77), "MMSystem error: 77");
}
