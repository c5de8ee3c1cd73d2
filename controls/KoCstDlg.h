#pragma once
// The file dialogs' registered notices: the numbers of their three message
// names, registered when the program starts.

#include <cstdint>

std::uint32_t LBSelChangedNotifyMessage();
std::uint32_t ShareViolationMessage();
std::uint32_t FileNameOKMessage();
