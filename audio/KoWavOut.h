#pragma once
// The wave-out device unit: how devices and timers deliver their notices,
// and the units of a position.

#include <cstdint>

// cmWindow: through a hidden window on the GUI thread; cmCallback: inside
// the platform's callback; cmThread: on a thread of the component's own.
enum TKoCBMode : std::uint8_t { cmWindow, cmCallback, cmThread };
inline constexpr const char* KoCBModeNames[] = {"cmWindow", "cmCallback", "cmThread"};

enum TKoTimeFormats : std::uint8_t { tfMillisecond, tfByte, tfSample };
inline constexpr const char* KoTimeFormatNames[] = {"tfMillisecond", "tfByte", "tfSample"};
