/*
 * Decodes the four header bytes of an MPEG audio frame into TKoMpegFrameHeader using the bit-rate
 * and sample-rate tables. From that header it derives frame sizes, layer-3 side-information sizes
 * and each frame's main-data offset into the bit reservoir. ReadVbrHeader looks for Xing/Info
 * right after the side information and for VBRI at a fixed offset. MakeSilentFrame rewrites
 * layer-3 side information in place and recomputes a CRC when the frame has one. PrerollFrames
 * turns the same sizes into a count of frames to decode ahead of a target frame.
 */
#include "platform/mpeg/KoMpegFrame.h"

#include <cstring>

namespace KoMpegFrame {

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index]; index 0 is free format.
constexpr std::int32_t kBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// Hz by [version id][index].
constexpr std::int32_t kSampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// The caller must have four readable bytes at p.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool IsLsf(const TKoMpegFrameHeader& header) { return header.Version != mvMpeg1; }

// Integer division truncates. For MPEG-1 layer 3 at 128 kbit/s and 44100 Hz this gives
// 144*128000/44100 = 417, or 418 with padding. Layer 1 counts 4-byte slots, so 384 kbit/s at 48000
// Hz gives 96 slots, which is 384 bytes.
std::int32_t FrameBytes(const TKoMpegFrameHeader& h, std::int32_t bitRate, bool padding) {
  const std::int32_t pad = padding ? 1 : 0;
  if (h.Layer == 1) return (12 * bitRate * 1000 / h.SampleRate + pad) * 4;
  // LSF layer-3 frames carry 576 samples, half of 1152, so their byte factor is halved as well.
  const std::int32_t factor = (h.Layer == 3 && IsLsf(h)) ? 72 : 144;
  return factor * bitRate * 1000 / h.SampleRate + pad;
}

// Flag bit 1 announces the frame count and bit 2 the byte count. Each field is read only when its
// 4 bytes lie within available, so a truncated header leaves the matching Has flag false. The byte
// count sits at 8 or at 12 depending on whether a frame count comes before it.
TKoMpegVbrHeader ReadXing(const std::uint8_t* p, std::int32_t available) {
  TKoMpegVbrHeader v;
  if (available < 8) return v;
  if (std::memcmp(p, "Xing", 4) == 0)
    v.Kind = vkXing;
  else if (std::memcmp(p, "Info", 4) == 0)
    v.Kind = vkInfo;
  else
    return v;
  const std::uint32_t flags = BigEndian32(p + 4);
  std::int32_t at = 8;
  if ((flags & 1) && available >= at + 4) {
    v.HasFrames = true;
    v.Frames = BigEndian32(p + at);
    at += 4;
  }
  if ((flags & 2) && available >= at + 4) {
    v.HasBytes = true;
    v.Bytes = BigEndian32(p + at);
  }
  return v;
}

TKoMpegVbrHeader ReadVbri(const std::uint8_t* p, std::int32_t available) {
  TKoMpegVbrHeader v;
  // "VBRI", version, delay, quality (2 bytes each), bytes, frames.
  if (available < 18 || std::memcmp(p, "VBRI", 4) != 0) return v;
  v.Kind = vkVbri;
  v.HasBytes = true;
  v.Bytes = BigEndian32(p + 10);
  v.HasFrames = true;
  v.Frames = BigEndian32(p + 14);
  return v;
}

} // namespace

bool DecodeHeader(const std::uint8_t* p, TKoMpegFrameHeader& header) {
  // The sync is 11 set bits: all of byte 0 and the top three bits of byte 1.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const auto version = static_cast<TMpegVersionId>((p[1] >> 3) & 3);
  const std::int32_t layerBits = (p[1] >> 1) & 3;
  const std::int32_t bitRateIndex = p[2] >> 4;
  const std::int32_t rateIndex = (p[2] >> 2) & 3;
  // Index 0 is free format, whose size cannot be computed. Index 15 lies outside the 15-entry
  // table, and layer bits 0 and rate index 3 are reserved. header is written only after all these
  // checks pass.
  if (version == mvReserved || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
    return false;
  TKoMpegFrameHeader h;
  h.Version = version;
  // The layer bits 3, 2 and 1 stand for layers 1, 2 and 3.
  h.Layer = 4 - layerBits;
  // A cleared protection bit means a CRC follows.
  h.Crc = (p[1] & 1) == 0;
  h.BitRate = kBitRates[version == mvMpeg1 ? 0 : 1][h.Layer - 1][bitRateIndex];
  h.SampleRate = kSampleRates[version][rateIndex];
  h.Padding = (p[2] & 2) != 0;
  h.Mode = p[3] >> 6;
  h.FrameSize = FrameBytes(h, h.BitRate, h.Padding);
  h.Samples = h.Layer == 1 ? 384 : (h.Layer == 3 && IsLsf(h)) ? 576 : 1152;
  header = h;
  return true;
}

// Bit rate, padding and mode are not compared, because they may change from frame to frame in a
// VBR stream.
bool SameStream(const TKoMpegFrameHeader& a, const TKoMpegFrameHeader& b) {
  return a.Version == b.Version && a.Layer == b.Layer && a.SampleRate == b.SampleRate;
}

std::int32_t SideInfoSize(const TKoMpegFrameHeader& header) {
  if (header.Layer != 3) return 0;
  const bool mono = header.Mode == 3;
  if (IsLsf(header)) return mono ? 9 : 17;
  return mono ? 17 : 32;
}

// Index 1 is the lowest rate that is not free format. For MPEG-1 layer 3 at 44100 Hz this is
// 144*32000/44100 = 104 bytes.
std::int32_t SmallestFrameSize(const TKoMpegFrameHeader& header) {
  return FrameBytes(header, kBitRates[IsLsf(header) ? 1 : 0][header.Layer - 1][1], false);
}

std::int32_t SideInfoEnd(const TKoMpegFrameHeader& header) {
  return kHeaderSize + (header.Crc ? 2 : 0) + SideInfoSize(header);
}

std::int32_t MainDataSize(const TKoMpegFrameHeader& header) {
  return header.Layer == 3 ? header.FrameSize - SideInfoEnd(header) : 0;
}

std::int32_t MainDataBegin(const std::uint8_t* frame, const TKoMpegFrameHeader& header) {
  // Layers 1 and 2 have no reservoir, so their main data always starts in the frame itself.
  if (header.Layer != 3) return 0;
  const std::uint8_t* side = frame + kHeaderSize + (header.Crc ? 2 : 0);
  // 8 bits in MPEG-2/2.5, 9 in MPEG-1.
  return IsLsf(header) ? side[0] : (side[0] << 1) | (side[1] >> 7);
}

std::uint16_t FrameCrc(const std::uint8_t* frame, const TKoMpegFrameHeader& header) {
  // CRC-16, polynomial 0x8005, starting at 0xFFFF.
  std::uint32_t crc = 0xFFFF;
  // Processes the bits most significant first, one at a time.
  auto add = [&crc](std::uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool carry = (((crc >> 15) ^ (byte >> bit)) & 1) != 0;
      crc = (crc << 1) & 0xFFFF;
      if (carry) crc ^= 0x8005;
    }
  };
  // The two sync bytes are left out of the CRC. The side information is read from after the 2-byte
  // CRC field, so this only fits frames with Crc set.
  add(frame[2]);
  add(frame[3]);
  const std::uint8_t* side = frame + kHeaderSize + 2;
  for (std::int32_t i = 0; i < SideInfoSize(header); ++i) add(side[i]);
  return static_cast<std::uint16_t>(crc);
}

void MakeSilentFrame(std::uint8_t* frame, const TKoMpegFrameHeader& header, std::int32_t mainDataBegin) {
  if (header.Layer != 3) return;
  std::uint8_t* side = frame + kHeaderSize + (header.Crc ? 2 : 0);
  // All granule fields 0: no Huffman data, no scale factors, long blocks.
  std::memset(side, 0, static_cast<std::size_t>(SideInfoSize(header)));
  if (IsLsf(header)) {
    side[0] = static_cast<std::uint8_t>(mainDataBegin);
  } else {
    side[0] = static_cast<std::uint8_t>(mainDataBegin >> 1);
    // The low bit of the 9-bit value becomes the top bit of byte 1; the rest of that byte stays
    // zero.
    side[1] = static_cast<std::uint8_t>((mainDataBegin & 1) << 7);
  }
  if (!header.Crc) return;
  // The CRC must be computed after the side information is final, because it covers those bytes.
  const std::uint16_t crc = FrameCrc(frame, header);
  frame[4] = static_cast<std::uint8_t>(crc >> 8);
  frame[5] = static_cast<std::uint8_t>(crc);
}

// For MPEG-1 layer 3 stereo at 44100 Hz without a CRC, the smallest frame is 104 bytes and
// SideInfoEnd is 36, leaving 68 bytes of main data. Then (511+67)/68 = 8 frames refill the
// reservoir, plus 2 gives 10.
std::int32_t PrerollFrames(const TKoMpegFrameHeader& header) {
  constexpr std::int32_t kHistoryFrames = 2;
  if (header.Layer != 3) return kHistoryFrames;
  const std::int32_t reservoir = IsLsf(header) ? 255 : 511;
  std::int32_t mainData = SmallestFrameSize(header) - SideInfoEnd(header);
  // Guards the division when the smallest frame leaves no room for main data.
  if (mainData < 1) mainData = 1;
  return (reservoir + mainData - 1) / mainData + kHistoryFrames;
}

TKoMpegVbrHeader ReadVbrHeader(const std::uint8_t* frame, std::int32_t size,
                               const TKoMpegFrameHeader& header) {
  // Encoders put the Xing/Info header right after the side information; some
  // count a CRC before it, some do not.
  std::int32_t at = kHeaderSize + SideInfoSize(header);
  // The offset without a CRC is tried first, and then 2 bytes further on when the header announces
  // a CRC.
  for (std::int32_t crc = 0; crc <= (header.Crc ? 2 : 0); crc += 2) {
    if (at + crc < size) {
      TKoMpegVbrHeader v = ReadXing(frame + at + crc, size - at - crc);
      if (v.Kind != vkNone) return v;
    }
  }
  // VBRI is looked for 32 bytes after the header whatever the side-information size; ReadVbri
  // checks the length itself.
  constexpr std::int32_t kVbriOffset = kHeaderSize + 32;
  if (kVbriOffset < size) return ReadVbri(frame + kVbriOffset, size - kVbriOffset);
  return {};
}

} // namespace KoMpegFrame
