#pragma once
// Panels and the picture control.

#include "platform/gui/Controls.h"
#include "platform/gui/Picture.h"
#include "platform/rtl/ControlTypes.h"

#include <cstdint>
#include <memory>

// A container that paints its own bevels: an outer bevel, a border of
// BorderWidth in Color and an inner bevel (each bevel BevelWidth wide,
// lowered in shadow/highlight, raised the other way round), the inside in
// Color and the caption on one line, vertically centred, aligned by
// Alignment. Children are aligned inside the bevels and the border.
class TCustomPanel : public TCustomControl {
public:
  explicit TCustomPanel(TComponent* owner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  // Values below 1 become 1.
  std::int32_t BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(std::int32_t value);
  // Values below 0 become 0.
  std::int32_t BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(std::int32_t value);

  void AdjustClientRect(TRect& rect) override;

protected:
  void Paint() override;
  void TextChanged() override { Invalidate(); }

private:
  void BordersChanged();

  TAlignment FAlignment = taCenter;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  std::int32_t FBevelWidth = 1;
  std::int32_t FBorderWidth = 0;
};

class TPanel : public TCustomPanel {
public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

// Shows a picture: at its own size from the top left, centred (Center) or
// stretched over the control (Stretch); with Transparent the picture's
// transparent colour lets the parent show through. AutoSize makes the
// control as large as the picture.
class TImage : public TGraphicControl {
public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(TPicture* value) { FPicture->Assign(value); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value);
  bool Center() const { return FCenter; }
  void SetCenter(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);

protected:
  void Paint() override;

private:
  void PictureChanged();
  TRect DestRect() const;

  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FTransparent = false;
  bool FAutoSize = false;
};
