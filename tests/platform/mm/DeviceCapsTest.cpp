/*
 * Checks the capability and error-text queries for device kinds that have no devices: each kind
 * reports a count of zero, every id fails, and a failing call must leave the caller's record
 * untouched.
 */
#include "platform/mm/DeviceCaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The capability query of one device kind, on a record of that kind.
template <typename TCaps>
std::function<MMRESULT(UINT, bool)> Query(MMRESULT (*call)(UINT, TCaps*, UINT)) {
  return [call](UINT id, bool withRecord) {
    TCaps caps;
    // Filling the name with 'x' lets the check below see whether a failing call wrote into the
    // record.
    std::memset(caps.szPname, 'x', sizeof(caps.szPname));
    const MMRESULT result = call(id, withRecord ? &caps : nullptr, sizeof(caps));
    // A failing query leaves the record as it was.
    if (result != MMSYSERR_NOERROR) {
      EXPECT_EQ(caps.szPname[0], 'x');
    }
    return result;
  };
}

TEST(DeviceCaps, KindsWithoutDevicesAnswerBadDeviceIdForEveryIdAndTheMapper) {
  struct Kind {
    const char* Name;
    UINT Count;
    std::function<MMRESULT(UINT, bool)> Caps;
  };
  const Kind kinds[] = {
      {"wave in", waveInGetNumDevs(), Query(&waveInGetDevCaps)},
      {"MIDI out", midiOutGetNumDevs(), Query(&midiOutGetDevCaps)},
      {"MIDI in", midiInGetNumDevs(), Query(&midiInGetDevCaps)},
      {"auxiliary", auxGetNumDevs(), Query(&auxGetDevCaps)},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    EXPECT_EQ(kind.Count, 0u);
    for (const UINT id : {0u, 1u, MIDI_MAPPER}) EXPECT_EQ(kind.Caps(id, true), MMSYSERR_BADDEVICEID);
    // Without a record the call fails with MMSYSERR_INVALPARAM rather than the id error.
    EXPECT_EQ(kind.Caps(0, false), MMSYSERR_INVALPARAM);
  }
}

TEST(DeviceCaps, ErrorTextsAreNeverGivenSoCallersUseTheirOwn) {
  for (const DWORD code : {0u, 2u, 1234u}) {
    char text[64];
    std::memset(text, 'x', sizeof(text));
    // Each code, known or not, returns false and leaves an empty string over the 'x' fill.
    EXPECT_FALSE(mciGetErrorString(code, text, sizeof(text)));
    EXPECT_STREQ(text, "");
  }
  // A null buffer of size zero is accepted and still returns false.
  EXPECT_FALSE(mciGetErrorString(2, nullptr, 0));
}

} // namespace
