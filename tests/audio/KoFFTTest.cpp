/*
 * Tests the real FFT. InitFFT builds a record of bit-reversal and twiddle tables for 2^order
 * points, DoRealFFT transforms a float buffer in place through that record, and DoneFFT frees the
 * record and sets the pointer to nullptr. The output holds N / 2 complex bins with real and
 * imaginary parts interleaved, and the tests expect bin 0's imaginary slot to be 0. Results are
 * checked against a direct sum, constants and pure tones. The window functions are checked both as
 * values and as fixed-point tables.
 */
#include "audio/KoFFT.h"
#include "audio/KoMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace KoFFT;

namespace {

// Lets unique_ptr free records through DoneFFT, so a failed assertion does not leak a record.
struct TFFTDeleter {
  void operator()(TKoFFTRecord* r) const noexcept { DoneFFT(r); }
};
using TFFTPtr = std::unique_ptr<TKoFFTRecord, TFFTDeleter>;

constexpr double kPi = std::numbers::pi;

// Bin k of the transform output as a complex number.
std::complex<double> Bin(const std::vector<float>& data, int k) { return {data[2 * k], data[2 * k + 1]}; }

// The N / 2 bins of a forward transform, straight from the definition: bin 0
// holds the sum and 0, bin k the sum of x[n] e^(-2 pi i k n / N).
std::vector<std::complex<double>> NaiveSpectrum(const std::vector<float>& x) {
  // Computes a reference O(N^2) sum in double, slow but independent of the tables under test.
  const int n = static_cast<int>(x.size());
  std::vector<std::complex<double>> bins(n / 2);
  for (int k = 0; k < n / 2; ++k)
    for (int i = 0; i < n; ++i) bins[k] += static_cast<double>(x[i]) * std::polar(1.0, -2 * kPi * k * i / n);
  // Bin 0 of real input has no imaginary part, so this line pins it to exactly 0.
  bins[0] = {bins[0].real(), 0.0};
  return bins;
}

} // namespace

TEST(KoFFT, InitFFTAcceptsOrdersUpToTheCap) {
  // Orders below 1 or above kMaxFFTOrder return nullptr, including 31 and 32, where 2^order no
  // longer fits a positive int32.
  for (std::int32_t order : {-1, 0, kMaxFFTOrder + 1, 31, 32}) EXPECT_EQ(InitFFT(order), nullptr) << order;
  TFFTPtr one(InitFFT(1));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->N, 2);
  // InvN is 1 / N, which is 0.5 for N = 2.
  EXPECT_FLOAT_EQ(one->InvN, 0.5f);

  TFFTPtr r(InitFFT(4));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->N, 16);
  // BitReversal has N / 2 entries, and for order 4 each entry is the 3-bit reverse of its index: 1
  // (001) becomes 4 (100), and 3 (011) becomes 6 (110).
  EXPECT_EQ(r->BitReversal, (std::vector<std::int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
  // Twiddles and SplitTwiddles each hold N / 4 = 4 entries.
  EXPECT_EQ(r->Twiddles.size(), 4u);
  EXPECT_EQ(r->SplitTwiddles.size(), 4u);

  TKoFFTRecord* raw = InitFFT(3);
  DoneFFT(raw);
  // DoneFFT takes the pointer by reference and clears it, so the second call below receives
  // nullptr.
  EXPECT_EQ(raw, nullptr);
  DoneFFT(raw); // nil is ignored
}

// The longest transform a display may ask for: its tables are whole and a
// shifted impulse comes out as the exact phase ramp in every bin.
TEST(KoFFT, TheTopOrderTransformsCorrectly) {
  TFFTPtr r(InitFFT(kMaxFFTOrder));
  ASSERT_NE(r, nullptr);
  const std::int32_t n = std::int32_t{1} << kMaxFFTOrder;
  EXPECT_EQ(r->N, n);
  EXPECT_EQ(r->BitReversal.size(), static_cast<std::size_t>(n / 2));
  // Reversed over log2(N / 2) bits, index 1 maps to N / 4, and the all-ones index N / 2 - 1 maps
  // to itself.
  EXPECT_EQ(r->BitReversal[1], n / 4);
  EXPECT_EQ(r->BitReversal[n / 2 - 1], n / 2 - 1);
  EXPECT_EQ(r->Twiddles.size(), static_cast<std::size_t>(n / 4));
  EXPECT_EQ(r->SplitTwiddles.size(), static_cast<std::size_t>(n / 4));
  std::vector<float> data(static_cast<std::size_t>(n));
  // An impulse at sample 1 has the spectrum e^(-2 pi i k / N): magnitude 1 in every bin, with the
  // phase stepping by one unit per bin.
  data[1] = 1.0f;
  DoRealFFT(r.get(), data.data(), 1);
  EXPECT_EQ(Bin(data, 0), std::complex<double>(1.0, 0.0));
  for (int k = 1; k < n / 2; ++k)
    ASSERT_LT(std::abs(Bin(data, k) - std::polar(1.0, -2 * kPi * k / n)), 1e-4) << "bin " << k;
}

TEST(KoFFT, AConstantHasOnlyADCTerm) {
  for (std::int32_t order : {1, 2, 3, 8, 10}) {
    TFFTPtr r(InitFFT(order));
    const float c = 0.75f;
    std::vector<float> data(static_cast<std::size_t>(r->N), c);
    DoRealFFT(r.get(), data.data(), 1);
    // Bin 0 holds the sum N * c, for example 8 * 0.75 = 6 for order 3; the tolerances grow with N
    // because rounding error builds up over longer sums.
    EXPECT_NEAR(data[0], r->N * c, 1e-4 * r->N) << "order " << order;
    for (int i = 1; i < r->N; ++i)
      ASSERT_NEAR(data[i], 0.0f, 1e-4 * r->N) << "order " << order << " value " << i;
  }
}

TEST(KoFFT, ASineAtBinKPeaksAtBinK) {
  for (std::int32_t order : {3, 6, 10}) {
    TFFTPtr r(InitFFT(order));
    const int n = r->N;
    // For order 3 the list is 1, 3, 2, 3, so bin 3 is tried twice; n / 2 - 1 is the highest bin
    // kept.
    for (int k : {1, 3, n / 4, n / 2 - 1}) {
      std::vector<float> data(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) data[i] = static_cast<float>(std::sin(2 * kPi * k * i / n));
      DoRealFFT(r.get(), data.data(), 1);
      // A sine at bin k sums to magnitude N / 2 at bin k (4 for N = 8) and to nearly 0 everywhere
      // else.
      EXPECT_NEAR(std::abs(Bin(data, k)), n / 2.0, 1e-3 * n) << "order " << order << " bin " << k;
      for (int b = 0; b < n / 2; ++b) {
        if (b == k) continue;
        ASSERT_LT(std::abs(Bin(data, b)), 1e-3 * n) << "order " << order << " bin " << k << " at " << b;
      }
    }
  }
}

TEST(KoFFT, MatchesTheDefinitionForArbitraryData) {
  // A fixed seed makes a failing case repeat.
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (std::int32_t order : {1, 2, 3, 4, 5, 9}) {
    TFFTPtr r(InitFFT(order));
    std::vector<float> x(static_cast<std::size_t>(r->N));
    for (float& v : x) v = value(random);
    const auto expected = NaiveSpectrum(x);

    std::vector<float> forward = x;
    DoRealFFT(r.get(), forward.data(), 1);
    // Any direction above 1 is the forward transform.
    std::vector<float> clamped = x;
    DoRealFFT(r.get(), clamped.data(), 7);
    std::vector<float> backward = x;
    DoRealFFT(r.get(), backward.data(), -1);
    for (int k = 0; k < r->N / 2; ++k) {
      EXPECT_LT(std::abs(Bin(forward, k) - expected[k]), 1e-4 * r->N) << "order " << order << " bin " << k;
      EXPECT_EQ(Bin(clamped, k), Bin(forward, k));
      // The other direction turns the angles the other way and scales by 1 / N.
      EXPECT_LT(std::abs(Bin(backward, k) - std::conj(expected[k]) / static_cast<double>(r->N)), 1e-6)
          << "order " << order << " bin " << k;
    }
  }
}

TEST(KoFFT, NothingHappensWithoutRecordOrData) {
  std::vector<float> data = {1, 2, 3, 4};
  DoRealFFT(nullptr, data.data(), 1);
  EXPECT_EQ(data, (std::vector<float>{1, 2, 3, 4}));
  TFFTPtr r(InitFFT(2));
  // With null data the call must simply return.
  DoRealFFT(r.get(), nullptr, 1);
}

TEST(KoFFT, WindowValues) {
  struct Case {
    TKoFFTWindow kind;
    std::int32_t i, n;
    double expected;
  };
  // Hamming at the edge is 0.54 - 0.46 = 0.08. Welch and Parzen measure the distance from the
  // centre n / 2 in units of (n + 1) / 2, so i = 0 with n = 8 is 4 / 4.5 = 8 / 9 away. Kind 9,
  // outside these names, gives 1.
  const std::vector<Case> cases = {
      {fwRectangular, 3, 8, 1.0},
      {fwHamming, 0, 8, 0.08},
      {fwHamming, 4, 8, 1.0},
      {fwHanning, 2, 8, 0.5},
      {fwBlackman, 0, 8, 0.0},
      {fwBlackman, 4, 8, 1.0},
      {fwGaussian, 4, 8, 1.0},
      {fwGaussian, 0, 8, std::exp(-5.0)},
      {fwWelch, 4, 8, 1.0},
      {fwWelch, 0, 8, 1.0 - (8.0 / 9.0) * (8.0 / 9.0)},
      {fwParzen, 0, 8, 1.0 - 8.0 / 9.0},
      {fwParzen, 6, 8, 1.0 - 4.0 / 9.0},
      {static_cast<TKoFFTWindow>(9), 0, 8, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(WindowValue(c.kind, c.i, c.n)), c.expected, 1e-12)
        << int(c.kind) << " " << c.i << "/" << c.n;
  // With n = 0 the window divides by zero and raises EZeroDivide.
  EXPECT_THROW(WindowValue(fwHanning, 0, 0), EZeroDivide);
}

TEST(KoFFT, WindowTablesAreFixedPoint) {
  std::vector<std::int32_t> table(1024, -1);
  // Order 10 fills 1024 entries, each a weight times 32767 rounded to the nearest integer.
  FillWindowTable(table.data(), fwHanning, 10);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[512], 32767);
  EXPECT_EQ(table[256], 16384); // 0.5 * 32767 + 0.5 = 16384
  // Symmetric, up to the rounding of weights that fall on a half step.
  for (int i = 1; i < 512; ++i) ASSERT_NEAR(table[i], table[1024 - i], 1) << i;

  FillWindowTable(table.data(), fwRectangular, 10);
  for (std::int32_t v : table) ASSERT_EQ(v, 32767);

  // Orders outside the range leave the table alone.
  std::vector<std::int32_t> untouched(4, -1);
  FillWindowTable(untouched.data(), fwHanning, 0);
  FillWindowTable(untouched.data(), fwHanning, kMaxFFTOrder + 1);
  EXPECT_EQ(untouched, std::vector<std::int32_t>(4, -1));
  // A null table is ignored as well.
  FillWindowTable(nullptr, fwHanning, 2);
}
