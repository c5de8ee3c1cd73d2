/*
 * Checks how key events reach a form and its controls. TKeyLog hooks the down, press and up
 * handlers of the form and of one control, writes each event into a shared list, and can zero the
 * key at a chosen receiver. The tests compare that list against the order expected with and
 * without KeyPreview, when a handler zeroes a key, and when a parent is disabled. A control built
 * on a QLineEdit shows that the widget types what the press handlers leave. The KeyMap tests check
 * how Qt keys, texts and modifiers are translated into virtual keys, characters and shift states.
 */
#include "ControlTestSupport.h"

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/KeyMap.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controltest;

namespace {

// Records every key event of the form and of one control as "who what key".
struct TKeyLog {
  std::vector<std::string> Events;
  // Compared with the `me` tag given to Attach: the receiver whose tag matches zeroes the key
  // down. The tests tag the form 1 and the control 2, so 0 means no receiver swallows anything.
  std::uint16_t SwallowDownAt = 0; // 1: the form, 2: the control
  std::uint16_t SwallowPressAt = 0;

  // `who` and `me` are copied into each handler so every receiver keeps its own tag; `this` is
  // captured, so the log must stay alive while keys are sent.
  void Attach(TWinControl* control, const std::string& who, std::uint16_t me) {
    control->OnKeyDown = [=, this](TObject*, std::uint16_t& key, TShiftState shift) {
      // For example, X on the form logs "form down 88", because 88 is the code of 'X'; " shift" is
      // added only when Shift is held.
      Events.push_back(who + " down " + std::to_string(key) + (shift.Contains(ssShift) ? " shift" : ""));
      if (SwallowDownAt == me) key = 0;
    };
    control->OnKeyPress = [=, this](TObject*, char32_t& key) {
      // The character is cut to one byte for the log, so Space logs "press" followed by a space,
      // as KeysOfTheFormItselfArriveOnce expects.
      Events.push_back(who + " press " + std::string(1, static_cast<char>(key)));
      if (SwallowPressAt == me) key = 0;
    };
    control->OnKeyUp = [=, this](TObject*, std::uint16_t& key, TShiftState) {
      Events.push_back(who + " up " + std::to_string(key));
    };
  }
};

TEST(Keys, FormPreviewsEachKeyAndAZeroKeyStopsIt) {
  struct TCase {
    const char* What;
    bool Preview;
    int QtKey;
    const char* Text;
    std::uint16_t SwallowDownAt, SwallowPressAt;
    std::vector<std::string> Expected;
  };
  // The cases show what zeroing does. A form that zeroes the key down keeps it from the control's
  // key down, but both press events still arrive. A zero at the control changes nothing visible,
  // since nothing listens after it. Without preview the form hears nothing, even with both swallow
  // tags set to it. A key with no text, such as F1 (112), produces no press events.
  const TCase cases[] = {
      {"preview",
       true,
       Qt::Key_X,
       "x",
       0,
       0,
       {"form down 88", "ctl down 88", "form press x", "ctl press x", "form up 88", "ctl up 88"}},
      {"form swallows the key down",
       true,
       Qt::Key_X,
       "x",
       1,
       0,
       {"form down 88", "form press x", "ctl press x", "form up 88", "ctl up 88"}},
      {"control swallows the key down",
       true,
       Qt::Key_X,
       "x",
       2,
       0,
       {"form down 88", "ctl down 88", "form press x", "ctl press x", "form up 88", "ctl up 88"}},
      {"form swallows the character",
       true,
       Qt::Key_X,
       "x",
       0,
       1,
       {"form down 88", "ctl down 88", "form press x", "form up 88", "ctl up 88"}},
      {"no preview", false, Qt::Key_X, "x", 1, 1, {"ctl down 88", "ctl press x", "ctl up 88"}},
      {"a key without character",
       true,
       Qt::Key_F1,
       "",
       0,
       0,
       {"form down 112", "ctl down 112", "form up 112", "ctl up 112"}},
  };
  // Each case builds a new form and panel, so handlers and preview settings from earlier cases
  // cannot affect it.
  for (const TCase& c : cases) {
    auto form = MakeForm("object TForm\nend\n");
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    form->SetKeyPreview(c.Preview);
    TKeyLog log;
    log.SwallowDownAt = c.SwallowDownAt;
    log.SwallowPressAt = c.SwallowPressAt;
    log.Attach(form.get(), "form", 1);
    log.Attach(panel, "ctl", 2);
    // The key is struck on the panel. In every case with preview on, the expected lists put the
    // form's event ahead of the panel's for each of down, press and up.
    KeyStroke(panel, c.QtKey, QString::fromLatin1(c.Text));
    EXPECT_EQ(log.Events, c.Expected) << c.What;
  }
}

// The form is both the previewer and the target here, yet each event appears once, not twice.
TEST(Keys, KeysOfTheFormItselfArriveOnce) {
  auto form = MakeForm("object TForm\n  KeyPreview = True\nend\n");
  TKeyLog log;
  log.Attach(form.get(), "form", 1);
  KeyStroke(form.get(), Qt::Key_Space, " ");
  EXPECT_EQ(log.Events, (std::vector<std::string>{"form down 32", "form press  ", "form up 32"}));
}

// Only the outer panel is disabled. The inner panel, which is enabled itself, gets nothing, and
// the form's preview gets nothing either.
TEST(Keys, ADisabledContainerTakesNoKeys) {
  auto form = MakeForm("object TForm\n  KeyPreview = True\nend\n");
  auto* outer = new TPanel(form.get());
  outer->SetParent(form.get());
  auto* inner = new TPanel(form.get());
  inner->SetParent(outer);
  TKeyLog log;
  log.Attach(form.get(), "form", 1);
  log.Attach(inner, "ctl", 2);
  outer->SetEnabled(false);
  KeyStroke(inner, Qt::Key_A, "a");
  EXPECT_TRUE(log.Events.empty());
}

// A control on a standard Qt widget: keys that pass the handlers do the
// widget's own work, with the character a handler may have changed.
class TLineEdit : public TWinControl {
public:
  // The constructor installs the QLineEdit, which is why the static_cast in Text() is valid.
  explicit TLineEdit(TComponent* owner) : TWinControl(owner) { SetWidget(new QLineEdit); }
  QString Text() const { return static_cast<QLineEdit*>(Widget())->text(); }
};

// Traced: the form turns 'a' into 'A' before the edit sees it, so "A" is typed. The edit zeroes
// '|', so nothing is typed. "2" is typed. Home is zeroed on key down, so the cursor stays at the
// end. 'b' becomes "B", which gives "A2B".
TEST(Keys, StandardWidgetsTypeWhatThePressLeaves) {
  auto form = MakeForm("object TForm\n  KeyPreview = True\nend\n");
  auto* edit = new TLineEdit(form.get());
  edit->SetParent(form.get());
  // The form upper-cases letters; the edit refuses the field separator.
  form->OnKeyPress = [](TObject*, char32_t& key) {
    // Shifts a lowercase letter into the uppercase range, e.g. 'b' (98) - 97 + 65 = 66, which is
    // 'B'.
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
  };
  edit->OnKeyPress = [](TObject*, char32_t& key) {
    if (key == '|') key = 0;
  };
  edit->OnKeyDown = [](TObject*, std::uint16_t& key, TShiftState) {
    if (key == VK_HOME) key = 0;
  };
  KeyStroke(edit, Qt::Key_A, "a");
  KeyStroke(edit, Qt::Key_Bar, "|", Qt::ShiftModifier);
  KeyStroke(edit, Qt::Key_2, "2");
  KeyStroke(edit, Qt::Key_Home);
  KeyStroke(edit, Qt::Key_B, "b");
  EXPECT_EQ(edit->Text(), "A2B") << "Home was swallowed, so the cursor stayed at the end";
}

// The keypad modifier separates VK_NUMPAD7 from '7'. Shifted symbols give the code of the key they
// are typed on, so '>' gives VK_OEM_PERIOD and '!' gives '1'. A key with no virtual key, such as
// Adiaeresis, gives 0.
TEST(KeyMap, QtKeysMapToVirtualKeys) {
  struct TCase {
    int QtKey;
    Qt::KeyboardModifiers Modifiers;
    std::uint16_t Expected;
  };
  const TCase cases[] = {
      {Qt::Key_A, Qt::NoModifier, 'A'},
      {Qt::Key_7, Qt::NoModifier, '7'},
      {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD7},
      {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
      {Qt::Key_F3, Qt::NoModifier, VK_F3},
      {Qt::Key_F12, Qt::NoModifier, VK_F12},
      {Qt::Key_PageUp, Qt::NoModifier, VK_PRIOR},
      {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT},
      {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
      {Qt::Key_Pause, Qt::NoModifier, VK_PAUSE},
      {Qt::Key_Greater, Qt::ShiftModifier, VK_OEM_PERIOD},
      {Qt::Key_Less, Qt::ShiftModifier, VK_OEM_COMMA},
      {Qt::Key_Bar, Qt::ShiftModifier, VK_OEM_5},
      {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
      {Qt::Key_MediaTogglePlayPause, Qt::NoModifier, VK_MEDIA_PLAY_PAUSE},
      {Qt::Key_Adiaeresis, Qt::NoModifier, 0},
  };
  // c.QtKey is streamed so a failure names the failing case.
  for (const TCase& c : cases) EXPECT_EQ(VirtualKeyFromQt(c.QtKey, c.Modifiers), c.Expected) << c.QtKey;
}

// KeyCharOf gives 0 when there is no character: Delete's 0x7F and Alt with a letter both give 0.
// Alt together with Ctrl still yields the typed '@'. ShiftStateFromQt merges keyboard modifiers
// and mouse buttons into one set.
TEST(KeyMap, CharactersAndShiftStates) {
  const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  const QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
  const QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Adiaeresis, Qt::NoModifier, QString::fromUtf8("ä"));
  EXPECT_EQ(KeyCharOf(enter), U'\r');
  EXPECT_EQ(KeyCharOf(del), 0u);
  EXPECT_EQ(KeyCharOf(umlaut), U'ä');
  const QKeyEvent altX(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, "x");
  const QKeyEvent altGr(QEvent::KeyPress, Qt::Key_At, Qt::AltModifier | Qt::ControlModifier, "@");
  EXPECT_EQ(KeyCharOf(altX), 0u) << "Alt+X is a command, not the letter x";
  EXPECT_EQ(KeyCharOf(altGr), U'@');
  EXPECT_EQ(ShiftStateFromQt(Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton),
            (TShiftState{ssShift, ssCtrl, ssLeft}));
  EXPECT_EQ(ShiftStateFromQt(Qt::AltModifier, Qt::RightButton | Qt::MiddleButton),
            (TShiftState{ssAlt, ssRight, ssMiddle}));
}

} // namespace
