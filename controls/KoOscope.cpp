/*
 * Implements an oscilloscope control that turns PCM frames into a vector of 16-bit display
 * samples, draws them into a DIB and copies the DIB onto the control. RefreshPCMData reads one
 * frame, with ReadFrame for the normal view or ReadScrollFrame for scroll mode, which keeps only a
 * minimum and a maximum. It may smooth the samples with ApplyLowPass, then draws through DrawFrame
 * or DrawSweep. Layout derives the display rectangle, the point count and the height from the
 * bounds and scale bands, and resets the samples, frame size and sweep; setters update derived
 * state and repaint through Redisplay. In scroll mode all oscilloscopes outside the designer share
 * one TKoSweepMember group, so their sweeps restart together.
 */
#include "controls/KoOscope.h"

#include "audio/KoWaveIO.h"
#include "controls/KoBmpUtil.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace {

// Formats a single double with a printf-style format into a 64-character buffer; longer output is
// cut off by snprintf.
std::string FormatText(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

} // namespace

// ---- The sweep ------------------------------------------------------------------------------

void KoSweepBarOnControl(TCanvas& canvas, const TRect& display, std::int32_t x, const std::vector<std::int32_t>& ticks,
                         TColor bar, TColor tick) {
  // A column outside the display width draws nothing; tick rows are offsets from the display's top
  // edge.
  if (x < 0 || x >= display.Width()) return;
  canvas.Pen()->SetColor(bar);
  canvas.Pen()->SetWidth(1);
  canvas.MoveTo(display.Left + x, display.Top);
  canvas.LineTo(display.Left + x, display.Bottom);
  for (std::int32_t row : ticks) canvas.SetPixels(display.Left + x, display.Top + row, tick);
}

void KoSweepBarInDIB(TKoDIBCanvas* canvas, std::int32_t from, std::int32_t to, std::int32_t height,
                     const std::vector<std::int32_t>& ticks, TColor bar, TColor tick) {
  // 'to' is inclusive, hence to + 1 as the right edge: from 10, to 14 fills five columns; to <
  // from draws nothing.
  if (to < from) return;
  canvas->SetDrawColor(bar);
  DIB_FillRect(canvas, Rect(from, 0, to + 1, height));
  canvas->SetDrawColor(tick);
  for (std::int32_t row : ticks) DIB_HLine(canvas, from, to + 1, row);
}

void KoScrollLeft(TCanvas& canvas, const TRect& area) {
  // Copies columns Left+1..Right into a bitmap one column narrower and draws it back at Left, so
  // the rightmost column keeps its old pixels.
  if (area.Width() < 2 || area.Height() < 1) return;
  TBitmap copy;
  copy.SetSize(area.Width() - 1, area.Height());
  copy.Canvas()->CopyRect(Rect(0, 0, area.Width() - 1, area.Height()), &canvas,
                          Rect(area.Left + 1, area.Top, area.Right, area.Bottom));
  canvas.Draw(area.Left, area.Top, &copy);
}

void KoPaintInfoBox(TCanvas& canvas, TPoint pos, std::int32_t controlWidth, const std::string& text) {
  canvas.Font()->SetName("MS Sans Serif");
  canvas.Font()->SetSize(8);
  const std::int32_t w = canvas.TextWidth(text) + 4, h = canvas.TextHeight(text) + 4;
  // The box starts 8 px right of the cursor, its bottom 4 px above it; past the control's right
  // edge it moves w + 16 left (ending 8 px left of the cursor), and above the top it moves h + 8
  // down (its top 4 px below the cursor).
  TRect box = Bounds(pos.X + 8, pos.Y - h - 4, w, h);
  if (box.Right > controlWidth) OffsetRect(box, -(w + 16), 0);
  if (box.Top < 0) OffsetRect(box, 0, h + 8);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clInfoBk);
  canvas.Font()->SetColor(clInfoText);
  canvas.Rectangle(box.Left, box.Top, box.Right, box.Bottom);
  canvas.TextOut(box.Left + 2, box.Top + 2, text);
}

// ---- Construction ---------------------------------------------------------------------------

TKoSweepMember::TGroup& TKoOscope::SweepGroup() {
  // Created on first use and shared by every TKoOscope; each instance's FSweepMember initialiser
  // binds to it.
  static TKoSweepMember::TGroup group;
  return group;
}

TKoOscope::TKoOscope(TComponent* owner) : TKoDIBGraphicControl(owner) {
  SetColor(clBlack);
  SetCursor(crCross);
  // 194 x 90 matches the registered defaults; SetBounds also runs Layout, which sizes the DIB and
  // the sample buffer.
  SetBounds(Left(), Top(), 194, 90);
  // Joins the sweep group unless created in the designer.
  FSweepMember.Enrol(ComponentState().Contains(csDesigning));
}

TKoOscope::~TKoOscope() = default;

void TKoOscope::SetDesigning(bool value) {
  TKoDIBGraphicControl::SetDesigning(value);
  FSweepMember.Enrol(value);
  // Refills the samples so the designer's sine preview appears or disappears with the new state.
  ClearSamples();
}

void TKoOscope::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  // The smallest size keeps the bevel on both sides plus 2 px, plus both amplitude bands or the
  // time band when shown: with a bevel extent of 1 and the amplitude scale on, width is at least
  // 68.
  const std::int32_t edge = 2 * BevelExtent() + 2;
  width = std::max(width, edge + (FDrawAmpScale ? 2 * AmpScaleBand : 0));
  height = std::max(height, edge + (FDrawTimeScale ? TimeScaleBand : 0));
  TKoDIBGraphicControl::SetBounds(left, top, width, height);
  Layout();
}

void TKoOscope::Changed() {
  // Recomputes all derived layout state before handing on to the base class.
  Layout();
  TKoDIBGraphicControl::Changed();
}

void TKoOscope::Layout() {
  TRect r = BevelClientRect();
  if (FDrawAmpScale) {
    // The amplitude scale takes AmpScaleBand pixels on each side, the time scale TimeScaleBand at
    // the bottom.
    r.Left += AmpScaleBand;
    r.Right -= AmpScaleBand;
  }
  if (FDrawTimeScale) r.Bottom -= TimeScaleBand;
  FDisplayRect = r;
  // One display sample per column; both sizes are at least 4 even when the rectangle is smaller,
  // so the DIB and the divisions below never work on zero.
  FPoints = std::max(r.Width(), 4);
  FHeight = std::max(r.Height(), 4);
  DIBCanvas()->SetExtent(0, 0, FPoints, FHeight);
  ClearSamples();
  UpdateEffectBand();
  UpdateFrameBytes();
  // The whole width counts as active, and clearing FSwept makes the next DrawSweep start a fresh
  // sweep.
  FFirstActive = 0;
  FLastActive = FPoints;
  FSwept = false;
  Invalidate();
}

// Zeros, or in the designer eight periods of a sine fading out.
void TKoOscope::ClearSamples() {
  // FPoints + 40 zeros; the drawing code reads only indices below FPoints, so the tail stays zero.
  FSamples.assign(static_cast<std::size_t>(FPoints + 40), 0);
  if (!ComponentState().Contains(csDesigning)) return;
  // The sine argument runs 0..16π across the width, eight periods, while the amplitude falls by
  // 1/FPoints per column: with 160 points a period is about 19.9 columns. The peak 30719 stays
  // below the 32767 that ScaleY flags as PCM overflow.
  const double period = (FPoints - 1) / 8.0;
  double a = 1.0;
  for (std::int32_t i = 0; i < FPoints; ++i) {
    FSamples[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(std::nearbyint(std::sin(i * 2 * std::numbers::pi / period) * a * 30719));
    a -= 1.0 / FPoints;
  }
}

void TKoOscope::UpdateFrameBytes() {
  // b is the byte count of one sample frame, (bytes per sample) × (channels): 16-bit stereo gives
  // 4. Scroll mode scans FFTLength sample frames; a zoom of n ≥ 1 consumes n frames per column.
  const std::int32_t b = (FBitLength + 1) * (FMode + 1);
  if (FScroll)
    FFrameBytes = b * FFFTLength;
  else if (FZoom >= 1)
    FFrameBytes = b * FPoints * FZoom;
  else
    FFrameBytes = ((b * FPoints) / (-FZoom + 1) + 5) / 4 * 4;
}

void TKoOscope::UpdateEffectBand() {
  // Bands are in y units counted from the bottom: with height 90, efPeak keeps 30..60 and efSplit
  // 0..45 in the normal colour; efNone leaves the band as it was, since callers check FEffect
  // first.
  if (FEffect == efPeak) {
    FEffectLow = FHeight / 3;
    FEffectHigh = FHeight - FHeight / 3;
  } else if (FEffect == efSplit) {
    FEffectLow = 0;
    FEffectHigh = FHeight / 2;
  }
}

// ---- Data -----------------------------------------------------------------------------------

void TKoOscope::ResetData() {
  // Drops the info readout, zeros the samples and clears FSwept so a running sweep restarts on its
  // next frame.
  EndInfoModeAtCursor();
  ClearSamples();
  FSwept = false;
  Invalidate();
}

void TKoOscope::SetPWaveFormat(const WAVEFORMATEX* format) {
  // Throws before any setting changes; the setters then clamp or ignore values (the rate to
  // 8000..88200). 8 bits map to 0 and 16 bits to 1, one channel to 0 and two to 1.
  if (!KoPCMSup::IsValidPCMFormat(format)) throw EKoOscopeError(SKoInvalidWaveFormat);
  SetSampleRate(static_cast<std::int32_t>(format->nSamplesPerSec));
  SetBitLength(static_cast<TKoBits>(format->wBitsPerSample / 8 - 1));
  SetMode(static_cast<TKoMode>(format->nChannels - 1));
}

void TKoOscope::ReadFrame(const std::uint8_t* data) {
  // 8-bit samples are multiplied by 256 to reach the 16-bit range the scaling expects.
  const std::int32_t scale = FBitLength == b8Bit ? 256 : 1;
  const std::int32_t repeat = FZoom < 0 ? -FZoom + 1 : 1;
  bool overflow = false;
  std::int32_t source = 0;
  for (std::int32_t i = 0; i < FPoints; ++i) {
    FSamples[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(KoChannelSample(data, source, FBitLength, FMode, FChannel, overflow) * scale);
    // source counts sample frames: zoom 3 reads frames 0, 3, 6…; zoom −2 gives repeat 3 and reads
    // 0, 0, 0, 1, 1, 1….
    if (FZoom >= 1)
      source += FZoom;
    else if ((i + 1) % repeat == 0)
      ++source;
  }
}

void TKoOscope::ReadScrollFrame(const std::uint8_t* data) {
  WAVEFORMATEX format{};
  // Scans the whole frame of FFrameBytes with a format built from the current settings, getting
  // two values for each channel.
  KoPCMSup::BuildPCMFormat(format, (FBitLength + 1) * 8, FMode + 1, FSampleRate);
  std::int32_t lf = 0, ls = 0, rf = 0, rs = 0;
  KoPCMSup::ScanMinMax(&format, data, FFrameBytes, lf, ls, rf, rs);
  std::int32_t first = lf, second = ls;
  // Mono and the left channel use the left pair, the right channel the right pair, and both
  // channels their averages.
  if (FMode == mStereo && FChannel == chRight) {
    first = rf;
    second = rs;
  } else if (FMode == mStereo && FChannel == chBoth) {
    first = (lf + rf) / 2;
    second = (ls + rs) / 2;
  }
  if (FBitLength == b8Bit) {
    // 8-bit values are centred on 128: 200 becomes 72 × 256 = 18432.
    first = (first - 128) * 256;
    second = (second - 128) * 256;
  }
  // Only the first two samples change; DrawPoints draws both in the one column of the sweep.
  FSamples[0] = static_cast<std::int16_t>(first);
  FSamples[1] = static_cast<std::int16_t>(second);
}

void TKoOscope::ApplyLowPass() {
  std::int32_t previous = 0;
  for (std::int32_t i = 0; i < FPoints; ++i) {
    const std::int32_t x = FSamples[static_cast<std::size_t>(i)];
    // Each sample becomes (previous original + 3 × current) / 4, using the unfiltered predecessor;
    // the first uses 0, so 400 becomes 300.
    FSamples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((previous + 3 * x) / 4);
    previous = x;
  }
}

void TKoOscope::RefreshPCMData(const std::uint8_t* data) {
  // Null data is ignored, and nothing is read while disabled, hidden or showing the readout, so
  // the readout's picture holds still.
  if (data == nullptr || !Enabled() || !Showing() || InfoMode()) return;
  if (FScroll)
    ReadScrollFrame(data);
  else
    ReadFrame(data);
  if (FLowPass) ApplyLowPass();
  DrawDirect(this, [this] {
    if (FScroll)
      DrawSweep(false);
    else
      DrawFrame();
  });
}

// ---- Drawing --------------------------------------------------------------------------------

std::int32_t TKoOscope::ScaleY(std::int32_t v, bool& pcmOverflow, bool& gainOverflow) const {
  if (v >= 32767) pcmOverflow = true;
  // okSpikes draw magnitudes. The others map −32767..32768 through offset 32767 and range 65535:
  // with height 90, gain 8 and v = 16384, (16384 + 32767) × 90 / 65535 = 67. The 64-bit product
  // keeps 32768 × 40 × height from overflowing.
  const std::int64_t a = FKind == okSpikes ? std::abs(v) : v;
  const std::int64_t y = (a * FGainFactor / 8 + FOffset) * FHeight / FRange;
  // Values past the top set the gain flag; the result is clamped to −H..2H, so rows derived from
  // it can lie outside the DIB.
  if (y > FHeight) gainOverflow = true;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(y, -FHeight, 2 * FHeight));
}

std::int32_t TKoOscope::RowOf(std::int32_t v) const {
  bool pcm = false, gain = false;
  // Row 0 is the top of the display; the overflow flags are discarded.
  return FHeight - ScaleY(v, pcm, gain) - 1;
}

std::vector<std::int32_t> TKoOscope::GridRows() const {
  // Starts with 10 intervals and drops by 2 until each is at least 10 px or only 2 remain. Height
  // 60 gives 6 intervals and rows 59, 50, 40, 30, 20, 10, 0, listed from the bottom up.
  std::int32_t count = 10;
  while (FHeight / count < 10 && count > 2) count -= 2;
  std::vector<std::int32_t> rows;
  for (std::int32_t i = 0; i <= count; ++i)
    rows.push_back(FHeight - 1 - static_cast<std::int32_t>(static_cast<std::int64_t>(i) * (FHeight - 1) / count));
  return rows;
}

std::int32_t TKoOscope::GridColumns() const {
  // Halves from 32 until each column is at least 10 px or one remains: 186 points give 16.
  std::int32_t count = 32;
  while (count > 1 && FPoints / count < 10) count /= 2;
  return count;
}

void TKoOscope::DrawGridLines(TKoDIBCanvas* canvas) {
  canvas->SetDrawColor(FColors[ciGrid]);
  for (std::int32_t row : GridRows()) DIB_DottedHLine(canvas, 0, FPoints, row, 1);
  const std::int32_t count = GridColumns();
  // Columns run from 0 to FPoints − 1 inclusive, so both edges get a line.
  for (std::int32_t i = 0; i <= count; ++i) DIB_DottedVLine(canvas, (FPoints - 1) * i / count, 0, FHeight, 1);
}

// A vertical line of the line kinds from its base to row y, with the
// effect's colours: the upper half (efSplit) or a five-pixel cap at the end
// (efPeak, when the point lies outside the effect band).
void TKoOscope::DrawVertical(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y, bool active) {
  const std::int32_t mid = FHeight / 2;
  // y counts up from the bottom; row is the matching DIB row counted from the top.
  const std::int32_t row = FHeight - y - 1;
  const TColor base = active ? FColors[ciForeground] : FColors[ciInactive];
  const bool outside = active && FEffect != efNone && (y < FEffectLow || y > FEffectHigh);
  const auto line = [&](std::int32_t from, std::int32_t to) {
    // Draws rows from..to inclusive in the base colour; efSplit then repaints the part above the
    // middle in the effect colour.
    const std::int32_t top = std::min(from, to), bottom = std::max(from, to) + 1;
    canvas->SetDrawColor(base);
    DIB_VLine(canvas, x, top, bottom);
    if (active && FEffect == efSplit && top < mid) {
      canvas->SetDrawColor(FColors[ciEffect]);
      DIB_VLine(canvas, x, top, std::min(bottom, mid));
    }
  };
  // A five-pixel cap from end down to end + 4, or up from end − 4 to end.
  const auto cap = [&](std::int32_t end, bool downward) {
    canvas->SetDrawColor(FColors[ciEffect]);
    if (downward)
      DIB_VLine(canvas, x, end, end + 5);
    else
      DIB_VLine(canvas, x, end - 4, end + 1);
  };
  switch (FKind) {
    case okVertLines:
      line(mid, row);
      // The cap always runs from the tip back toward the mid line: down for a tip above it, up for
      // one below.
      if (FEffect == efPeak && outside) cap(row, row < mid);
      break;
    case okMirLines: {
      // row and y mirror each other about the middle, so the line is symmetric and its caps point
      // inward from both ends.
      line(row, y);
      if (FEffect == efPeak && outside) {
        cap(std::min(row, y), true);
        cap(std::max(row, y), false);
      }
      break;
    }
    case okSpikes:
      line(FHeight - 1, row);
      // Spikes get a cap whenever the tip lies above two thirds of the height, independent of the
      // effect band.
      if (FEffect == efPeak && active && y > 2 * (FHeight / 3)) cap(row, true);
      break;
    // okDots and okConLines are drawn by DrawPoints itself.
    default: break;
  }
}

// Points from..from + count - 1 of the display samples at columns column,
// column + Steps, ... (Scroll mode: all at one column).
void TKoOscope::DrawPoints(TKoDIBCanvas* canvas, std::int32_t column, std::int32_t from, std::int32_t count) {
  bool pcmOverflow = false, gainOverflow = false;
  const std::int32_t mid = FHeight / 2;
  if ((FKind == okVertLines || FKind == okMirLines) && !FScroll) {
    // The two-row mid line, in the foreground colour over the active range.
    for (std::int32_t r : {mid, mid - 1}) {
      canvas->SetDrawColor(FColors[ciInactive]);
      DIB_HLine(canvas, 0, FPoints, r);
      canvas->SetDrawColor(FColors[ciForeground]);
      DIB_HLine(canvas, FFirstActive, FLastActive, r);
    }
  }
  // In scroll mode connected lines continue from the last point of the previous column once the
  // sweep has written one; a frame starts without a predecessor.
  bool havePrevious = FScroll && FSweep.Count > 0;
  TPoint previous = FLastEnd;
  for (std::int32_t k = 0; k < count; ++k) {
    // With Steps 3 a frame uses columns 0, 3, 6 and samples 0, 3, 6 alike; scroll mode puts both
    // samples in one column.
    const std::int32_t x = FScroll ? column : column + k * FSteps;
    if (x >= FPoints) break;
    const std::int32_t v = FSamples[static_cast<std::size_t>(from + (FScroll ? k : k * FSteps))];
    const std::int32_t y = ScaleY(v, pcmOverflow, gainOverflow);
    const std::int32_t row = FHeight - y - 1;
    const bool active = x >= FFirstActive && x < FLastActive;
    const bool outside = active && FEffect != efNone && (y < FEffectLow || y > FEffectHigh);
    // The effect colour wins over the foreground, which wins over the inactive colour.
    const TColor colour = outside ? FColors[ciEffect] : active ? FColors[ciForeground] : FColors[ciInactive];
    switch (FKind) {
      case okDots: DIB_SetPixel(canvas, x, row, canvas->ColorToPixel(colour)); break;
      case okConLines:
        canvas->SetDrawColor(colour);
        if (havePrevious) {
          DIB_MoveTo(canvas, previous.X, previous.Y);
          DIB_LineTo(canvas, x, row);
        }
        DIB_SetPixel(canvas, x, row, canvas->ColorToPixel(colour));
        break;
      default: DrawVertical(canvas, x, y, active); break;
    }
    previous = Point(x, row);
    havePrevious = true;
  }
  // Kept for the next call, so scroll-mode lines join across columns.
  FLastEnd = previous;
  // Each event fires at most once per call, after all points are drawn.
  if (pcmOverflow && OnPcmOverflow) OnPcmOverflow(this);
  if (gainOverflow && OnGainOverflow) OnGainOverflow(this);
}

void TKoOscope::DrawFrame() {
  TKoDIBCanvas* canvas = DIBCanvas();
  {
    TKoDIBDrawScope scope(*canvas);
    if (OnDrawLine) {
      // A handler replaces the whole picture: background, lines and trace.
      OnDrawLine(this, canvas, Rect(0, 0, FPoints, FHeight), FSamples.data());
    } else {
      DrawBackground();
      const std::int32_t mid = FHeight / 2;
      if (!Enabled()) {
        canvas->SetDrawColor(FColors[ciDisabled]);
        DIB_HLine(canvas, 5, FPoints - 5, mid);
      } else {
        if (FDrawMidLine) {
          canvas->SetDrawColor(FColors[ciDisabled]);
          DIB_DashedHLine(canvas, 0, FPoints, mid);
        }
        if (FDrawGrid) DrawGridLines(canvas);
        // ceil(FPoints / FSteps) points: 186 points with Steps 4 give 47, the last at column 184.
        DrawPoints(canvas, 0, 0, (FPoints + FSteps - 1) / FSteps);
      }
    }
  }
  canvas->DrawTo(Canvas(), Rect(FDisplayRect.Left, FDisplayRect.Top, FPoints, FHeight), 0, 0);
  if (OnPostPaint) OnPostPaint(this);
}

void TKoOscope::DrawSweep(bool full) {
  TKoDIBCanvas* canvas = DIBCanvas();
  const bool flagged = FSweepMember.Asked();
  // A sweep restarts when asked for, when none has run since the last layout or reset, or when
  // another display asked.
  full = full || !FSwept;
  if (full || flagged) {
    FSweep.Restart(FBarWidth);
    FSwept = true;
    // A restart the others did not ask for restarts them too, so that
    // sweeps side by side stay in step.
    if (!flagged) FSweepMember.RestartOthers();
    TKoDIBDrawScope scope(*canvas);
    DrawBackground();
  }
  // The grid rows double as tick positions on the bar.
  const std::vector<std::int32_t> ticks = GridRows();
  const std::int32_t p = FSweep.Position;
  {
    TKoDIBDrawScope scope(*canvas);
    canvas->SetDrawColor(Color());
    // Clears the write column in the control colour before the new minimum and maximum are drawn
    // into it.
    DIB_VLine(canvas, p, 0, FHeight);
    if (Enabled()) DrawPoints(canvas, p, 0, 2);
    // Because Count and Position advance together from −BarWidth and 0, the bar covers columns p +
    // 1..p + BarWidth, with negative columns clamped to 0. It is drawn only during the first pass.
    if (!FAccelerate && FSweep.Count < FPoints)
      KoSweepBarInDIB(canvas, std::max(p + 1, 0), FSweep.Count, FHeight, ticks, FColors[ciBar], FColors[ciBarTick]);
  }
  // A full copy follows a restart or when not accelerated, and clears the ask flag; otherwise only
  // column p is copied, and nothing while p is still left of the display.
  if (full || flagged || !FAccelerate) {
    canvas->DrawTo(Canvas(), Rect(FDisplayRect.Left, FDisplayRect.Top, FPoints, FHeight), 0, 0);
    FSweepMember.Answered();
  } else if (p >= 0) {
    canvas->DrawTo(Canvas(), Rect(FDisplayRect.Left + p, FDisplayRect.Top, 1, FHeight), 0, p);
  }
  // During the first pass the write column moves right; with Accelerate the one-pixel bar is
  // painted on the control at column Count.
  if (FSweep.Count < FPoints) {
    ++FSweep.Position;
    ++FSweep.Count;
    if (FAccelerate && FSweep.Count < FPoints)
      KoSweepBarOnControl(*Canvas(), FDisplayRect, FSweep.Count, ticks, FColors[ciBar], FColors[ciBarTick]);
  } else if (FAccelerate) {
    // Once the width is full the write column stays at Points − BarWidth and the picture moves
    // left one column per frame, on the control without the rightmost BarWidth − 1 columns, or
    // inside the DIB otherwise.
    TRect area = FDisplayRect;
    area.Right -= std::max(FBarWidth - 1, 0);
    KoScrollLeft(*Canvas(), area);
  } else {
    TKoDIBDrawScope scope(*canvas);
    DIB_CopyRect(canvas, canvas->Bits(), 1, 0, FPoints - 1, FHeight, 0, 0);
  }
  if (OnPostPaint) OnPostPaint(this);
}

void TKoOscope::DrawScales(TCanvas& canvas) {
  // Works on a copy of the canvas and draws it back once, painting the bands in the parent's
  // colour (its own without a parent).
  if (!FDrawAmpScale && !FDrawTimeScale) return;
  const TRect client = BevelClientRect();
  TBitmap bitmap;
  bitmap.SetSize(Width(), Height());
  TCanvas& c = *bitmap.Canvas();
  c.CopyRect(Rect(0, 0, Width(), Height()), &canvas, Rect(0, 0, Width(), Height()));
  const TColor background = Parent() != nullptr ? Parent()->Color() : Color();
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(background);
  c.Font()->SetColor(FColors[ciScaleText]);
  c.Pen()->SetColor(FColors[ciScaleLine]);
  c.Pen()->SetWidth(1);
  const TRect& d = FDisplayRect;
  if (FDrawAmpScale) {
    c.FillRect(Rect(client.Left, client.Top, d.Left, client.Bottom));
    c.FillRect(Rect(d.Right, client.Top, client.Right, client.Bottom));
    const std::vector<std::int32_t> rows = GridRows();
    const auto count = static_cast<std::int32_t>(rows.size()) - 1;
    for (std::int32_t i = 0; i <= count; ++i) {
      const std::int32_t row = d.Top + rows[static_cast<std::size_t>(i)];
      c.MoveTo(d.Left - 4, row);
      c.LineTo(d.Left, row);
      c.MoveTo(d.Right, row);
      c.LineTo(d.Right + 4, row);
      // i counts up from the bottom row.
      const double value = FKind == okSpikes ? static_cast<double>(i) / count : -1.0 + 2.0 * i / count;
      // Above four intervals only every other tick gets a label.
      if (i % 2 != 0 && count > 4) continue;
      const std::string label = FormatText("%4.2f", value);
      c.Brush()->SetStyle(bsClear);
      // Keeps the label's row inside the display even for the top and bottom ticks.
      const std::int32_t at = std::clamp(row, d.Top + 6, d.Bottom - 7);
      KoUtils::DrawRotatedText(&c, client.Left + 1, at, label, "ARIAL", 10, 0);
      KoUtils::DrawRotatedText(&c, d.Right + 6, at, label, "ARIAL", 10, 0);
      c.Brush()->SetStyle(bsSolid);
    }
  }
  if (FDrawTimeScale) {
    c.FillRect(Rect(client.Left, d.Bottom, client.Right, client.Bottom));
    WAVEFORMATEX format{};
    KoPCMSup::BuildPCMFormat(format, (FBitLength + 1) * 8, FMode + 1, FSampleRate);
    // The span of the time scale is the duration of one frame of FFrameBytes in the current
    // format.
    const double duration = KoWaveIO::BytesToTime(&format, FFrameBytes);
    const std::int32_t count = GridColumns();
    for (std::int32_t i = 0; i <= count; ++i) {
      const std::int32_t x = d.Left + (FPoints - 1) * i / count;
      c.MoveTo(x, d.Bottom);
      c.LineTo(x, d.Bottom + 3);
      // Above eight columns only every (count / 8)-th tick is labelled, so at most nine labels
      // appear: count 16 labels every second.
      if (count > 8 && i % (count / 8) != 0) continue;
      const std::string label = FormatText("%4.1f", i * duration / count);
      c.Brush()->SetStyle(bsClear);
      c.Font()->SetName("ARIAL");
      c.Font()->SetHeight(10);
      const std::int32_t w = c.TextWidth(label);
      // Centred under its tick and clamped inside the client area.
      KoUtils::DrawRotatedText(&c, std::clamp(x - w / 2, client.Left, client.Right - w), d.Bottom + 12, label,
                               "ARIAL", 10, 0);
      c.Brush()->SetStyle(bsSolid);
    }
  }
  canvas.Draw(0, 0, &bitmap);
}

void TKoOscope::Paint() {
  TKoDIBGraphicControl::Paint();
  DrawScales(*Canvas());
  // In scroll mode each repaint restarts the sweep, and because that restart was not asked for,
  // the other sweeps restart too.
  if (FScroll)
    DrawSweep(true);
  else
    DrawFrame();
}

// ---- Info readout ---------------------------------------------------------------------------

std::string TKoOscope::InfoText(std::int32_t x, std::int32_t y) const {
  WAVEFORMATEX format{};
  KoPCMSup::BuildPCMFormat(format, (FBitLength + 1) * 8, FMode + 1, FSampleRate);
  const double duration = KoWaveIO::BytesToTime(&format, FFrameBytes);
  // Column c gives duration × (c + 1) / FPoints, so the last column reads the full duration.
  const double time = duration * (x - FDisplayRect.Left + 1) / FPoints;
  double amplitude;
  if (FKind == okSpikes) {
    amplitude = static_cast<double>(FHeight - (y - FDisplayRect.Top) - 1) / FHeight;
  } else {
    // Rows above the middle count d up from 0, and rows below start at −2, so with height 90 row 0
    // reads 1.00, row 45 0.00, row 46 −0.04 and row 89 −1.00.
    std::int32_t d = FHeight / 2 - (y - FDisplayRect.Top);
    if (d < 0) d -= 1;
    amplitude = 2.0 * d / FHeight;
  }
  return FormatText("%4.1f ms", time) + FormatText(" %4.2f V", amplitude);
}

void TKoOscope::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoDIBGraphicControl::MouseDown(button, shift, x, y);
  if (button == mbLeft && FShowInfo) BeginInfoMode(x, y);
}

void TKoOscope::PaintOverlay(TCanvas& canvas) {
  if (!InfoMode()) return;
  // The cursor is clamped into the display for the values, but the box is placed at the unclamped
  // cursor.
  const std::string text = InfoText(std::clamp(InfoPos().X, FDisplayRect.Left, FDisplayRect.Left + FPoints - 1),
                                    std::clamp(InfoPos().Y, FDisplayRect.Top, FDisplayRect.Top + FHeight - 1));
  KoPaintInfoBox(canvas, InfoPos(), Width(), text);
}

// ---- Setters --------------------------------------------------------------------------------

void TKoOscope::Redisplay(bool restart) {
  // Clearing FSwept is what makes DrawSweep restart on its next call.
  if (restart) FSwept = false;
  Invalidate();
}

void TKoOscope::SetKind(TKoOscopeKind value) {
  if (FKind == value) return;
  FKind = value;
  // Spikes map magnitudes 0..32767 over the full height; other kinds centre zero with the offset.
  FRange = value == okSpikes ? 32767 : 65535;
  FOffset = value == okSpikes ? 0 : 32767;
  Redisplay(true);
}

void TKoOscope::SetEffect(TKoOscopeEffect value) {
  // No equality check: the band is always recomputed.
  FEffect = value;
  UpdateEffectBand();
  Redisplay(false);
}

void TKoOscope::SetMode(TKoMode value) {
  if (FMode == value) return;
  FMode = value;
  UpdateFrameBytes();
  Redisplay(false);
}

void TKoOscope::SetBitLength(TKoBits value) {
  if (FBitLength == value) return;
  FBitLength = value;
  UpdateFrameBytes();
  Redisplay(false);
}

void TKoOscope::SetChannel(TKoChannel value) {
  if (FChannel == value) return;
  FChannel = value;
  UpdateFrameBytes();
  Redisplay(false);
}

void TKoOscope::SetSampleRate(std::int32_t value) {
  // Clamped before the comparison, so 96000 is stored as 88200.
  value = std::clamp(value, 8000, 88200);
  if (FSampleRate == value) return;
  FSampleRate = value;
  Redisplay(false);
}

void TKoOscope::SetSteps(std::int32_t value) {
  value = std::clamp(value, 1, 9);
  if (FSteps == value) return;
  FSteps = value;
  Redisplay(false);
}

void TKoOscope::SetZoom(std::int32_t value) {
  // 0 is ignored before clamping: −20 becomes −9, but 0 keeps the current zoom.
  if (value == 0) return;
  value = std::clamp(value, -9, 9);
  if (FZoom == value) return;
  FZoom = value;
  UpdateFrameBytes();
  Redisplay(false);
}

void TKoOscope::SetGain(std::int32_t value) {
  // Out-of-range values are ignored, not clamped; the stored factor is 0..40.
  if (value < -8 || value > 32 || value + 8 == FGainFactor) return;
  FGainFactor = value + 8;
  Redisplay(false);
}

void TKoOscope::SetFFTLength(std::int32_t value) {
  value = std::clamp(value, 1, 4096);
  std::int32_t p = 1;
  while (p * 2 <= value) p *= 2;
  if (FFFTLength == p) return;
  FFFTLength = p;
  if (!FScroll) return;
  UpdateFrameBytes();
  Redisplay(true);
}

void TKoOscope::SetScroll(bool value) {
  if (FScroll == value) return;
  FScroll = value;
  // Goes through Layout, since frame size, samples and sweep state all depend on Scroll.
  Changed();
}

void TKoOscope::SetAccelerate(bool value) {
  if (FAccelerate == value) return;
  FAccelerate = value;
  // Switching Accelerate off in scroll mode restarts the sweep so the DIB holds the whole picture
  // again; switching it on does not.
  if (!value && FScroll) Redisplay(true);
}

void TKoOscope::SetBarWidth(std::int32_t value) {
  value = std::max(value, 1);
  if (FBarWidth == value) return;
  FBarWidth = value;
  Redisplay(true);
}

void TKoOscope::SetDrawMidLine(bool value) {
  if (FDrawMidLine == value) return;
  FDrawMidLine = value;
  Redisplay(false);
}

void TKoOscope::SetDrawGrid(bool value) {
  if (FDrawGrid == value) return;
  FDrawGrid = value;
  Redisplay(true);
}

void TKoOscope::SetDrawAmpScale(bool value) {
  if (FDrawAmpScale == value) return;
  FDrawAmpScale = value;
  // Reapplies the current bounds so the minimum size and Layout take the band into account.
  SetBounds(Left(), Top(), Width(), Height());
}

void TKoOscope::SetDrawTimeScale(bool value) {
  if (FDrawTimeScale == value) return;
  FDrawTimeScale = value;
  SetBounds(Left(), Top(), Width(), Height());
}

void TKoOscope::SetScopeColor(TColorIndex index, TColor value) {
  if (FColors[index] == value) return;
  FColors[index] = value;
  Redisplay(false);
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

// Adapts one colour index to the getter and setter form the registration takes.
template <TKoOscope::TColorIndex I>
TColor GetColor(TKoOscope& o) {
  return o.ScopeColor(I);
}
template <TKoOscope::TColorIndex I>
void PutColor(TKoOscope& o, TColor c) {
  o.SetScopeColor(I, c);
}

const bool registered = [] {
  // Runs during static initialisation; the defaults listed match the member initialisers.
  RegisterClassInfo<TKoOscope, TKoDIBGraphicControl>("TKoOscope")
      .Integer("Height", &TControl::Height, &TControl::SetHeight, 90)
      .Integer("Width", &TControl::Width, &TControl::SetWidth, 194)
      .Color("Color", &TControl::Color, &TControl::SetColor, clBlack)
      .IntConsts("Cursor", "TCursor", &TControl::Cursor, &TControl::SetCursor, crCross)
      .Enum("Kind", &TKoOscope::Kind, &TKoOscope::SetKind, KoOscopeKindNames, okDots)
      .Enum("Effect", &TKoOscope::Effect, &TKoOscope::SetEffect, KoOscopeEffectNames, efNone)
      .Enum("Mode", &TKoOscope::Mode, &TKoOscope::SetMode, KoModeNames, mMono)
      .Enum("BitLength", &TKoOscope::BitLength, &TKoOscope::SetBitLength, KoBitsNames, b8Bit)
      .Enum("Channel", &TKoOscope::Channel, &TKoOscope::SetChannel, KoChannelNames, chBoth)
      .Integer("SampleRate", &TKoOscope::SampleRate, &TKoOscope::SetSampleRate, 11025)
      .Integer("Steps", &TKoOscope::Steps, &TKoOscope::SetSteps, 1)
      .Integer("Zoom", &TKoOscope::Zoom, &TKoOscope::SetZoom, 1)
      .Integer("Gain", &TKoOscope::Gain, &TKoOscope::SetGain, 0)
      .Integer("FFTLength", &TKoOscope::FFTLength, &TKoOscope::SetFFTLength, 128)
      .Bool("Scroll", &TKoOscope::Scroll, &TKoOscope::SetScroll, false)
      .Bool("Accelerate", &TKoOscope::Accelerate, &TKoOscope::SetAccelerate, true)
      .Integer("BarWidth", &TKoOscope::BarWidth, &TKoOscope::SetBarWidth, 5)
      .Bool("DrawMidLine", &TKoOscope::DrawMidLine, &TKoOscope::SetDrawMidLine, false)
      .Bool("DrawGrid", &TKoOscope::DrawGrid, &TKoOscope::SetDrawGrid, false)
      .Bool("DrawAmpScale", &TKoOscope::DrawAmpScale, &TKoOscope::SetDrawAmpScale, false)
      .Bool("DrawTimeScale", &TKoOscope::DrawTimeScale, &TKoOscope::SetDrawTimeScale, false)
      .Bool("ShowInfo", &TKoOscope::ShowInfo, &TKoOscope::SetShowInfo, true)
      .Bool("LowPass", &TKoOscope::LowPass, &TKoOscope::SetLowPass, false)
      .Color("ForegroundColor", GetColor<TKoOscope::ciForeground>, PutColor<TKoOscope::ciForeground>, clAqua)
      .Color("InactiveColor", GetColor<TKoOscope::ciInactive>, PutColor<TKoOscope::ciInactive>, clTeal)
      .Color("EffectColor", GetColor<TKoOscope::ciEffect>, PutColor<TKoOscope::ciEffect>, clRed)
      .Color("DisabledColor", GetColor<TKoOscope::ciDisabled>, PutColor<TKoOscope::ciDisabled>, clGray)
      .Color("ScaleTextColor", GetColor<TKoOscope::ciScaleText>, PutColor<TKoOscope::ciScaleText>, clBlack)
      .Color("ScaleLineColor", GetColor<TKoOscope::ciScaleLine>, PutColor<TKoOscope::ciScaleLine>, clBlack)
      .Color("GridColor", GetColor<TKoOscope::ciGrid>, PutColor<TKoOscope::ciGrid>, clGray)
      .Color("BarColor", GetColor<TKoOscope::ciBar>, PutColor<TKoOscope::ciBar>, clGray)
      .Color("BarTickColor", GetColor<TKoOscope::ciBarTick>, PutColor<TKoOscope::ciBarTick>, clWhite)
      .Event("OnGainOverflow", &TKoOscope::OnGainOverflow)
      .Event("OnPcmOverflow", &TKoOscope::OnPcmOverflow)
      .Event("OnDrawLine", &TKoOscope::OnDrawLine)
      .Event("OnPostPaint", &TKoOscope::OnPostPaint);
  return true;
}();

} // namespace
