#pragma once
// Indicator lamps and seven-segment digits. TKoLED fills the inside of its
// bevel with LEDColor while lit and Color while dark, with an optional
// caption. TKoLEDDigit copies one cell of a digit or sign strip (a bitmap
// resource, recoloured to the digit's colours and shared through
// TDigitCache); digits chained through Connect show a number at once
// (CascadeValues) and carry and borrow when rolled.
//
// For both, Enabled means lit: it hides the framework's Enabled (which stays
// True, so a dark lamp still takes drops and a blank digit clicks).

#include "controls/KoBmpUtil.h"
#include "controls/KoObjVis.h"
#include "platform/gui/Bitmap.h"
#include "platform/rtl/ComponentLink.h"

#include <cstdint>
#include <memory>
#include <vector>

class TKoLED : public TKoGraphicControl {
public:
  explicit TKoLED(TComponent* owner);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TColor LEDColor() const { return FLEDColor; }
  void SetLEDColor(TColor value);

  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

protected:
  void Paint() override;
  void Changed() override;
  void TextChanged() override { Invalidate(); }

private:
  // Refills the lamp (and draws the caption) on the canvas at once.
  void DrawLamp();
  void UpdateLampRect() { FLampRect = BevelClientRect(); }

  bool FEnabled = true;
  TColor FLEDColor = clLime;
  TRect FLampRect;
};

enum TKoLEDType : std::uint8_t { ltDigit, ltPeriod, ltColon, ltMinus };
inline constexpr const char* KoLEDTypeNames[] = {"ltDigit", "ltPeriod", "ltColon", "ltMinus"};

enum TKoLEDSize : std::uint8_t {
  ls06x07,
  ls07x11,
  ls08x13,
  ls11x19,
  ls13x20,
  ls13x21,
  ls15x24,
  ls15x25,
  ls17x29,
  ls18x25,
  ls19x33,
  ls21x37,
  ls23x41
};
inline constexpr const char* KoLEDSizeNames[] = {"ls06x07", "ls07x11", "ls08x13", "ls11x19", "ls13x20",
                                                 "ls13x21", "ls15x24", "ls15x25", "ls17x29", "ls18x25",
                                                 "ls19x33", "ls21x37", "ls23x41"};

// The recoloured strips of all digits, one per combination of type, size,
// DrawInactive and colours, counted by their users.
class TDigitCache {
public:
  // The process-wide cache; created on first use.
  static TDigitCache& Instance();
  // Frees the process-wide cache when it holds nothing.
  static void FreeIfEmpty();

  // A strip for these settings, shared with every digit that asked for the
  // same; nullptr when the resource is missing.
  TBitmap* AcquireBitmap(TKoLEDType displayType, TKoLEDSize digitSize, TColor color, TColor inactiveColor,
                         TColor ledColor, bool drawInactive);
  // Gives back a strip; the last user frees it and bitmap becomes nullptr.
  // A bitmap the cache does not know is left alone.
  void ReleaseBitmap(TBitmap*& bitmap);
  std::int32_t Count() const { return FStrips.Count(); }

private:
  struct TKey {
    TKoLEDType DisplayType;
    TKoLEDSize DigitSize;
    bool DrawInactive;
    TColor Color;
    TColor InactiveColor;
    TColor LEDColor;
    bool operator==(const TKey&) const = default;
  };
  KoUtils::TSharedBitmaps<TKey> FStrips;
};

// The resource name of the strip for a type and size ("LCD_13X21",
// "LCDS_13X21").
std::string DigitStripName(TKoLEDType displayType, TKoLEDSize digitSize);

class TKoCustomLEDDigit : public TKoGraphicControl {
public:
  explicit TKoCustomLEDDigit(TComponent* owner);
  ~TKoCustomLEDDigit() override;

  std::int32_t MinValue() const { return FMinValue; }
  // Values outside 0..9 are ignored; Value is raised to a new minimum.
  void SetMinValue(std::int32_t value);
  std::int32_t MaxValue() const { return FMaxValue; }
  // Values outside 0..9 are ignored; Value is lowered to a new maximum.
  void SetMaxValue(std::int32_t value);
  std::int32_t Value() const { return FValue; }
  // With CascadeValues, Connect first takes value div 10; this digit takes
  // value mod 10 when that lies in MinValue..MaxValue.
  void SetValue(std::int32_t value);
  bool DrawInactive() const { return FDrawInactive; }
  void SetDrawInactive(bool value);
  bool ZeroBlank() const { return FZeroBlank; }
  void SetZeroBlank(bool value);
  TColor InactiveColor() const { return FInactiveColor; }
  void SetInactiveColor(TColor value);
  TColor LEDColor() const { return FLEDColor; }
  void SetLEDColor(TColor value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TKoLEDSize DigitSize() const { return FDigitSize; }
  void SetDigitSize(TKoLEDSize value);
  TKoLEDType DisplayType() const { return FDisplayType; }
  void SetDisplayType(TKoLEDType value);
  bool CascadeValues() const { return FCascadeValues; }
  void SetCascadeValues(bool value) { FCascadeValues = value; }
  // The next more significant digit. Itself, or a digit whose chain leads
  // back to this one, is refused.
  TKoCustomLEDDigit* Connect() const { return FConnect; }
  void SetConnect(TKoCustomLEDDigit* value);

  // One up; past MaxValue to MinValue with a carry into Connect.
  void RollForward();
  // One down; past MinValue to MaxValue with a borrow from Connect.
  void RollBackward();

  // The strip in use (shared; nullptr before the first update).
  TBitmap* Strip() const { return FStrip; }

  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  TNotifyEvent OnRollForward;
  TNotifyEvent OnRollBackward;

protected:
  void Paint() override;
  void ColorChanged() override;
  virtual void DoRollForward();
  virtual void DoRollBackward();

private:
  // Takes the strip for the current settings and the size of its cell.
  void UpdateStrip();
  std::int32_t CellCount() const { return FDisplayType == ltDigit ? 11 : 4; }
  std::int32_t CellIndex() const;

  std::int32_t FMinValue = 0;
  std::int32_t FMaxValue = 9;
  std::int32_t FValue = 0;
  bool FDrawInactive = true;
  bool FZeroBlank = false;
  TColor FInactiveColor = clGreen;
  TColor FLEDColor = clLime;
  bool FEnabled = true;
  TKoLEDSize FDigitSize = ls13x21;
  TKoLEDType FDisplayType = ltDigit;
  bool FCascadeValues = false;
  TComponentLink<TKoCustomLEDDigit> FConnect{this};
  TBitmap* FStrip = nullptr;
  bool FConstructing = true;
};

class TKoLEDDigit : public TKoCustomLEDDigit {
public:
  using TKoCustomLEDDigit::TKoCustomLEDDigit;
};
