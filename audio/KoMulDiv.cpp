/*
 * Computes a*b/c for 32- and 64-bit integers by widening the product to twice the width, so only
 * the final quotient can overflow; a zero divisor or an out-of-range quotient raises.
 */
#include "audio/KoMulDiv.h"

#include "platform/rtl/Exceptions.h"

#include <limits>

namespace KoMulDiv {

namespace {

std::int32_t Narrow(std::int64_t q) {
  // Example: MulDiv32(2147483647, 4, 2) gives 4294967294, above the 32-bit maximum, so it raises.
  if (q < std::numeric_limits<std::int32_t>::min() || q > std::numeric_limits<std::int32_t>::max())
    RaiseIntOverflow();
  return static_cast<std::int32_t>(q);
}

} // namespace

std::int32_t MulDiv32(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) RaiseDivByZero();
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  return Narrow(p / c);
}

std::int32_t MulDivRound(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) RaiseDivByZero();
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  const std::int64_t q = p / c;
  const std::int64_t r = p % c;
  // Since |r| < |c|, (2*r)/c is -1, 0 or 1: p=5, c=2 gives q=2, r=1, result 3; p=-5 gives q=-2,
  // r=-1, result -3.
  return Narrow(q + (2 * r) / c);
}

std::int32_t Sar(std::int32_t a, std::int32_t n) noexcept {
  // n=33 shifts by 1 and n=-1 by 31, e.g. Sar(-8, 33) gives -4.
  return a >> (static_cast<std::uint32_t>(n) & 31u);
}

std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) RaiseDivByZero();
  // The product of two 64-bit values is exact in 128 bits; a long double
  // would round it above 2^64.
  const __int128 q = static_cast<__int128>(a) * b / c;
  if (q < std::numeric_limits<std::int64_t>::min() || q > std::numeric_limits<std::int64_t>::max())
    RaiseIntOverflow();
  return static_cast<std::int64_t>(q);
}

} // namespace KoMulDiv
