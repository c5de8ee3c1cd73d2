/*
 * Pure layout arithmetic for the main window: callers pass current sizes and get back the geometry
 * of the library, playlist and filler panels, the order of the two visualisations, grey shades and
 * the placement of secondary boxes. Nothing here touches a control; callers apply the returned
 * structs. ArrangeCDLibraryDisplay and PlayListViewResize keep the last size they handled in a
 * reference argument and recompute only the dimension that changed, so each must be handed the
 * same stored state every call.
 */
#include "app/forms/WindowArrangement.h"

#include <algorithm>

namespace {

// The list in a view panel starts below the panel's 29-pixel heading.
constexpr std::int32_t ListHeadingHeight = 29;

// Negative when width exceeds room; for example, room 100 and width 40 give 30.
std::int32_t Centred(std::int32_t room, std::int32_t width) noexcept { return (room - width) / 2; }

} // namespace

std::int32_t FillerPanelWidth(std::int32_t clientWidth, std::int32_t playerWidth) noexcept {
  return clientWidth - playerWidth;
}

TPlayListPanelGeometry ArrangePlayListDisplay(std::int32_t clientWidth, std::int32_t clientHeight,
                                              std::int32_t playerHeight) noexcept {
  return {playerHeight, clientHeight - playerHeight, clientWidth};
}

// Height and width are handled apart, each only when it differs from arranged; for example, client
// height 600 and player 100 give library 500 and Panel9 450, and if Panel9 was 400 the change of
// 50 turns a Panel10 of 300 into 350, split into album 116 and track 350-116-5=229.
TLibraryArrangement ArrangeCDLibraryDisplay(const TLibraryPanelSizes& sizes, TArrangedClient& arranged) noexcept {
  TLibraryArrangement a;
  if (sizes.ClientHeight != arranged.Height) {
    arranged.Height = sizes.ClientHeight;
    a.HeightChanged = true;
    a.LibraryTop = sizes.PlayerHeight;
    a.LibraryHeight = sizes.ClientHeight - sizes.PlayerHeight;
    a.Panel9Height = a.LibraryHeight - 50;
    const std::int32_t panel9Change = a.Panel9Height - sizes.Panel9Height;
    const std::int32_t panel10Height = sizes.Panel10Height + panel9Change;
    a.AlbumViewHeight = panel10Height / 3;
    a.TrackViewHeight = panel10Height - a.AlbumViewHeight - 5;
    a.ArtistListHeight = sizes.ArtistViewHeight + panel9Change - ListHeadingHeight;
    a.AlbumListHeight = a.AlbumViewHeight - ListHeadingHeight;
    a.TrackListHeight = a.TrackViewHeight - ListHeadingHeight;
  }
  if (sizes.ClientWidth != arranged.Width) {
    arranged.Width = sizes.ClientWidth;
    a.WidthChanged = true;
    a.LibraryWidth = sizes.ClientWidth;
    a.UserSelectionWidth = a.LibraryWidth - sizes.UserSelectionLeft - 8;
    a.Border1Width = a.UserSelectionWidth - 40;
    a.UsersRightLeft = sizes.Border1Left + a.Border1Width - 4;
    a.UserButtonWindowWidth = a.Border1Width - 8;
  }
  return a;
}

// Tracks need 450 pixels and time 400; the button panel is centred between labelRight and the
// leftmost visible item. For example, width 420 hides tracks and puts time at 338, so labelRight
// 100 and panel 100 give 100+69+2=171.
TPlayListHeaderLayout PlayListHeaderPanelResize(std::int32_t headerWidth, std::int32_t labelRight,
                                                std::int32_t buttonPanelWidth) noexcept {
  TPlayListHeaderLayout h;
  h.TracksVisible = headerWidth >= 450;
  h.TimeVisible = headerWidth >= 400;
  h.TimeLeft = headerWidth - 82;
  h.TracksLeft = h.TimeLeft - 50;
  const std::int32_t bound = h.TracksVisible ? h.TracksLeft : h.TimeVisible ? h.TimeLeft : headerWidth;
  h.ButtonPanelLeft = labelRight + Centred(bound - labelRight, buttonPanelWidth) + 2;
  return h;
}

// An unchanged width returns at once without setting Changed. For example, width 500 with columns
// 0 and 4 at 30 and 60 gives artist and album 100 each and track 500-30-100-100-60-20=190.
TPlayListColumns PlayListViewResize(std::int32_t listWidth, std::int32_t& lastWidth, std::int32_t column0Width,
                                    std::int32_t column4Width) noexcept {
  TPlayListColumns c;
  if (listWidth == lastWidth) return c;
  lastWidth = listWidth;
  c.Changed = true;
  c.Artist = listWidth / 5;
  c.Album = listWidth / 5;
  c.Track = listWidth - column0Width - c.Artist - c.Album - column4Width - 20;
  return c;
}

namespace {

// StepVisual1 cycles 1, 2, 3 and sends any other value to 1; StepVisual2 cycles 0 to 3 and sends
// out-of-range values to 0.
std::int32_t StepVisual1(std::int32_t visual) noexcept { return visual == 1 ? 2 : visual == 2 ? 3 : 1; }
std::int32_t StepVisual2(std::int32_t visual) noexcept { return visual >= 0 && visual < 3 ? visual + 1 : 0; }

} // namespace

// Advancing skips the visual panel 2 shows only when that panel is visible: 1 with Visual2 at 2
// steps to 2, clashes, then steps to 3. Any clash left blanks panel 2.
TVisuals ShowVisual1(TVisuals visuals, bool advance, bool panel2Visible) noexcept {
  if (advance) {
    visuals.Visual1 = StepVisual1(visuals.Visual1);
    if (panel2Visible && visuals.Visual1 == visuals.Visual2) visuals.Visual1 = StepVisual1(visuals.Visual1);
  }
  if (visuals.Visual1 == visuals.Visual2) visuals.Visual2 = vsBlank;
  return visuals;
}

TVisuals ShowVisual2(TVisuals visuals, bool advance) noexcept {
  if (advance) {
    visuals.Visual2 = StepVisual2(visuals.Visual2);
    if (visuals.Visual2 == visuals.Visual1) visuals.Visual2 = StepVisual2(visuals.Visual2);
  }
  if (visuals.Visual2 == visuals.Visual1) visuals.Visual2 = vsBlank;
  return visuals;
}

// Only clock, spectrum and cover move the bounds; a cover on panel 1 fills the whole client area.
TBounds VisualBounds(std::int32_t panel, std::int32_t visual, std::int32_t clientWidth, std::int32_t clientHeight,
                     const TBounds& current) noexcept {
  TBounds b = current;
  const bool first = panel == 1;
  switch (visual) {
  case vsClock:
    b.Left = Centred(clientWidth, current.Width);
    break;
  case vsSpectrum: {
    const std::int32_t margin = first ? 8 : 12;
    b.Left = margin;
    b.Width = clientWidth - 2 * margin;
    break;
  }
  case vsCover:
    if (first) {
      b = {0, 0, clientWidth, clientHeight};
    } else {
      b.Top = 2;
      b.Height = clientHeight - 4;
      b.Left = Centred(clientWidth, current.Width);
    }
    break;
  default:
    break;
  }
  return b;
}

// Below 167 pixels the second visual stays hidden and the bounds come back unchanged; 200 gives a
// width of 184 and a blank of 182.
TFillerLayout FillerPanelResize(std::int32_t fillerWidth, std::int32_t visual2, const TBounds& visualBounds) noexcept {
  TFillerLayout f;
  f.Visual = visualBounds;
  if (fillerWidth < 167) return f;
  f.Visual2Visible = true;
  f.Visual2Width = fillerWidth - 16;
  f.BlankWidth = f.Visual2Width - 2;
  if (visual2 == vsClock || visual2 == vsCover) f.Visual.Left = Centred(f.Visual2Width, visualBounds.Width);
  if (visual2 == vsSpectrum) f.Visual.Width = f.Visual2Width - 2 * visualBounds.Left;
  return f;
}

// Spectrum kinds cycle 1, 3, 2; anything else restarts at 1.
std::int32_t NextSpectrumKind(std::int32_t kind) noexcept {
  switch (kind) {
  case 1: return 3;
  case 3: return 2;
  default: return 1;
  }
}

std::uint32_t Grey(std::int32_t level) noexcept {
  const auto g = static_cast<std::uint32_t>(std::clamp(level, 0, 255));
  return g | (g << 8) | (g << 16);
}

// Position 250 gives 250, a lighter 255 after clamping and a darker 235.
TGreyShades ColourChange(std::int32_t position) noexcept {
  return {Grey(position), Grey(position + 35), Grey(position - 15)};
}

// Compact when the noted width and height are both less than the restored ones plus 8.
TBounds RestoredBounds(std::int32_t notedWidth, std::int32_t notedHeight, const TBounds& restored) noexcept {
  if (notedWidth < restored.Width + 8 && notedHeight < restored.Height + 8) return CompactBounds;
  return restored;
}

// A box off the window is pulled back: left to 10, top to 40 pixels above the height that fits.
TBounds CoverBoxBounds(const TBounds& box, std::int32_t windowWidth, std::int32_t windowHeight) noexcept {
  TBounds b = box;
  if (b.Left < 1 || b.Left + b.Width > windowWidth) b.Left = 10;
  if (b.Top < 1 || b.Top + b.Height > windowHeight) b.Top = windowHeight - b.Height - 40;
  return b;
}

namespace {

bool Overlap(const TBounds& a, const TBounds& b) noexcept {
  return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
         b.Top < a.Top + a.Height;
}

} // namespace

// Only the horizontal position is clamped to the screen. A centred box overlapping keepClear goes
// 4 pixels below it, else above it, else stays centred.
TBounds PlaceClearOf(const TBounds& owner, std::int32_t width, std::int32_t height, const TBounds& screen,
                     const std::optional<TBounds>& keepClear) noexcept {
  const std::int32_t left = std::clamp(owner.Left + (owner.Width - width) / 2, screen.Left,
                                       std::max(screen.Left, screen.Left + screen.Width - width));
  const TBounds centred{left, owner.Top + (owner.Height - height) / 2, width, height};
  if (!keepClear || !Overlap(centred, *keepClear)) return centred;
  constexpr std::int32_t kGap = 4;
  const std::int32_t below = keepClear->Top + keepClear->Height + kGap;
  if (below + height <= screen.Top + screen.Height) return {left, below, width, height};
  const std::int32_t above = keepClear->Top - kGap - height;
  if (above >= screen.Top) return {left, above, width, height};
  return centred;
}
