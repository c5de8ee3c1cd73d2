#include "audio/KoFFT.h"

#include "audio/KoMath.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <utility>

namespace KoFFT {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

long double Ratio(long double num, long double den) {
  if (den == 0.0L) throw EZeroDivide(SZeroDivide);
  return num / den;
}

// cos and sin of 2 pi k / n for k = 0 .. count - 1, computed in extended precision.
std::vector<TKoComplexSingle> MakeTwiddles(std::int32_t count, std::int32_t n) {
  std::vector<TKoComplexSingle> table(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) {
    const long double angle = 2.0L * kPi * k / n;
    table[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
  }
  return table;
}

std::vector<std::int32_t> MakeBitReversal(std::int32_t count, std::int32_t bits) {
  std::vector<std::int32_t> table(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t reversed = 0;
    for (std::int32_t b = 0; b < bits; ++b) reversed |= ((i >> b) & 1) << (bits - 1 - b);
    table[i] = reversed;
  }
  return table;
}

// Radix-2 decimation in frequency over m complex values (real, imaginary
// interleaved in z): natural order in, bit-reversed order out. The angles
// turn by -d.
void ComplexButterflies(const TKoFFTRecord& r, float* z, std::int32_t m, float d) {
  for (std::int32_t span = m / 2, stride = 1; span >= 1; span /= 2, stride *= 2) {
    for (std::int32_t start = 0; start < m; start += 2 * span) {
      for (std::int32_t j = 0; j < span; ++j) {
        float* a = z + 2 * (start + j);
        float* b = a + 2 * span;
        const TKoComplexSingle& w = r.Twiddles[static_cast<std::size_t>(j) * stride];
        const float dr = a[0] - b[0];
        const float di = a[1] - b[1];
        a[0] += b[0];
        a[1] += b[1];
        b[0] = dr * w.Re + d * di * w.Im;
        b[1] = di * w.Re - d * dr * w.Im;
      }
    }
  }
}

void BitReverse(const TKoFFTRecord& r, float* z, std::int32_t m) {
  for (std::int32_t i = 0; i < m; ++i) {
    const std::int32_t j = r.BitReversal[i];
    if (i < j) {
      std::swap(z[2 * i], z[2 * j]);
      std::swap(z[2 * i + 1], z[2 * j + 1]);
    }
  }
}

// Turns the spectrum Z of the m complex values (even samples real, odd
// samples imaginary) into bins 1 .. m - 1 of the real spectrum, pairing bin
// k with m - k: X[k] = E + W O and X[m - k] = conj(E - W O), where E and O
// are the spectra of the even and odd samples.
void SplitPass(const TKoFFTRecord& r, float* z, std::int32_t m, float d) {
  for (std::int32_t k = 1; k < m - k; ++k) {
    float* zk = z + 2 * k;
    float* zm = z + 2 * (m - k);
    const float er = 0.5f * (zk[0] + zm[0]);
    const float ei = 0.5f * (zk[1] - zm[1]);
    const float orr = 0.5f * (zk[1] + zm[1]);
    const float oi = 0.5f * (zm[0] - zk[0]);
    const TKoComplexSingle& w = r.SplitTwiddles[k];
    const float wor = orr * w.Re + d * oi * w.Im;
    const float woi = oi * w.Re - d * orr * w.Im;
    zk[0] = er + wor;
    zk[1] = ei + woi;
    zm[0] = er - wor;
    zm[1] = woi - ei;
  }
  // The middle bin pairs with itself; its twiddle is -d i.
  if (m >= 2) z[m + 1] = -d * z[m + 1];
}

} // namespace

long double WindowValue(TKoFFTWindow kind, std::int32_t i, std::int32_t n) {
  const long double x = i;
  const long double len = n;
  switch (kind) {
  case fwRectangular: return 1.0L;
  case fwHamming: return 0.54L - 0.46L * std::cos(2.0L * kPi * Ratio(x, len));
  case fwHanning: return 0.5L - 0.5L * std::cos(2.0L * kPi * Ratio(x, len));
  case fwBlackman:
    return 0.42L - 0.5L * std::cos(2.0L * kPi * Ratio(x, len)) + 0.08L * std::cos(4.0L * kPi * Ratio(x, len));
  case fwGaussian: return std::exp(-5.0L * Ratio((2 * x - len) * (2 * x - len), len * len));
  case fwWelch: {
    const long double t = Ratio(2 * x - len, len + 1);
    return 1.0L - t * t;
  }
  case fwParzen: return 1.0L - std::fabs(Ratio(2 * x - len, len + 1));
  }
  return 1.0L;
}

void FillWindowTable(std::int32_t* table, TKoFFTWindow kind, std::int32_t order) {
  if (table == nullptr || order < 1 || order > kMaxFFTOrder) return;
  const std::int32_t n = 1 << order;
  for (std::int32_t i = 0; i < n; ++i)
    table[i] = static_cast<std::int32_t>(KoMath::Floor(WindowValue(kind, i, n) * 32767.0L + 0.5L));
}

TKoFFTRecord* InitFFT(std::int32_t order) {
  if (order < 1 || order > kMaxFFTOrder) return nullptr;
  try {
    auto r = std::make_unique<TKoFFTRecord>();
    r->Order = order;
    r->N = 1 << order;
    r->InvN = 1.0f / static_cast<float>(r->N);
    r->BitReversal = MakeBitReversal(r->N / 2, order - 1);
    r->Twiddles = MakeTwiddles(r->N / 4, r->N / 2);
    r->SplitTwiddles = MakeTwiddles(r->N / 4, r->N);
    return r.release();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
}

void DoneFFT(TKoFFTRecord*& record) noexcept {
  delete record;
  record = nullptr;
}

void DoRealFFT(const TKoFFTRecord* record, float* data, std::int32_t direction) noexcept {
  if (record == nullptr || data == nullptr) return;
  const float d = static_cast<float>(std::clamp(direction, -1, 1));
  const std::int32_t m = record->N / 2;
  // The N reals are read as m complex values: even samples real, odd imaginary.
  ComplexButterflies(*record, data, m, d);
  BitReverse(*record, data, m);
  data[0] += data[1];
  data[1] = 0.0f;
  SplitPass(*record, data, m, d);
  if (d < 0)
    for (std::int32_t i = 0; i < record->N; ++i) data[i] *= record->InvN;
}

} // namespace KoFFT
