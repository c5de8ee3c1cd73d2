#include "controls/KoCtlUtil.h"

#include "platform/gui/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(KoCtlUtilTest, ClientToClientGoesThroughTheScreen) {
  auto form =
      controltest::MakeForm("object TForm\n  Left = 50\n  Top = 60\n  Width = 200\n  Height = 150\nend\n");
  auto* a = new TGraphicControl(form.get());
  a->SetParent(form.get());
  a->SetBounds(5, 7, 20, 20);
  auto* b = new TGraphicControl(form.get());
  b->SetParent(form.get());
  b->SetBounds(30, 40, 20, 20);
  EXPECT_EQ(KoUtils::ClientToClient(b, a, Point(1, 2)), Point(1 + 5 - 30, 2 + 7 - 40));
  EXPECT_EQ(KoUtils::ClientToClient(a, b, Point(0, 0)), Point(25, 33));
  EXPECT_EQ(KoUtils::ClientToClient(form.get(), a, Point(3, 3)), Point(8, 10));
  EXPECT_EQ(KoUtils::ClientToClient(nullptr, a, Point(3, 4)), Point(3, 4));
}

} // namespace
