#pragma once
// A small per-user store of keys and typed values in the shape of the
// platform's registry. Only the current user's root holds anything.
//
// The store is one text file, $XDG_CONFIG_HOME/Tunebarn/registry.txt (or
// ~/.config/Tunebarn/registry.txt; TUNEBARN_REGISTRY_FILE names another).
// Every call reads it afresh and every write replaces it whole through a
// temporary file and a rename, so instances and processes see each other's
// writes and a crash never leaves half a file. Key and value names are
// compared without regard to case.
//
// Keys of the desktop settings ("Control Panel\Desktop" and below) have no
// meaning on Linux: they never exist and cannot be created, so whatever
// reads or switches a desktop setting finds nothing to do.

#include "platform/rtl/Exceptions.h"

#include <cstdint>
#include <string>

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

TUNEBARN_DECLARE_EXCEPTION(ERegistryException, Exception);

class TRegistry {
public:
  TRegistry() = default;
  ~TRegistry() = default;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Other roots read as empty and refuse to create keys.
  HKEY RootKey() const { return FRootKey; }
  void SetRootKey(HKEY value);

  // key: "A\B" relative to the open key, "\A\B" from the root. False when
  // the key does not exist and may not (or cannot) be made; the open key
  // then stays as it was.
  bool OpenKey(const std::string& key, bool canCreate);
  void CloseKey();

  bool ValueExists(const std::string& name) const;
  // Copies a binary value into buffer and answers its size; 0 when it does
  // not exist. Raises ERegistryException when the value is not binary or
  // does not fit in bufSize bytes.
  std::int32_t ReadBinaryData(const std::string& name, void* buffer, std::int32_t bufSize) const;
  // Raises ERegistryException when the value is missing or not an integer.
  std::int32_t ReadInteger(const std::string& name) const;
  // "" when missing; raises ERegistryException when it is not a string.
  std::string ReadString(const std::string& name) const;

  // Writes replace a value of any type. False, quietly, when no key is
  // open; ERegistryException when the store cannot be written.
  bool WriteBinaryData(const std::string& name, const void* buffer, std::int32_t bufSize);
  bool WriteInteger(const std::string& name, std::int32_t value);
  bool WriteString(const std::string& name, const std::string& value);

private:
  HKEY FRootKey = HKEY_CURRENT_USER;
  bool FKeyOpen = false;
  std::string FCurrentPath; // components joined with "\"; "" is the root
};
