/*
 * Turns standard cursor numbers, bitmaps, picture bytes, files and program resources into shared
 * cursor handles. The file and resource loaders read raw bytes and pass them to
 * CreateCursorFromData. That function decodes the picture, reads the hot spot from a cursor-file
 * header if there is one, and wraps the result in a new QCursor. StandardCursor builds its handles
 * from a fixed lookup table instead of from pictures.
 */
#include "platform/gui/Cursors.h"

#include "platform/gui/QtGraphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TypInfo.h"

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using TShapePair = std::pair<TCursor, Qt::CursorShape>;

// Several numbers share one shape: crDefault and crArrow both give the arrow, and crHourGlass and
// crSQLWait both give the wait cursor. A negative number that is not listed here, such as -5,
// finds no match.
constexpr std::array StandardShapes{
    TShapePair{crDefault, Qt::ArrowCursor},
    TShapePair{crNone, Qt::BlankCursor},
    TShapePair{crArrow, Qt::ArrowCursor},
    TShapePair{crCross, Qt::CrossCursor},
    TShapePair{crIBeam, Qt::IBeamCursor},
    TShapePair{crSizeNESW, Qt::SizeBDiagCursor},
    TShapePair{crSizeNS, Qt::SizeVerCursor},
    TShapePair{crSizeNWSE, Qt::SizeFDiagCursor},
    TShapePair{crSizeWE, Qt::SizeHorCursor},
    TShapePair{crUpArrow, Qt::UpArrowCursor},
    TShapePair{crHourGlass, Qt::WaitCursor},
    TShapePair{crDrag, Qt::DragMoveCursor},
    TShapePair{crNoDrop, Qt::ForbiddenCursor},
    TShapePair{crHSplit, Qt::SplitHCursor},
    TShapePair{crVSplit, Qt::SplitVCursor},
    TShapePair{crMultiDrag, Qt::DragCopyCursor},
    TShapePair{crSQLWait, Qt::WaitCursor},
    TShapePair{crNo, Qt::ForbiddenCursor},
    TShapePair{crAppStart, Qt::BusyCursor},
    TShapePair{crHelp, Qt::WhatsThisCursor},
    TShapePair{crHandPoint, Qt::PointingHandCursor},
    TShapePair{crSizeAll, Qt::SizeAllCursor},
};

// Reads a little-endian 16-bit value, so the bytes 0x20 0x00 give 32. The caller must make sure
// that offset + 1 is within the string.
std::uint16_t ReadWord(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

// The hot spot stored in the first entry of a cursor file, if the bytes are one.
std::optional<std::pair<std::int32_t, std::int32_t>> CursorFileHotSpot(const std::string& bytes) {
  constexpr std::size_t DirSize = 6;
  constexpr std::size_t EntrySize = 16;
  // Needs 22 bytes, the 6-byte directory plus one 16-byte entry, so that every word read below
  // lies inside the data.
  if (bytes.size() < DirSize + EntrySize) return std::nullopt;
  // The reserved word must be 0, the type must be 2 (cursor rather than icon) and the image count
  // must not be zero. Anything else is treated as an ordinary picture.
  if (ReadWord(bytes, 0) != 0 || ReadWord(bytes, 2) != 2 || ReadWord(bytes, 4) == 0) return std::nullopt;
  // In a cursor entry, the words at offsets 4 and 6 hold the hot spot x and y, so they sit at
  // bytes 10 and 12 of the file.
  return std::make_pair<std::int32_t, std::int32_t>(ReadWord(bytes, DirSize + 4),
                                                    ReadWord(bytes, DirSize + 6));
}

HCURSOR MakeCursor(const QImage& image, std::int32_t hotX, std::int32_t hotY) {
  return std::make_shared<const QCursor>(QPixmap::fromImage(image), hotX, hotY);
}

} // namespace

void RegisterCursorIdents() {
  static std::once_flag once;
  // call_once runs the registration once, even when several threads call this at the same time.
  std::call_once(once, [] {
    RegisterIntegerConsts(
        "TCursor", {{"crDefault", crDefault},     {"crNone", crNone},           {"crArrow", crArrow},
                    {"crCross", crCross},         {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW},
                    {"crSizeNS", crSizeNS},       {"crSizeNWSE", crSizeNWSE},   {"crSizeWE", crSizeWE},
                    {"crUpArrow", crUpArrow},     {"crHourGlass", crHourGlass}, {"crDrag", crDrag},
                    {"crNoDrop", crNoDrop},       {"crHSplit", crHSplit},       {"crVSplit", crVSplit},
                    {"crMultiDrag", crMultiDrag}, {"crSQLWait", crSQLWait},     {"crNo", crNo},
                    {"crAppStart", crAppStart},   {"crHelp", crHelp},           {"crHandPoint", crHandPoint},
                    {"crSizeAll", crSizeAll}});
  });
}

HCURSOR StandardCursor(TCursor cursor) {
  for (const auto& [number, shape] : StandardShapes)
    if (number == cursor) return std::make_shared<const QCursor>(shape);
  return nullptr;
}

HCURSOR CreateCursorFromBitmap(TBitmap& bitmap, std::int32_t hotX, std::int32_t hotY) {
  if (bitmap.Empty()) throw EInvalidGraphic("Cannot make a cursor of an empty picture");
  return MakeCursor(BitmapToQImage(bitmap), hotX, hotY);
}

HCURSOR CreateCursorFromData(const std::string& bytes, std::optional<std::int32_t> hotX,
                             std::optional<std::int32_t> hotY) {
  // fromRawData does not copy the bytes, and QImage::fromData decodes within this call, so the
  // bytes only need to live through it.
  const QImage image =
      QImage::fromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (image.isNull()) throw EInvalidGraphic("Cursor data is not a picture");
  const auto stored = CursorFileHotSpot(bytes);
  // An explicit value wins over the stored one, which wins over 0. A .cur storing (5,7) with hotX
  // = 3 and no hotY gives a hot spot of (3,7).
  return MakeCursor(image, hotX.value_or(stored ? stored->first : 0),
                    hotY.value_or(stored ? stored->second : 0));
}

HCURSOR LoadCursorFromFile(const std::string& fileName) {
  // The file stream refuses a named pipe or a device rather than waiting on it.
  TMemoryStream data;
  data.LoadFromFile(fileName);
  // The stream's whole contents are copied into a string, and both hot spot coordinates are left
  // to the data or to 0.
  return CreateCursorFromData(
      std::string(static_cast<const char*>(data.Memory()), static_cast<std::size_t>(data.Size())));
}

HCURSOR LoadCursorResource(const std::string& name) {
  // The first extension that exists wins. If that resource fails to decode, EInvalidGraphic is
  // raised and the remaining extensions are not tried.
  for (const char* extension : {".cur", ".png", ".bmp"}) {
    if (const auto bytes = LoadResourceData(":/cursors/" + name + extension))
      return CreateCursorFromData(*bytes);
  }
  throw EResNotFound("Resource " + name + " not found");
}
