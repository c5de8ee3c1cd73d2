#pragma once
// A one-line edit for a whole number within a range: typed characters other
// than digits, signs and control keys are refused with a beep, and the
// text is made a number in the range when the focus leaves.

#include "platform/gui/StdCtrls.h"

#include <cstdint>

class TKoNumberEdit : public TEdit {
public:
  explicit TKoNumberEdit(TComponent* owner);

  std::int32_t MinValue() const { return FMinValue; }
  void SetMinValue(std::int32_t value) { FMinValue = value; }
  std::int32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(std::int32_t value) { FMaxValue = value; }
  // The text as a number: an optional sign and decimal digits within 32
  // bits; any other text reads as MinValue. Not held in the range.
  std::int32_t Value() const;
  // Shows value held in the range (see CheckValue).
  void SetValue(std::int32_t value);
  TAlignment Alignment() const { return TextAlignment(); }
  void SetAlignment(TAlignment value) { SetTextAlignment(value); }

  // Unchanged when MinValue equals MaxValue (no range), else clamped.
  std::int32_t CheckValue(std::int32_t value) const;

protected:
  virtual bool IsValidChar(char32_t key) const;
  void KeyPress(char32_t& key) override;
  void DoExit() override;
  void PasteEnded() override;

private:
  std::int32_t FMinValue = 0;
  std::int32_t FMaxValue = 1000;
  bool FPasteRefused = false;
};
