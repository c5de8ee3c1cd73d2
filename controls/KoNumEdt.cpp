/*
 * An edit for whole numbers. KeyPress filters typed characters and beeps once per refusal, or once
 * per paste through PasteEnded. Value parses the text and falls back to MinValue; only SetValue
 * clamps the value, and DoExit calls it when focus leaves.
 */
#include "controls/KoNumEdt.h"

#include "platform/gui/MessageBeep.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <string>

TKoNumberEdit::TKoNumberEdit(TComponent* owner) : TEdit(owner) { SetText("0"); }

// Example: "abc" reads as MinValue; an out-of-range number is returned unclamped.
std::int32_t TKoNumberEdit::Value() const { return StrToIntDef(Text(), FMinValue); }

void TKoNumberEdit::SetValue(std::int32_t value) { SetText(std::to_string(CheckValue(value))); }

std::int32_t TKoNumberEdit::CheckValue(std::int32_t value) const {
  if (FMinValue == FMaxValue) return value;
  // min/max make reversed bounds work: Min 10 and Max 0 turn 15 into 10.
  return std::clamp(value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
}

bool TKoNumberEdit::IsValidChar(char32_t key) const {
  // While disabled, only control codes other than 8 pass.
  if (!Enabled()) return key < 32 && key != 8;
  // Carriage return (13) is refused.
  return key == U'+' || key == U'-' || (key >= U'0' && key <= U'9') || (key < 32 && key != 13);
}

// A refused character becomes 0 and beeps; of pasted text it is dropped,
// with one beep for the paste.
void TKoNumberEdit::KeyPress(char32_t& key) {
  if (!IsValidChar(key)) {
    key = 0;
    if (Pasting())
      FPasteRefused = true;
    else
      MessageBeep(0);
  }
  // A refused character was zeroed above, so the base never sees it.
  if (key != 0) TEdit::KeyPress(key);
}

void TKoNumberEdit::PasteEnded() {
  if (!FPasteRefused) return;
  FPasteRefused = false;
  MessageBeep(0);
}

// OnExit sees the text as typed; then it becomes a number in the range.
void TKoNumberEdit::DoExit() {
  TEdit::DoExit();
  // Value then SetValue turns unparsable text into MinValue and clamps the result.
  SetValue(Value());
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TKoNumberEdit, TEdit>("TKoNumberEdit")
      .String("Text", &TKoNumberEdit::Text, &TKoNumberEdit::SetText, "0")
      .Integer("MinValue", &TKoNumberEdit::MinValue, &TKoNumberEdit::SetMinValue, 0)
      .Integer("MaxValue", &TKoNumberEdit::MaxValue, &TKoNumberEdit::SetMaxValue, 1000)
      .Integer("Value", &TKoNumberEdit::Value, &TKoNumberEdit::SetValue, 0)
      .Enum("Alignment", &TKoNumberEdit::Alignment, &TKoNumberEdit::SetAlignment, AlignmentNames, taLeftJustify);
  return true;
}();

} // namespace
