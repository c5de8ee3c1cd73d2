/*
 * Checks the library cursors: LoadKoCursor(n) builds cursor n for 1 to KoCursorCount and gives
 * null for every other number tried. Screen holds each cursor in slot 2000 + n, both at start-up
 * and again after RegisterKoCursors. Registered and loaded cursors are compared by hot spot and by
 * their 16x16 pictures.
 */
#include "controls/KoCursor.h"

#include "platform/gui/Forms.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One fixed pixel format lets two pictures compare equal byte for byte, and lets pixel() return
// ARGB values.
QImage ImageOf(const HCURSOR& cursor) { return cursor->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(KoCursorTest, TheScreenHoldsEveryLibraryCursorAtStartUp) {
  std::set<std::string> pictures;
  for (std::int32_t n = 1; n <= KoCursorCount; ++n) {
    SCOPED_TRACE("cursor " + std::to_string(n));
    const HCURSOR registered = Screen->Cursors(static_cast<TCursor>(2000 + n));
    const HCURSOR loaded = LoadKoCursor(n);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(registered->shape(), Qt::BitmapCursor) << "not the standard arrow";
    EXPECT_EQ(registered->hotSpot(), loaded->hotSpot());
    const QImage image = ImageOf(registered);
    EXPECT_EQ(image, ImageOf(loaded));
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_TRUE(QRect(0, 0, 16, 16).contains(registered->hotSpot()));
    EXPECT_EQ(qAlpha(image.pixel(15, 0)), 0) << "the top-right corner is see-through";
    // The raw bytes are the key, so two identical pictures collapse into one entry and the count
    // below falls short.
    pictures.emplace(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
  }
  EXPECT_EQ(pictures.size(), static_cast<std::size_t>(KoCursorCount)) << "every cursor looks different";
  // Slots 2000 and 2032 hold no library cursor and keep the arrow.
  EXPECT_EQ(Screen->Cursors(2000)->shape(), Qt::ArrowCursor);
  EXPECT_EQ(Screen->Cursors(2032)->shape(), Qt::ArrowCursor);
}

TEST(KoCursorTest, PointersHaveTheirHotSpotOnTheirTip) {
  struct TCase {
    std::int32_t N;
    QPoint HotSpot;
  };
  for (const TCase& c : {TCase{1, {7, 7}}, TCase{3, {0, 0}}, TCase{5, {5, 0}}, TCase{8, {7, 7}}}) {
    SCOPED_TRACE("cursor " + std::to_string(c.N));
    const HCURSOR cursor = LoadKoCursor(c.N);
    EXPECT_EQ(cursor->hotSpot(), c.HotSpot);
  }
  // The arrow's and the hand's tips are black and opaque.
  for (std::int32_t n : {3, 5}) {
    const HCURSOR cursor = LoadKoCursor(n);
    EXPECT_EQ(ImageOf(cursor).pixel(cursor->hotSpot()), qRgba(0, 0, 0, 255));
  }
}

TEST(KoCursorTest, NumbersOutsideTheLibraryHaveNoCursor) {
  for (std::int32_t n : {-1, 0, 32, 2001}) EXPECT_EQ(LoadKoCursor(n), nullptr) << n;
}

TEST(KoCursorTest, RegisteringAgainRestoresAReplacedSlot) {
  // A null cursor puts the arrow in the slot; registering again must bring cursor 5 back.
  Screen->SetCursors(2005, nullptr);
  EXPECT_EQ(Screen->Cursors(2005)->shape(), Qt::ArrowCursor);
  RegisterKoCursors();
  EXPECT_EQ(Screen->Cursors(2005)->hotSpot(), LoadKoCursor(5)->hotSpot());
  EXPECT_EQ(Screen->Cursors(2005)->shape(), Qt::BitmapCursor);
}

} // namespace
