#pragma once
// The designer's button ("BTN_DESIGNER"): a strip of two 16 x 16 cells,
// released then pressed, drawn from the picture in DesignerButton.cpp so
// that a review sees the glyph itself.

#include <cstdint>
#include <string>

namespace bitmaps {

constexpr std::int32_t DesignerButtonCell = 16;

// The BMP file of the strip.
std::string MakeDesignerButtonBmp();

} // namespace bitmaps
