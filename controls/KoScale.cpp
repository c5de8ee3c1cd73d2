/*
 * Implements the tick-mark scale. Each setter clamps and stores its value and calls Changed only
 * when the value differs; Changed raises OnChange, so the owner learns of every property change.
 * Draw needs the canvas the owner lends through SetCanvas and throws EKoScaleError without one. It
 * picks the axis from the rectangle's shape, draws the optional connecting line, then spaces the
 * ticks evenly from end to end. Every stroke goes through Line, which draws either flat or etched.
 */
#include "controls/KoScale.h"

#include "controls/KoCtlUtil.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The upper bound for the setter clamps, so only the lower bound ever takes effect.
constexpr std::int32_t MaxInt = std::numeric_limits<std::int32_t>::max();

} // namespace

// Owners hook OnChange and repaint from it.
void TKoCustomScale::Changed() {
  if (OnChange) OnChange(this);
}

void TKoCustomScale::SetVisible(bool value) {
  if (KoUtils::StoreChanged(FVisible, value)) Changed();
}

// Setting one colour overwrites both zone colours, which turns the zones off in Draw. It returns
// early only when all three colours already hold the value.
void TKoCustomScale::SetColor(TColor value) {
  if (FColor == value && FColor2 == value && FColor3 == value) return;
  FColor = FColor2 = FColor3 = value;
  Changed();
}

void TKoCustomScale::SetStyle(TKoScaleStyle value) {
  if (KoUtils::StoreChanged(FStyle, value)) Changed();
}

void TKoCustomScale::SetTickCount(std::int32_t value) {
  // Draw divides by FTickCount - 1, so at least 2 ticks are kept. SetTickCount(0) stores 2.
  if (KoUtils::StoreChanged(FTickCount, std::clamp(value, 2, MaxInt))) Changed();
}

// Draw takes i % FEnlargeEvery, so 0 is raised to 1.
void TKoCustomScale::SetEnlargeEvery(std::int32_t value) {
  if (KoUtils::StoreChanged(FEnlargeEvery, std::clamp(value, 1, MaxInt))) Changed();
}

void TKoCustomScale::SetSize(std::int32_t value) {
  if (KoUtils::StoreChanged(FSize, std::clamp(value, 1, MaxInt))) Changed();
}

void TKoCustomScale::SetOrigin(TKoScaleOrigin value) {
  if (KoUtils::StoreChanged(FOrigin, value)) Changed();
}

void TKoCustomScale::SetConnect(bool value) {
  if (KoUtils::StoreChanged(FConnect, value)) Changed();
}

// Copies the streamed properties and raises Changed once. Color2, Color3, the zone points and the
// canvas keep their own values. Sources that are not scales go to TPersistent::Assign.
void TKoCustomScale::Assign(TPersistent* source) {
  auto* scale = dynamic_cast<TKoCustomScale*>(source);
  if (!scale) return TPersistent::Assign(source);
  FVisible = scale->FVisible;
  FColor = scale->FColor;
  FStyle = scale->FStyle;
  FTickCount = scale->FTickCount;
  FEnlargeEvery = scale->FEnlargeEvery;
  FSize = scale->FSize;
  FOrigin = scale->FOrigin;
  FConnect = scale->FConnect;
  Changed();
}

// Adds the connecting line's thickness to the tick length: 1 pixel when flat, 2 when etched. Size
// 7, etched and connected gives 9.
std::int32_t TKoCustomScale::Extent() const {
  std::int32_t extent = FSize;
  if (FConnect) extent += FStyle == stColor ? 1 : 2;
  return extent;
}

// One line in the style: flat in its colour, or etched as a dark and a
// light line one pixel apart across it.
void TKoCustomScale::Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TColor color) {
  if (!FCanvas) throw EKoScaleError("Canvas needed for this operation");
  const auto draw = [this](std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, TColor c) {
    FCanvas->Pen()->SetColor(c);
    FCanvas->MoveTo(ax, ay);
    FCanvas->LineTo(bx, by);
  };
  // An etched line is drawn twice, the second copy shifted one pixel across its direction. Lowered
  // draws black then white; raised draws white then black.
  if (FStyle == stColor) return draw(x1, y1, x2, y2, color);
  const bool vertical = x1 == x2;
  const std::int32_t dx = vertical ? 1 : 0;
  const std::int32_t dy = vertical ? 0 : 1;
  const TColor first = FStyle == stLowered ? clBlack : clWhite;
  const TColor second = FStyle == stLowered ? clWhite : clBlack;
  draw(x1, y1, x2, y2, first);
  draw(x1 + dx, y1 + dy, x2 + dx, y2 + dy, second);
}

void TKoCustomScale::Draw(const TRect& rect, bool side) {
  if (!FCanvas) throw EKoScaleError("Canvas needed for this operation");
  FCanvas->Pen()->SetStyle(psSolid);
  FCanvas->Pen()->SetMode(pmCopy);
  FCanvas->Pen()->SetWidth(1);
  // A square rectangle counts as vertical.
  const bool horizontal = rect.Height() < rect.Width();
  const double length = horizontal ? rect.Width() : rect.Height();
  // Zones apply only in flat style, with differing colours and with 0 <= Point1 <= Point2 <=
  // TickCount.
  const bool zones = !(FColor == FColor2 && FColor2 == FColor3) && FPoint1 >= 0 && FPoint2 >= FPoint1 &&
                     FPoint1 <= FTickCount && FPoint2 <= FTickCount && FStyle == stColor;
  // Example: Point1 3 of 11 ticks on a 200-pixel length gives t1 ≈ 54.5. Ticks fall every 20
  // pixels, so tick 2 at 40 keeps Color and tick 3 at 60 takes Color2.
  const double t1 = zones ? static_cast<double>(FPoint1) / FTickCount * length : 0;
  const double t2 = zones ? static_cast<double>(FPoint2) / FTickCount * length : 0;
  // Growing from the bottom (vertical: right) edge, else from the top (left).
  const bool fromFar = (FOrigin == soInner) == side;
  // The extra pixel the etched connecting line takes, which shifts the connecting line and the
  // vertical ticks.
  const std::int32_t c = FConnect && FStyle != stColor ? 1 : 0;

  if (FConnect) {
    std::int32_t x1, y1, x2, y2;
    if (horizontal) {
      y1 = y2 = fromFar ? rect.Bottom - c : rect.Top - 1;
      x1 = rect.Left;
      x2 = rect.Right + 1;
    } else {
      x1 = x2 = fromFar ? rect.Right - 1 - c : rect.Left;
      y1 = rect.Top + 1;
      y2 = rect.Bottom + 1;
    }
    // The connecting line is split into three segments at the truncated zone boundaries.
    if (zones) {
      const std::int32_t a = static_cast<std::int32_t>(t1);
      const std::int32_t b = static_cast<std::int32_t>(t2);
      if (horizontal) {
        Line(x1, y1, rect.Left + a, y1, FColor);
        Line(rect.Left + a, y1, rect.Left + b, y1, FColor2);
        Line(rect.Left + b, y1, x2, y2, FColor3);
      } else {
        Line(x1, y1, x1, rect.Top + 1 + a, FColor);
        Line(x1, rect.Top + 1 + a, x1, rect.Top + 1 + b, FColor2);
        Line(x1, rect.Top + 1 + b, x2, y2, FColor3);
      }
    } else {
      Line(x1, y1, x2, y2, FColor);
    }
  }

  // Tick i sits at i * length / (TickCount - 1), so the first and last ticks fall on the ends.
  // Tick 0 and every EnlargeEvery-th tick are full length; the others are Size / 2, which is 0
  // when Size is 1.
  for (std::int32_t i = 0; i < FTickCount; ++i) {
    const double p = i * length / (FTickCount - 1);
    const std::int32_t tick = i % FEnlargeEvery == 0 ? FSize : FSize / 2;
    const TColor color = !zones ? FColor : p <= t1 ? FColor : p <= t2 ? FColor2 : FColor3;
    if (horizontal) {
      // Horizontal positions are truncated, while vertical ones are rounded.
      const std::int32_t x = static_cast<std::int32_t>(std::trunc(rect.Left + p));
      if (fromFar)
        Line(x, rect.Bottom - tick, x, rect.Bottom, color);
      else
        Line(x, rect.Top, x, rect.Top + tick, color);
    } else {
      // Round to nearest with ties to even, as the platform's Round does.
      const std::int32_t y = static_cast<std::int32_t>(std::nearbyint(rect.Top + p));
      if (fromFar)
        Line(rect.Right - c - tick, y, rect.Right - c, y, color);
      else
        Line(rect.Left + c, y, rect.Left + c + tick, y, color);
    }
  }
}

namespace {

// Runs once during static initialisation and records the streamed properties with their defaults.
const bool registered = [] {
  RegisterClassInfo<TKoCustomScale, TPersistent>("TKoCustomScale");
  RegisterClassInfo<TKoScale, TKoCustomScale>("TKoScale")
      // Owners change Visible, Origin and Connect from their own defaults,
      // so these are always written.
      .Bool("Visible", &TKoScale::Visible, &TKoScale::SetVisible)
      .Color("Color", &TKoScale::Color, &TKoScale::SetColor, 0)
      .Enum("Style", &TKoScale::Style, &TKoScale::SetStyle, KoScaleStyleNames, stColor)
      .Integer("TickCount", &TKoScale::TickCount, &TKoScale::SetTickCount, 11)
      .Integer("EnlargeEvery", &TKoScale::EnlargeEvery, &TKoScale::SetEnlargeEvery, 5)
      .Integer("Size", &TKoScale::Size, &TKoScale::SetSize, 7)
      .Enum("Origin", &TKoScale::Origin, &TKoScale::SetOrigin, KoScaleOriginNames)
      .Bool("Connect", &TKoScale::Connect, &TKoScale::SetConnect);
  return true;
}();

} // namespace
