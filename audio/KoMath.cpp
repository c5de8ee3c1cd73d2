#include "audio/KoMath.h"

#include <cmath>
#include <numbers>

namespace KoMath {

namespace {

constexpr long double kLog10Of2 = std::numbers::ln2_v<long double> / std::numbers::ln10_v<long double>;

// Turns what the processor would flag into the runtime's errors: a NaN made
// from numbers is an invalid operation, an infinity made from finite
// numbers an overflow.
long double Checked(long double result, long double a, long double b = 0.0L) {
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b)) throw EInvalidOp(SInvalidOp);
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) throw EOverflow(SOverflow);
  return result;
}

} // namespace

long double MaxFloat(long double a, long double b) noexcept { return a > b ? a : b; }

long double MinMaxFloat(long double x, long double lo, long double hi) noexcept {
  if (x <= lo) return lo;
  if (x > hi) return hi;
  return x;
}

long double FMod(long double x, long double y) {
  if (y == 0.0L) {
    if (x == 0.0L || std::isnan(x)) throw EInvalidOp(SInvalidOp);
    throw EZeroDivide(SZeroDivide);
  }
  const long double q = Checked(x / y, x, y);
  return Checked(x - std::trunc(q) * y, x, y);
}

std::int64_t Floor(long double x) {
  // The range check also refuses NaN.
  if (!(x >= -9223372036854775808.0L && x < 9223372036854775808.0L)) throw EInvalidOp(SInvalidOp);
  const long double t = std::trunc(x);
  std::int64_t result = static_cast<std::int64_t>(t);
  if (x - t < 0.0L) {
    if (result == INT64_MIN) throw EInvalidOp(SInvalidOp);
    --result;
  }
  return result;
}

long double Log2(long double x) {
  if (x == 0.0L) throw EZeroDivide(SZeroDivide);
  return Checked(std::log2(x), x);
}

long double Ln(long double x) { return Log2(x) / std::numbers::log2e_v<long double>; }

long double Log10(long double x) { return Log2(x) * kLog10Of2; }

long double Power(long double x, long double y) { return Checked(std::exp2(y * Log2(x)), x, y); }

} // namespace KoMath
