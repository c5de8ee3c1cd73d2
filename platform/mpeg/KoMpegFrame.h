#pragma once
// MPEG audio frame headers and the VBR information frames (Xing/Info, VBRI)
// that encoders put in front of the audio.

#include <cstdint>

namespace KoMpegFrame {

inline constexpr std::int32_t kHeaderSize = 4;

enum TMpegVersionId : std::uint8_t { mvMpeg25, mvReserved, mvMpeg2, mvMpeg1 };

struct TKoMpegFrameHeader {
  TMpegVersionId Version = mvMpeg1;
  std::int32_t Layer = 0;      // 1, 2 or 3
  bool Crc = false;            // a 16-bit CRC follows the header
  std::int32_t BitRate = 0;    // kbit/s
  std::int32_t SampleRate = 0; // Hz
  bool Padding = false;
  std::uint8_t Mode = 0;      // stereo, joint stereo, dual channel, single channel
  std::int32_t FrameSize = 0; // bytes, header included
  std::int32_t Samples = 0;   // PCM samples per channel
};

// Decodes the 4 header bytes at p. False for anything that is not a usable
// frame (no sync, reserved values, free format).
bool DecodeHeader(const std::uint8_t* p, TKoMpegFrameHeader& header);

// True when b can follow a in the same stream (version, layer and rate agree).
bool SameStream(const TKoMpegFrameHeader& a, const TKoMpegFrameHeader& b);

// Bytes of layer-3 side information after the header (and CRC).
std::int32_t SideInfoSize(const TKoMpegFrameHeader& header);

// The size of the smallest frame this stream can have (lowest bit rate, no padding).
std::int32_t SmallestFrameSize(const TKoMpegFrameHeader& header);

// Layer 3 bit reservoir. A frame's main data begins MainDataBegin bytes
// before the end of its side information, in the main data of earlier
// frames; it carries MainDataSize bytes of main data itself.
inline constexpr std::int32_t kMaxSideInfoEnd = kHeaderSize + 2 + 32;
std::int32_t SideInfoEnd(const TKoMpegFrameHeader& header); // header, CRC and side information
std::int32_t MainDataSize(const TKoMpegFrameHeader& header);
// frame: the frame's first SideInfoEnd bytes.
std::int32_t MainDataBegin(const std::uint8_t* frame, const TKoMpegFrameHeader& header);
// Rewrites the side information of frame (its first SideInfoEnd bytes) so
// that it decodes to silence and takes mainDataBegin bytes of the
// reservoir; a CRC is recomputed.
void MakeSilentFrame(std::uint8_t* frame, const TKoMpegFrameHeader& header, std::int32_t mainDataBegin);
// The layer-3 CRC of a frame that has one: over the header's last two bytes
// and the side information; stored big-endian after the header.
std::uint16_t FrameCrc(const std::uint8_t* frame, const TKoMpegFrameHeader& header);

// Frames that must be decoded before a frame so that its output equals that
// of an uninterrupted decoding: enough to refill the largest bit reservoir
// even at the smallest frame size this stream can have, plus the frames whose
// overlap and filter history reach into it.
std::int32_t PrerollFrames(const TKoMpegFrameHeader& header);

enum TVbrKind : std::uint8_t { vkNone, vkXing, vkInfo, vkVbri };

struct TKoMpegVbrHeader {
  TVbrKind Kind = vkNone;
  bool HasFrames = false;
  bool HasBytes = false;
  std::uint32_t Frames = 0; // audio frames after this one
  std::uint32_t Bytes = 0;  // stream bytes, this frame included
};

// Looks for a VBR header in the first frame (size bytes at frame, which
// starts with the header decoded into header).
TKoMpegVbrHeader ReadVbrHeader(const std::uint8_t* frame, std::int32_t size,
                               const TKoMpegFrameHeader& header);

} // namespace KoMpegFrame
