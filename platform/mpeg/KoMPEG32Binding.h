#pragma once
// The entry points of the MPEG decoder module as one table, and the binding
// of the table by name, for every loader of the module (the program and the
// module's own tests).

#include "platform/mpeg/KoMPEG32.h"

#include <string>
#include <type_traits>
#include <vector>

struct TKoMpegEntryPoints {
  Tmpeg_Version Version = nullptr;
  Tmpeg_Init Init = nullptr;
  Tmpeg_Done Done = nullptr;
  Tmpeg_SetDecodeCallback SetDecodeCallback = nullptr;
  Tmpeg_Clear Clear = nullptr;
  Tmpeg_SetTrailingHeader SetTrailingHeader = nullptr;
  Tmpeg_SetFileOffset SetFileOffset = nullptr;
  Tmpeg_SetExactPosition SetExactPosition = nullptr;
  Tmpeg_SetFileName SetFileName = nullptr;
  Tmpeg_GetFileName GetFileName = nullptr;
  Tmpeg_GetEmpty GetEmpty = nullptr;
  Tmpeg_GetFileInfo GetFileInfo = nullptr;
  Tmpeg_SetChannelMode SetChannelMode = nullptr;
  Tmpeg_GetChannelMode GetChannelMode = nullptr;
  Tmpeg_SetPosition SetPosition = nullptr;
  Tmpeg_GetPosition GetPosition = nullptr;
  Tmpeg_OpenFile OpenFile = nullptr;
  Tmpeg_CloseFile CloseFile = nullptr;
  Tmpeg_ResetFile ResetFile = nullptr;
  Tmpeg_ReadDataBytes ReadDataBytes = nullptr;
  Tmpeg_GetDone GetDone = nullptr;
  Tmpeg_ScanFile ScanFile = nullptr;
  Tmpeg_ReadID3Tag ReadID3Tag = nullptr;
  Tmpeg_GetErrorText GetErrorText = nullptr;
};

// Looks every entry point up, in the module's order, through lookup(name)
// (dlsym on the loaded module); returns the names it could not find.
template <class TLookup>
std::vector<std::string> BindMpegEntryPoints(TLookup lookup, TKoMpegEntryPoints& p) {
  std::vector<std::string> missing;
  const auto bind = [&](const char* name, auto& proc) {
    proc = reinterpret_cast<std::remove_reference_t<decltype(proc)>>(lookup(name));
    if (proc == nullptr) missing.emplace_back(name);
  };
  bind("mpeg_Version", p.Version);
  bind("mpeg_Init", p.Init);
  bind("mpeg_Done", p.Done);
  bind("mpeg_SetDecodeCallback", p.SetDecodeCallback);
  bind("mpeg_Clear", p.Clear);
  bind("mpeg_SetTrailingHeader", p.SetTrailingHeader);
  bind("mpeg_SetFileOffset", p.SetFileOffset);
  bind("mpeg_SetExactPosition", p.SetExactPosition);
  bind("mpeg_SetFileName", p.SetFileName);
  bind("mpeg_GetFileName", p.GetFileName);
  bind("mpeg_GetEmpty", p.GetEmpty);
  bind("mpeg_GetFileInfo", p.GetFileInfo);
  bind("mpeg_SetChannelMode", p.SetChannelMode);
  bind("mpeg_GetChannelMode", p.GetChannelMode);
  bind("mpeg_SetPosition", p.SetPosition);
  bind("mpeg_GetPosition", p.GetPosition);
  bind("mpeg_OpenFile", p.OpenFile);
  bind("mpeg_CloseFile", p.CloseFile);
  bind("mpeg_ResetFile", p.ResetFile);
  bind("mpeg_ReadDataBytes", p.ReadDataBytes);
  bind("mpeg_GetDone", p.GetDone);
  bind("mpeg_ScanFile", p.ScanFile);
  bind("mpeg_ReadID3Tag", p.ReadID3Tag);
  bind("mpeg_GetErrorText", p.GetErrorText);
  return missing;
}
