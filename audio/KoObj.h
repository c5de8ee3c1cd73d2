#pragma once
// Base classes of the component library, the bevel description every visual
// library control owns, and the library's numbered messages.

#include "platform/rtl/Colors.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/ControlTypes.h"
#include "platform/rtl/Persistent.h"

#include <array>
#include <cstdint>
#include <string>

using TBevelWidth = std::int32_t;
using TBorderWidth = std::int32_t;

// A persistent object with an update count: OnChange fires when a change is
// made outside BeginUpdate/EndUpdate, or once at the outermost EndUpdate.
class TKoObject : public TPersistent {
public:
  void BeginUpdate();
  // An EndUpdate without a matching BeginUpdate is ignored, so that an
  // unbalanced call cannot silence the object for good.
  void EndUpdate();
  std::int32_t UpdateCount() const { return FUpdateCount; }

  TNotifyEvent OnChange;

protected:
  // True on the first BeginUpdate, False on the last EndUpdate (which then
  // reports the change).
  virtual void SetUpdating(bool updating);
  virtual void DoChange();

private:
  std::int32_t FUpdateCount = 0;
};

// Keeps BeginUpdate/EndUpdate balanced when a change in between throws.
class TKoUpdateScope {
public:
  explicit TKoUpdateScope(TKoObject& object) : FObject(object) { FObject.BeginUpdate(); }
  ~TKoUpdateScope() { FObject.EndUpdate(); }
  TKoUpdateScope(const TKoUpdateScope&) = delete;
  TKoUpdateScope& operator=(const TKoUpdateScope&) = delete;

private:
  TKoObject& FObject;
};

// The indexes of TKoBevel's six colours.
enum TKoBevelColorIndex : std::uint8_t {
  bciBorder,
  bciBorderSpace,
  bciInnerLight,
  bciInnerShadow,
  bciOuterLight,
  bciOuterShadow
};

// How a control's edge is drawn: an optional single border, an outer bevel,
// a border band, an inner bevel and a spacing band, from outside in.
class TKoBevel : public TKoObject {
public:
  TKoBevel();

  void Assign(TPersistent* source) override;

  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  TBevelWidth BevelInnerWidth() const { return FBevelInnerWidth; }
  void SetBevelInnerWidth(TBevelWidth value);
  TBevelWidth BevelOuterWidth() const { return FBevelOuterWidth; }
  void SetBevelOuterWidth(TBevelWidth value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  TBorderWidth BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(TBorderWidth value);
  TBorderWidth BorderSpace() const { return FBorderSpace; }
  void SetBorderSpace(TBorderWidth value);

  TColor GetColor(TKoBevelColorIndex index) const { return FColors[index]; }
  void SetColor(TKoBevelColorIndex index, TColor value);
  TColor BorderColor() const { return GetColor(bciBorder); }
  void SetBorderColor(TColor value) { SetColor(bciBorder, value); }
  TColor BorderSpaceColor() const { return GetColor(bciBorderSpace); }
  void SetBorderSpaceColor(TColor value) { SetColor(bciBorderSpace, value); }
  TColor InnerLightColor() const { return GetColor(bciInnerLight); }
  void SetInnerLightColor(TColor value) { SetColor(bciInnerLight, value); }
  TColor InnerShadowColor() const { return GetColor(bciInnerShadow); }
  void SetInnerShadowColor(TColor value) { SetColor(bciInnerShadow, value); }
  TColor OuterLightColor() const { return GetColor(bciOuterLight); }
  void SetOuterLightColor(TColor value) { SetColor(bciOuterLight, value); }
  TColor OuterShadowColor() const { return GetColor(bciOuterShadow); }
  void SetOuterShadowColor(TColor value) { SetColor(bciOuterShadow, value); }

  // The width of everything the bevel draws on one side.
  std::int32_t GetTotalWidth() const;

private:
  template <class V>
  void Store(V& field, V value);

  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvLowered;
  TBevelWidth FBevelInnerWidth = 1;
  TBevelWidth FBevelOuterWidth = 1;
  TBorderStyle FBorderStyle = bsNone;
  TBorderWidth FBorderWidth = 0;
  TBorderWidth FBorderSpace = 0;
  std::array<TColor, 6> FColors{clBtnFace, clBlack, clBtnHighlight, clBtnShadow, clBtnHighlight, clBtnShadow};
};

class TKoComponent : public TComponent {
public:
  using TComponent::TComponent;
  void SetDesigning(bool value) override;
};

// The base of every non-visual component of the library.
class TKoNonVisualComponent : public TKoComponent {
public:
  using TKoComponent::TKoComponent;
};

// The library message n: the string resource 28000 + n, "" when there is none.
std::string LoadResStr(std::int32_t n);
