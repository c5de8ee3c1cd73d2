/*
 * Translates Qt keyboard and mouse state into the virtual-key codes and shift states of
 * KeyCodes.h, and a key event into the character it types. VirtualKeyFromQt tries four rules in a
 * fixed order: keypad keys, letters and digits, function keys, then a lookup table. The keypad
 * rule comes first because keypad digits and operators carry the same Qt key values as the main
 * keyboard. KeyCharOf filters out Alt commands and Delete, and KeyCharText turns such a character
 * back into text for a key press.
 */
#include "platform/gui/KeyMap.h"

#include <QKeyEvent>

#include <array>
#include <utility>

namespace {

using TKeyPair = std::pair<int, std::uint16_t>;

// Keys whose code is not their character.
constexpr std::array KeyTable{
    TKeyPair{Qt::Key_Escape, VK_ESCAPE},
    TKeyPair{Qt::Key_Tab, VK_TAB},
    TKeyPair{Qt::Key_Backtab, VK_TAB},
    TKeyPair{Qt::Key_Backspace, VK_BACK},
    TKeyPair{Qt::Key_Return, VK_RETURN},
    TKeyPair{Qt::Key_Enter, VK_RETURN},
    TKeyPair{Qt::Key_Insert, VK_INSERT},
    TKeyPair{Qt::Key_Delete, VK_DELETE},
    TKeyPair{Qt::Key_Pause, VK_PAUSE},
    TKeyPair{Qt::Key_Print, VK_SNAPSHOT},
    TKeyPair{Qt::Key_SysReq, VK_SNAPSHOT},
    TKeyPair{Qt::Key_Clear, VK_CLEAR},
    TKeyPair{Qt::Key_Home, VK_HOME},
    TKeyPair{Qt::Key_End, VK_END},
    TKeyPair{Qt::Key_Left, VK_LEFT},
    TKeyPair{Qt::Key_Up, VK_UP},
    TKeyPair{Qt::Key_Right, VK_RIGHT},
    TKeyPair{Qt::Key_Down, VK_DOWN},
    TKeyPair{Qt::Key_PageUp, VK_PRIOR},
    TKeyPair{Qt::Key_PageDown, VK_NEXT},
    TKeyPair{Qt::Key_Shift, VK_SHIFT},
    TKeyPair{Qt::Key_Control, VK_CONTROL},
    TKeyPair{Qt::Key_Alt, VK_MENU},
    TKeyPair{Qt::Key_AltGr, VK_MENU},
    TKeyPair{Qt::Key_Meta, VK_LWIN},
    TKeyPair{Qt::Key_Super_L, VK_LWIN},
    TKeyPair{Qt::Key_Super_R, VK_RWIN},
    TKeyPair{Qt::Key_Menu, VK_APPS},
    TKeyPair{Qt::Key_Help, VK_HELP},
    TKeyPair{Qt::Key_CapsLock, VK_CAPITAL},
    TKeyPair{Qt::Key_NumLock, VK_NUMLOCK},
    TKeyPair{Qt::Key_ScrollLock, VK_SCROLL},
    TKeyPair{Qt::Key_Space, VK_SPACE},
    TKeyPair{Qt::Key_MediaPlay, VK_MEDIA_PLAY_PAUSE},
    TKeyPair{Qt::Key_MediaPause, VK_MEDIA_PLAY_PAUSE},
    TKeyPair{Qt::Key_MediaTogglePlayPause, VK_MEDIA_PLAY_PAUSE},
    TKeyPair{Qt::Key_MediaStop, VK_MEDIA_STOP},
    TKeyPair{Qt::Key_MediaNext, VK_MEDIA_NEXT_TRACK},
    TKeyPair{Qt::Key_MediaPrevious, VK_MEDIA_PREV_TRACK},
    TKeyPair{Qt::Key_VolumeMute, VK_VOLUME_MUTE},
    TKeyPair{Qt::Key_VolumeDown, VK_VOLUME_DOWN},
    TKeyPair{Qt::Key_VolumeUp, VK_VOLUME_UP},
    // Punctuation, shifted or not, names the key that carries it.
    TKeyPair{Qt::Key_Exclam, '1'},
    TKeyPair{Qt::Key_At, '2'},
    TKeyPair{Qt::Key_NumberSign, '3'},
    TKeyPair{Qt::Key_Dollar, '4'},
    TKeyPair{Qt::Key_Percent, '5'},
    TKeyPair{Qt::Key_AsciiCircum, '6'},
    TKeyPair{Qt::Key_Ampersand, '7'},
    TKeyPair{Qt::Key_Asterisk, '8'},
    TKeyPair{Qt::Key_ParenLeft, '9'},
    TKeyPair{Qt::Key_ParenRight, '0'},
    TKeyPair{Qt::Key_Semicolon, VK_OEM_1},
    TKeyPair{Qt::Key_Colon, VK_OEM_1},
    TKeyPair{Qt::Key_Equal, VK_OEM_PLUS},
    TKeyPair{Qt::Key_Plus, VK_OEM_PLUS},
    TKeyPair{Qt::Key_Comma, VK_OEM_COMMA},
    TKeyPair{Qt::Key_Less, VK_OEM_COMMA},
    TKeyPair{Qt::Key_Minus, VK_OEM_MINUS},
    TKeyPair{Qt::Key_Underscore, VK_OEM_MINUS},
    TKeyPair{Qt::Key_Period, VK_OEM_PERIOD},
    TKeyPair{Qt::Key_Greater, VK_OEM_PERIOD},
    TKeyPair{Qt::Key_Slash, VK_OEM_2},
    TKeyPair{Qt::Key_Question, VK_OEM_2},
    TKeyPair{Qt::Key_QuoteLeft, VK_OEM_3},
    TKeyPair{Qt::Key_AsciiTilde, VK_OEM_3},
    TKeyPair{Qt::Key_BracketLeft, VK_OEM_4},
    TKeyPair{Qt::Key_BraceLeft, VK_OEM_4},
    TKeyPair{Qt::Key_Backslash, VK_OEM_5},
    TKeyPair{Qt::Key_Bar, VK_OEM_5},
    TKeyPair{Qt::Key_BracketRight, VK_OEM_6},
    TKeyPair{Qt::Key_BraceRight, VK_OEM_6},
    TKeyPair{Qt::Key_Apostrophe, VK_OEM_7},
    TKeyPair{Qt::Key_QuoteDbl, VK_OEM_7},
};

// The number pad's own codes, used when Qt flags the key as a keypad key.
std::uint16_t KeypadKey(int qtKey) {
  // Keypad digits: Qt::Key_7 with the keypad flag gives VK_NUMPAD0 + 7 = VK_NUMPAD7.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return static_cast<std::uint16_t>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
  switch (qtKey) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    // Qt may report the keypad's decimal key as either a period or a comma; both give VK_DECIMAL.
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    // 0 means the keypad has no code of its own for this key. The caller then falls through to the
    // ordinary rules, so keypad Enter reaches the table as Key_Enter and gives VK_RETURN.
    default: return 0;
  }
}

} // namespace

std::uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  // The keypad flag alone is not enough: a keypad key without a keypad code still maps the
  // ordinary way.
  if (modifiers.testFlag(Qt::KeypadModifier)) {
    if (const std::uint16_t key = KeypadKey(qtKey)) return key;
  }
  // Qt's values for A..Z and 0..9 are the ASCII uppercase letters and digits, which are also their
  // virtual-key codes. Qt::Key_A therefore gives 0x41 whether or not Shift is held.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
    return static_cast<std::uint16_t>(qtKey);
  // Qt's F1..F24 values are contiguous, like VK_F1..VK_F24, so the offset carries over.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    return static_cast<std::uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
  // A linear scan where the first match wins. Shift+Tab arrives as Key_Backtab and gives VK_TAB; a
  // shifted colon gives VK_OEM_1.
  for (const auto& [qt, vk] : KeyTable)
    if (qt == qtKey) return vk;
  // Any key in none of the four rules has no virtual-key code.
  return 0;
}

std::uint16_t VirtualKeyOf(const QKeyEvent& event) {
  return VirtualKeyFromQt(event.key(), event.modifiers());
}

// Qt's Meta modifier has no flag in TShiftState and is dropped.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState shift;
  if (modifiers.testFlag(Qt::ShiftModifier)) shift.Include(ssShift);
  if (modifiers.testFlag(Qt::AltModifier)) shift.Include(ssAlt);
  if (modifiers.testFlag(Qt::ControlModifier)) shift.Include(ssCtrl);
  if (buttons.testFlag(Qt::LeftButton)) shift.Include(ssLeft);
  if (buttons.testFlag(Qt::RightButton)) shift.Include(ssRight);
  if (buttons.testFlag(Qt::MiddleButton)) shift.Include(ssMiddle);
  return shift;
}

char32_t KeyCharOf(const QKeyEvent& event) {
  // Alt with a key is a command (menus, shortcuts), not typing; Alt with
  // Ctrl is how some keyboards type characters and stays typing.
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  // Alt+F gives 0 here, so it reaches the control only as a key event; Ctrl+Alt+E still types its
  // character.
  if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier)) return 0;
  const QString text = event.text();
  // Modifier-only keys and most navigation keys carry no text.
  if (text.isEmpty()) return 0;
  // toUcs4 joins a surrogate pair into one code point, so a character beyond the 16-bit range
  // arrives whole; only the first code point of longer text is kept.
  const char32_t c = text.toUcs4().value(0);
  // Delete types no character on the classic platform.
  return c == 0x7F ? 0 : c;
}

QString KeyCharText(char32_t key) {
  // 0, the value KeyCharOf gives for no character, types nothing.
  if (key == 0) return {};
  // One code point may become two UTF-16 units in the QString.
  return QString::fromUcs4(&key, 1);
}
