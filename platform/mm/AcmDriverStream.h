#pragma once
// What the compression manager asks of one conversion stream of a built-in
// driver: how large the other side of a conversion may get, and converting
// a piece of the stream (see acmStreamSize and acmStreamConvert).

#include "platform/mm/MMSystem.h"

#include <cstdint>

class TAcmDriverStream {
public:
  virtual ~TAcmDriverStream() = default;

  // flags is ACM_STREAMSIZEF_SOURCE or ACM_STREAMSIZEF_DESTINATION.
  virtual MMRESULT Size(DWORD input, DWORD& output, DWORD flags) const noexcept = 0;

  struct TUsed {
    DWORD Source = 0;
    DWORD Dest = 0;
  };
  // flags are acmStreamConvert's.
  virtual TUsed Convert(const std::uint8_t* source, DWORD sourceBytes, std::uint8_t* dest, DWORD destBytes,
                        DWORD flags) noexcept = 0;
};
