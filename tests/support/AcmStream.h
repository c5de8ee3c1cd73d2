#pragma once
// An open stream of the compression manager for tests, closed on scope exit.

#include "platform/mm/ACM.h"

#include <gtest/gtest.h>

namespace acmtest {

class TStream {
public:
  TStream(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) {
    EXPECT_EQ(acmStreamOpen(&FHandle, nullptr, &source, &dest, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  }
  ~TStream() {
    if (FHandle != nullptr) {
      EXPECT_EQ(acmStreamClose(FHandle, 0), MMSYSERR_NOERROR);
    }
  }
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  HACMSTREAM Handle() const { return FHandle; }
  DWORD Size(DWORD input, DWORD flags) const {
    DWORD output = 0;
    EXPECT_EQ(acmStreamSize(FHandle, input, &output, flags), MMSYSERR_NOERROR);
    return output;
  }

private:
  HACMSTREAM FHandle = nullptr;
};

} // namespace acmtest
