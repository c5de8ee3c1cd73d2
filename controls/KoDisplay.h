#pragma once
// What the real-time displays share: the channel a display shows, the decay
// that smooths its values, and the interface through which the connector
// feeds it PCM frames.

#include "audio/KoPCMSup.h"
#include "platform/mm/MMSystem.h"

#include <array>
#include <cstdint>

// Which channel of stereo data a display (or the mixer slider) follows;
// chBoth averages the two.
enum TKoChannel : std::uint8_t { chBoth, chLeft, chRight };
inline constexpr const char* KoChannelNames[] = {"chBoth", "chLeft", "chRight"};

enum TKoDecayMode : std::uint8_t { dmNone, dmStepUp, dmExponential, dmUniform };
inline constexpr const char* KoDecayModeNames[] = {"dmNone", "dmStepUp", "dmExponential", "dmUniform"};

// The decay setting shared by the displays: Decay 1..16 gives the factor
// 0.0001 with the square root taken Decay times, and a history of
// MinMax((Decay - 1) * 2, 1, 32) frames for dmUniform.
struct TKoDecaySetting {
  static constexpr std::int32_t MaxHistory = 32;
  std::int32_t Decay = 1;
  float Factor = 0.01f;
  std::int32_t HistoryLength = 1;

  // Clamps value to 1..16; false when it equals the current one (nothing changes).
  bool Set(std::int32_t value);
  static float FactorOf(std::int32_t decay);
  static std::int32_t HistoryLengthOf(std::int32_t decay);
};

// The decay of one value (the level bar's peak): the state of its history
// and decayed value.
class TKoDecayState {
public:
  void Clear();
  // Advances the history by one frame and returns the decayed value of v.
  std::int32_t Apply(TKoDecayMode mode, const TKoDecaySetting& setting, std::int32_t v);

private:
  std::int32_t FIndex = 0;
  std::int32_t FFill = 0;
  float FDecayed = 0.0f;
  std::int64_t FSum = 0;
  std::array<std::int32_t, TKoDecaySetting::MaxHistory> FHistory{};
};

// The four calls every display offers the connector, and what the
// oscilloscope and the spectrogram tell it besides.
class IKoPCMDisplay {
public:
  virtual ~IKoPCMDisplay() = default;
  // Clears what the display shows.
  virtual void ResetData() = 0;
  // A PCM format (any other raises the display's error "Invalid WaveFormat").
  virtual void SetPWaveFormat(const WAVEFORMATEX* format) = 0;
  // One frame of FrameBytes() bytes.
  virtual void RefreshPCMData(const std::uint8_t* data) = 0;
  virtual std::int32_t FrameBytes() const = 0;

  // The oscilloscope's FFTLength, BitLength, Mode, Scroll and Accelerate;
  // the spectrogram's Accelerate. Other displays keep the defaults.
  virtual std::int32_t ScopeFFTLength() const { return 0; }
  virtual std::int32_t ScopeBitLength() const { return 0; }
  virtual std::int32_t ScopeMode() const { return 0; }
  virtual bool ScopeScroll() const { return false; }
  virtual bool DisplayAccelerate() const { return false; }
};

// The error text of a display given a format that is not valid PCM.
inline constexpr const char* SKoInvalidWaveFormat = "Invalid WaveFormat";
