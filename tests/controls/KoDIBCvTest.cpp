/*
 * Tests TKoDIBCanvas, a canvas that draws into a DIB and covers its colour table, its animated
 * palette entries, its background picture, its deferred resizing and a drawing lock shared by
 * every canvas. Small helpers read colour-table entries, copy the DIB onto a 32-bit picture to see
 * what it shows, probe the lock from another thread and capture the message of an EKoDIBError.
 * Each test changes settings and then draws with DIB_ functions between TKoDIBDrawScope or
 * BeginDraw/EndDraw. It then checks raw pixel indexes, shown colours or the lock. Settings that
 * rebuild the DIB are refused while a drawing is open, so their order against the draw scopes
 * matters.
 */
#include "controls/KoDIBCv.h"

#include "DIBTestSupport.h"
#include "platform/gui/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace {

using dibtest::MakeCanvas;
using dibtest::RawPixel;
using pixeltest::MakeBitmap;
using pixeltest::PixelAt;

// Repacks the RGBQUAD fields of the DIB header's table entry through RGB, so they compare directly
// with TColor constants.
TColor TableColor(const TKoDIBCanvas& canvas, std::size_t index) {
  const TRGBQuad& q = canvas.BitmapInfo()->bmiColors[index];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Leaves out peFlags, so only the colour is compared.
TColor EntryColor(const TPaletteEntry& e) { return RGB(e.peRed, e.peGreen, e.peBlue); }

// What the canvas shows: its DIB copied onto a 32-bit picture.
std::unique_ptr<TBitmap> Shown(TKoDIBCanvas& canvas) {
  // The picture starts as fuchsia, so any pixel DrawTo fails to cover shows up as a mismatch
  // instead of passing by chance.
  auto picture = MakeBitmap(canvas.Width(), canvas.Height(), clFuchsia);
  canvas.DrawTo(picture->Canvas(), Rect(0, 0, canvas.Width(), canvas.Height()), 0, 0);
  return picture;
}

// Whether another thread can take the drawing lock right now.
bool LockIsFree() {
  // The probe runs on a thread of its own, so a hold by the test's own thread counts as taken. It
  // releases the lock at once and leaves it as it found it.
  return std::async(std::launch::async,
                    [] {
                      if (!KoDIBDrawLock().TryEnter()) return false;
                      KoDIBDrawLock().Leave();
                      return true;
                    })
      .get();
}

template <class F>
std::string MessageOf(F&& f) {
  // Only EKoDIBError is caught and other exceptions pass through. The sentinel string makes a call
  // that raised nothing fail the comparison with a readable value.
  try {
    f();
  } catch (const EKoDIBError& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// ---- Settings and palette layout -----------------------------------------------------------

TEST(KoDIBCanvasTest, RefusedSettingsKeepTheCanvasAsItWas) {
  // A default canvas is 8 bits per pixel with a 1-pixel-wide DIB until it is given a size.
  TKoDIBCanvas canvas;
  EXPECT_EQ(canvas.BitsPerPixel(), 8);
  EXPECT_EQ(canvas.DIB().Width, 1);
  EXPECT_EQ(MessageOf([&] { canvas.SetBitsPerPixel(16); }), "Bitlength not supported yet");
  // A refused setting leaves both the stored setting and the DIB untouched.
  EXPECT_EQ(canvas.BitsPerPixel(), 8);
  EXPECT_EQ(canvas.DIB().BitsPerPixel, 8);
  for (std::int32_t count : {237, -1})
    EXPECT_EQ(MessageOf([&] { canvas.SetAnimatedColorCount(count); }), "Invalid count of animated colors");
  // Counts 237 and -1 are refused, and 236 is accepted in a later test, so the valid range is
  // 0..236. With no animated entries the first index is 256, one past the table.
  EXPECT_EQ(canvas.AnimatedColorCount(), 0);
  EXPECT_EQ(canvas.AnimatedColorIndex(0), 256);
  canvas.SetBitsPerPixel(24);
  EXPECT_EQ(canvas.DIB().BitsPerPixel, 24);
  // One 24-bit pixel takes 3 bytes, and rows are padded to 4-byte boundaries, so the stride is 4.
  EXPECT_EQ(canvas.DIB().Stride, 4);
}

TEST(KoDIBCanvasTest, StaticColoursFrameABlackMiddle) {
  TKoDIBCanvas canvas;
  const auto system = KoDIB::CreateSystemPalette();
  for (std::size_t i = 0; i < 256; ++i) {
    // The first ten and the last ten entries are the system's static colours. Everything between
    // starts black.
    const TColor expected = i < 10 || i >= 246 ? EntryColor(system->palPalEntry[i]) : clBlack;
    EXPECT_EQ(TableColor(canvas, i), expected) << i;
    EXPECT_EQ(EntryColor(canvas.Palette()->palPalEntry[i]), expected) << i;
  }
}

TEST(KoDIBCanvasTest, AnimatedEntriesGetDistinctFreeColours) {
  TKoDIBCanvas canvas;
  canvas.SetAnimatedColorCount(3);
  EXPECT_EQ(canvas.AnimatedColorCount(), 3);
  // Animated entries end at 246, so the first is 247 - count: 247 - 3 = 244.
  EXPECT_EQ(canvas.AnimatedColorIndex(0), 244);
  // Black is taken: the smallest free values follow it.
  EXPECT_EQ(TableColor(canvas, 244), 0x000001u);
  EXPECT_EQ(TableColor(canvas, 245), 0x000002u);
  EXPECT_EQ(TableColor(canvas, 246), 0x000003u);
  // PC_RESERVED is the flag Windows requires on palette entries that AnimatePalette may change.
  EXPECT_EQ(canvas.Palette()->palPalEntry[245].peFlags, PC_RESERVED);

  canvas.SetAnimatedColorCount(236);
  // 247 - 236 = 11, so entries 11..246 animate and only 0..10 and 247..255 stay static.
  EXPECT_EQ(canvas.AnimatedColorIndex(0), 11);
  std::set<TColor> others;
  for (std::size_t i = 0; i < 256; ++i)
    if (i < 11 || i > 246) others.insert(TableColor(canvas, i));
  std::set<TColor> animated;
  for (std::size_t i = 11; i <= 246; ++i) {
    EXPECT_EQ(canvas.Palette()->palPalEntry[i].peFlags, PC_RESERVED) << i;
    // Each animated colour must differ from every non-animated entry, and the size check below
    // shows they also differ from each other.
    EXPECT_FALSE(others.count(TableColor(canvas, i))) << i;
    animated.insert(TableColor(canvas, i));
  }
  EXPECT_EQ(animated.size(), 236u);
  canvas.SetAnimatedColorCount(0);
  EXPECT_EQ(canvas.AnimatedColorIndex(0), 256);
  // Entry 246 is static when nothing animates, so dropping the count gives back its system colour.
  EXPECT_EQ(TableColor(canvas, 246), RGB(255, 251, 240));
}

TEST(KoDIBCanvasTest, CustomPaletteCopiesOnlyTheEntriesItHas) {
  // Slots past the given count hold junk that must not reach the palette.
  const auto custom = [](std::uint16_t version, std::uint16_t count) {
    TLogPalette palette;
    // Blue is 1 for entries below the count and 99 beyond it, so a copied junk entry would show in
    // the table.
    palette.palVersion = version;
    palette.palNumEntries = count;
    for (std::size_t i = 0; i < 256; ++i)
      palette.palPalEntry[i] = {static_cast<std::uint8_t>(i), 7,
                                static_cast<std::uint8_t>(i < count ? 1 : 99), 0};
    return palette;
  };
  const struct {
    std::uint16_t Version, Count;
    std::size_t CopiedEnd; // entries 10 .. CopiedEnd - 1 come from the custom palette
  } cases[] = {{0x300, 20, 20}, {0x300, 256, 247}, {0x300, 247, 247},
               {0x300, 5, 10},  {0x200, 100, 10},  {0x300, 257, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.Version << " count " << c.Count);
    TKoDIBCanvas canvas;
    const TLogPalette palette = custom(c.Version, c.Count);
    canvas.SetLogPalette(&palette);
    const auto system = KoDIB::CreateSystemPalette();
    for (std::size_t i = 0; i < 256; ++i) {
      const bool copied = i >= 10 && i < c.CopiedEnd;
      const TColor expected = copied               ? RGB(static_cast<std::uint8_t>(i), 7, 1)
                              : i < 10 || i >= 246 ? EntryColor(system->palPalEntry[i])
                                                   : clBlack;
      EXPECT_EQ(TableColor(canvas, i), expected) << i;
      if (copied) {
        // Copied entries carry PC_NOCOLLAPSE, while animated ones carry PC_RESERVED.
        EXPECT_EQ(canvas.Palette()->palPalEntry[i].peFlags, PC_NOCOLLAPSE) << i;
      }
    }
  }
  TKoDIBCanvas canvas;
  const TLogPalette palette = custom(0x300, 256);
  canvas.SetLogPalette(&palette);
  // A null palette goes back to the default table, so entry 100 is black again.
  canvas.SetLogPalette(nullptr);
  EXPECT_EQ(TableColor(canvas, 100), clBlack);
}

TEST(KoDIBCanvasTest, ColorToPixel) {
  const struct {
    std::int32_t Bits;
    TColor Color;
    std::uint32_t Pixel;
  } cases[] = {
      {8, clRed, 249},           {8, clWhite, 255},     {8, clBtnFace, 7},
      {8, RGB(250, 5, 0), 249},  {8, clBlack, 0},       {8, RGB(1, 2, 3), 0},
      {24, clBtnFace, 0xC0C0C0}, {24, clRed, 0x0000FF}, {24, RGB(1, 2, 3), 0x030201},
  };
  for (const auto& c : cases) {
    auto canvas = MakeCanvas(c.Bits, 2, 2);
    EXPECT_EQ(canvas->ColorToPixel(c.Color), c.Pixel) << c.Bits << " " << c.Color;
    dibtest::Draw(*canvas, 0, [&](TKoDIBCanvas* dc) {
      dc->SetDrawColor(c.Color);
      DIB_FillRect(dc, {0, 0, 2, 2});
    });
    // Filling through SetDrawColor must write the same value that ColorToPixel returns.
    EXPECT_EQ(RawPixel(*canvas, 1, 1), c.Pixel) << c.Bits << " " << c.Color;
  }
}

TEST(KoDIBCanvasTest, ColorToPixelFollowsEachChangeOfTheColourTable) {
  // The same colour asked for again after each change: an answer kept from
  // an earlier table would be wrong.
  const TColor colour = RGB(100, 7, 1);
  TLogPalette custom;
  custom.palVersion = 0x300;
  custom.palNumEntries = 256;
  // Entry i is RGB(i, 7, 1), so the test colour matches entry 100 exactly.
  for (std::size_t i = 0; i < 256; ++i) custom.palPalEntry[i] = {static_cast<std::uint8_t>(i), 7, 1, 0};
  auto canvas = MakeCanvas(8, 2, 2);
  const std::uint32_t system = canvas->ColorToPixel(colour);
  EXPECT_NE(system, 100u);
  EXPECT_EQ(canvas->ColorToPixel(colour), system);
  canvas->SetLogPalette(&custom);
  EXPECT_EQ(canvas->ColorToPixel(colour), 100u);
  // Animated entries are never matched.
  canvas->SetAnimatedColorCount(200);
  // 200 animated entries cover 47..246, since 247 - 200 = 47. Entry 100 falls inside that range
  // and can no longer be the answer.
  const std::uint32_t withAnimated = canvas->ColorToPixel(colour);
  EXPECT_TRUE(withAnimated < static_cast<std::uint32_t>(canvas->AnimatedColorIndex(0)) || withAnimated >= 247)
      << withAnimated;
  canvas->SetAnimatedColorCount(0);
  EXPECT_EQ(canvas->ColorToPixel(colour), 100u);
  canvas->SetLogPalette(nullptr);
  EXPECT_EQ(canvas->ColorToPixel(colour), system);
}

// ---- Palette animation ----------------------------------------------------------------------

TEST(KoDIBCanvasTest, AnimationChangesShownColoursButNotIndexes) {
  auto canvas = MakeCanvas(8, 4, 1);
  canvas->SetAnimatedColorCount(2);
  const std::uint32_t first = canvas->AnimatedColorIndex(0), second = canvas->AnimatedColorIndex(1);
  dibtest::Draw(*canvas, first, [&](TKoDIBCanvas* dc) {
    DIB_HLine(dc, 0, 2, 0);
    DIB_SetPixel(dc, 2, 0, second);
    DIB_SetPixel(dc, 3, 0, 255);
  });
  canvas->SetAnimatedColor(0, clRed);
  canvas->SetAnimatedColor(1, clBlue);
  const auto shownRow = [&] {
    const auto picture = Shown(*canvas);
    std::vector<TColor> row;
    for (std::int32_t x = 0; x < 4; ++x) row.push_back(PixelAt(*picture, x, 0));
    return row;
  };
  EXPECT_EQ(shownRow(), (std::vector<TColor>{clRed, clRed, clBlue, clWhite}));
  // Colours are never matched to animated entries.
  EXPECT_EQ(canvas->ColorToPixel(clRed), 249u);

  canvas->SetAnimatedColor(0, clLime);
  EXPECT_EQ(shownRow(), (std::vector<TColor>{clLime, clLime, clBlue, clWhite}));
  // Animation rewrites table entries only, so the indexes stored in the DIB stay as drawn.
  EXPECT_EQ(RawPixel(*canvas, 0, 0), first);
  EXPECT_EQ(RawPixel(*canvas, 2, 0), second);

  // A batch shows nothing until its outermost end.
  canvas->BeginAnimate();
  canvas->SetAnimatedColor(0, clYellow);
  // Batches nest, and only the EndAnimate that closes the outermost BeginAnimate applies the
  // pending colours.
  canvas->BeginAnimate();
  canvas->SetAnimatedColor(1, clAqua);
  canvas->EndAnimate();
  EXPECT_EQ(shownRow(), (std::vector<TColor>{clLime, clLime, clBlue, clWhite}));
  canvas->EndAnimate();
  EXPECT_EQ(shownRow(), (std::vector<TColor>{clYellow, clYellow, clAqua, clWhite}));
  canvas->EndAnimate(); // unbalanced: ignored
  canvas->SetAnimatedColor(1, clGray);
  // After the surplus EndAnimate no batch is open, so a change shows at once.
  EXPECT_EQ(shownRow()[2], clGray);

  for (std::int32_t n : {-1, 2})
    EXPECT_EQ(MessageOf([&] { canvas->SetAnimatedColor(n, clRed); }), "Invalidate animated color index");
}

TEST(KoDIBCanvasTest, TwentyFourBitCanvasHasNoColourTableToAnimate) {
  auto canvas = MakeCanvas(24, 2, 2);
  canvas->SetAnimatedColorCount(2);
  // A 24-bit DIB has no colour table, so reading palette entries fails even though the count was
  // accepted.
  EXPECT_EQ(MessageOf([&] { canvas->SetAnimatedColor(0, clRed); }), "Get palette entries failed");
  EXPECT_EQ(MessageOf([&] { canvas->BeginAnimate(); }), "Get palette entries failed");
  // The failed BeginAnimate opened no batch: changes still fail at once.
  EXPECT_EQ(MessageOf([&] { canvas->SetAnimatedColor(1, clRed); }), "Get palette entries failed");
}

// ---- Background picture ---------------------------------------------------------------------

// A picture whose pixel (x, y) has colour colors[y][x].
std::unique_ptr<TBitmap> Picture(const std::vector<std::vector<TColor>>& colors,
                                 TPixelFormat format = pf24bit) {
  // The width comes from the first row, so every row must be non-empty and as long as the first.
  auto picture = MakeBitmap(static_cast<std::int32_t>(colors[0].size()),
                            static_cast<std::int32_t>(colors.size()), clBlack, format);
  for (std::size_t y = 0; y < colors.size(); ++y)
    picture->WritePixels(0, static_cast<std::int32_t>(y), static_cast<std::int32_t>(colors[y].size()),
                         colors[y].data());
  return picture;
}

// The background as the canvas shows it once it is copied into the drawing.
std::vector<std::vector<TColor>> ShownBackground(TKoDIBCanvas& canvas) {
  {
    TKoDIBDrawScope scope(canvas);
    // Overwrites the drawing bits with the background. It runs inside a draw scope because DIB_
    // calls act on the canvas being drawn.
    DIB_CopyRect(&canvas, canvas.BackBits(), 0, 0, canvas.Width(), canvas.Height(), 0, 0);
  }
  const auto picture = Shown(canvas);
  std::vector<std::vector<TColor>> rows(static_cast<std::size_t>(canvas.Height()));
  for (std::int32_t y = 0; y < canvas.Height(); ++y)
    for (std::int32_t x = 0; x < canvas.Width(); ++x)
      rows[static_cast<std::size_t>(y)].push_back(PixelAt(*picture, x, y));
  return rows;
}

TEST(KoDIBCanvasTest, BackgroundIsStretchedOrTiled) {
  const TColor R = clRed, G = clLime, B = clBlue, W = clWhite;
  const auto source = Picture({{R, G, B}, {W, B, R}});
  for (std::int32_t bits : {8, 24}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    auto canvas = MakeCanvas(bits, 7, 5);
    EXPECT_EQ(canvas->BackBits(), nullptr);
    canvas->SetBackGroundBitmap(source.get());
    ASSERT_NE(canvas->BackBits(), nullptr);
    // The drawing bits start black; the background waits beside them.
    EXPECT_EQ(RawPixel(*canvas, 0, 0), 0u);
    // Stretching 3 columns to 7 gives column widths 3, 2, 2. Stretching 2 rows to 5 gives row
    // heights 3, 2.
    EXPECT_EQ(ShownBackground(*canvas), (std::vector<std::vector<TColor>>{{R, R, R, G, G, B, B},
                                                                          {R, R, R, G, G, B, B},
                                                                          {R, R, R, G, G, B, B},
                                                                          {W, W, W, B, B, R, R},
                                                                          {W, W, W, B, B, R, R}}));
    canvas->SetStretchBackGround(false);
    // Tiles from the top-left corner; the last column and row are cut.
    EXPECT_EQ(ShownBackground(*canvas), (std::vector<std::vector<TColor>>{{R, G, B, R, G, B, R},
                                                                          {W, B, R, W, B, R, W},
                                                                          {R, G, B, R, G, B, R},
                                                                          {W, B, R, W, B, R, W},
                                                                          {R, G, B, R, G, B, R}}));
    canvas->SetBackGroundBitmap(nullptr);
    EXPECT_EQ(canvas->BackBits(), nullptr);
  }
  // The source picture is only read, never changed.
  EXPECT_EQ(PixelAt(*source, 0, 0), R);
}

TEST(KoDIBCanvasTest, EightBitCanvasTakesThePicturesPalette) {
  const TColor odd1 = RGB(10, 200, 30), odd2 = RGB(201, 17, 99);
  auto source = Picture({{odd1, odd2}}, pf8bit);
  std::vector<TColor> palette(256, clBlack);
  palette[20] = odd1;
  palette[230] = odd2;
  // 20 and 230 are taken into the canvas table, but 250 lies in the static range and keeps the
  // canvas's own green.
  palette[250] = RGB(1, 1, 1); // beyond entry 244: not taken
  source->SetPalette(palette);
  source->WritePixels(0, 0, 2, std::vector<TColor>{odd1, odd2}.data());
  auto canvas = MakeCanvas(8, 2, 1);
  canvas->SetBackGroundBitmap(source.get());
  EXPECT_EQ(TableColor(*canvas, 20), odd1);
  EXPECT_EQ(TableColor(*canvas, 230), odd2);
  EXPECT_EQ(TableColor(*canvas, 250), RGB(0, 255, 0));
  EXPECT_EQ(ShownBackground(*canvas), (std::vector<std::vector<TColor>>{{odd1, odd2}}));

  // A picture without a colour table is shown through a colour cube.
  const TColor cubeColor = RGB(0, 51, 102);
  canvas->SetBackGroundBitmap(Picture({{cubeColor, clWhite}}).get());
  // The components 0, 51 and 102, like white's 255, are all multiples of 51, and the test expects
  // both colours back exactly.
  EXPECT_EQ(ShownBackground(*canvas), (std::vector<std::vector<TColor>>{{cubeColor, clWhite}}));
}

// ---- Size and re-creation ---------------------------------------------------------------------

TEST(KoDIBCanvasTest, ResizingIsDeferredUntilTheNextUse) {
  TKoDIBCanvas canvas;
  // The extent is only recorded: the DIB keeps width 1 and no handle is allocated until a draw
  // scope or AcquireSurface needs it.
  canvas.SetExtent(5, 5, 10, 4);
  EXPECT_EQ(canvas.DIB().Width, 1);
  EXPECT_FALSE(canvas.HandleAllocated());
  {
    TKoDIBDrawScope scope(canvas);
    EXPECT_EQ(canvas.DIB().Width, 10);
    EXPECT_EQ(canvas.DIB().Height, 4);
    // 10 one-byte pixels are padded to a stride of 12.
    EXPECT_EQ(canvas.DIB().Stride, 12);
  }
  canvas.SetWidth(3);
  canvas.AcquireSurface();
  EXPECT_EQ(canvas.DIB().Width, 3);
  // The clip rectangle follows the new DIB size, so a width of 3 gives a clip of 3 by 4.
  EXPECT_EQ(canvas.DIBClipRect(), Rect(0, 0, 3, 4));

  // No width: a 1-pixel DIB that nothing is drawn on.
  canvas.SetWidth(0);
  TKoDIBDrawScope scope(canvas);
  EXPECT_EQ(canvas.DIB().Width, 1);
  DIB_SetPixel(&canvas, 0, 0, 9);
  // With zero width, writes are dropped and reads give -1.
  EXPECT_EQ(DIB_GetPixel(&canvas, 0, 0), -1);
}

TEST(KoDIBCanvasTest, NoNewDIBWhileDrawing) {
  auto canvas = MakeCanvas(8, 4, 4);
  {
    TKoDIBDrawScope scope(*canvas);
    // Each refused setting is rolled back, as the checks after the scope show.
    EXPECT_EQ(MessageOf([&] { canvas->SetBitsPerPixel(24); }),
              "Attempt to create new DIB while initialized for drawing");
    EXPECT_EQ(MessageOf([&] { canvas->SetAnimatedColorCount(3); }),
              "Attempt to create new DIB while initialized for drawing");
    EXPECT_EQ(MessageOf([&] { canvas->RecreateDIB(); }),
              "Attempt to create new DIB while initialized for drawing");
    // Resizing only marks; the refusal comes when the DIB is needed.
    canvas->SetExtent(0, 0, 6, 6);
    // The pending size is applied, and refused, at the first call that needs the DIB.
    EXPECT_EQ(MessageOf([&] { canvas->FillRect(Rect(0, 0, 1, 1)); }),
              "Attempt to create new DIB while initialized for drawing");
    // The drawing goes on in the DIB it started with.
    DIB_SetPixel(canvas.get(), 3, 3, 5);
    EXPECT_EQ(DIB_GetPixel(canvas.get(), 3, 3), 5);
  }
  // The refused changes left no trace once the scope closed.
  EXPECT_EQ(canvas->BitsPerPixel(), 8);
  EXPECT_EQ(canvas->AnimatedColorCount(), 0);
  canvas->AcquireSurface();
  // The recorded extent survives the refusal and takes effect at the next acquire.
  EXPECT_EQ(canvas->DIB().Width, 6);
}

// ---- The drawing lock ---------------------------------------------------------------------------

TEST(KoDIBCanvasTest, AnExceptionWhileDrawingReleasesTheLock) {
  auto canvas = MakeCanvas(8, 2, 2);
  std::int32_t changes = 0;
  // OnChange counts completed drawings.
  canvas->OnChange = [&](TObject*) { ++changes; };
  // The scope's destructor must release the lock even when the block is left by an exception.
  EXPECT_THROW(
      {
        TKoDIBDrawScope scope(*canvas);
        EXPECT_FALSE(LockIsFree());
        throw EKoDIBError("in the middle");
      },
      EKoDIBError);
  EXPECT_TRUE(LockIsFree());
  EXPECT_FALSE(canvas->Drawing());
  // A failed drawing is no change.
  EXPECT_EQ(changes, 0);
  { TKoDIBDrawScope scope(*canvas); }
  // An empty scope that ends normally still raises one change.
  EXPECT_EQ(changes, 1);
}

TEST(KoDIBCanvasTest, AFailedBeginDrawTakesNoLock) {
  auto canvas = MakeCanvas(8, 4, 4);
  canvas->BeginDraw();
  canvas->SetExtent(0, 0, 2, 2);
  // The second BeginDraw fails while building the resized DIB, so the outer drawing must stay open
  // with its old 4x4 bits.
  EXPECT_THROW(canvas->BeginDraw(), EKoDIBError);
  DIB_SetPixel(canvas.get(), 3, 3, 5);
  EXPECT_EQ(DIB_GetPixel(canvas.get(), 3, 3), 5);
  canvas->EndDraw();
  EXPECT_TRUE(LockIsFree());
  EXPECT_FALSE(canvas->Drawing());
  // One EndDraw closed the drawing, and the surplus call must not release a lock held elsewhere.
  canvas->EndDraw(); // unbalanced: ignored
  EXPECT_TRUE(LockIsFree());
}

TEST(KoDIBCanvasTest, NestedDrawingOnASecondCanvasRestoresTheOuterOne) {
  auto outer = MakeCanvas(8, 5, 3);
  auto inner = MakeCanvas(24, 2, 2);
  {
    TKoDIBDrawScope scope(*outer);
    // Pen position and draw pixel are set on the outer canvas before the inner scope opens, and
    // must still hold after it closes.
    outer->SetDrawPixel(9);
    DIB_MoveTo(outer.get(), 1, 1);
    {
      TKoDIBDrawScope nested(*inner);
      inner->SetDrawPixel(0x00FF00);
      DIB_FillRect(inner.get(), {0, 0, 2, 2});
      // The expected rows show this fill had no effect on the outer canvas while the inner one was
      // being drawn.
      DIB_FillRect(outer.get(), {0, 0, 5, 3});
    }
    DIB_LineTo(outer.get(), 4, 1);
    DIB_HLine(outer.get(), 0, 2, 2);
  }
  // Row 1 holds x 1..3 because LineTo stops short of x 4. Row 2 holds x 0 and 1 from the HLine.
  EXPECT_EQ(dibtest::Rows(*outer, 9), (std::vector<std::string>{".....", ".###.", "##..."}));
  EXPECT_EQ(RawPixel(*inner, 1, 1), 0x00FF00u);
  EXPECT_TRUE(LockIsFree());
}

TEST(KoDIBCanvasTest, DestroyingACanvasWhileDrawingReleasesTheLock) {
  auto canvas = MakeCanvas(8, 2, 2);
  canvas->BeginDraw();
  // The destructor must close the open drawing, or the next canvas below would block on the lock.
  canvas.reset();
  EXPECT_TRUE(LockIsFree());
  auto other = MakeCanvas(8, 2, 2);
  dibtest::Draw(*other, 3, [](TKoDIBCanvas* dc) { DIB_Clear(dc); });
  EXPECT_EQ(RawPixel(*other, 1, 1), 3u);
}

TEST(KoDIBCanvasTest, ThreadsDrawOneAtATime) {
  // The canvases alternate between 8 and 24 bits. The values range over 1..10, which fit as 8-bit
  // indexes.
  constexpr int Threads = 4, Rounds = 200;
  std::vector<std::unique_ptr<TKoDIBCanvas>> canvases;
  for (int i = 0; i < Threads; ++i) canvases.push_back(MakeCanvas(i % 2 ? 24 : 8, 16, 8));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i)
    threads.emplace_back([&, i] {
      TKoDIBCanvas* canvas = canvases[static_cast<std::size_t>(i)].get();
      for (int round = 0; round < Rounds; ++round) {
        TKoDIBDrawScope scope(*canvas);
        const auto value = static_cast<std::uint32_t>(1 + i + round % 7);
        canvas->SetDrawPixel(value);
        // Clear and Line both use the same value, so every pixel must read back as that value. The
        // yield invites other threads to run in the middle of a scope.
        DIB_Clear(canvas);
        DIB_Line(canvas, 0, 0, 15, 7);
        std::this_thread::yield();
        for (std::int32_t y = 0; y < 8; ++y)
          for (std::int32_t x = 0; x < 16; ++x)
            if (DIB_GetPixel(canvas, x, y) != static_cast<std::int32_t>(value)) ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(LockIsFree());
}

// ---- Ordinary drawing and copying out ---------------------------------------------------------

TEST(KoDIBCanvasTest, TextOnAnEightBitCanvasIsWrittenInNearestIndexes) {
  auto canvas = MakeCanvas(8, 40, 16);
  canvas->SetAnimatedColorCount(1);
  const std::uint32_t animated = canvas->AnimatedColorIndex(0);
  // The background's animated entry is white when the text is drawn.
  canvas->SetAnimatedColor(0, clWhite);
  dibtest::Draw(*canvas, animated, [](TKoDIBCanvas* dc) { DIB_Clear(dc); });
  canvas->Font()->SetColor(clWhite);
  canvas->Font()->SetHeight(-12);
  canvas->Brush()->SetStyle(bsClear);
  // The white text must be matched to static entry 255, not to the white animated entry.
  canvas->TextOut(2, 1, "Hi");
  // The text is white, as the background then was; once the background is
  // animated to blue the text must stay white.
  canvas->SetAnimatedColor(0, clBlue);
  std::int32_t text = 0;
  for (std::int32_t y = 0; y < 16; ++y)
    for (std::int32_t x = 0; x < 40; ++x) {
      const std::uint32_t p = RawPixel(*canvas, x, y);
      // Only the two indexes may appear. Any third index would show the text blended into
      // in-between colours.
      EXPECT_TRUE(p == animated || p == 255u) << x << "," << y << ": " << p;
      text += p == 255u;
    }
  EXPECT_GT(text, 10);
  // The background follows the animation to blue while the text pixels stay at 255.
  EXPECT_EQ(PixelAt(*Shown(*canvas), 39, 15), clBlue);

  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clRed);
  canvas->FillRect(Rect(30, 10, 32, 12));
  // FillRect stops before its right and bottom edges, so (31, 11) is filled and (32, 11) is not.
  EXPECT_EQ(RawPixel(*canvas, 31, 11), 249u);
  EXPECT_EQ(RawPixel(*canvas, 32, 11), animated);
}

TEST(KoDIBCanvasTest, DrawToCopiesOnlyWhatLiesInsideTheDIB) {
  auto canvas = MakeCanvas(8, 4, 3);
  dibtest::Draw(*canvas, 249, [](TKoDIBCanvas* dc) { DIB_Clear(dc); });
  auto picture = MakeBitmap(8, 8, clWhite);
  // Starting at source offset (1, 1), only 3x2 of the 4x3 DIB remains to copy, placed at (2, 2).
  // That gives ink bounds (2, 2)-(5, 4).
  canvas->DrawTo(picture->Canvas(), Rect(2, 2, 10, 10), 1, 1);
  EXPECT_EQ(pixeltest::InkBounds(*picture, clWhite), Rect(2, 2, 5, 4));
  EXPECT_EQ(PixelAt(*picture, 4, 3), clRed);
  // A null target is accepted; the test only requires that the call does not throw.
  canvas->DrawTo(nullptr, Rect(0, 0, 4, 3), 0, 0);

  // A pending resize is made before copying.
  canvas->SetExtent(0, 0, 6, 6);
  auto black = MakeBitmap(8, 8, clWhite);
  canvas->DrawTo(black->Canvas(), Rect(0, 0, 8, 8), 0, 0);
  EXPECT_EQ(pixeltest::InkBounds(*black, clWhite), Rect(0, 0, 6, 6));
  // (5, 5) lies outside the old 4x3 area, and the rebuilt DIB shows black there.
  EXPECT_EQ(PixelAt(*black, 5, 5), clBlack);
}

} // namespace
