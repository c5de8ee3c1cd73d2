/*
 * Implements an LED lamp and a digit display whose cells come from resource bitmaps. Those bitmaps
 * are recoloured and shared through a cache that is created on first use and freed once it holds
 * nothing. A digit shows one cell of a horizontal strip chosen by its state. Digits chained
 * through Connect pass higher decimal places on (CascadeValues) and carry or borrow when rolled.
 * Streamable properties and their defaults are registered at start-up.
 */
#include "controls/KoLEDS.h"

#include "controls/KoBmpUtil.h"
#include "platform/gui/RasterOps.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

// ---- TKoLED -------------------------------------------------------------------------------

TKoLED::TKoLED(TComponent* owner) : TKoGraphicControl(owner) {
  SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
  UpdateLampRect();
  // The 16 by 8 size and clGreen match the defaults registered for Width, Height and Color.
  SetBounds(Left(), Top(), 16, 8);
  SetColor(clGreen);
}

void TKoLED::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  // A caption over the lamp needs the whole control; a bare lamp only its fill.
  if (!Caption().empty())
    Repaint();
  else
    DrawLamp();
}

void TKoLED::SetLEDColor(TColor value) {
  if (FLEDColor == value) return;
  FLEDColor = value;
  Invalidate();
}

void TKoLED::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  TKoGraphicControl::SetBounds(left, top, width, height);
  // The lamp rectangle follows every bounds change; Changed recomputes it for the other changes.
  UpdateLampRect();
}

void TKoLED::Changed() {
  UpdateLampRect();
  TKoGraphicControl::Changed();
}

void TKoLED::Paint() {
  TKoGraphicControl::Paint();
  DrawLamp();
}

void TKoLED::DrawLamp() {
  // SetEnabled calls this outside Paint as well, so it must cope with a control that has no parent
  // yet.
  if (!Parent()) return;
  TCanvas& canvas = *Canvas();
  canvas.Brush()->SetStyle(bsSolid);
  // A disabled lamp is filled with the control's own colour, so it shows no light.
  canvas.Brush()->SetColor(FEnabled ? FLEDColor : Color());
  canvas.FillRect(FLampRect);
  if (Caption().empty()) return;
  canvas.Brush()->SetStyle(bsClear);
  canvas.Font()->Assign(Font());
  TRect rect = FLampRect;
  // The text band is centred on the lamp: for a lamp from 0 to 8 and h 13, Top becomes (0 + 8 -
  // 13) / 2 = -2 and Bottom 11, so the band may overflow the lamp.
  const std::int32_t h = canvas.TextHeight("W");
  rect.Top = (rect.Top + rect.Bottom - h) / 2;
  rect.Bottom = rect.Top + h;
  canvas.DrawText(Caption(), rect, DT_CENTER | DT_VCENTER | DT_EXPANDTABS);
}

// ---- TDigitCache ----------------------------------------------------------------------------

namespace {

std::unique_ptr<TDigitCache>& CacheInstance() {
  // The cache is created by Instance and destroyed by FreeIfEmpty, so it can be created again
  // later.
  static std::unique_ptr<TDigitCache> cache;
  return cache;
}

// The array is indexed by TKoLEDSize, so its order must follow that enum's order.
constexpr const char* SizeSuffixes[] = {"06X07", "07X11", "08X13", "11X19", "13X20", "13X21", "15X24",
                                        "15X25", "17X29", "18X25", "19X33", "21X37", "23X41"};

} // namespace

std::string DigitStripName(TKoLEDType displayType, TKoLEDSize digitSize) {
  // ltDigit gets the "LCD_" prefix and every other type "LCDS_"; for ltDigit, the size at index 0
  // gives "LCD_06X07".
  return std::string(displayType == ltDigit ? "LCD_" : "LCDS_") + SizeSuffixes[digitSize];
}

TDigitCache& TDigitCache::Instance() {
  auto& cache = CacheInstance();
  if (!cache) cache = std::make_unique<TDigitCache>();
  return *cache;
}

void TDigitCache::FreeIfEmpty() {
  auto& cache = CacheInstance();
  if (cache && cache->Count() == 0) cache.reset();
}

TBitmap* TDigitCache::AcquireBitmap(TKoLEDType displayType, TKoLEDSize digitSize, TColor color,
                                    TColor inactiveColor, TColor ledColor, bool drawInactive) {
  // Every colour and the inactive flag are part of the key, because they are baked into the strip;
  // digits that look alike share one bitmap.
  const TKey key{displayType, digitSize, drawInactive, color, inactiveColor, ledColor};
  return FStrips.Acquire(key, [&]() -> std::unique_ptr<TBitmap> {
    auto bitmap = std::make_unique<TBitmap>();
    try {
      bitmap->LoadFromResourceName(DigitStripName(displayType, digitSize));
    } catch (const EResNotFound&) {
      // A missing resource yields no strip. Paint then draws nothing, and SetBounds keeps whatever
      // size it is given.
      return nullptr;
    }
    KoUtils::RecolorBitmap(bitmap.get(), drawInactive, ledColor, inactiveColor, color);
    return bitmap;
  });
}

void TDigitCache::ReleaseBitmap(TBitmap*& bitmap) { FStrips.Release(bitmap); }

// ---- TKoCustomLEDDigit ----------------------------------------------------------------------

TKoCustomLEDDigit::TKoCustomLEDDigit(TComponent* owner) : TKoGraphicControl(owner) {
  SetBounds(Left(), Top(), 11, 21);
  // UpdateStrip returns early while FConstructing is set. Clearing it here lets the next line load
  // the first strip.
  FConstructing = false;
  UpdateStrip();
}

TKoCustomLEDDigit::~TKoCustomLEDDigit() {
  FConnect.Set(nullptr);
  if (FStrip) TDigitCache::Instance().ReleaseBitmap(FStrip);
  // Frees the shared cache once it counts no entries.
  TDigitCache::FreeIfEmpty();
}

void TKoCustomLEDDigit::UpdateStrip() {
  // While loading, the strip waits for Loaded, rather than being reloaded for each streamed
  // property.
  if (FConstructing || Loading()) return;
  TDigitCache& cache = TDigitCache::Instance();
  if (FStrip) cache.ReleaseBitmap(FStrip);
  FStrip = cache.AcquireBitmap(FDisplayType, FDigitSize, Color(), FInactiveColor, FLEDColor, FDrawInactive);
  // Calling SetBounds again snaps the control to one cell of the new strip.
  if (FStrip) SetBounds(Left(), Top(), Width(), Height());
  Invalidate();
}

void TKoCustomLEDDigit::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  if (FStrip) {
    // The strip's cells sit side by side, so a strip 132 pixels wide with 12 cells gives a width
    // of 11.
    width = FStrip->Width() / CellCount();
    height = FStrip->Height();
  }
  TKoGraphicControl::SetBounds(left, top, width, height);
}

void TKoCustomLEDDigit::Loaded() {
  TKoGraphicControl::Loaded();
  UpdateStrip();
}

void TKoCustomLEDDigit::Notification(TComponent* component, TOperation operation) {
  TKoGraphicControl::Notification(component, operation);
  FConnect.Removed(component, operation);
}

void TKoCustomLEDDigit::ColorChanged() {
  TKoGraphicControl::ColorChanged();
  UpdateStrip();
}

std::int32_t TKoCustomLEDDigit::CellIndex() const {
  // Cell 0 is the unlit cell, shown whenever the digit is disabled.
  if (!FEnabled) return 0;
  // Non-digit display types show the cell numbered by the type's enum value.
  if (FDisplayType != ltDigit) return static_cast<std::int32_t>(FDisplayType);
  if (FZeroBlank && FValue == 0) return 0;
  // Digit d lives at cell d + 1 because cell 0 is unlit, so 7 shows cell 8.
  return FValue + 1;
}

void TKoCustomLEDDigit::Paint() {
  if (!FStrip) return;
  std::int32_t index = CellIndex();
  // A value outside the strip shows the unlit cell rather than whatever
  // lies beyond it.
  if (index < 0 || index >= CellCount()) index = 0;
  // A cell's source x is index * Width, so cell 8 at width 11 starts at 88.
  BitBlt(Canvas(), 0, 0, Width(), Height(), FStrip->Canvas(), index * Width(), 0, SRCCOPY);
}

void TKoCustomLEDDigit::SetValue(std::int32_t value) {
  // Higher places are passed on even if this digit then rejects its own value. For 347, the
  // connected digit gets 34 and passes 3 on, while this one takes 7. A negative value gives a
  // negative remainder, which falls below any minimum and is ignored.
  if (FCascadeValues && FConnect) FConnect->SetValue(value / 10);
  const std::int32_t digit = value % 10;
  if (digit == FValue || digit < FMinValue || digit > FMaxValue) return;
  FValue = digit;
  Invalidate();
}

void TKoCustomLEDDigit::SetMinValue(std::int32_t value) {
  // Only 0..9 is accepted, and the current value is pulled up to the new minimum.
  if (value == FMinValue || value < 0 || value >= 10) return;
  FMinValue = value;
  if (FValue < value) FValue = value;
  Invalidate();
}

void TKoCustomLEDDigit::SetMaxValue(std::int32_t value) {
  if (value == FMaxValue || value < 0 || value >= 10) return;
  FMaxValue = value;
  if (FValue > value) FValue = value;
  Invalidate();
}

// At or beyond the end (a minimum above the maximum can leave the value
// there) the digit wraps, so a roll never leaves 0..9.
void TKoCustomLEDDigit::RollForward() {
  if (FValue < FMaxValue) {
    ++FValue;
  } else {
    FValue = FMinValue;
    // The carry goes to the connected digit before this digit's event fires. At min 0 and max 9, a
    // 9 becomes 0 and the next digit rolls forward.
    if (FConnect) FConnect->RollForward();
    DoRollForward();
  }
  Invalidate();
}

void TKoCustomLEDDigit::RollBackward() {
  if (FValue > FMinValue) {
    --FValue;
  } else {
    // A borrow: wrapping to the maximum rolls the connected digit backward.
    FValue = FMaxValue;
    if (FConnect) FConnect->RollBackward();
    DoRollBackward();
  }
  Invalidate();
}

void TKoCustomLEDDigit::DoRollForward() {
  // Roll events stay silent while the component is loading.
  if (!Loading() && OnRollForward) OnRollForward(this);
}

void TKoCustomLEDDigit::DoRollBackward() {
  if (!Loading() && OnRollBackward) OnRollBackward(this);
}

void TKoCustomLEDDigit::SetDrawInactive(bool value) {
  if (FDrawInactive == value) return;
  FDrawInactive = value;
  UpdateStrip();
}

void TKoCustomLEDDigit::SetZeroBlank(bool value) {
  if (FZeroBlank == value) return;
  FZeroBlank = value;
  Invalidate();
}

void TKoCustomLEDDigit::SetInactiveColor(TColor value) {
  if (FInactiveColor == value) return;
  FInactiveColor = value;
  UpdateStrip();
}

void TKoCustomLEDDigit::SetLEDColor(TColor value) {
  if (FLEDColor == value) return;
  FLEDColor = value;
  UpdateStrip();
}

void TKoCustomLEDDigit::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  // Enabling only changes which cell is shown, so a repaint is enough and the strip is not
  // reloaded, unlike the colour setters.
  Invalidate();
}

void TKoCustomLEDDigit::SetDigitSize(TKoLEDSize value) {
  if (FDigitSize == value) return;
  FDigitSize = value;
  UpdateStrip();
}

void TKoCustomLEDDigit::SetDisplayType(TKoLEDType value) {
  if (FDisplayType == value) return;
  FDisplayType = value;
  UpdateStrip();
}

void TKoCustomLEDDigit::SetConnect(TKoCustomLEDDigit* value) {
  if (value == FConnect) return;
  // A chain that comes back here would make the cascade and the rolls run
  // round for ever.
  for (const TKoCustomLEDDigit* d = value; d; d = d->FConnect)
    if (d == this) return;
  FConnect.Set(value);
}

// ---- Registration -----------------------------------------------------------------------

namespace {

const bool registered = [] {
  // Color is stored only when it is not taken from the parent, and the defaults given here match
  // the constructor.
  RegisterClassInfo<TKoLED, TKoGraphicControl>("TKoLED")
      .Color("Color", &TKoLED::Color, &TKoLED::SetColor, clGreen)
      .Stored([](TKoLED& c) { return !c.ParentColor(); })
      .Bool("Enabled", &TKoLED::Enabled, &TKoLED::SetEnabled, true)
      .Integer("Height", &TKoLED::Height, &TKoLED::SetHeight, 8)
      .Integer("Width", &TKoLED::Width, &TKoLED::SetWidth, 16)
      .Color("LEDColor", &TKoLED::LEDColor, &TKoLED::SetLEDColor, clLime);
  RegisterClassInfo<TKoCustomLEDDigit, TKoGraphicControl>("TKoCustomLEDDigit")
      .Bool("Enabled", &TKoCustomLEDDigit::Enabled, &TKoCustomLEDDigit::SetEnabled, true)
      .Integer("MinValue", &TKoCustomLEDDigit::MinValue, &TKoCustomLEDDigit::SetMinValue, 0)
      .Integer("MaxValue", &TKoCustomLEDDigit::MaxValue, &TKoCustomLEDDigit::SetMaxValue, 9)
      .Integer("Value", &TKoCustomLEDDigit::Value, &TKoCustomLEDDigit::SetValue, 0)
      .Bool("DrawInactive", &TKoCustomLEDDigit::DrawInactive, &TKoCustomLEDDigit::SetDrawInactive, true)
      .Bool("ZeroBlank", &TKoCustomLEDDigit::ZeroBlank, &TKoCustomLEDDigit::SetZeroBlank, false)
      .Color("InactiveColor", &TKoCustomLEDDigit::InactiveColor, &TKoCustomLEDDigit::SetInactiveColor, clGreen)
      .Color("LEDColor", &TKoCustomLEDDigit::LEDColor, &TKoCustomLEDDigit::SetLEDColor, clLime)
      .Enum("DigitSize", &TKoCustomLEDDigit::DigitSize, &TKoCustomLEDDigit::SetDigitSize, KoLEDSizeNames, ls13x21)
      .Enum("DisplayType", &TKoCustomLEDDigit::DisplayType, &TKoCustomLEDDigit::SetDisplayType, KoLEDTypeNames,
            ltDigit)
      .Bool("CascadeValues", &TKoCustomLEDDigit::CascadeValues, &TKoCustomLEDDigit::SetCascadeValues, false)
      .Component("Connect", &TKoCustomLEDDigit::Connect, &TKoCustomLEDDigit::SetConnect)
      .Event("OnRollForward", &TKoCustomLEDDigit::OnRollForward)
      .Event("OnRollBackward", &TKoCustomLEDDigit::OnRollBackward);
  // TKoLEDDigit is registered under its own name and adds no properties here.
  RegisterClassInfo<TKoLEDDigit, TKoCustomLEDDigit>("TKoLEDDigit");
  return true;
}();

} // namespace
