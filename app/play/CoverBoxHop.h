#pragma once
// The floating cover box's hop while the blank screen shows: once a
// minute it moves to the next corner of the screen, clockwise, so that no
// spot of the screen shows the same picture for long.
//
// GUI thread only.

#include <cstdint>

// The box keeps this far from the screen's edges, in pixels.
inline constexpr std::int32_t BoxEdgeDistance = 80;
// The box moves on every this many-th tick of the 1 s tick.
inline constexpr std::int32_t BoxHopTicks = 61;

struct TBoxPlace {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  friend bool operator==(const TBoxPlace&, const TBoxPlace&) = default;
};

// The corner after the one the box is in, clockwise: top-left, top-right,
// bottom-right, bottom-left. A side counts as near when the box is at most
// BoxEdgeDistance from the screen's left or top edge; a box anywhere else
// counts as in the corner its two sides give.
TBoxPlace NextBoxCorner(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t boxWidth,
                        std::int32_t boxHeight, TBoxPlace box);

class TCoverBoxHop {
public:
  // Ticks since the box last moved.
  std::int32_t Count() const { return FCount; }
  // One second of the 1 s tick. Counts only while the blank screen shows;
  // true when the box moves now.
  bool Tick(bool blankScreenShowing);

private:
  std::int32_t FCount = 0;
};
