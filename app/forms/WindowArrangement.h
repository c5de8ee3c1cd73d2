#pragma once
// The main window's arithmetic of layout, kept apart from its widgets so
// that it can be checked without a window: sizes and positions in, sizes,
// positions and visibilities out. The window reads its components' sizes,
// calls these and puts the results back. Pixels throughout; "div" rounds
// toward zero as integer division does.

#include <cstdint>
#include <optional>

struct TBounds {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool operator==(const TBounds&) const = default;
};

// ---- Resizing -------------------------------------------------------------------------------

// The window's smallest size, and the normal bounds the size button
// remembers before it is first used. At its smallest the window shows the
// player strip alone: the height is the client area's (a title bar and
// frame come on top), the strip's 177.
inline constexpr std::int32_t MainFormMinWidth = 640;
inline constexpr std::int32_t MainFormMinHeight = 177;
inline constexpr TBounds InitialNormalBounds{0, 0, 800, 500};

// The panel right of the player strip takes the rest of the width.
std::int32_t FillerPanelWidth(std::int32_t clientWidth, std::int32_t playerWidth) noexcept;

// The playlist side fills the client area below the player strip.
struct TPlayListPanelGeometry {
  std::int32_t Top = 0;
  std::int32_t Height = 0;
  std::int32_t Width = 0;
  bool operator==(const TPlayListPanelGeometry&) const = default;
};
TPlayListPanelGeometry ArrangePlayListDisplay(std::int32_t clientWidth, std::int32_t clientHeight,
                                              std::int32_t playerHeight) noexcept;

// The library side's sizes as they stand. Panel10 and the artist panel are
// aligned inside Panel9, so they keep their difference to Panel9's height
// when it changes.
struct TLibraryPanelSizes {
  std::int32_t ClientWidth = 0;
  std::int32_t ClientHeight = 0;
  std::int32_t PlayerHeight = 0; // the player strip
  std::int32_t Panel9Height = 0;
  std::int32_t Panel10Height = 0;
  std::int32_t ArtistViewHeight = 0;
  std::int32_t UserSelectionLeft = 0;
  std::int32_t Border1Left = 0; // KoBorder1
};

// The client size the library was last arranged for (0 by 0 at the start):
// only what changed since is arranged again.
struct TArrangedClient {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

struct TLibraryArrangement {
  bool HeightChanged = false; // the heights below are to be applied
  std::int32_t LibraryTop = 0;  // CDLibraryPanel
  std::int32_t LibraryHeight = 0;
  std::int32_t Panel9Height = 0;
  std::int32_t AlbumViewHeight = 0;
  std::int32_t TrackViewHeight = 0;
  std::int32_t ArtistListHeight = 0;
  std::int32_t AlbumListHeight = 0;
  std::int32_t TrackListHeight = 0;
  bool WidthChanged = false; // the widths below are to be applied
  std::int32_t LibraryWidth = 0;
  std::int32_t UserSelectionWidth = 0;
  std::int32_t Border1Width = 0;        // KoBorder1
  std::int32_t UsersRightLeft = 0;      // the right arrow beside it
  std::int32_t UserButtonWindowWidth = 0;
};

// Heights when the client height differs from the arranged one, widths when
// the width does; arranged takes the client size.
TLibraryArrangement ArrangeCDLibraryDisplay(const TLibraryPanelSizes& sizes, TArrangedClient& arranged) noexcept;

// The playlist's header: the two total panels at the right give way to the
// buttons as it narrows; the buttons are centred in the room left of them.
struct TPlayListHeaderLayout {
  bool TracksVisible = false; // PLTotalTracksPanel
  bool TimeVisible = false;   // PLTotalTimePanel
  std::int32_t TimeLeft = 0;
  std::int32_t TracksLeft = 0;
  std::int32_t ButtonPanelLeft = 0; // PlayListBtnPanel
  bool operator==(const TPlayListHeaderLayout&) const = default;
};
// headerWidth W: the tracks panel shows from 450 up, the time panel from 400 up.
TPlayListHeaderLayout PlayListHeaderPanelResize(std::int32_t headerWidth, std::int32_t labelRight,
                                                std::int32_t buttonPanelWidth) noexcept;

// The playlist view's columns 1 (Artist), 2 (Album) and 3 (Track); 0 and 4 keep theirs.
struct TPlayListColumns {
  bool Changed = false; // the list's width changed: apply these (hide the list meanwhile)
  std::int32_t Artist = 0;
  std::int32_t Album = 0;
  std::int32_t Track = 0;
};
// lastWidth is the width the columns were last set for; it takes listWidth.
TPlayListColumns PlayListViewResize(std::int32_t listWidth, std::int32_t& lastWidth, std::int32_t column0Width,
                                    std::int32_t column4Width) noexcept;

// ---- Visuals --------------------------------------------------------------------------------

// The visuals: 0 blank (only in panel 2), 1 clock, 2 spectrum analyser, 3 cover.
enum TVisual : std::int32_t { vsBlank = 0, vsClock = 1, vsSpectrum = 2, vsCover = 3 };

struct TVisuals {
  std::int32_t Visual1 = vsClock; // shown in VisualPanel1 (1 to 3)
  std::int32_t Visual2 = vsBlank; // shown in VisualPanel2 (0 to 3)
  bool operator==(const TVisuals&) const = default;
};

// Panel 1's visual, stepped 1 -> 2 -> 3 -> 1 when advancing (any other value
// steps to 1), passing over panel 2's while panel 2 shows. The same visual
// cannot show in both panels: when panel 1's still equals panel 2's
// (advancing or not), panel 2 goes blank.
TVisuals ShowVisual1(TVisuals visuals, bool advance, bool panel2Visible) noexcept;
// Panel 2's visual, stepped 0 -> 1 -> 2 -> 3 -> 0 when advancing (any other
// value steps to 0), passing over panel 1's; when not advancing, one equal
// to panel 1's goes blank.
TVisuals ShowVisual2(TVisuals visuals, bool advance) noexcept;

// Where a visual's panel goes in visual panel 1 or 2 (panel 1 or 2), given
// that panel's client size and the visual panel's current bounds, which
// keep what the rule leaves alone: the clock is centred (its top kept); the
// spectrum stands 8 from the sides in panel 1 and 12 in panel 2; the cover
// fills panel 1 and in panel 2 stands 2 from top and bottom, centred. The
// blank visual has no panel: current comes back.
TBounds VisualBounds(std::int32_t panel, std::int32_t visual, std::int32_t clientWidth, std::int32_t clientHeight,
                     const TBounds& current) noexcept;

// The panel right of the player strip narrowed or widened to fillerWidth.
struct TFillerLayout {
  bool Visual2Visible = false; // VisualPanel2 shows from a filler 167 wide
  std::int32_t Visual2Width = 0;
  std::int32_t BlankWidth = 0; // BlankVisual2
  TBounds Visual;              // the visual shown in panel 2 (when visible)
};
// VisualPanel2 is fillerWidth - 16 wide; a clock or cover in it is centred
// again, a spectrum keeps its left and as much room on the right.
// visualBounds are the shown visual's current bounds.
TFillerLayout FillerPanelResize(std::int32_t fillerWidth, std::int32_t visual2, const TBounds& visualBounds) noexcept;

// The analyser kind a right click turns to: 1 -> 3 -> 2 -> 1, anything else -> 1.
std::int32_t NextSpectrumKind(std::int32_t kind) noexcept;

// ---- Grey shade ------------------------------------------------------------------------------

// Colour values with red in the low byte, then green, then blue.
struct TGreyShades {
  std::uint32_t Panels = 0; // the strip, the filler, the headings, the sliders' borders
  std::uint32_t Window = 0; // the window's colour, 35 lighter
  std::uint32_t Shadow = 0; // the displays' outer shadow, 15 darker
  bool operator==(const TGreyShades&) const = default;
};
// The grey of level g (0 to 255; levels outside are held at the ends).
std::uint32_t Grey(std::int32_t level) noexcept;
// The shades of the colour slider's position (10 to 100).
TGreyShades ColourChange(std::int32_t position) noexcept;

// ---- Size button and cover box ---------------------------------------------------------------

// The compact player the window snaps to when its normal size is the screen's.
inline constexpr TBounds CompactBounds{20, 20, MainFormMinWidth, MainFormMinHeight};
// Leaving the full screen: the window was notedWidth by notedHeight while
// maximized and comes back at restored. A normal size within 8 pixels of
// the full screen (in both directions) becomes the compact player.
TBounds RestoredBounds(std::int32_t notedWidth, std::int32_t notedHeight, const TBounds& restored) noexcept;

// Where the floating cover box opens: where it was, unless it would stand
// off the window (left < 1 or past the right edge: left 10; top < 1 or past
// the bottom: 40 above the bottom). Only Left and Top change.
TBounds CoverBoxBounds(const TBounds& box, std::int32_t windowWidth, std::int32_t windowHeight) noexcept;

// ---- A window over this one ------------------------------------------------------------------

// Where a window of width by height stands over the owner: centred on it,
// unless that covers keepClear (a part of the owner that must stay
// readable meanwhile); then just below that part, or else just above it,
// whichever stays on the screen; centred when neither does. Left is held
// on the screen.
TBounds PlaceClearOf(const TBounds& owner, std::int32_t width, std::int32_t height, const TBounds& screen,
                     const std::optional<TBounds>& keepClear) noexcept;
