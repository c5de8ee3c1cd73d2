/*
 * Covers cursors made from icon-format bytes, cursor files, resources and bitmaps, the Screen's
 * numbered cursor slots that controls follow, and the guard that sets and then restores the
 * application-wide cursor. CursorFileBytes builds the bytes that the first test loads. The later
 * tests change process-wide state, the Screen slots and Qt's override cursor stack, so each one
 * puts that state back before it ends. The guard test checks that it starts from crDefault.
 */
#include "ControlTestSupport.h"

#include "platform/gui/Cursors.h"
#include "platform/gui/ExtCtrls.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace controltest;

namespace {

// A cursor file: an icon file of one 16 x 16 picture whose header says
// "cursor" and carries the hot spot.
std::string CursorFileBytes(std::uint16_t hotX, std::uint16_t hotY) {
  // Qt writes a real ICO file, then the header is patched in place. Byte 2, the low byte of the
  // type field, becomes 2 for a cursor. Bytes 10–11 and 12–13 of the first directory entry, which
  // hold planes and bit count in an icon, become the little-endian hot spot X and Y. Only the low
  // byte is set, so hot spots above 255 do not fit.
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(qRgba(255, 0, 0, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "ico");
  // An empty result means the "ico" image writer failed, which the test reports with its own
  // message.
  if (!writer.write(image)) return {};
  std::string data = bytes.toStdString();
  data[2] = 2;
  data[10] = static_cast<char>(hotX);
  data[11] = 0;
  data[12] = static_cast<char>(hotY);
  data[13] = 0;
  return data;
}

TEST(Cursors, CursorFilesCarryTheirHotSpot) {
  const std::string bytes = CursorFileBytes(3, 7);
  ASSERT_FALSE(bytes.empty()) << "Qt cannot write icon files here";
  // With no hot spot passed, the one stored in the bytes is used, here 3,7.
  const HCURSOR cursor = CreateCursorFromData(bytes);
  EXPECT_EQ(cursor->hotSpot(), QPoint(3, 7));
  EXPECT_EQ(cursor->pixmap().size(), QSize(16, 16));
  // Hot spot arguments override the one stored in the file.
  EXPECT_EQ(CreateCursorFromData(bytes, 1, 2)->hotSpot(), QPoint(1, 2));

  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("NOTES.cur"), bytes);
  EXPECT_EQ(LoadCursorFromFile(dir.File("NOTES.cur"))->hotSpot(), QPoint(3, 7));
}

TEST(Cursors, BadOrMissingPicturesRaise) {
  // Each source of failure raises its own type: bytes that are not an image and an empty bitmap
  // raise EInvalidGraphic, an unknown resource name raises EResNotFound, and a file that cannot be
  // opened raises EFOpenError.
  EXPECT_THROW(CreateCursorFromData("not a picture"), EInvalidGraphic);
  EXPECT_THROW(LoadCursorResource("NO_SUCH_CURSOR"), EResNotFound);
  EXPECT_THROW(LoadCursorFromFile("/nonexistent/cursor.cur"), EFOpenError);
  TBitmap empty;
  EXPECT_THROW(CreateCursorFromBitmap(empty, 0, 0), EInvalidGraphic);
}

TEST(Cursors, BitmapsKeepTheirTransparentColourSeeThrough) {
  TBitmap bitmap;
  // An 8 x 8 fuchsia bitmap with a black 2 x 2 square covering pixels 2 and 3 on each axis, since
  // FillRect leaves out the right and bottom edges.
  bitmap.SetSize(8, 8);
  bitmap.Canvas()->Brush()->SetColor(clFuchsia);
  bitmap.Canvas()->FillRect(Rect(0, 0, 8, 8));
  bitmap.Canvas()->Brush()->SetColor(clBlack);
  bitmap.Canvas()->FillRect(Rect(2, 2, 4, 4));
  // With transparency on, the fuchsia pixels become fully transparent (alpha 0) while the black
  // ones stay opaque.
  bitmap.SetTransparent(true);
  bitmap.SetTransparentColor(clFuchsia);
  const HCURSOR cursor = CreateCursorFromBitmap(bitmap, 2, 2);
  const QImage image = cursor->pixmap().toImage();
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(image.pixel(3, 3), qRgba(0, 0, 0, 255));
  EXPECT_EQ(cursor->hotSpot(), QPoint(2, 2));
}

TEST(ScreenCursors, SlotsHaveStandardShapesAndCanBeReplaced) {
  // Built-in cursor constants map onto Qt shapes. 2005 is a numbered slot nothing has filled, and
  // it reads as an arrow rather than null, since the result is dereferenced here.
  EXPECT_EQ(Screen->Cursors(crHourGlass)->shape(), Qt::WaitCursor);
  EXPECT_EQ(Screen->Cursors(crNoDrop)->shape(), Qt::ForbiddenCursor);
  EXPECT_EQ(Screen->Cursors(2005)->shape(), Qt::ArrowCursor) << "an empty numbered slot";

  auto form = MakeForm("object TForm\nend\n");
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  // The panel takes slot 2005 before it is filled, so SetCursors must update controls already
  // showing that slot.
  panel->SetCursor(2005);
  const HCURSOR hand = std::make_shared<const QCursor>(QPixmap(8, 8), 4, 5);
  Screen->SetCursors(2005, hand);
  EXPECT_EQ(panel->Widget()->cursor().hotSpot(), QPoint(4, 5)) << "a control showing the slot follows it";
  // Passing nullptr empties the slot, which falls back to the arrow, and the panel follows again.
  Screen->SetCursors(2005, nullptr);
  EXPECT_EQ(panel->Widget()->cursor().shape(), Qt::ArrowCursor);
  panel->SetCursor(crIBeam);
  EXPECT_EQ(panel->Widget()->cursor().shape(), Qt::IBeamCursor);
}

TEST(ScreenCursors, TheGuardRestoresTheCursorHoweverTheWorkEnds) {
  // The guard test needs the screen cursor at its default from the start.
  ASSERT_EQ(Screen->Cursor(), crDefault);
  try {
    // A default guard sets crHourGlass, which Qt sees as the WaitCursor override.
    TScreenCursorGuard busy;
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      // Guards nest: when the inner one ends, the outer one's cursor returns rather than the
      // default.
      TScreenCursorGuard inner(crHandPoint);
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Leaving by an exception still runs both destructors, which empty Qt's override stack and
    // return the screen cursor to crDefault.
    throw Exception("work failed");
  } catch (const Exception&) {}
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
