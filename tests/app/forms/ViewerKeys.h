#pragma once
// What the viewers share with the main window's help mode: F1 is taken
// (the key goes no further) and reported; other keys are left alone; every
// control hands its mouse moves on.

#include "platform/gui/KeyCodes.h"

#include "platform/gui/Controls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// calls is what the window's callbacks noted; F1's is "help key".
template <class TViewer>
void ExpectOnlyF1Taken(TViewer& viewer, std::vector<std::string>& calls) {
  struct TKey {
    std::uint16_t Key;
    std::uint16_t Left;
    std::vector<std::string> Calls;
  };
  const TKey keys[] = {{VK_F1, 0, {"help key"}}, {'A', 'A', {}}, {VK_ESCAPE, VK_ESCAPE, {}}};
  for (const TKey& k : keys) {
    std::uint16_t key = k.Key;
    viewer.FormKeyDown(&viewer, key, {});
    EXPECT_EQ(key, k.Left);
    EXPECT_EQ(calls, k.Calls);
    calls.clear();
  }
}

// moved is what the window's OnMouseMoved noted.
template <class TWindow>
void ExpectEveryControlPassesItsMoves(TWindow& window, std::vector<TObject*>& moved) {
  for (std::int32_t i = 0; i < window.ComponentCount(); ++i) {
    auto* control = dynamic_cast<TControl*>(window.Components(i));
    if (control == nullptr) continue;
    ASSERT_TRUE(control->OnMouseMove) << control->Name();
    moved.clear();
    control->OnMouseMove(control, {}, 1, 1);
    EXPECT_EQ(moved, std::vector<TObject*>{control}) << control->Name();
  }
}
