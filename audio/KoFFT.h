#pragma once
// Window weights and an in-place real FFT of 2^Order single-precision
// values, computed as a complex FFT of half the length and a split pass.

#include <cstdint>
#include <vector>

enum TKoFFTWindow : std::uint8_t {
  fwRectangular,
  fwHamming,
  fwHanning,
  fwBlackman,
  fwGaussian,
  fwWelch,
  fwParzen
};

struct TKoComplexSingle {
  float Re = 0.0f;
  float Im = 0.0f;
};

// The tables of one transform length, made by InitFFT and freed by DoneFFT.
struct TKoFFTRecord {
  std::int32_t Order = 0;
  std::int32_t N = 0;
  float InvN = 0.0f;
  // N / 2 entries: i with its Order - 1 bits reversed.
  std::vector<std::int32_t> BitReversal;
  // N / 4 twiddles of the half-length complex transform: angle 2 pi j / (N / 2).
  std::vector<TKoComplexSingle> Twiddles;
  // N / 4 twiddles of the split pass: angle 2 pi k / N.
  std::vector<TKoComplexSingle> SplitTwiddles;
};

namespace KoFFT {

// Longer transforms would need more memory than a display can spend (and
// 32-bit indexes would not reach).
inline constexpr std::int32_t kMaxFFTOrder = 24;

// The weight of sample i of n (a kind outside the list weighs 1).
long double WindowValue(TKoFFTWindow kind, std::int32_t i, std::int32_t n);
// Fills 2^order entries with the weights in fixed point (32767 = 1.0);
// nothing for a nil table or an order outside 1..kMaxFFTOrder.
void FillWindowTable(std::int32_t* table, TKoFFTWindow kind, std::int32_t order);

// nil for an order outside 1..kMaxFFTOrder.
TKoFFTRecord* InitFFT(std::int32_t order);
// Frees the record and sets it to nil; nil is ignored.
void DoneFFT(TKoFFTRecord*& record) noexcept;
// Transforms the record's N values in place into N / 2 complex bins (real,
// imaginary) in bin order; bin 0 holds the sum of the values and 0 (the
// Nyquist term is not kept). direction is clamped to -1..1: 1 is the forward
// transform, -1 turns the angles the other way and scales by 1 / N. Nothing
// for a nil record or nil data.
void DoRealFFT(const TKoFFTRecord* record, float* data, std::int32_t direction) noexcept;

} // namespace KoFFT
