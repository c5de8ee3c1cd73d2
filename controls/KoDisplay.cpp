#include "controls/KoDisplay.h"

#include "audio/KoUtils.h"

#include <algorithm>
#include <cmath>

float TKoDecaySetting::FactorOf(std::int32_t decay) {
  double factor = 0.0001;
  for (std::int32_t i = 0; i < decay; ++i) factor = std::sqrt(factor);
  return static_cast<float>(factor);
}

std::int32_t TKoDecaySetting::HistoryLengthOf(std::int32_t decay) {
  return KoUtils::MinMax((decay - 1) * 2, 1, MaxHistory);
}

bool TKoDecaySetting::Set(std::int32_t value) {
  value = std::clamp(value, 1, 16);
  if (value == Decay) return false;
  Decay = value;
  Factor = FactorOf(value);
  HistoryLength = HistoryLengthOf(value);
  return true;
}

void TKoDecayState::Clear() {
  FIndex = 0;
  FFill = 0;
  FDecayed = 0.0f;
  FSum = 0;
  FHistory.fill(0);
}

std::int32_t TKoDecayState::Apply(TKoDecayMode mode, const TKoDecaySetting& setting, std::int32_t v) {
  if (mode == dmNone) return v;
  const std::int32_t length = std::clamp(setting.HistoryLength, 1, TKoDecaySetting::MaxHistory);
  if (++FIndex >= length) FIndex = 0;
  FFill = std::min(FFill + 1, length);
  switch (mode) {
    case dmStepUp:
      FDecayed *= setting.Factor;
      if (static_cast<float>(v) > FDecayed)
        FDecayed = static_cast<float>(v);
      else
        v = static_cast<std::int32_t>(FDecayed);
      return v;
    case dmExponential:
      FDecayed = FDecayed * setting.Factor + static_cast<float>(v) * (1.0f - setting.Factor);
      return static_cast<std::int32_t>(std::floor(FDecayed));
    case dmUniform: {
      auto& slot = FHistory[static_cast<std::size_t>(FIndex)];
      FSum += v - slot;
      slot = v;
      return static_cast<std::int32_t>(FSum / FFill);
    }
    default: return v;
  }
}
