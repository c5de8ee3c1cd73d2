#pragma once
// Translation of Qt's keyboard and mouse state into virtual-key codes and
// shift states, for the controls' event dispatch. Private to the platform
// layer (it includes Qt).

#include "platform/gui/KeyCodes.h"

#include <QString>
#include <Qt>

#include <cstdint>

class QKeyEvent;

// The virtual-key code of the key Qt reports (0 for keys without one).
// Keypad digits and operators map to the VK_NUMPAD... codes, shifted
// punctuation to the key that carries it on a US keyboard.
std::uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
std::uint16_t VirtualKeyOf(const QKeyEvent& event);

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// The character a key event types, as a code point; 0 when it types none
// (also for Alt with a key). Enter types 13 and Backspace 8.
char32_t KeyCharOf(const QKeyEvent& event);
// The text a key press with the (possibly changed) character types.
QString KeyCharText(char32_t key);
