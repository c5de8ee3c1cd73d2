#pragma once
// Extended-precision helpers. Arguments outside a function's domain raise
// the runtime's floating-point errors instead of handing back NaN or infinity.

#include "platform/rtl/Exceptions.h"

#include <cstdint>

inline constexpr const char* SInvalidOp = "Invalid floating point operation";
inline constexpr const char* SZeroDivide = "Floating point division by zero";
inline constexpr const char* SOverflow = "Floating point overflow";

namespace KoMath {

long double MaxFloat(long double a, long double b) noexcept;
// lo when x <= lo, else hi when x > hi, else x.
long double MinMaxFloat(long double x, long double lo, long double hi) noexcept;
// x - Int(x / y) * y: the remainder with the sign of x.
long double FMod(long double x, long double y);
// The largest integer not above x; EInvalidOp when it does not fit 64 bits.
std::int64_t Floor(long double x);
long double Ln(long double x);
long double Log2(long double x);
long double Log10(long double x);
// 2 raised to y * log2(x); so x must be above 0.
long double Power(long double x, long double y);

} // namespace KoMath
