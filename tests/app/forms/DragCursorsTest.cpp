// The drag cursors come from the program's cursor resources into the
// screen's slots 1 to 4: each a picture of its own under an arrow whose tip
// is the hot spot, see-through round them.
#include "app/forms/DragCursors.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <set>
#include <string>

namespace {

TEST(DragCursorsTest, SlotsOneToFourHoldTheFourCursorPictures) {
  LoadDragCursors();
  const TCursor dragSlots[] = {crNotes, cr2Notes, cr1CD, cr2CDs};
  EXPECT_EQ(crNotes, 1);
  EXPECT_EQ(cr2CDs, 4);
  std::set<std::string> pictures;
  for (const TCursor slot : dragSlots) {
    SCOPED_TRACE(slot);
    const HCURSOR cursor = Screen->Cursors(slot);
    ASSERT_NE(cursor, nullptr);
    const QImage image = cursor->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(cursor->hotSpot(), QPoint(0, 0));
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    // The arrow and a picture below it; the rest shows what is underneath.
    EXPECT_GT(opaque, 100);
    EXPECT_LT(opaque, 32 * 32 / 2);
    EXPECT_EQ(qAlpha(image.pixel(31, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 31)), 0);
    EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 0, 255)) << "the arrow's tip";
    // Below the arrow something is drawn.
    int below = 0;
    for (int y = 18; y < 32; ++y)
      for (int x = 12; x < 32; ++x) below += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    EXPECT_GT(below, 20);
    pictures.insert(std::string(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(pictures.size(), 4u) << "each slot shows its own picture";
  // Slots beyond them keep the standard shape.
  EXPECT_EQ(Screen->Cursors(5)->shape(), Qt::ArrowCursor);
  for (const TCursor slot : dragSlots) Screen->SetCursors(slot, nullptr);
}

} // namespace
