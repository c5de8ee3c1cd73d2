#pragma once
// Mouse cursors: the numbered cursors the screen keeps in its slots, the
// standard numbers (all negative) and cursors made from pictures. A
// cursor handle is a shared, immutable shape, so one may sit in several
// slots at once (a drag shows the same picture for crDrag and crNoDrop).

#include "platform/gui/Bitmap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QCursor;

using TCursor = std::int16_t;
using HCURSOR = std::shared_ptr<const QCursor>;

inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crSize = crSizeAll;

// Registers the cursor names for layouts (integer type "TCursor"); idempotent.
void RegisterCursorIdents();

// The built-in shape of a standard number, or nullptr for numbers that have
// none (every positive number).
HCURSOR StandardCursor(TCursor cursor);

// A cursor showing bitmap with its hot spot at (hotX, hotY); the pixels of
// the bitmap's transparent colour are see-through when it is Transparent.
// Raises EInvalidGraphic for an empty bitmap.
HCURSOR CreateCursorFromBitmap(TBitmap& bitmap, std::int32_t hotX, std::int32_t hotY);
// A cursor from the bytes of a picture file. A cursor file (.cur) carries its
// own hot spot, which hotX/hotY override when given; other pictures (PNG,
// BMP, ...) keep their alpha and default to a hot spot at the top left.
// Raises EInvalidGraphic for data that is no picture.
HCURSOR CreateCursorFromData(const std::string& bytes, std::optional<std::int32_t> hotX = std::nullopt,
                             std::optional<std::int32_t> hotY = std::nullopt);
// The same from a file; raises EFOpenError when it cannot be read.
HCURSOR LoadCursorFromFile(const std::string& fileName);
// The program's cursor resource NAME: ":/cursors/NAME.cur", else ".png",
// else ".bmp". Raises EResNotFound "Resource NAME not found".
HCURSOR LoadCursorResource(const std::string& name);
