#include "audio/KoMulDiv.h"

#include "platform/rtl/Exceptions.h"

#include <cmath>
#include <limits>

namespace KoMulDiv {

namespace {

std::int32_t Narrow(std::int64_t q) {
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
  return Narrow(q + (2 * r) / c);
}

std::int32_t Sar(std::int32_t a, std::int32_t n) noexcept {
  return a >> (static_cast<std::uint32_t>(n) & 31u);
}

std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) RaiseDivByZero();
  const long double r = static_cast<long double>(a) * static_cast<long double>(b) / static_cast<long double>(c);
  const long double t = std::trunc(r);
  if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L)) RaiseIntOverflow();
  return static_cast<std::int64_t>(t);
}

} // namespace KoMulDiv
