#pragma once
// Finds the MPEG audio stream in a file (after ID3v2 tags, or inside a RIFF
// WAVE file of format 0x50/0x55), measures it and fills the information record.

#include "platform/mpeg/KoMpegFileReader.h"
#include "platform/mpeg/KoMpegFrame.h"

#include <array>
#include <cstdint>
#include <vector>

struct TKoMpegStreamInfo {
  KoMpegFrame::TKoMpegFrameHeader Header; // of the first frame
  std::int64_t StreamStart = 0;           // the first frame (a VBR header frame when there is one)
  std::int64_t AudioStart = 0;            // the first frame that decodes to PCM
  std::int64_t StreamEnd = 0;             // where the MPEG data ends (tags and trailing bytes excluded)
  std::int32_t Frames = 0;                // audio frames
  std::int32_t BitRate = 0;               // kbit/s, the average for VBR
  std::array<std::uint8_t, 128> Tag{};    // the raw ID3v1 tag, zeros when there is none

  double FrameDuration() const; // ms
  std::int32_t TimeMs() const;
};

// Analyses the open file; bytes at its end (before an ID3v1 tag) that are
// not audio can be excluded with trailingBytes. Returns a code of KoMPEG32.h.
std::int32_t AnalyseMpegFile(TKoMpegFileReader& reader, std::int32_t trailingBytes, TKoMpegStreamInfo& info);

// The file offsets of the audio frames, found as the decoder will find them.
// Returns a code of KoMPEG32.h.
std::int32_t IndexMpegFrames(TKoMpegFileReader& reader, const TKoMpegStreamInfo& info,
                             std::vector<std::int64_t>& offsets);

// Writes the kMpegInfoSize-byte record; an empty stream gives zeros.
void WriteMpegInfoRecord(const TKoMpegStreamInfo* info, std::uint8_t* record);
