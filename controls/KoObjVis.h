#pragma once
// The visual side of the library's bases: painting a TKoBevel, and the three
// control bases (windowed, panel, windowless) that own one bevel each and
// repaint when it changes.

#include "audio/KoObj.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ExtCtrls.h"

#include <cstdint>
#include <functional>
#include <memory>

// Draws the bevel inside rect, from outside in: the single border, the outer
// bevel, the border band (only skipped over when drawBorder is false), the
// inner bevel and the spacing band. A bvSpace bevel takes its width without
// drawing, so innerRect always equals rect shrunk by GetTotalWidth on every
// side.
void PaintBevel(const TKoBevel& bevel, TCanvas& canvas, TRect rect, TRect& innerRect, bool drawBorder);

// The bevel a control owns: created with the control, its changes reported
// to the control, and assigned by copying.
class TKoBevelOwner {
public:
  TKoBevel* Bevel() const { return FBevel.get(); }
  // Copies value into the owned bevel (one change notice).
  void SetBevel(TKoBevel* value) { FBevel->Assign(value); }
  // What the bevel takes on each side.
  std::int32_t BevelExtent() const { return FBevel ? FBevel->GetTotalWidth() : 0; }
  // (0, 0, Width, Height) shrunk by BevelExtent on every side.
  TRect BevelClientRect() const;

protected:
  TKoBevelOwner(const TControl& control, std::function<void()> changed);
  ~TKoBevelOwner();
  TKoBevelOwner(const TKoBevelOwner&) = delete;
  TKoBevelOwner& operator=(const TKoBevelOwner&) = delete;

private:
  const TControl& FControl;
  std::unique_ptr<TKoBevel> FBevel;
};

// A windowed control that paints its bevel and fills the inside with Color.
class TKoCustomControl : public TCustomControl, public TKoBevelOwner {
public:
  explicit TKoCustomControl(TComponent* owner);

  void SetDesigning(bool value) override;

protected:
  void Paint() override;
  // A change of the control's look: repaints.
  virtual void Changed() { Invalidate(); }
};

// A panel whose edge is its TKoBevel (the framework panel's own bevels and
// border stay off); its children are aligned inside the bevel.
class TKoCustomPanel : public TCustomPanel, public TKoBevelOwner {
public:
  using TPanelPaintEvent = std::function<void(TObject* Sender)>;
  using TPaintBackgroundEvent = std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& Rect)>;

  explicit TKoCustomPanel(TComponent* owner);

  void SetDesigning(bool value) override;
  void AlignControls(TControl* control, TRect& rect) override;

  // Whether PaintBevel draws the border band (True) or leaves it unpainted.
  bool DrawBorder() const { return FDrawBorder; }
  void SetDrawBorder(bool value);

  // rect's corners from client to screen coordinates.
  TRect ClientToScreenRect(const TRect& rect) const;

  // When assigned, paints the whole panel instead of bevel, background and
  // caption.
  TPanelPaintEvent OnCustomPaint;
  // When assigned, paints the area inside the bevel instead of the Color fill.
  TPaintBackgroundEvent OnPaintBackground;

protected:
  void Paint() override;
  virtual void Changed() { Invalidate(); }

private:
  void BevelChanged();
  void PaintCaption(TCanvas& canvas, TRect rect);

  bool FDrawBorder = true;
};

// A windowless control that paints its bevel and, unless Transparent, fills
// the inside with Color.
class TKoGraphicControl : public TGraphicControl, public TKoBevelOwner {
public:
  explicit TKoGraphicControl(TComponent* owner);

  void SetDesigning(bool value) override;

  // True leaves the inside unpainted, so the parent shows through.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);

protected:
  void Paint() override;
  virtual void Changed() { Invalidate(); }

private:
  bool FTransparent = false;
};
