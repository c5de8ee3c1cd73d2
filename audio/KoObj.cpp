/*
 * Implements the update count of TKoObject, the bevel description that notifies on each real
 * change of a property, and the registration of these classes' properties. Each bevel setter goes
 * through Store, which calls DoChange only when the value differs. DoChange stays silent while any
 * BeginUpdate is open, and the outermost EndUpdate reports once through SetUpdating(false). Assign
 * relies on that bracket to turn its many setter calls into a single notice.
 */
#include "audio/KoObj.h"

#include "platform/rtl/Resources.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

void TKoObject::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdating(true);
  ++FUpdateCount;
}

void TKoObject::EndUpdate() {
  if (FUpdateCount == 0) return;
  // The count reaches 0 before SetUpdating(false) so that DoChange, which checks the count, does
  // fire OnChange.
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdating(false);
}

void TKoObject::SetUpdating(bool updating) {
  // Ending an update reports a change even when nothing was modified inside the bracket; starting
  // one does nothing here.
  if (!updating) DoChange();
}

void TKoObject::DoChange() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

TKoBevel::TKoBevel() = default;

template <class V>
void TKoBevel::Store(V& field, V value) {
  // Writing the same value sends no notice, e.g. SetBorderWidth(-3) on a width already 0 stays
  // silent.
  if (field == value) return;
  field = value;
  DoChange();
}

void TKoBevel::SetBevelInner(TBevelCut value) { Store(FBevelInner, value); }
void TKoBevel::SetBevelOuter(TBevelCut value) { Store(FBevelOuter, value); }
// Negative widths would turn the frames inside out; they count as 0.
void TKoBevel::SetBevelInnerWidth(TBevelWidth value) { Store(FBevelInnerWidth, std::max(value, 0)); }
void TKoBevel::SetBevelOuterWidth(TBevelWidth value) { Store(FBevelOuterWidth, std::max(value, 0)); }
void TKoBevel::SetBorderStyle(TBorderStyle value) { Store(FBorderStyle, value); }
// Border width and spacing are clamped at 0 like the bevel widths.
void TKoBevel::SetBorderWidth(TBorderWidth value) { Store(FBorderWidth, std::max(value, 0)); }
void TKoBevel::SetBorderSpace(TBorderWidth value) { Store(FBorderSpace, std::max(value, 0)); }
void TKoBevel::SetColor(TKoBevelColorIndex index, TColor value) { Store(FColors[index], value); }

void TKoBevel::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TKoBevel*>(source);
  if (other == nullptr) {
    TKoObject::Assign(source);
    return;
  }
  // Self-assignment returns before the update bracket opens, so it sends no notice at all.
  if (other == this) return;
  // The scope's destructor ends the update even if a setter throws, and the outermost end sends
  // one OnChange.
  TKoUpdateScope update(*this);
  SetBevelInner(other->BevelInner());
  SetBevelOuter(other->BevelOuter());
  SetBevelInnerWidth(other->BevelInnerWidth());
  SetBevelOuterWidth(other->BevelOuterWidth());
  SetBorderStyle(other->BorderStyle());
  SetBorderWidth(other->BorderWidth());
  SetBorderSpace(other->BorderSpace());
  for (TKoBevelColorIndex i : {bciBorder, bciBorderSpace, bciOuterLight, bciOuterShadow, bciInnerLight,
                               bciInnerShadow})
    SetColor(i, other->GetColor(i));
}

std::int32_t TKoBevel::GetTotalWidth() const {
  std::int32_t width = FBorderWidth + FBorderSpace;
  if (FBevelOuter != bvNone) width += FBevelOuterWidth;
  if (FBevelInner != bvNone) width += FBevelInnerWidth;
  // Example: single border style, BorderWidth 2, BorderSpace 1, a lowered outer bevel of width 1
  // and a raised inner one of width 2 give 2+1+1+2+1 = 7; the defaults give 1.
  if (FBorderStyle == bsSingle) width += 1;
  return width;
}

void TKoComponent::SetDesigning(bool value) { TComponent::SetDesigning(value); }

std::string LoadResStr(std::int32_t n) {
  // Resource numbers are 16 bits wide; the sum wraps like one.
  const auto id = static_cast<std::uint32_t>(28000 + static_cast<std::uint32_t>(n)) & 0xFFFFu;
  return LoadStr(id);
}

namespace {

// Runs during static initialisation and registers each parent class before its children;
// properties are bound to the setters, so loaded widths are clamped and notified like any other
// change.
const bool registered = [] {
  RegisterColorIdents();
  RegisterClassInfo<TKoObject, TPersistent>("TKoObject");
  RegisterClassInfo<TKoBevel, TKoObject>("TKoBevel")
      .Enum("BevelInner", &TKoBevel::BevelInner, &TKoBevel::SetBevelInner, BevelCutNames)
      .Enum("BevelOuter", &TKoBevel::BevelOuter, &TKoBevel::SetBevelOuter, BevelCutNames)
      .Integer("BevelInnerWidth", &TKoBevel::BevelInnerWidth, &TKoBevel::SetBevelInnerWidth)
      .Integer("BevelOuterWidth", &TKoBevel::BevelOuterWidth, &TKoBevel::SetBevelOuterWidth)
      .Enum("BorderStyle", &TKoBevel::BorderStyle, &TKoBevel::SetBorderStyle, BorderStyleNames)
      .Integer("BorderWidth", &TKoBevel::BorderWidth, &TKoBevel::SetBorderWidth)
      .Integer("BorderSpace", &TKoBevel::BorderSpace, &TKoBevel::SetBorderSpace)
      .Color("BorderColor", &TKoBevel::BorderColor, &TKoBevel::SetBorderColor)
      .Color("BorderSpaceColor", &TKoBevel::BorderSpaceColor, &TKoBevel::SetBorderSpaceColor)
      .Color("InnerLightColor", &TKoBevel::InnerLightColor, &TKoBevel::SetInnerLightColor)
      .Color("InnerShadowColor", &TKoBevel::InnerShadowColor, &TKoBevel::SetInnerShadowColor)
      .Color("OuterLightColor", &TKoBevel::OuterLightColor, &TKoBevel::SetOuterLightColor)
      .Color("OuterShadowColor", &TKoBevel::OuterShadowColor, &TKoBevel::SetOuterShadowColor);
  RegisterClassInfo<TKoComponent, TComponent>("TKoComponent");
  RegisterClassInfo<TKoNonVisualComponent, TKoComponent>("TKoNonVisualComponent");
  return true;
}();

} // namespace
