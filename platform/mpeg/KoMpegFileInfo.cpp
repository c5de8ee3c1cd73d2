#include "platform/mpeg/KoMpegFileInfo.h"

#include "platform/mpeg/KoMPEG32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace KoMpegFrame;

namespace {

// How far into the data the first frame is looked for.
constexpr std::int64_t kSearchLimit = 1024 * 1024;
// Frames that must follow a candidate first frame before it is believed.
constexpr std::int32_t kFirstFrameLinks = 2;

struct TRegion {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

struct TScanResult {
  std::int64_t Frames = 0;
  std::int64_t Bytes = 0;
  bool ConstantRate = true;
  std::int32_t BitRate = 0; // of the first frame scanned
};

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

bool HeaderAt(TKoMpegFileReader& reader, std::int64_t offset, TKoMpegFrameHeader& header) {
  const std::uint8_t* p = reader.Peek(offset, kHeaderSize);
  return p != nullptr && DecodeHeader(p, header);
}

// True when the frame at offset is followed by `links` frames of the same
// stream, or by the end of the data (a cut last frame included).
bool Confirmed(TKoMpegFileReader& reader, std::int64_t offset, const TKoMpegFrameHeader& header,
               std::int64_t end, std::int32_t links) {
  std::int64_t next = offset + header.FrameSize;
  for (std::int32_t i = 0; i < links; ++i) {
    if (next + kHeaderSize > end) return true;
    TKoMpegFrameHeader h;
    if (!HeaderAt(reader, next, h) || !SameStream(header, h)) return false;
    next += h.FrameSize;
  }
  return true;
}

// The next offset in [from, limit) where a whole frame of the stream (any
// stream when first is nullptr) starts and is confirmed; -1 when there is none.
std::int64_t FindFrame(TKoMpegFileReader& reader, const TKoMpegFrameHeader* first, std::int64_t from,
                       std::int64_t limit, std::int64_t end, std::int32_t links, TKoMpegFrameHeader& header) {
  for (std::int64_t pos = from; pos < limit && pos + kHeaderSize <= end; ++pos) {
    const std::uint8_t* p = reader.Peek(pos, kHeaderSize);
    if (p == nullptr) return -1;
    if (p[0] != 0xFF) continue;
    TKoMpegFrameHeader h;
    if (!DecodeHeader(p, h) || (first != nullptr && !SameStream(*first, h))) continue;
    if (pos + h.FrameSize > end || !Confirmed(reader, pos, h, end, links)) continue;
    header = h;
    return pos;
  }
  return -1;
}

// Walks the frames in [from, end), skipping what does not belong to the
// stream; offsets receives each frame's offset when given.
TScanResult ScanFrames(TKoMpegFileReader& reader, const TKoMpegFrameHeader& first, std::int64_t from,
                       std::int64_t end, std::vector<std::int64_t>* offsets) {
  TScanResult result;
  std::int64_t pos = from;
  while (pos + kHeaderSize <= end) {
    TKoMpegFrameHeader h;
    const bool whole = HeaderAt(reader, pos, h) && SameStream(first, h) && pos + h.FrameSize <= end;
    if (!whole) {
      pos = FindFrame(reader, &first, pos + 1, end, end, 1, h);
      if (pos < 0) break;
    }
    if (offsets != nullptr) offsets->push_back(pos);
    if (result.Frames == 0) result.BitRate = h.BitRate;
    result.ConstantRate = result.ConstantRate && h.BitRate == result.BitRate;
    ++result.Frames;
    result.Bytes += h.FrameSize;
    pos += h.FrameSize;
  }
  return result;
}

std::int32_t AverageKbps(std::int64_t bytes, std::int64_t frames, const TKoMpegFrameHeader& header) {
  if (frames <= 0) return header.BitRate;
  const double seconds = double(frames) * header.Samples / header.SampleRate;
  return static_cast<std::int32_t>(std::lround(double(bytes) * 8.0 / seconds / 1000.0));
}

// The size of an ID3v2 tag (header, body and footer) at offset, 0 when none.
std::int64_t Id3v2Size(TKoMpegFileReader& reader, std::int64_t offset) {
  const std::uint8_t* p = reader.Peek(offset, 10);
  if (p == nullptr || std::memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF) return 0;
  std::int64_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (p[i] & 0x80) return 0;
    size = (size << 7) | p[i];
  }
  const bool footer = (p[5] & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

enum TWaveKind : std::uint8_t { wkNotWave, wkMpegWave, wkOtherWave };

// Whether the file is RIFF WAVE, and when it holds MPEG audio (format 0x50
// or 0x55), the region of its data chunk.
TWaveKind FindWaveData(TKoMpegFileReader& reader, TRegion& region) {
  const std::uint8_t* p = reader.Peek(0, 12);
  if (p == nullptr || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return wkNotWave;
  std::int32_t formatTag = -1;
  TRegion data{-1, -1};
  std::int64_t pos = 12;
  while (pos + 8 <= reader.Size() && (formatTag < 0 || data.Start < 0)) {
    const std::uint8_t* chunk = reader.Peek(pos, 8);
    if (chunk == nullptr) break;
    const std::int64_t length = LittleEndian32(chunk + 4);
    const std::int64_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 2) {
      const std::uint8_t* tag = reader.Peek(body, 2);
      if (tag != nullptr) formatTag = tag[0] | (tag[1] << 8);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = {body, std::min(body + length, reader.Size())};
    }
    pos = body + length + (length & 1);
  }
  if ((formatTag != 0x50 && formatTag != 0x55) || data.Start < 0) return wkOtherWave;
  region = data;
  return wkMpegWave;
}

std::int32_t FindRegion(TKoMpegFileReader& reader, std::int32_t trailingBytes, TKoMpegStreamInfo& info,
                        TRegion& region) {
  region = {0, reader.Size()};
  if (FindWaveData(reader, region) == wkOtherWave) return kMpegErrNotMpeg;
  for (std::int64_t tag = Id3v2Size(reader, region.Start); tag > 0; tag = Id3v2Size(reader, region.Start))
    region.Start += tag;

  std::int64_t tail = trailingBytes;
  if (reader.Size() >= kMpegInfoTagSize) {
    const std::uint8_t* p = reader.Peek(reader.Size() - kMpegInfoTagSize, kMpegInfoTagSize);
    if (p != nullptr && std::memcmp(p, "TAG", 3) == 0) {
      std::copy(p, p + kMpegInfoTagSize, info.Tag.begin());
      tail += kMpegInfoTagSize;
    }
  }
  region.End = std::min(region.End, reader.Size() - tail);
  return reader.Failed() ? kMpegErrRead : kMpegOk;
}

// Takes the frame count from the VBR header when its byte count shows that
// the file holds the whole stream; a cut file is counted instead.
bool TrustVbrHeader(const TKoMpegVbrHeader& vbr, const TKoMpegStreamInfo& info) {
  return vbr.Kind != vkNone && vbr.HasFrames && vbr.HasBytes && vbr.Frames > 0 && vbr.Frames <= vbr.Bytes &&
         vbr.Frames <= std::uint32_t(std::numeric_limits<std::int32_t>::max()) &&
         std::int64_t(vbr.Bytes) <= info.StreamEnd - info.StreamStart;
}

void MeasureFromHeader(TKoMpegFileReader& reader, const TKoMpegVbrHeader& vbr, TKoMpegStreamInfo& info) {
  info.Frames = static_cast<std::int32_t>(vbr.Frames);
  info.BitRate = AverageKbps(vbr.Bytes, vbr.Frames, info.Header);
  TKoMpegFrameHeader audio;
  if (vbr.Kind == vkInfo && HeaderAt(reader, info.AudioStart, audio)) info.BitRate = audio.BitRate;
}

void MeasureByScan(TKoMpegFileReader& reader, TKoMpegStreamInfo& info) {
  const TScanResult scan = ScanFrames(reader, info.Header, info.AudioStart, info.StreamEnd, nullptr);
  info.Frames = static_cast<std::int32_t>(
      std::min<std::int64_t>(scan.Frames, std::numeric_limits<std::int32_t>::max()));
  info.BitRate =
      scan.ConstantRate && scan.Frames > 0 ? scan.BitRate : AverageKbps(scan.Bytes, scan.Frames, info.Header);
}

} // namespace

double TKoMpegStreamInfo::FrameDuration() const {
  return Header.SampleRate > 0 ? Header.Samples * 1000.0 / Header.SampleRate : 0.0;
}

std::int32_t TKoMpegStreamInfo::TimeMs() const {
  if (Header.SampleRate <= 0) return 0;
  const std::int64_t samples = std::int64_t(Frames) * Header.Samples;
  const std::int64_t ms = (samples * 1000 + Header.SampleRate / 2) / Header.SampleRate;
  return static_cast<std::int32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t AnalyseMpegFile(TKoMpegFileReader& reader, std::int32_t trailingBytes, TKoMpegStreamInfo& info) {
  info = TKoMpegStreamInfo();
  TRegion region;
  const std::int32_t code = FindRegion(reader, trailingBytes, info, region);
  if (code != kMpegOk) return code;
  if (region.End - region.Start < kHeaderSize) return kMpegErrNotMpeg;

  const std::int64_t start = FindFrame(reader, nullptr, region.Start, region.Start + kSearchLimit, region.End,
                                       kFirstFrameLinks, info.Header);
  if (reader.Failed()) return kMpegErrRead;
  if (start < 0) return kMpegErrNotMpeg;
  info.StreamStart = start;
  info.AudioStart = start;
  info.StreamEnd = region.End;

  const std::int32_t firstSize =
      static_cast<std::int32_t>(std::min<std::int64_t>(info.Header.FrameSize, region.End - start));
  const std::uint8_t* frame = reader.Peek(start, firstSize);
  const TKoMpegVbrHeader vbr =
      frame != nullptr ? ReadVbrHeader(frame, firstSize, info.Header) : TKoMpegVbrHeader();
  // The decoder passes over a Xing/Info frame but plays a VBRI frame.
  if (vbr.Kind == vkXing || vbr.Kind == vkInfo) info.AudioStart = start + info.Header.FrameSize;

  if (TrustVbrHeader(vbr, info))
    MeasureFromHeader(reader, vbr, info);
  else
    MeasureByScan(reader, info);
  return reader.Failed() ? kMpegErrRead : kMpegOk;
}

std::int32_t IndexMpegFrames(TKoMpegFileReader& reader, const TKoMpegStreamInfo& info,
                             std::vector<std::int64_t>& offsets) {
  // Room for the frames measured, but never for more than the bytes can hold
  // (a VBR header's count is only as good as its writer).
  const std::int64_t bytes = std::max<std::int64_t>(0, info.StreamEnd - info.AudioStart);
  const std::int64_t fit = bytes / std::max(1, SmallestFrameSize(info.Header)) + 1;
  offsets.clear();
  offsets.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(info.Frames, 0, fit)));
  ScanFrames(reader, info.Header, info.AudioStart, info.StreamEnd, &offsets);
  return reader.Failed() ? kMpegErrRead : kMpegOk;
}

namespace {

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutDouble(std::uint8_t* p, double v) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

} // namespace

void WriteMpegInfoRecord(const TKoMpegStreamInfo* info, std::uint8_t* record) {
  std::memset(record, 0, kMpegInfoSize);
  if (info == nullptr) return;
  const TKoMpegFrameHeader& h = info->Header;
  record[kMpegInfoVersion] = h.Version == mvMpeg1 ? kMpegVersion1 : kMpegVersion2LSF;
  Put32(record + kMpegInfoLayer, std::uint32_t(h.Layer));
  Put32(record + kMpegInfoSampleRate, std::uint32_t(h.SampleRate));
  Put32(record + kMpegInfoPlayBackRate, std::uint32_t(h.SampleRate));
  Put32(record + kMpegInfoBitRate, std::uint32_t(info->BitRate));
  record[kMpegInfoMode] = h.Mode;
  Put32(record + kMpegInfoFrames, std::uint32_t(info->Frames));
  Put32(record + kMpegInfoTime, std::uint32_t(info->TimeMs()));
  PutDouble(record + kMpegInfoFrameDuration, info->FrameDuration());
  std::copy(info->Tag.begin(), info->Tag.end(), record + kMpegInfoTag);
}
