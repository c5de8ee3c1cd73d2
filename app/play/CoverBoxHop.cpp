/*
 * Picks the box's next corner from its place and counts blank-screen seconds until a hop is due.
 */
#include "app/play/CoverBoxHop.h"

TBoxPlace NextBoxCorner(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t boxWidth,
                        std::int32_t boxHeight, TBoxPlace box) {
  const bool leftNear = box.Left <= BoxEdgeDistance;
  const bool topNear = box.Top <= BoxEdgeDistance;
  const std::int32_t right = screenWidth - boxWidth - BoxEdgeDistance;
  const std::int32_t bottom = screenHeight - boxHeight - BoxEdgeDistance;
  // A box at (80, 80) goes to the top-right. One near the top alone goes to the bottom-right, one
  // near neither edge to the bottom-left, and one near the left alone back to the top-left.
  if (leftNear && topNear) return {right, BoxEdgeDistance};
  if (topNear) return {right, bottom};
  if (!leftNear) return {BoxEdgeDistance, bottom};
  return {BoxEdgeDistance, BoxEdgeDistance};
}

bool TCoverBoxHop::Tick(bool blankScreenShowing) {
  if (!blankScreenShowing) return false;
  // The count is kept while the blank screen is hidden, and the hop comes on its 61st counted
  // tick.
  if (++FCount < BoxHopTicks) return false;
  FCount = 0;
  return true;
}
