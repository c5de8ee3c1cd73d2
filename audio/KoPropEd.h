#pragma once
// Device numbers and the names layouts store for two of them.

#include <cstdint>

using TKoDeviceId = std::int32_t;

// The system's wave mapper, and "no device".
inline constexpr TKoDeviceId MapperId = -1;
inline constexpr TKoDeviceId InvalidId = -2;

// The type name under which a DeviceID property declares its named values.
inline constexpr const char* KoDeviceIdTypeName = "TKoDeviceId";

// Registers "MapperId" and "InvalidId" for layouts; idempotent.
void RegisterDeviceIdIdents();
