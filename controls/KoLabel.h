#pragma once
// A label whose caption stands out: a highlight and a shadow copy offset in
// chosen directions (raised, sunken, shadowed or flying text), each
// optionally extruded, the text optionally rotated and filled with a
// bitmap texture; as a button it sinks while pressed.

#include "controls/KoObjVis.h"
#include "platform/rtl/ControlTypes.h"

#include <cstdint>
#include <memory>

class TBitmap;

enum TKoLabelDirection : std::uint8_t {
  ldNone,
  ldUp,
  ldUpRight,
  ldRight,
  ldDownRight,
  ldDown,
  ldDownLeft,
  ldLeft,
  ldUpLeft
};
inline constexpr const char* KoLabelDirectionNames[] = {"ldNone",      "ldUp",   "ldUpRight",
                                                        "ldRight",     "ldDownRight", "ldDown",
                                                        "ldDownLeft",  "ldLeft", "ldUpLeft"};

// loNormal: one copy at the full depth; loExtrude: one at every step.
enum TKoLabelOption : std::uint8_t { loNormal, loExtrude };
inline constexpr const char* KoLabelOptionNames[] = {"loNormal", "loExtrude"};

enum TKoLabelStyle : std::uint8_t { lsNone, lsCustom, lsRaised, lsSunken, lsShadow, lsFlying };
inline constexpr const char* KoLabelStyleNames[] = {"lsNone",   "lsCustom", "lsRaised",
                                                    "lsSunken", "lsShadow", "lsFlying"};

// 0..20 pixels.
using TKoLabelDepth = std::int32_t;
// 0..360 degrees.
using TKoAngle = std::int32_t;

class TKoLabel : public TKoGraphicControl {
public:
  explicit TKoLabel(TComponent* owner);
  ~TKoLabel() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  // The letters' texture; empty draws them in the font colour.
  TBitmap* Bitmap() const { return FBitmap.get(); }
  void SetBitmap(TBitmap* value);

  TKoLabelDepth DepthHighlight() const { return FDepth[0]; }
  void SetDepthHighlight(TKoLabelDepth value) { SetDepth(0, value); }
  TKoLabelDepth DepthShadow() const { return FDepth[1]; }
  void SetDepthShadow(TKoLabelDepth value) { SetDepth(1, value); }
  TKoLabelDirection DirectionHighlight() const { return FDirection[0]; }
  void SetDirectionHighlight(TKoLabelDirection value) { SetDirection(0, value); }
  TKoLabelDirection DirectionShadow() const { return FDirection[1]; }
  void SetDirectionShadow(TKoLabelDirection value) { SetDirection(1, value); }
  TColor ColourHighlight() const { return FColour[0]; }
  void SetColourHighlight(TColor value) { SetColour(0, value); }
  TColor ColourShadow() const { return FColour[1]; }
  void SetColourShadow(TColor value) { SetColour(1, value); }
  TKoLabelOption StyleHighlight() const { return FOption[0]; }
  void SetStyleHighlight(TKoLabelOption value) { SetOption(0, value); }
  TKoLabelOption StyleShadow() const { return FOption[1]; }
  void SetStyleShadow(TKoLabelOption value) { SetOption(1, value); }

  // A preset of directions, depths and highlight colour; setting a depth
  // or direction by hand makes it lsCustom. While a layout is read these
  // setters only store, so the layout's values stand.
  TKoLabelStyle EffectStyle() const { return FEffectStyle; }
  void SetEffectStyle(TKoLabelStyle value);
  bool AsButton() const { return FAsButton; }
  void SetAsButton(bool value);
  TKoAngle Angle() const { return FAngle; }
  void SetAngle(TKoAngle value);

protected:
  void Paint() override;
  void TextChanged() override { Invalidate(); }
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;

private:
  void SetDepth(int pass, TKoLabelDepth value);
  void SetDirection(int pass, TKoLabelDirection value);
  void SetColour(int pass, TColor value);
  void SetOption(int pass, TKoLabelOption value);
  void BecomeCustom();
  // Directions and depths of a preset, without touching the colours (a
  // button's press and release switch between raised and sunken so).
  void ApplyPreset(TKoLabelStyle style);
  // The button's look: sunken while pressed inside.
  void ShowPressed(bool pressed);
  bool InsideClient(std::int32_t x, std::int32_t y) const;
  // Draws the caption once in color with its layout shifted by (dx, dy).
  void DrawCaption(TCanvas& canvas, std::int32_t dx, std::int32_t dy, TColor color);
  void DrawFace(TCanvas& canvas, std::int32_t dx, std::int32_t dy);

  TAlignment FAlignment = taLeftJustify;
  std::unique_ptr<TBitmap> FBitmap;
  TKoLabelDepth FDepth[2] = {1, 1};
  TKoLabelDirection FDirection[2] = {ldUpLeft, ldDownRight};
  TColor FColour[2] = {clWhite, clGray};
  TKoLabelOption FOption[2] = {loNormal, loNormal};
  TKoLabelStyle FEffectStyle = lsRaised;
  bool FApplyingStyle = false;
  bool FAsButton = false;
  TKoAngle FAngle = 0;
  long double FCos = 1;
  long double FSin = 0;
  // The extent of the effect around the text, from the current offsets.
  std::int32_t FLo = 0;
  std::int32_t FHi = 0;
};
