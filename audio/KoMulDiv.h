#pragma once
// Integer multiply-divide with a 64-bit intermediate product.

#include <cstdint>

namespace KoMulDiv {

// (a * b) div c, truncated toward zero. Raises EDivByZero for c = 0 and
// EIntOverflow when the quotient does not fit 32 bits.
std::int32_t MulDiv32(std::int32_t a, std::int32_t b, std::int32_t c);
// The quotient rounded half away from zero: q + (2 * r) div c.
std::int32_t MulDivRound(std::int32_t a, std::int32_t b, std::int32_t c);
// a shifted right arithmetically by n mod 32 bits.
std::int32_t Sar(std::int32_t a, std::int32_t n) noexcept;
// a * b / c computed exactly, truncated toward zero; raises for c = 0 or a
// result outside the 64-bit range.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c);

} // namespace KoMulDiv
