#pragma once
// The PCM an audio file should deliver, worked out independently of the
// audio file: the decoder's (or the wave's) PCM with the volume course of the
// envelope applied, from the envelope's rules (the fade points in bytes, a
// linear integer ramp per channel between them, each sample scaled by the
// level in units of 1/16384). Shared by the audio file's and the player's
// tests.

#include "audio/KoMPEG.h"
#include "platform/mm/MMSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace envref {

using testsupport::Fixture;

struct TMpegReference {
  std::string Pcm;
  WAVEFORMATEX Format{};
  std::int32_t FrameBytes = 0;
  double FrameDuration = 0.0;
  std::int32_t Time = 0;
};

// The whole decoding of the MPEG file at path.
inline TMpegReference ReadMpegFile(const std::string& path) {
  TKoMpeg mpeg;
  mpeg.SetFileName(path);
  TMpegReference r;
  r.Format = *mpeg.PCMFormat();
  r.FrameBytes = mpeg.FrameBytes();
  r.FrameDuration = mpeg.Info().FrameDuration;
  r.Time = mpeg.Time();
  mpeg.OpenFile();
  std::vector<char> buffer(65536);
  for (;;) {
    const std::int32_t n = mpeg.ReadData(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    if (n <= 0) break;
    r.Pcm.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return r;
}

// The same for a fixture.
inline TMpegReference ReadMpeg(const std::string& file) { return ReadMpegFile(Fixture(file)); }

inline std::int64_t MsToBytes(const WAVEFORMATEX& f, std::int64_t ms) {
  const std::int64_t exact = ms * static_cast<std::int64_t>(f.nAvgBytesPerSec);
  const std::int64_t bytes = exact / 1000 + (exact % 1000 >= 500 ? 1 : 0);
  return (bytes + f.nBlockAlign - 1) / f.nBlockAlign * f.nBlockAlign;
}

inline std::int64_t BytesToMs(const WAVEFORMATEX& f, std::int64_t bytes) {
  const std::int64_t rate = f.nAvgBytesPerSec;
  return (2 * bytes * 1000 + rate) / (2 * rate);
}

struct TPoint {
  std::int64_t Position;
  std::int32_t Volume, Left, Right;
};

struct TEnvelope {
  std::int32_t PlayStart = 0;
  std::int32_t FileLength = 0;
  std::int32_t PlayEnd = 0;
  std::int32_t FadeIn = 0;
  std::int32_t FadeOut = 0;
  // The effective fade-out start.
  std::int32_t FadeOutStart = 0;
  std::int32_t Volume = 16384;
  std::int32_t Panning = 0;

  std::int32_t ClampedFadeOutStart() const { return std::clamp(FadeOutStart, 1, PlayEnd - 1); }
  bool FadeOutBeforeEnd() const { return ClampedFadeOutStart() < PlayEnd - 1; }
  std::int64_t FadeOutEnd() const { return std::int64_t{ClampedFadeOutStart()} + FadeOut; }
};

inline std::int32_t EffectiveFadeOutStart(bool automatic, std::int32_t playEnd, std::int32_t fadeIn,
                                   std::int32_t fadeOut, std::int32_t fadeOutStart) {
  return automatic ? std::max(playEnd - fadeOut, fadeIn)
                   : std::max(fadeIn, std::min(fadeOutStart, playEnd - 1));
}

inline void Pan(std::int32_t volume, std::int32_t panning, std::int32_t& left, std::int32_t& right) {
  left = right = volume;
  if (panning <= 0)
    right = static_cast<std::int32_t>((32768LL + panning) * volume / 32768);
  else
    left = static_cast<std::int32_t>((32768LL - panning) * volume / 32768);
}

inline std::vector<TPoint> Points(const WAVEFORMATEX& f, const TEnvelope& e) {
  const std::int32_t s = e.ClampedFadeOutStart();
  const std::int32_t fadeIn = std::clamp(e.FadeIn, 0, s - 1);
  std::int32_t l = 0, r = 0;
  Pan(e.Volume, e.Panning, l, r);
  std::vector<TPoint> points{{MsToBytes(f, 0), 0, 0, 0}};
  if (e.PlayStart > 0) points.push_back({MsToBytes(f, e.PlayStart), 0, 0, 0});
  points.push_back({MsToBytes(f, std::int64_t{e.PlayStart} + fadeIn + 1), e.Volume, l, r});
  points.push_back({MsToBytes(f, s), e.Volume, l, r});
  points.push_back({MsToBytes(f, std::int64_t{s} + e.FadeOut), 0, 0, 0});
  points.push_back({MsToBytes(f, std::int64_t{e.FileLength} + 10000), 0, 0, 0});
  std::stable_sort(points.begin(), points.end(),
                   [](const TPoint& a, const TPoint& b) { return a.Position < b.Position; });
  return points;
}

inline std::int32_t VolumeAt(const std::vector<TPoint>& points, std::int64_t position) {
  std::size_t i = 0;
  while (i < points.size() && points[i].Position <= position) ++i;
  i = std::min(i, points.size() - 1);
  if (i < 1 || points[i - 1].Position == points[i].Position) return 0;
  const TPoint& a = points[i - 1];
  const TPoint& b = points[i];
  return static_cast<std::int32_t>(a.Volume + std::int64_t{b.Volume - a.Volume} * (position - a.Position) /
                                                  (b.Position - a.Position));
}

// One channel's level moving from one value to another over span frames in
// whole units, the remainder spread by an error term.
class TLevelRamp {
public:
  TLevelRamp(std::int64_t from, std::int64_t to, std::int64_t span)
      : FLevel(from), FDirection(to < from ? -1 : 1), FSpan(span), FStep(std::abs(to - from) / span),
        FRemainder(std::abs(to - from) % span), FError(span / 2) {}
  std::int64_t Level() const { return FLevel; }
  void Next() {
    FLevel += FDirection * FStep;
    FError -= FRemainder;
    if (FError < 0) {
      FError += FSpan;
      FLevel += FDirection;
    }
  }

private:
  std::int64_t FLevel, FDirection, FSpan, FStep, FRemainder, FError;
};

inline void ScaleSample(const WAVEFORMATEX& f, char* p, std::int64_t level) {
  if (f.wBitsPerSample == 8) {
    const std::int64_t v = std::clamp<std::int64_t>(
        (std::int64_t{static_cast<std::uint8_t>(*p)} - 128) * level >> 14, -128, 127);
    *p = static_cast<char>(v + 128);
    return;
  }
  const auto s =
      static_cast<std::int16_t>(static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[1]) << 8);
  const std::int64_t v = std::clamp<std::int64_t>(s * level >> 14, -32768, 32767);
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

// Applies the course to data that starts at stream position `from`, where
// the channels stand at left and right.
inline std::string Shaped(const WAVEFORMATEX& f, const std::vector<TPoint>& points, std::int64_t from,
                   std::int32_t left, std::int32_t right, std::string data) {
  const auto frame = static_cast<std::size_t>(f.nBlockAlign);
  const auto sampleBytes = static_cast<std::size_t>(f.wBitsPerSample / 8);
  std::size_t offset = 0;
  std::int64_t position = from;
  for (const TPoint& p : points) {
    if (p.Position <= position) continue;
    const std::int64_t span = (p.Position - position) / static_cast<std::int64_t>(frame);
    TLevelRamp l(left, p.Left, span), r(right, p.Right, span);
    for (std::int64_t j = 0; j < span && offset < data.size(); ++j, offset += frame) {
      ScaleSample(f, &data[offset], l.Level());
      if (f.nChannels == 2) ScaleSample(f, &data[offset + sampleBytes], r.Level());
      l.Next();
      r.Next();
    }
    if (offset >= data.size()) break;
    left = p.Left;
    right = p.Right;
    position = p.Position;
  }
  return data;
}

// The course of envelope e applied from `from`, where the channels stand at
// the course's volume there, panned.
inline std::string ShapedAt(const WAVEFORMATEX& f, const TEnvelope& e, std::int64_t from, std::string data) {
  const std::vector<TPoint> points = Points(f, e);
  std::int32_t left = 0, right = 0;
  Pan(VolumeAt(points, from), e.Panning, left, right);
  return Shaped(f, points, from, left, right, std::move(data));
}

// The bytes the file delivers after `delivered` until it ends: whole buffers
// until the position reaches the end of a fade-out that lies before the play
// end, else all there is.
inline std::int64_t LengthUntilEnd(const WAVEFORMATEX& f, const TEnvelope& e, std::int64_t delivered,
                            std::int32_t bufferSize, std::int64_t available) {
  if (!e.FadeOutBeforeEnd()) return available;
  for (std::int64_t n = bufferSize;; n += bufferSize) {
    if (n >= available) return available;
    if (e.PlayStart + BytesToMs(f, delivered + n) >= e.FadeOutEnd()) return n;
  }
}

// Reports where two PCM streams part rather than dumping them.
inline void ExpectSamePcm(const std::string& actual, const std::string& expected, const std::string& what) {
  EXPECT_EQ(actual.size(), expected.size()) << what;
  const auto end = actual.begin() + static_cast<std::ptrdiff_t>(std::min(actual.size(), expected.size()));
  const auto mismatch = std::mismatch(actual.begin(), end, expected.begin());
  if (mismatch.first != end)
    ADD_FAILURE() << what << ": PCM differs from byte " << (mismatch.first - actual.begin()) << " of "
                  << actual.size();
}

struct TEnvelopeCase {
  const char* Name;
  std::string File;
  std::int32_t Start, FadeIn, FadeOut, FadeOutStart, Volume, Panning, BufferSize;
};

// Sets the case on the file and tells the envelope it should play.
template <class TTarget>
inline TEnvelope Apply(TTarget& file, const TEnvelopeCase& c, std::int32_t length, std::int32_t playStart) {
  file.SetFadeIn(c.FadeIn);
  file.SetFadeOut(c.FadeOut);
  file.SetFadeOutStart(c.FadeOutStart);
  file.SetVolume(c.Volume);
  file.SetPanning(c.Panning);
  TEnvelope e;
  e.PlayStart = playStart;
  e.FileLength = e.PlayEnd = length;
  e.FadeIn = c.FadeIn;
  e.FadeOut = c.FadeOut;
  e.FadeOutStart = EffectiveFadeOutStart(c.FadeOutStart < 0, length, c.FadeIn, c.FadeOut, c.FadeOutStart);
  e.Volume = c.Volume;
  e.Panning = c.Panning;
  EXPECT_EQ(file.FadeOutStart(), e.FadeOutStart);
  return e;
}


} // namespace envref
