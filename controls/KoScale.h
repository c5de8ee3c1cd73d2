#pragma once
// A row of tick marks along one edge of a rectangle, drawn on a canvas the
// owning control hands over (the scale beside a slider's groove). Every
// EnlargeEvery-th tick is Size long, the others half as long; ticks are
// flat in Color (in up to three zones) or etched, optionally joined by a
// connecting line.

#include "platform/gui/Canvas.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Persistent.h"

#include <cstdint>

TUNEBARN_DECLARE_EXCEPTION(EKoScaleError, Exception);

enum TKoScaleStyle : std::uint8_t { stColor, stLowered, stRaised };
inline constexpr const char* KoScaleStyleNames[] = {"stColor", "stLowered", "stRaised"};
enum TKoScaleOrigin : std::uint8_t { soInner, soOuter };
inline constexpr const char* KoScaleOriginNames[] = {"soInner", "soOuter"};

class TKoCustomScale : public TPersistent {
public:
  void Assign(TPersistent* source) override;

  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  // Sets all three zone colours.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TKoScaleStyle Style() const { return FStyle; }
  void SetStyle(TKoScaleStyle value);
  // At least 2.
  std::int32_t TickCount() const { return FTickCount; }
  void SetTickCount(std::int32_t value);
  // At least 1.
  std::int32_t EnlargeEvery() const { return FEnlargeEvery; }
  void SetEnlargeEvery(std::int32_t value);
  // Tick length in pixels, at least 1.
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t value);
  TKoScaleOrigin Origin() const { return FOrigin; }
  void SetOrigin(TKoScaleOrigin value);
  bool Connect() const { return FConnect; }
  void SetConnect(bool value);

  // The zones (flat style only): ticks up to Point1 in Color, up to Point2
  // in Color2, beyond in Color3. Stored as given; the owner sets them.
  TColor Color2() const { return FColor2; }
  void SetColor2(TColor value) { FColor2 = value; }
  TColor Color3() const { return FColor3; }
  void SetColor3(TColor value) { FColor3 = value; }
  std::int32_t Point1() const { return FPoint1; }
  void SetPoint1(std::int32_t value) { FPoint1 = value; }
  std::int32_t Point2() const { return FPoint2; }
  void SetPoint2(std::int32_t value) { FPoint2 = value; }

  // The canvas Draw draws on (not owned).
  TCanvas* Canvas() const { return FCanvas; }
  void SetCanvas(TCanvas* value) { FCanvas = value; }

  // The thickness the scale needs.
  std::int32_t Extent() const;
  // Draws along rect; side chooses the edge the ticks grow from together
  // with Origin. Raises EKoScaleError without a canvas.
  void Draw(const TRect& rect, bool side);

  TNotifyEvent OnChange;

protected:
  virtual void Changed();

private:
  void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TColor color);

  bool FVisible = true;
  TColor FColor = 0;
  TColor FColor2 = 0;
  TColor FColor3 = 0;
  std::int32_t FPoint1 = 0;
  std::int32_t FPoint2 = 0;
  TCanvas* FCanvas = nullptr;
  TKoScaleStyle FStyle = stColor;
  std::int32_t FTickCount = 11;
  std::int32_t FEnlargeEvery = 5;
  std::int32_t FSize = 7;
  TKoScaleOrigin FOrigin = soInner;
  bool FConnect = false;
};

class TKoScale : public TKoCustomScale {};
