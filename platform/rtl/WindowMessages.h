#pragma once
// Message numbers registered by name: every caller that registers the same
// name (without regard to case) gets the same number, from 0xC000 to
// 0xFFFF, for the life of the process.

#include <cstdint>
#include <string>

inline constexpr std::uint32_t FirstRegisteredMessage = 0xC000;
inline constexpr std::uint32_t LastRegisteredMessage = 0xFFFF;

// The number for name; 0 for an empty name or when all numbers are taken.
// Callable from any thread.
std::uint32_t RegisterWindowMessage(const std::string& name);
