#pragma once
// F1 in a secondary window is the main window's help mode: the window hands
// it on and it goes no further; other keys are the window's own.

#include <cstdint>
#include <functional>

void PassHelpKey(std::uint16_t& key, const std::function<void()>& onHelpKey);
