/*
 * Implements the standard controls on Qt widgets. TLabel is the exception: it paints itself as a
 * graphic control. Each windowed control hands its widget to SetWidget in its constructor, sets
 * its control style and default bounds, and connects the widget's signals through GuardedCall to
 * its own handlers. Changes made by the program are kept from raising OnChange by the FQuiet and
 * FSyncing flags or by QSignalBlocker. Shared FLive flags let code that is still running notice
 * that a handler destroyed the control. A static initializer at the end registers each class's
 * published properties with their defaults.
 */
#include "platform/gui/StdCtrls.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/Dispatch.h"
#include "platform/gui/FilteredLineEdit.h"
#include "platform/rtl/TypInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString ToQ(const std::string& s) { return QString::fromStdString(s); }

// Standard widgets show their disabled look themselves.
void ApplyEnabled(TControl& control) { control.Widget()->setEnabled(control.Enabled()); }

} // namespace

// ---- TLabel ----------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csReplicatable});
  // These are the defaults before measuring; when AutoSize is on (the default), AdjustBounds
  // replaces them with the text's size.
  SetBounds(Left(), Top(), 65, 17);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool value) {
  if (FAutoSize == value) return;
  FAutoSize = value;
  AdjustBounds();
}

void TLabel::SetAlignment(TAlignment value) {
  if (FAlignment == value) return;
  FAlignment = value;
  Invalidate();
}

void TLabel::SetTransparent(bool value) {
  if (FTransparent == value) return;
  FTransparent = value;
  TControlStyle style = ControlStyle();
  if (value)
    style.Exclude(csOpaque);
  else
    style.Include(csOpaque);
  SetControlStyle(style);
}

void TLabel::SetWordWrap(bool value) {
  if (FWordWrap == value) return;
  FWordWrap = value;
  AdjustBounds();
  Invalidate();
}

void TLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

std::uint32_t TLabel::DrawFlags() const {
  std::uint32_t flags = DT_EXPANDTABS;
  if (FWordWrap) flags |= DT_WORDBREAK;
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  return flags;
}

void TLabel::TextChanged() {
  AdjustBounds();
  Invalidate();
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

// The size of the text, measured on a scratch canvas so that it is known
// before the label is ever painted or shown. A right-aligned label keeps
// its right edge.
void TLabel::AdjustBounds() {
  // While loading, nothing is measured; Loaded calls this again once all properties are read, so
  // the final font and caption are used.
  if (!FAutoSize || Loading()) return;
  TBitmap scratch;
  scratch.SetSize(1, 1);
  TCanvas& canvas = *scratch.Canvas();
  canvas.Font()->Assign(Font());
  // With WordWrap the current width fixes where lines break and only the height is measured;
  // otherwise a zero width lets the text set both.
  TRect rect = Rect(0, 0, FWordWrap ? Width() : 0, 0);
  // An empty caption is measured as a space, so the label keeps the height of one line instead of
  // shrinking to zero.
  const std::string text = Caption().empty() ? " " : Caption();
  canvas.DrawText(text, rect, DrawFlags() | DT_CALCRECT);
  // For example, a right-aligned label at Left 100 and Width 50 whose text now measures 30 moves
  // to Left 120, so its right edge stays at 150.
  const std::int32_t left = FAlignment == taRightJustify && !FWordWrap ? Left() + Width() - rect.Width() : Left();
  SetBounds(left, Top(), rect.Width(), rect.Height());
}

void TLabel::Paint() {
  TCanvas& canvas = *Canvas();
  TRect rect = ClientRect();
  // A transparent label skips the fill, so whatever the parent painted beneath it shows through.
  if (!FTransparent) {
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(rect);
  }
  // A clear brush stops DrawText from painting a background box behind the glyphs.
  canvas.Brush()->SetStyle(bsClear);
  canvas.Font()->Assign(Font());
  // A graphic control has no widget to gray it, so the disabled look is drawn here.
  if (!Enabled()) canvas.Font()->SetColor(clGrayText);
  canvas.DrawText(Caption(), rect, DrawFlags());
}

// ---- TButton ---------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TWinControl(owner), FButton(new QPushButton) {
  SetWidget(FButton);
  // The button's own clicked signal is the click (mouse and keyboard alike).
  TControlStyle style = ControlStyle();
  style.Exclude(csClickEvents);
  SetControlStyle(style);
  SetTabStop(true);
  SetBounds(Left(), Top(), 75, 25);
  // FButton is the connection's context object, so the connection is dropped when the widget is
  // destroyed.
  QObject::connect(FButton, &QAbstractButton::clicked, FButton, [this] { GuardedCall(this, [this] { Click(); }); });
}

TButton::~TButton() = default;

void TButton::Click() {
  // The form's modal result is set before TWinControl::Click, so OnClick handlers already see it.
  if (FModalResult != mrNone) {
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  }
  TWinControl::Click();
}

void TButton::TextChanged() { FButton->setText(ToQ(Caption())); }

void TButton::EnabledChanged() {
  ApplyEnabled(*this);
  TWinControl::EnabledChanged();
}

void TButton::SetDefault(bool value) {
  if (FDefault == value) return;
  FDefault = value;
  static_cast<QPushButton*>(FButton)->setDefault(value);
  // Return on the main keyboard and Enter on the keypad each get their own shortcut.
  Shortcut(value, FDefaultKey, Qt::Key_Return, 0);
  Shortcut(value, FDefaultKeypad, Qt::Key_Enter, 0);
}

void TButton::SetCancel(bool value) {
  if (FCancel == value) return;
  FCancel = value;
  Shortcut(value, FCancelKey, Qt::Key_Escape, 0);
}

// A key of the button's window that presses it while it can be pressed.
void TButton::Shortcut(bool active, std::unique_ptr<QShortcut>& shortcut, int key1, int /*key2*/) {
  // Any earlier shortcut is deleted first, so turning the property off removes the key.
  shortcut.reset();
  if (!active) return;
  shortcut = std::make_unique<QShortcut>(QKeySequence(key1), FButton);
  // WindowShortcut makes the key work anywhere in the button's top-level window, not only when the
  // button has focus.
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut.get(), &QShortcut::activated, FButton, [this] {
    GuardedCall(this, [this] {
      // A hidden or disabled button ignores its key, just as it could not be clicked.
      if (Showing() && InputEnabled()) Click();
    });
  });
}

// ---- TEdit -----------------------------------------------------------------------------

// The edit's line edit: pasted text passes the control's character filter
// (see TFilteredLineEdit); the focus arriving is the control's to handle.
class TEditWidget : public TFilteredLineEdit {
public:
  explicit TEditWidget(TEdit& owner)
      : TFilteredLineEdit([&owner](const QString& text) {
          QString filtered;
          GuardedCall(&owner, [&] { filtered = owner.FilterTyped(text); });
          return filtered;
        }),
        FOwner(owner) {}

protected:
  void focusInEvent(QFocusEvent* event) override {
    // The base handling runs first, so FocusArrived can override the caret and selection that Qt
    // set.
    QLineEdit::focusInEvent(event);
    // The window coming back to the front, or a menu closing, returns the
    // focus without entering the edit anew.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    GuardedCall(&FOwner, [&] { FOwner.FocusArrived(event->reason() == Qt::MouseFocusReason); });
  }

private:
  TEdit& FOwner;
};

TEdit::TEdit(TComponent* owner) : TWinControl(owner), FEdit(new TEditWidget(*this)) {
  SetWidget(FEdit);
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(Left(), Top(), 121, 21);
  // textChanged fires for the program's setText as well as for typing, which is why OnChange
  // follows both.
  QObject::connect(FEdit, &QLineEdit::textChanged, FEdit, [this] { GuardedCall(this, [this] { Change(); }); });
}

// A FilterTyped call still on the stack checks this shared flag and stops touching members.
TEdit::~TEdit() { *FLive = false; }

std::string TEdit::Text() const { return FEdit->text().toStdString(); }

void TEdit::SetText(const std::string& value) {
  const QString text = ToQ(value);
  // Setting identical text is skipped, so it raises no textChanged and no OnChange.
  if (FEdit->text() != text) FEdit->setText(text);
}

void TEdit::SetMaxLength(std::int32_t value) {
  value = std::max(value, 0);
  if (FMaxLength == value) return;
  FMaxLength = value;
  // 0 maps to 32767, the QLineEdit default maximum; a negative value has already become 0, meaning
  // no limit.
  FEdit->setMaxLength(value == 0 ? 32767 : value);
}

bool TEdit::ReadOnly() const { return FEdit->isReadOnly(); }

void TEdit::SetReadOnly(bool value) { FEdit->setReadOnly(value); }

void TEdit::SelectAll() { FEdit->selectAll(); }

std::int32_t TEdit::SelStart() const {
  // Without a selection the caret position is returned, so SelStart still means something when
  // SelLength is 0.
  return static_cast<std::int32_t>(FEdit->hasSelectedText() ? FEdit->selectionStart() : FEdit->cursorPosition());
}

std::int32_t TEdit::SelLength() const { return static_cast<std::int32_t>(FEdit->selectionLength()); }

void TEdit::SetTextAlignment(TAlignment value) {
  if (FTextAlignment == value) return;
  FTextAlignment = value;
  // Any alignment other than right or center falls back to left.
  const Qt::Alignment horizontal = value == taRightJustify ? Qt::AlignRight
                                   : value == taCenter     ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
  FEdit->setAlignment(horizontal | Qt::AlignVCenter);
}

// Focus by a mouse press counts as the left button's unless another button
// is known to be the one down (events sent by a program carry no button
// state).
void TEdit::FocusArrived(bool byMouse) {
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  // A right-button press gives RightButton alone and so yields false; a synthetic mouse focus with
  // no buttons reported counts as a left press.
  FLeftButtonDownAtFocus = byMouse && (buttons == Qt::NoButton || buttons.testFlag(Qt::LeftButton));
  // With AutoSelect off, keyboard focus clears any leftover selection, while focus by mouse keeps
  // the caret that Qt placed.
  if (FAutoSelect && !FLeftButtonDownAtFocus)
    FEdit->selectAll();
  else if (!FAutoSelect && !byMouse)
    FEdit->deselect();
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

void TEdit::EnabledChanged() {
  ApplyEnabled(*this);
  TWinControl::EnabledChanged();
}

// Each character through KeyPress, as if typed; line breaks of pasted text
// end it (the edit holds one line).
QString TEdit::FilterTyped(const QString& text) {
  // The copied shared_ptr keeps the flag readable even if KeyPress frees the control.
  const auto alive = FLive;
  FPasting = true;
  QString out;
  try {
    // The lambda returns false once the control is gone, which tells FilterTypedText to stop after
    // that character.
    out = FilterTypedText(text, [&](char32_t& ch) {
      KeyPress(ch);
      return *alive;
    });
  } catch (...) {
    // FPasting is reset before rethrowing, but only if the control still exists.
    if (*alive) FPasting = false;
    throw;
  }
  // PasteEnded can also free the control, so the flag is checked again after it runs.
  if (!*alive) return {};
  FPasting = false;
  PasteEnded();
  if (!*alive) return {};
  return out;
}

// ---- TCustomMemo -----------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* owner)
    : TWinControl(owner), FEditor(new QPlainTextEdit), FLines(std::make_unique<TStringList>()) {
  SetWidget(FEditor);
  ForwardEventsOf(FEditor->viewport());
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(Left(), Top(), 185, 89);
  // Changes to the list reach the editor through LinesChanged; typing reaches the list through
  // EditorChanged.
  FLines->OnChange = [this] { LinesChanged(); };
  QObject::connect(FEditor, &QPlainTextEdit::textChanged, FEditor,
                   [this] { GuardedCall(this, [this] { EditorChanged(); }); });
}

TCustomMemo::~TCustomMemo() {
  // Both directions are unhooked, so tearing down the list or the widget cannot call back into a
  // memo that is half destroyed.
  FLines->OnChange = nullptr;
  QObject::disconnect(FEditor, nullptr, FEditor, nullptr);
}

// The list's text without the break after the last line.
std::string TCustomMemo::Text() const { return FEditor->toPlainText().toStdString(); }

std::string TCustomMemo::JoinedLines() const {
  std::string text;
  for (std::int32_t i = 0; i < FLines->Count(); ++i) {
    // The break goes only between lines: the list ["a","b"] gives "a\nb", and an empty list gives
    // "".
    if (i > 0) text += '\n';
    text += (*FLines)[i];
  }
  return text;
}

void TCustomMemo::LinesChanged() {
  // setPlainText and insertText fire textChanged; FSyncing makes EditorChanged ignore that echo.
  if (FSyncing) return;
  FSyncing = true;
  // A message log grows a line at a time: setting the whole text for each
  // would make filling it cost the square of its length.
  if (FLines->ChangeAppendedLine() && FEditorInStep && FLines->Count() > 1) ShowAppendedLine();
  else ShowAllLines();
  FSyncing = false;
  if (OnChange) OnChange(this);
}

void TCustomMemo::ShowAllLines() {
  FEditor->setPlainText(ToQ(JoinedLines()));
  FEditorInStep = true;
}

void TCustomMemo::ShowAppendedLine() {
  QTextDocument* document = FEditor->document();
  // As setting the whole text does, the program's change leaves nothing to undo.
  const bool undo = document->isUndoRedoEnabled();
  document->setUndoRedoEnabled(false);
  QTextCursor end(document);
  end.movePosition(QTextCursor::End);
  // The editor text has no final break, so the break is placed before the new line: "a" becomes
  // "a\nb".
  end.insertText(ToQ("\n" + (*FLines)[FLines->Count() - 1]));
  document->setUndoRedoEnabled(undo);
}

void TCustomMemo::EditorChanged() {
  if (FSyncing) return;
  FSyncing = true;
  const std::string text = FEditor->toPlainText().toStdString();
  // The list's OnChange is moved out while SetText rebuilds the list from the editor, and put back
  // afterwards.
  const std::function<void()> keep = std::move(FLines->OnChange);
  FLines->SetText(text);
  FLines->OnChange = keep;
  // A text such as "a\nb\n" that the list cannot hold exactly makes this false, so the next append
  // rewrites the whole text.
  FEditorInStep = JoinedLines() == text;
  FSyncing = false;
  // OnChange runs after FSyncing is cleared, so a handler that edits Lines is synced normally.
  if (OnChange) OnChange(this);
}

void TCustomMemo::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  FEditor->setReadOnly(value);
}

void TCustomMemo::SetWordWrap(bool value) {
  if (FWordWrap == value) return;
  FWordWrap = value;
  FEditor->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TCustomMemo::ScrollToEnd() {
  FEditor->moveCursor(QTextCursor::End);
  FEditor->verticalScrollBar()->setValue(FEditor->verticalScrollBar()->maximum());
  // The caret stays at the end of the last line; the view shows the lines
  // from their start, as a reader wants them.
  FEditor->horizontalScrollBar()->setValue(0);
}

// ---- TButtonControl ----------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner, QAbstractButton* button) : TWinControl(owner), FButton(button) {
  SetWidget(button);
  TControlStyle style = ControlStyle();
  style.Exclude(csClickEvents);
  SetControlStyle(style);
  SetTabStop(true);
  // The widget keeps its own checked state; auto-exclusion is off because
  // TRadioButton::CheckedChanged groups radio buttons across the parent's controls.
  button->setCheckable(true);
  button->setAutoExclusive(false);
  SetBounds(Left(), Top(), 97, 17);
  // clicked comes only from the user (mouse or space key).
  QObject::connect(button, &QAbstractButton::clicked, button, [this](bool checked) {
    GuardedCall(this, [this, checked] { ChangeChecked(checked, true); });
  });
}

TButtonControl::~TButtonControl() { *FLive = false; }

void TButtonControl::UncheckQuietly() {
  FChecked = false;
  // FChecked is set directly and the widget's signals are blocked, so neither CheckedChanged nor
  // Click runs.
  const QSignalBlocker quiet(FButton);
  FButton->setChecked(false);
}

void TButtonControl::SetChecked(bool value) {
  // When the program sets the value it already has, nothing happens; the user's clicks always
  // reach ChangeChecked.
  if (FChecked == value) return;
  ChangeChecked(value, false);
}

void TButtonControl::ChangeChecked(bool value, bool byUser) {
  // A radio button the user clicks again stays checked and clicks again.
  const bool changed = FChecked != value;
  FChecked = value;
  {
    // The widget follows FChecked without any of its signals firing.
    const QSignalBlocker quiet(FButton);
    FButton->setChecked(value);
  }
  // CheckedChanged runs before Click, so the other radio buttons are already unchecked when
  // OnClick runs.
  if (changed) CheckedChanged();
  // The previous value is restored afterwards, so a nested ChangeChecked on the same control
  // leaves the outer UserClick intact.
  const bool saved = FUserClick;
  FUserClick = byUser;
  const auto alive = FLive;
  try {
    Click();
  } catch (...) {
    if (*alive) FUserClick = saved;
    throw;
  }
  if (*alive) FUserClick = saved;
}

void TButtonControl::TextChanged() { FButton->setText(ToQ(Caption())); }

void TButtonControl::EnabledChanged() {
  ApplyEnabled(*this);
  TWinControl::EnabledChanged();
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner, new QCheckBox) {}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner, new QRadioButton) {}

void TRadioButton::CheckedChanged() {
  // Unchecking never affects the other buttons, and a button without a parent has no group.
  if (!Checked() || Parent() == nullptr) return;
  for (std::int32_t i = 0; i < Parent()->ControlCount(); ++i) {
    auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i));
    // Only checked buttons are changed, quietly, so they raise no OnClick.
    if (other != nullptr && other != this && other->Checked()) other->UncheckQuietly();
  }
}

// ---- TComboBox ---------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner)
    : TWinControl(owner), FCombo(new QComboBox), FItems(std::make_unique<TStringList>()) {
  SetWidget(FCombo);
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(Left(), Top(), 145, 21);
  // Editable matches the default style csDropDown; NoInsert keeps Return from adding the typed
  // text as an item.
  FCombo->setEditable(true);
  FCombo->setInsertPolicy(QComboBox::NoInsert);
  FItems->OnChange = [this] { ItemsChanged(); };
  QObject::connect(FCombo, &QComboBox::currentIndexChanged, FCombo, [this] {
    if (!FQuiet) GuardedCall(this, [this] { Change(); });
  });
  QObject::connect(FCombo, &QComboBox::editTextChanged, FCombo, [this] {
    // isModified is true only after typing into the line edit; text set by the program leaves it
    // false.
    if (!FQuiet && FStyle != csDropDownList && FCombo->lineEdit() != nullptr &&
        FCombo->lineEdit()->isModified())
      GuardedCall(this, [this] { Change(); });
  });
}

TComboBox::~TComboBox() {
  FItems->OnChange = nullptr;
  QObject::disconnect(FCombo, nullptr, FCombo, nullptr);
}

void TComboBox::SetStyle(TComboBoxStyle value) {
  if (FStyle == value) return;
  FStyle = value;
  // setEditable can change the current text and index; FQuiet keeps those signals from raising
  // OnChange.
  FQuiet = true;
  FCombo->setEditable(value != csDropDownList);
  if (value != csDropDownList) FCombo->setInsertPolicy(QComboBox::NoInsert);
  FQuiet = false;
}

void TComboBox::ItemsChanged() {
  // The text is saved before clear empties it; for example, a typed "ab" is still shown after the
  // items reload.
  const std::string text = Text();
  FQuiet = true;
  FCombo->clear();
  QStringList list;
  list.reserve(FItems->Count());
  for (std::int32_t i = 0; i < FItems->Count(); ++i) list.append(ToQ((*FItems)[i]));
  FCombo->addItems(list);
  // A new list picks nothing; a typed text stays.
  FCombo->setCurrentIndex(-1);
  if (FStyle != csDropDownList) FCombo->setEditText(ToQ(text));
  FQuiet = false;
}

std::int32_t TComboBox::ItemIndex() const { return FCombo->currentIndex(); }

void TComboBox::SetItemIndex(std::int32_t value) {
  // For example, index 5 with 3 items becomes -1 and picks nothing.
  if (value < 0 || value >= FCombo->count()) value = -1;
  FQuiet = true;
  FCombo->setCurrentIndex(value);
  FQuiet = false;
}

std::string TComboBox::Text() const { return FCombo->currentText().toStdString(); }

// In a drop-down list the text can only be one of the items.
void TComboBox::SetText(const std::string& value) {
  FQuiet = true;
  if (FStyle == csDropDownList) {
    // The value is picked only through its index in Items, because a drop-down list cannot show
    // free text.
    const std::int32_t index = FItems->IndexOf(value);
    FCombo->setCurrentIndex(index);
  } else {
    FCombo->setEditText(ToQ(value));
  }
  FQuiet = false;
}

std::int32_t TComboBox::DropDownCount() const { return FCombo->maxVisibleItems(); }

// Values below 1 become 1.
void TComboBox::SetDropDownCount(std::int32_t value) { FCombo->setMaxVisibleItems(std::max(value, 1)); }

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TComboBox::EnabledChanged() {
  ApplyEnabled(*this);
  TWinControl::EnabledChanged();
}

// ---- TGroupBox ---------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  SetWidget(new QGroupBox);
  // csAcceptsControls lets child controls be placed inside the frame.
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
  SetBounds(Left(), Top(), 185, 105);
}

void TGroupBox::AdjustClientRect(TRect& rect) {
  TWinControl::AdjustClientRect(rect);
  const QMargins margins = Widget()->contentsMargins();
  const std::int32_t captionHeight = Widget()->fontMetrics().height();
  rect.Left += 2;
  // The caption sits on the top edge: with a font height of 15 and a top margin of 10, the inset
  // is 15; the other sides lose 2 pixels for the frame.
  rect.Top += std::max(captionHeight, margins.top());
  rect.Right -= 2;
  rect.Bottom -= 2;
}

void TGroupBox::TextChanged() { static_cast<QGroupBox*>(Widget())->setTitle(ToQ(Caption())); }

// ---- Registration ------------------------------------------------------------------------

namespace {

// The lambda runs once during static initialization; the bool only exists to trigger it. Each
// class is registered together with its base class.
const bool registered = [] {
  RegisterClassInfo<TLabel, TGraphicControl>("TLabel")
      .Enum("Alignment", &TLabel::Alignment, &TLabel::SetAlignment, AlignmentNames, taLeftJustify)
      .Bool("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true)
      .Bool("Transparent", &TLabel::Transparent, &TLabel::SetTransparent, false)
      .Bool("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap, false);
  RegisterClassInfo<TButton, TWinControl>("TButton")
      .Bool("Cancel", &TButton::Cancel, &TButton::SetCancel, false)
      .Bool("Default", &TButton::Default, &TButton::SetDefault, false)
      .Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, mrNone);
  RegisterClassInfo<TEdit, TWinControl>("TEdit")
      .String("Text", &TEdit::Text, &TEdit::SetText, "")
      .Integer("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength, 0)
      .Bool("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly, false)
      .Bool("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect, true)
      .Event("OnChange", &TEdit::OnChange);
  RegisterClassInfo<TCustomMemo, TWinControl>("TCustomMemo")
      .Strings("Lines", &TCustomMemo::Lines)
      .Bool("ReadOnly", &TCustomMemo::ReadOnly, &TCustomMemo::SetReadOnly, false)
      .Bool("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap, true)
      .Event("OnChange", &TCustomMemo::OnChange);
  // TMemo and TGroupBox publish no properties of their own beyond those of their base classes.
  RegisterClassInfo<TMemo, TCustomMemo>("TMemo");
  RegisterClassInfo<TButtonControl, TWinControl>("TButtonControl")
      .Bool("Checked", &TButtonControl::Checked, &TButtonControl::SetChecked, false);
  RegisterClassInfo<TCheckBox, TButtonControl>("TCheckBox");
  RegisterClassInfo<TRadioButton, TButtonControl>("TRadioButton");
  RegisterClassInfo<TComboBox, TWinControl>("TComboBox")
      .Enum("Style", &TComboBox::Style, &TComboBox::SetStyle, ComboBoxStyleNames, csDropDown)
      .Strings("Items", &TComboBox::Items)
      .Integer("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex, -1)
      .Integer("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount, 8)
      .String("Text", &TComboBox::Text, &TComboBox::SetText, "")
      .Event("OnChange", &TComboBox::OnChange);
  RegisterClassInfo<TGroupBox, TWinControl>("TGroupBox");
  return true;
}();

} // namespace
