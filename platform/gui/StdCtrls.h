#pragma once
// The standard controls on Qt widgets: label, button, edit, memo, check box,
// radio button, combo box and group box.

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/ControlTypes.h"
#include "platform/rtl/StringList.h"

#include <cstdint>
#include <memory>
#include <string>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QShortcut;
class QString;

// ---- TLabel ----------------------------------------------------------------------------

// Text on the parent. Lines break at CR, LF or CR LF, tabs go to stops 8
// average characters apart, "&&" shows as "&" and "&x" as an underlined x.
// With AutoSize the control takes the size of its text as soon as Caption
// or Font changes (readable at once, before any painting). A transparent
// label lets its parent show through.
class TLabel : public TGraphicControl {
public:
  explicit TLabel(TComponent* owner);

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  // Breaks lines at word ends to fit the width (the height follows with AutoSize).
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);

  void Loaded() override;

protected:
  void Paint() override;
  void TextChanged() override;
  void FontChanged() override;

private:
  std::uint32_t DrawFlags() const;
  void AdjustBounds();

  bool FAutoSize = true;
  TAlignment FAlignment = taLeftJustify;
  bool FTransparent = false;
  bool FWordWrap = false;
};

// ---- TButton ---------------------------------------------------------------------------

// A push button. A click (mouse or keyboard) first hands ModalResult to the
// form, then fires OnClick. Return anywhere in its window presses a
// Default button, Escape a Cancel button.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* owner);
  ~TButton() override;

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value);
  // Acts as if the user had clicked it.
  void Click() override;

protected:
  void TextChanged() override;
  void EnabledChanged() override;

private:
  void Shortcut(bool active, std::unique_ptr<QShortcut>& shortcut, int key1, int key2);

  QAbstractButton* FButton;
  std::unique_ptr<QShortcut> FDefaultKey;
  std::unique_ptr<QShortcut> FDefaultKeypad;
  std::unique_ptr<QShortcut> FCancelKey;
  TModalResult FModalResult = mrNone;
  bool FDefault = false;
  bool FCancel = false;
};

// ---- TEdit -----------------------------------------------------------------------------

// A one-line edit. OnChange follows every change of Text (by the user or
// the program). OnKeyPress sees every typed character and every character
// of pasted text: what it sets to 0 is not inserted, what it replaces is
// inserted replaced.
class TEdit : public TWinControl {
public:
  explicit TEdit(TComponent* owner);
  ~TEdit() override;

  std::string Text() const;
  void SetText(const std::string& value);
  // The most characters the user may enter; 0 for no limit.
  std::int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(std::int32_t value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  void SelectAll();
  void Clear() { SetText(""); }
  // The selection, in characters.
  std::int32_t SelStart() const;
  std::int32_t SelLength() const;

  // Whether the focus arriving selects the whole text (not when a press of
  // the left button in the edit brings it: that places the caret).
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool value) { FAutoSelect = value; }
  // The text's place in the box; the edit is not rebuilt for a change.
  TAlignment TextAlignment() const { return FTextAlignment; }
  void SetTextAlignment(TAlignment value);

  TNotifyEvent OnChange;

protected:
  virtual void Change();
  void EnabledChanged() override;
  // Whether the left mouse button was down in the edit when it last got
  // the focus.
  bool LeftButtonDownAtFocus() const { return FLeftButtonDownAtFocus; }
  // Pasted text passes KeyPress character by character; Pasting holds
  // meanwhile and PasteEnded follows the last character.
  bool Pasting() const { return FPasting; }
  virtual void PasteEnded() {}

private:
  friend class TEditWidget;
  // The text as the character filter leaves it.
  QString FilterTyped(const QString& text);
  void FocusArrived(bool byMouse);

  QLineEdit* FEdit;
  std::int32_t FMaxLength = 0;
  bool FAutoSelect = true;
  TAlignment FTextAlignment = taLeftJustify;
  bool FLeftButtonDownAtFocus = false;
  bool FPasting = false;
  // A handler may free the control in the middle of a paste.
  std::shared_ptr<bool> FLive = std::make_shared<bool>(true);
};

// ---- Memo and rich edit base --------------------------------------------------------------

// Text of many lines; Lines is a live view of it: changing the list changes
// the text and the user's typing shows in the list.
class TCustomMemo : public TWinControl {
public:
  explicit TCustomMemo(TComponent* owner);
  ~TCustomMemo() override;

  TStringList* Lines() const { return FLines.get(); }
  void SetLines(TStringList* value) { FLines->Assign(*value); }
  std::string Text() const;
  void SetText(const std::string& value) { FLines->SetText(value); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  // Shows the last line from its start, the caret at its end.
  void ScrollToEnd();

  TNotifyEvent OnChange;

protected:
  QPlainTextEdit* Editor() const { return FEditor; }

private:
  // The lines joined by line breaks, as the editor shows them.
  std::string JoinedLines() const;
  void LinesChanged();
  void ShowAllLines();
  // Adds the list's last line to the editor's text, which held the others.
  void ShowAppendedLine();
  void EditorChanged();

  QPlainTextEdit* FEditor;
  std::unique_ptr<TStringList> FLines;
  bool FReadOnly = false;
  bool FWordWrap = true;
  bool FSyncing = false;
  // The editor's text is the lines joined; false after an edit that the
  // list cannot hold as it stands (a final line break).
  bool FEditorInStep = true;
};

class TMemo : public TCustomMemo {
public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

// ---- Check box and radio button ----------------------------------------------------------

// A button with a checked state. OnClick fires when the user toggles it and
// when the program changes Checked, as on the classic platform; inside
// OnClick, UserClick() tells which: true only for the user's click or key.
class TButtonControl : public TWinControl {
public:
  TButtonControl(TComponent* owner, QAbstractButton* button);
  ~TButtonControl() override;

  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool UserClick() const { return FUserClick; }

protected:
  // After Checked changed (by either hand), before OnClick.
  virtual void CheckedChanged() {}
  // Unchecks without OnClick.
  void UncheckQuietly();
  void TextChanged() override;
  void EnabledChanged() override;

private:
  void ChangeChecked(bool value, bool byUser);

  QAbstractButton* FButton;
  bool FChecked = false;
  bool FUserClick = false;
  // OnClick may free the control.
  std::shared_ptr<bool> FLive = std::make_shared<bool>(true);
};

class TCheckBox : public TButtonControl {
public:
  explicit TCheckBox(TComponent* owner);
};

// Checking one radio button unchecks the other radio buttons of the same
// parent (quietly: they fire no OnClick).
class TRadioButton : public TButtonControl {
public:
  explicit TRadioButton(TComponent* owner);

protected:
  void CheckedChanged() override;
};

// ---- TComboBox ---------------------------------------------------------------------------

enum TComboBoxStyle : std::uint8_t { csDropDown, csSimple, csDropDownList };
inline constexpr const char* ComboBoxStyleNames[] = {"csDropDown", "csSimple", "csDropDownList"};

// A list to pick from; with csDropDown the text may also be typed.
// OnChange fires when the user picks another item or edits the text, not
// when the program sets ItemIndex or Text.
class TComboBox : public TWinControl {
public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle value);
  TStringList* Items() const { return FItems.get(); }
  void SetItems(TStringList* value) { FItems->Assign(*value); }
  // -1 when nothing is picked; out-of-range values pick nothing.
  std::int32_t ItemIndex() const;
  void SetItemIndex(std::int32_t value);
  std::string Text() const;
  void SetText(const std::string& value);
  // The number of items the open list shows.
  std::int32_t DropDownCount() const;
  void SetDropDownCount(std::int32_t value);

  TNotifyEvent OnChange;

protected:
  virtual void Change();
  void EnabledChanged() override;

private:
  void ItemsChanged();

  QComboBox* FCombo;
  std::unique_ptr<TStringList> FItems;
  TComboBoxStyle FStyle = csDropDown;
  bool FQuiet = false;
};

// ---- TGroupBox ---------------------------------------------------------------------------

// A frame with a caption around other controls.
class TGroupBox : public TWinControl {
public:
  explicit TGroupBox(TComponent* owner);

  void AdjustClientRect(TRect& rect) override;

protected:
  void TextChanged() override;
};
