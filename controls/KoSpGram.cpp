/*
 * Turns PCM frames into a spectrogram, one pixel column per frame, in an 8-bit DIB whose bytes are
 * palette indices. RefreshPCMData runs Analyse (channel samples, optional differencing, FFT, power
 * to level) and then BuildColumn (bins folded into rows), and DrawSweep writes that column at the
 * sweep position. It then either wraps round or scrolls the picture left. Layout sizes the display
 * rectangle and the per-row arrays, and BuildBandMap ties each row to a range of FFT bins. The
 * setters for length, rate, base and scale rebuild that map and restart the sweep through
 * Redisplay(true). All spectrograms share one sweep group, so a full restart of one asks the
 * others to restart as well.
 */
#include "controls/KoSpGram.h"

#include "controls/KoBmpUtil.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// snprintf truncates anything longer than the 64-byte buffer, so the returned text is always
// terminated.
std::string FormatText(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A colour from red, green and blue; each keeps its low byte, so that a
// negative value wraps as a byte does.
TColor Rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// For v in 0..255 the colour runs blue, cyan, green, yellow, red in bands 64 wide. The byte wrap
// in Rgb makes the falling channels descend: at v=64 blue is 254-256=-2, which wraps to 254, and
// at v=127 it is -254, which wraps to 2.
TColor HsvColor(std::int32_t v) {
  if (v < 64) return Rgb(0, 4 * v, 255);
  if (v < 128) return Rgb(0, 255, 254 - 4 * v);
  if (v < 192) return Rgb(4 * v + 2, 255, 0);
  return Rgb(255, 252 - 4 * v, 0);
}

} // namespace

// The function-local static gives one group for every spectrogram, created on first use.
TKoSweepMember::TGroup& TKoSpectrogram::SweepGroup() {
  static TKoSweepMember::TGroup group;
  return group;
}

// FLevels is sized for the longest FFT so that no later length change needs to resize it. The FFT
// length is set before UpdateFrameBytes, and SetBounds runs Layout. While loading, BuildBandMap
// and BuildPalette return early, and Loaded repeats them.
TKoSpectrogram::TKoSpectrogram(TComponent* owner)
    : TKoDIBGraphicControl(owner), FLevels(TKoFFTFrame::MaxLength / 2) {
  SetPaletteRealize(true);
  SetColor(clBlack);
  SetCursor(crCross);
  FFFT.SetLength(128, FWindow);
  UpdateFrameBytes();
  SetBounds(Left(), Top(), 194, 90);
  BuildPalette();
  FSweepMember.Enrol(ComponentState().Contains(csDesigning));
}

TKoSpectrogram::~TKoSpectrogram() = default;

// Enrolment follows the design-time state, the same way the constructor set it up.
void TKoSpectrogram::SetDesigning(bool value) {
  TKoDIBGraphicControl::SetDesigning(value);
  FSweepMember.Enrol(value);
}

// True while stored properties are still being read. The band map and palette wait until Loaded,
// so they are not rebuilt after every single property.
bool TKoSpectrogram::Building() const {
  return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
}

void TKoSpectrogram::Loaded() {
  TKoDIBGraphicControl::Loaded();
  BuildBandMap();
  BuildPalette();
}

void TKoSpectrogram::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  // Minimum size: with a bevel extent of 2 the edge is 9 px, and the width also needs 2*ScaleBand
  // when scales are drawn. The Layout that follows uses the size actually applied.
  const std::int32_t edge = 2 * BevelExtent() + 5;
  TKoDIBGraphicControl::SetBounds(left, top, std::max(width, edge + (FDrawScale ? 2 * ScaleBand : 0)),
                                  std::max(height, edge));
  Layout();
}

void TKoSpectrogram::Changed() {
  // Layout runs before the base notification, so any repaint it triggers sees the new display
  // rectangle.
  Layout();
  TKoDIBGraphicControl::Changed();
}

void TKoSpectrogram::SetBitsPerPixel(std::int32_t bits) {
  // Only 8 bits per pixel are accepted, because each pixel is one palette-index byte taken from
  // FColumn.
  if (bits != 8) throw EKoDIBError(SKoDIBBitLength);
  TKoDIBGraphicControl::SetBitsPerPixel(bits);
}

// ---- Layout ---------------------------------------------------------------------------------

void TKoSpectrogram::Layout() {
  // The display is the bevel client area, less one ScaleBand on each side when scales are shown.
  // Width and height are kept at least 4, so the per-row arrays and DivisionRows always have rows.
  // Reassigning FEmboss drops the relief history of the previous column.
  TRect r = BevelClientRect();
  if (FDrawScale) {
    r.Left += ScaleBand;
    r.Right -= ScaleBand;
  }
  FDisplayRect = r;
  FWidth = std::max(r.Width(), 4);
  FHeight = std::max(r.Height(), 4);
  FRowStart.assign(static_cast<std::size_t>(FHeight), 0);
  FRowEnd.assign(static_cast<std::size_t>(FHeight), 0);
  FColumn.assign(static_cast<std::size_t>(FHeight), FirstLevel);
  FEmboss.assign(static_cast<std::size_t>(FHeight), FirstLevel);
  DIBCanvas()->SetExtent(0, 0, FWidth, FHeight);
  UpdateFrameBytes();
  BuildBandMap();
  UpdateDivisions();
  Redisplay(true);
}

void TKoSpectrogram::BuildBandMap() {
  // Row i counts from the bottom (lowest frequency). Rows run linearly from bin s at row 0 up to
  // about half/scale bins at the top. With n=128, base 0, scale 1 and 86 rows, row i starts at
  // floor(0.01+i*64/86): 0, 0, 1..., so row 1 is marked -1.
  if (Building() || FRowStart.empty()) return;
  const std::int32_t n = FFFT.Length(), half = n / 2;
  // The base is kept at least 1000 Hz below half the sample rate, so the bin range above it is
  // never empty.
  FFrequencyBase = std::clamp(FFrequencyBase, 0.0f, static_cast<float>(FSampleRate / 2 - 1000));
  // s is the bin index of the base frequency. For example, n=128, base 2000 Hz and rate 8000 Hz
  // give s=32.
  const double s = static_cast<double>(n) * FFrequencyBase / FSampleRate;
  const double scale = FFrequencyScale;
  const auto startOf = [&](std::int32_t i) {
    // The 0.01 keeps floor from dropping a whole bin when the quotient lands a rounding error
    // below an integer.
    const double bin = std::floor(s + 0.01 + static_cast<double>(i) / FHeight * (half - scale * s) / scale);
    return std::clamp(static_cast<std::int32_t>(bin), 0, half - 1);
  };
  for (std::int32_t i = 0; i < FHeight; ++i) {
    FRowStart[static_cast<std::size_t>(i)] = startOf(i);
    FRowEnd[static_cast<std::size_t>(i)] = i + 1 < FHeight ? startOf(i + 1) : half;
  }
  for (std::int32_t i = 0; i < FHeight; ++i)
    if (FRowEnd[static_cast<std::size_t>(i)] <= FRowStart[static_cast<std::size_t>(i)] + 1)
      FRowEnd[static_cast<std::size_t>(i)] = FRowStart[static_cast<std::size_t>(i)] + 1;
  // A row on the same bin as the row below shows that row's colour.
  for (std::int32_t i = FHeight - 1; i >= 1; --i)
    if (FRowStart[static_cast<std::size_t>(i)] == FRowStart[static_cast<std::size_t>(i - 1)])
      FRowStart[static_cast<std::size_t>(i)] = -1;
}

void TKoSpectrogram::UpdateDivisions() {
  // Roughly one division per kHz, times the scale, halved until each division spans at least 10
  // rows. At 11025 Hz, scale 1 and 86 rows, count is 5 and each division is 17 rows.
  std::int32_t count = std::max(static_cast<std::int32_t>(FSampleRate / 2000.0 * FFrequencyScale), 1);
  while (count > 1 && FHeight / count < 10) count /= 2;
  FDivisions = count;
}

std::vector<std::int32_t> TKoSpectrogram::DivisionRows() const {
  std::vector<std::int32_t> rows;
  for (std::int32_t j = 0; j <= FDivisions; ++j)
    rows.push_back(FHeight - 1 - static_cast<std::int32_t>(static_cast<std::int64_t>(j) * (FHeight - 1) / FDivisions));
  return rows;
}

// Bytes per sample times channels times FFT length, since SetPWaveFormat stores bits/8-1 and
// channels-1. For 16-bit stereo at length 128 that is 2*2*128 = 512 bytes.
void TKoSpectrogram::UpdateFrameBytes() { FFrameBytes = (FBitLength + 1) * (FMode + 1) * FFFT.Length(); }

// ---- Palette --------------------------------------------------------------------------------

TColor TKoSpectrogram::PaletteColor(TKoSpectrogramPalette palette, std::int32_t e) {
  // The level offset from FirstLevel is stretched by 256/236, so FirstLevel+118 gives v=128. The
  // lambda t truncates toward zero before Rgb keeps the low byte.
  const std::int32_t v = (e - FirstLevel) * 256 / 236;
  const auto t = [](double x) { return static_cast<std::int32_t>(x); };
  switch (palette) {
    case spHSV: return HsvColor(v);
    // In the threshold palette, levels below v=16 are black, so quiet bins vanish into the
    // background.
    case spThreshold: return v < 16 ? clBlack : HsvColor(v);
    case spBlackWhite: return Rgb(v, v, v);
    case spWhiteBlack: return Rgb(255 - v, 255 - v, 255 - v);
    case spBone:
      if (v < 96) return Rgb(t(0.88889 * v), t(0.88889 * v), t(1.2 * v));
      if (v < 192) return Rgb(t(0.88889 * v), t(1.2 * v - 29), t(0.88889 * v + 29));
      return Rgb(t(1.2 * v - 60), t(0.88889 * v + 29), t(0.88889 * v + 29));
    case spCopper:
      if (v < 208) return Rgb(t(1.23 * v), t(0.78 * v), t(0.5 * v));
      return Rgb(255, t(0.78 * v), t(0.5 * v));
    case spCool: return Rgb(v, 255 - v, 255);
    case spHot:
      if (v < 96) return Rgb(t(2.66667 * v + 0.5), 0, 0);
      if (v < 192) return Rgb(255, t(2.66667 * v - 254), 0);
      return Rgb(255, 255, t(4.0 * v - 766));
  }
  return clBlack;
}

void TKoSpectrogram::BuildPalette() {
  if (Building()) return;
  TLogPalette palette;
  palette.palNumEntries = 256;
  // Only entries FirstLevel..LastLevel are filled. TColor keeps red in its low byte, so the bytes
  // are split red, green, blue.
  for (std::int32_t e = FirstLevel; e <= LastLevel; ++e) {
    const TColor c = PaletteColor(FPaletteTyp, e);
    palette.palPalEntry[static_cast<std::size_t>(e)] =
        TPaletteEntry{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                      static_cast<std::uint8_t>((c >> 16) & 0xFF), 0};
  }
  Invalidate();
  DIBCanvas()->SetLogPalette(&palette);
  Redisplay(true);
}

// ---- Data -----------------------------------------------------------------------------------

void TKoSpectrogram::ResetData() {
  // Leaves info mode and restarts the sweep from an empty picture.
  EndInfoModeAtCursor();
  Redisplay(true);
}

void TKoSpectrogram::SetPWaveFormat(const WAVEFORMATEX* format) {
  // Throws for anything that is not valid PCM. Otherwise 8 or 16 bits map to BitLength 0 or 1, and
  // 1 or 2 channels map to Mode 0 or 1.
  if (!KoPCMSup::IsValidPCMFormat(format)) throw EKoSpectrogramError(SKoInvalidWaveFormat);
  SetSampleRate(static_cast<std::int32_t>(format->nSamplesPerSec));
  SetBitLength(static_cast<TKoBits>(format->wBitsPerSample / 8 - 1));
  SetMode(static_cast<TKoMode>(format->nChannels - 1));
}

// Reads FFT-length samples of the chosen channel, so data must hold one frame of FrameBytes bytes
// in the current format.
void TKoSpectrogram::Analyse(const std::uint8_t* data) {
  const std::int32_t n = FFFT.Length();
  const std::int64_t divisor = FBitLength == b16Bit ? 32768 : 128;
  bool overflow = false;
  // The previous two samples start as the frame's first.
  std::int64_t p1 = KoChannelSample(data, 0, FBitLength, FMode, FChannel, overflow), p2 = p1;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int64_t s = KoChannelSample(data, i, FBitLength, FMode, FChannel, overflow);
    // sgr6db feeds the first difference s-p1 and sgr12db the second difference s-2*p1+p2. Either
    // one tilts the spectrum toward high frequencies.
    const std::int64_t x = FGain == sgr6db ? s - p1 : FGain == sgr12db ? s - 2 * p1 + p2 : s;
    p2 = p1;
    p1 = s;
    FFFT.SetInput(i, x, divisor);
  }
  // Whichever samples KoChannelSample flags, OnPcmOverflow fires at most once per frame.
  if (overflow && OnPcmOverflow) OnPcmOverflow(this);
  FFFT.Transform();
  // At the default sensitivity of -90 the lift is 0; at -60 the lift is -30.
  const double lift = -90 - FSensitivy;
  for (std::int32_t k = 0; k < n / 2; ++k) {
    const std::int64_t p = FFFT.Power(k);
    double level;
    // Log mode uses the natural log, with power held at 1 or more so the log is never negative.
    // Linear mode uses amplitude: with power 10000, factor 1 and lift 0 the level is
    // FirstLevel+100. Levels are clamped later in BuildColumn.
    if (FLogAmp)
      level = std::log(static_cast<double>(std::max<std::int64_t>(p, 1))) * 20 * FAmplitudeFactor + 2 * lift;
    else
      level = std::sqrt(static_cast<double>(std::max<std::int64_t>(p, 0))) * FAmplitudeFactor + lift;
    FLevels[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(level) + FirstLevel;
  }
}

// One byte per row, top row first, as the DIB column takes them.
void TKoSpectrogram::BuildColumn() {
  // shown carries over to rows marked -1 and to the top row, which is never computed, so they
  // repeat the colour of the row below.
  std::int32_t shown = FirstLevel;
  std::int32_t lowerPrevious = FirstLevel;
  for (std::int32_t i = 0; i < FHeight; ++i) {
    const std::int32_t start = FRowStart[static_cast<std::size_t>(i)];
    if (start >= 0 && i < FHeight - 1) {
      std::int32_t v = FLevels[static_cast<std::size_t>(start)];
      // A row shows the loudest of its bins, so narrow peaks survive when many bins share one row.
      for (std::int32_t k = start + 1; k < FRowEnd[static_cast<std::size_t>(i)]; ++k)
        v = std::max(v, FLevels[static_cast<std::size_t>(k)]);
      std::int32_t value = v;
      if (FEmbossed) {
        // The relief is the previous column's level one row lower, minus this level, centred on
        // 118. Equal levels give 118.
        value = lowerPrevious - v + 118;
        lowerPrevious = FEmboss[static_cast<std::size_t>(i)];
        FEmboss[static_cast<std::size_t>(i)] = v;
      }
      // The clamp keeps the byte a filled palette entry.
      shown = std::clamp(value, FirstLevel, LastLevel);
    }
    FColumn[static_cast<std::size_t>(FHeight - 1 - i)] = static_cast<std::uint8_t>(shown);
  }
}

void TKoSpectrogram::RefreshPCMData(const std::uint8_t* data) {
  // Nothing is drawn while disabled, hidden or frozen in info mode, so the readout stays on a
  // still picture.
  if (data == nullptr || !Enabled() || !Showing() || InfoMode()) return;
  Analyse(data);
  BuildColumn();
  DrawDirect(this, [this] { DrawSweep(false); });
}

// ---- Drawing --------------------------------------------------------------------------------

void TKoSpectrogram::DrawBar(bool accelerated) {
  // The accelerated bar is drawn straight on the control at Count. Otherwise, the bar's columns go
  // into the DIB, from just after Position (or from 0 when Count is behind it) up to Count, capped
  // at the last column.
  const std::vector<std::int32_t> ticks = DivisionRows();
  if (accelerated) {
    KoSweepBarOnControl(*Canvas(), FDisplayRect, FSweep.Count, ticks, FColors[2], FColors[3]);
    return;
  }
  TKoDIBCanvas* canvas = DIBCanvas();
  TKoDIBDrawScope scope(*canvas);
  const std::int32_t p = FSweep.Position, c = FSweep.Count;
  KoSweepBarInDIB(canvas, c < p ? 0 : std::max(p + 1, 0), std::min(c, FWidth - 1), FHeight, ticks, FColors[2],
                  FColors[3]);
}

void TKoSpectrogram::DrawSweep(bool full) {
  TKoDIBCanvas* canvas = DIBCanvas();
  // Asked is true when another member requested a restart.
  const bool flagged = FSweepMember.Asked();
  // After Redisplay(true) even a direct, non-full call restarts and clears the picture first.
  full = full || !FSwept;
  if (full || flagged) {
    FSweep.Restart(FBarWidth);
    FSwept = true;
    // Only the member that started a restart tells the others, so an answered request does not
    // bounce back.
    if (!flagged) FSweepMember.RestartOthers();
    TKoDIBDrawScope scope(*canvas);
    // The clear level is 128 in embossed mode and FirstLevel otherwise.
    canvas->SetDrawPixel(FEmbossed ? 128 : FirstLevel);
    DIB_Clear(canvas);
  }
  const std::int32_t p = FSweep.Position;
  {
    TKoDIBDrawScope scope(*canvas);
    DIB_CopyColumn(canvas, p, 0, FColumn.data(), FHeight);
  }
  // A full or requested redraw, or any non-accelerated one, blits the whole DIB and answers the
  // request. Otherwise only the new column at p is copied.
  if (full || flagged || !FAccelerate) {
    if (!FAccelerate && (!FScroll || FSweep.Count < FWidth)) DrawBar(false);
    canvas->DrawTo(Canvas(), Rect(FDisplayRect.Left, FDisplayRect.Top, FWidth, FHeight), 0, 0);
    FSweepMember.Answered();
  } else if (p >= 0) {
    canvas->DrawTo(Canvas(), Rect(FDisplayRect.Left + p, FDisplayRect.Top, 1, FHeight), 0, p);
  }
  if (!FScroll) {
    // Without Scroll the picture wraps round.
    if (FAccelerate) DrawBar(true);
    if (++FSweep.Position >= FWidth) FSweep.Position = 0;
    if (++FSweep.Count >= FWidth) FSweep.Count = 0;
    return;
  }
  // Position and Count advance while the picture fills. After that, Position stays put and the
  // existing picture moves left one column.
  if (FSweep.Count < FWidth) {
    if (FAccelerate) DrawBar(true);
    ++FSweep.Position;
    ++FSweep.Count;
  } else if (FAccelerate) {
    TRect area = FDisplayRect;
    // Accelerated scrolling moves pixels on the control canvas and leaves the DIB untouched. The
    // strip of the bar width less one is left out of the move.
    area.Right -= std::max(FBarWidth - 1, 0);
    KoScrollLeft(*Canvas(), area);
  } else {
    TKoDIBDrawScope scope(*canvas);
    DIB_CopyRect(canvas, canvas->Bits(), 1, 0, FWidth - 1, FHeight, 0, 0);
  }
}

// Labels run from the base to rate/2/scale in kHz. At 11025 Hz, scale 1, base 0 and 5 divisions
// they read 0.00, 1.10, 2.21, 3.31, 4.41 and 5.51.
void TKoSpectrogram::DrawScales(TCanvas& canvas) {
  if (!FDrawScale) return;
  const TRect client = BevelClientRect();
  const TRect& d = FDisplayRect;
  // The scale bands take the parent's colour, so they blend in beside the black display.
  const TColor background = Parent() != nullptr ? Parent()->Color() : Color();
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(background);
  canvas.FillRect(Rect(client.Left, d.Top, d.Left, d.Bottom));
  canvas.FillRect(Rect(d.Right, d.Top, client.Right, d.Bottom));
  canvas.Pen()->SetColor(FColors[1]);
  canvas.Pen()->SetWidth(1);
  canvas.Font()->SetColor(FColors[0]);
  const std::vector<std::int32_t> rows = DivisionRows();
  const double top = FSampleRate / 2.0 / FFrequencyScale;
  for (std::int32_t j = 0; j <= FDivisions; ++j) {
    const std::int32_t y = d.Top + rows[static_cast<std::size_t>(j)];
    canvas.MoveTo(d.Left - 4, y);
    canvas.LineTo(d.Left, y);
    canvas.MoveTo(d.Right, y);
    canvas.LineTo(d.Right + 4, y);
    const double khz = (FFrequencyBase + (top - FFrequencyBase) * j / FDivisions) / 1000.0;
    const std::string label = FormatText("%4.2f", khz);
    canvas.Brush()->SetStyle(bsClear);
    // The end labels are kept inside the control.
    const std::int32_t at = std::clamp(y, client.Top + 6, client.Bottom - 7);
    KoUtils::DrawRotatedText(&canvas, client.Left + 1, at, label, "ARIAL", 10, 0);
    KoUtils::DrawRotatedText(&canvas, d.Right + 5, at, label, "ARIAL", 10, 0);
    canvas.Brush()->SetStyle(bsSolid);
  }
}

void TKoSpectrogram::Paint() {
  TKoDIBGraphicControl::Paint();
  DrawScales(*Canvas());
  // DrawSweep(true) restarts and clears the DIB, so every paint begins the picture afresh with the
  // current column.
  DrawSweep(true);
}

void TKoSpectrogram::Redisplay(bool restart) {
  // A restart request only clears FSwept; the actual clearing happens in the next DrawSweep.
  if (restart) FSwept = false;
  Invalidate();
}

// ---- Info readout ---------------------------------------------------------------------------

std::string TKoSpectrogram::InfoText(std::int32_t y) const {
  // This is the inverse of the row mapping: the bottom row reads the base and the top row reads
  // rate/2/scale. At 11025 Hz with 86 rows, the 43rd row from the bottom reads 5512.5*43/85 =
  // 2.789 KHz.
  const double base = FFrequencyBase, scale = FFrequencyScale;
  const double f = base + (FSampleRate / 2.0 - scale * base) * (FHeight - (y - FDisplayRect.Top) - 1) /
                              (FHeight - 1) / scale;
  return FormatText("%2.3f KHz", f / 1000.0);
}

void TKoSpectrogram::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoDIBGraphicControl::MouseDown(button, shift, x, y);
  if (button == mbLeft && FShowInfo) BeginInfoMode(x, y);
}

void TKoSpectrogram::PaintOverlay(TCanvas& canvas) {
  if (!InfoMode()) return;
  // The cursor row is clamped into the display, so the readout never goes past the shown range.
  KoPaintInfoBox(canvas, InfoPos(), Width(),
                 InfoText(std::clamp(InfoPos().Y, FDisplayRect.Top, FDisplayRect.Top + FHeight - 1)));
}

// ---- Setters --------------------------------------------------------------------------------

void TKoSpectrogram::SetFFTLength(std::int32_t value) {
  // The length is normalised first, so asking for an invalid length that rounds to the current one
  // changes nothing.
  value = TKoFFTFrame::ClampLength(value);
  if (value == FFFT.Length()) return;
  FFFT.SetLength(value, FWindow);
  BuildBandMap();
  UpdateFrameBytes();
  Redisplay(true);
}

void TKoSpectrogram::SetWindow(TKoFFTWindow value) {
  // No redisplay here; the new window applies from the next analysed frame.
  if (FWindow == value) return;
  FWindow = value;
  FFFT.SetWindow(value);
}

void TKoSpectrogram::SetSampleRate(std::int32_t value) {
  // The rate is kept between 8000 and 100000 Hz. The band map and divisions both depend on it.
  value = std::clamp(value, 8000, 100000);
  if (FSampleRate == value) return;
  FSampleRate = value;
  BuildBandMap();
  UpdateDivisions();
  Redisplay(true);
}

void TKoSpectrogram::SetMode(TKoMode value) {
  // Format changes alter FrameBytes but keep the row mapping.
  if (FMode == value) return;
  FMode = value;
  UpdateFrameBytes();
  Redisplay(false);
}

void TKoSpectrogram::SetBitLength(TKoBits value) {
  if (FBitLength == value) return;
  FBitLength = value;
  UpdateFrameBytes();
  Redisplay(false);
}

void TKoSpectrogram::SetChannel(TKoChannel value) {
  if (FChannel == value) return;
  FChannel = value;
  UpdateFrameBytes();
  Redisplay(false);
}

std::int32_t TKoSpectrogram::AmplitudeScale() const {
  // AmplitudeScale is a percentage of the factor: 100 means 1.0, and the setter caps it at 1000,
  // which means 10.0.
  return static_cast<std::int32_t>(std::nearbyint(FAmplitudeFactor / 0.01));
}

void TKoSpectrogram::SetAmplitudeScale(std::int32_t value) { FAmplitudeFactor = std::clamp(value, 0, 1000) * 0.01; }

void TKoSpectrogram::SetFrequencyBase(std::int32_t value) {
  // Negative bases become 0; BuildBandMap caps the upper end.
  const auto base = static_cast<float>(std::max(value, 0));
  if (FFrequencyBase == base) return;
  FFrequencyBase = base;
  BuildBandMap();
  UpdateDivisions();
  Redisplay(true);
}

void TKoSpectrogram::SetFrequencyScale(std::int32_t value) {
  // The zoom is 1 to 16; the top shown frequency is rate/2 divided by it.
  const auto scale = static_cast<float>(std::clamp(value, 1, 16));
  if (FFrequencyScale == scale) return;
  FFrequencyScale = scale;
  BuildBandMap();
  UpdateDivisions();
  Redisplay(true);
}

void TKoSpectrogram::SetPaletteTyp(TKoSpectrogramPalette value) {
  if (FPaletteTyp == value) return;
  FPaletteTyp = value;
  BuildPalette();
}

void TKoSpectrogram::SetDrawScale(bool value) {
  if (FDrawScale == value) return;
  FDrawScale = value;
  // Reapplying the current bounds rechecks the minimum width and reruns Layout with or without the
  // scale bands.
  SetBounds(Left(), Top(), Width(), Height());
}

void TKoSpectrogram::SetScroll(bool value) {
  if (FScroll == value) return;
  FScroll = value;
  Redisplay(true);
}

void TKoSpectrogram::SetAccelerate(bool value) {
  if (FAccelerate == value) return;
  FAccelerate = value;
  // After accelerated scrolling the DIB no longer matches the screen, so turning acceleration off
  // in scroll mode restarts the picture.
  if (!value && FScroll) Redisplay(true);
}

void TKoSpectrogram::SetEmbossed(bool value) {
  if (FEmbossed == value) return;
  FEmbossed = value;
  Redisplay(true);
}

void TKoSpectrogram::SetBarWidth(std::int32_t value) {
  // The bar is at least one column wide.
  value = std::max(value, 1);
  if (FBarWidth == value) return;
  FBarWidth = value;
  Redisplay(true);
}

void TKoSpectrogram::SetScaleColor(std::int32_t index, TColor value) {
  // Index 0 is the label text, 1 the scale lines, 2 the bar and 3 the bar ticks; any other index
  // is ignored.
  if (index < 0 || index > 3 || FColors[static_cast<std::size_t>(index)] == value) return;
  FColors[static_cast<std::size_t>(index)] = value;
  Redisplay(false);
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

// These adapt the indexed colour to separate per-property accessors, one instantiation per index.
template <std::int32_t I>
TColor GetColor(TKoSpectrogram& s) {
  return s.ScaleColor(I);
}
template <std::int32_t I>
void PutColor(TKoSpectrogram& s, TColor c) {
  s.SetScaleColor(I, c);
}

// Runs once during static initialisation. The defaults listed here match what the constructor
// sets, which is how values equal to a default can be recognised.
const bool registered = [] {
  RegisterClassInfo<TKoSpectrogram, TKoDIBGraphicControl>("TKoSpectrogram")
      .Integer("Height", &TControl::Height, &TControl::SetHeight, 90)
      .Integer("Width", &TControl::Width, &TControl::SetWidth, 194)
      .Color("Color", &TControl::Color, &TControl::SetColor, clBlack)
      .IntConsts("Cursor", "TCursor", &TControl::Cursor, &TControl::SetCursor, crCross)
      .Integer("FFTLength", &TKoSpectrogram::FFTLength, &TKoSpectrogram::SetFFTLength, 128)
      .Enum("Window", &TKoSpectrogram::Window, &TKoSpectrogram::SetWindow, KoFFTWindowNames, fwHamming)
      .Integer("SampleRate", &TKoSpectrogram::SampleRate, &TKoSpectrogram::SetSampleRate, 11025)
      .Enum("Mode", &TKoSpectrogram::Mode, &TKoSpectrogram::SetMode, KoModeNames, mMono)
      .Enum("BitLength", &TKoSpectrogram::BitLength, &TKoSpectrogram::SetBitLength, KoBitsNames, b8Bit)
      .Enum("Channel", &TKoSpectrogram::Channel, &TKoSpectrogram::SetChannel, KoChannelNames, chBoth)
      .Enum("Gain", &TKoSpectrogram::Gain, &TKoSpectrogram::SetGain, KoSpectrogramGainNames, sgrNone)
      .Bool("LogAmp", &TKoSpectrogram::LogAmp, &TKoSpectrogram::SetLogAmp, false)
      .Integer("AmplitudeScale", &TKoSpectrogram::AmplitudeScale, &TKoSpectrogram::SetAmplitudeScale, 100)
      .Integer("FrequencyBase", &TKoSpectrogram::FrequencyBase, &TKoSpectrogram::SetFrequencyBase, 0)
      .Integer("FrequencyScale", &TKoSpectrogram::FrequencyScale, &TKoSpectrogram::SetFrequencyScale, 1)
      .Integer("Sensitivy", &TKoSpectrogram::Sensitivy, &TKoSpectrogram::SetSensitivy, -90)
      .Enum("PaletteTyp", &TKoSpectrogram::PaletteTyp, &TKoSpectrogram::SetPaletteTyp, KoSpectrogramPaletteNames,
            spThreshold)
      .Bool("DrawScale", &TKoSpectrogram::DrawScale, &TKoSpectrogram::SetDrawScale, false)
      .Bool("Scroll", &TKoSpectrogram::Scroll, &TKoSpectrogram::SetScroll, false)
      .Bool("Accelerate", &TKoSpectrogram::Accelerate, &TKoSpectrogram::SetAccelerate, true)
      .Bool("Embossed", &TKoSpectrogram::Embossed, &TKoSpectrogram::SetEmbossed, false)
      .Integer("BarWidth", &TKoSpectrogram::BarWidth, &TKoSpectrogram::SetBarWidth, 5)
      .Color("ScaleTextColor", GetColor<0>, PutColor<0>, clBlack)
      .Color("ScaleLineColor", GetColor<1>, PutColor<1>, clBlack)
      .Color("BarColor", GetColor<2>, PutColor<2>, clGray)
      .Color("BarTickColor", GetColor<3>, PutColor<3>, clWhite)
      .Bool("ShowInfo", &TKoSpectrogram::ShowInfo, &TKoSpectrogram::SetShowInfo, true)
      .Bool("PaletteRealize", &TKoSpectrogram::PaletteRealize, &TKoSpectrogram::SetPaletteRealize, true)
      .Event("OnPcmOverflow", &TKoSpectrogram::OnPcmOverflow);
  return true;
}();

} // namespace
