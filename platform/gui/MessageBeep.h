#pragma once
// The system's beep for a refused input or a notice.

#include <cstdint>

inline constexpr std::uint32_t MB_OK = 0x0;
inline constexpr std::uint32_t MB_ICONHAND = 0x10;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20;
inline constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr std::uint32_t MB_ICONASTERISK = 0x40;

// Sounds the desktop's beep; every type sounds the same one here. GUI
// thread only.
bool MessageBeep(std::uint32_t type);

// For tests: the beeps sounded since the program started, and the type of
// the last one.
std::uint64_t MessageBeepCount();
std::uint32_t LastMessageBeepType();
