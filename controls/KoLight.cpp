/*
 * Turns PCM frames into three coloured lights: bass, middle and treble. Each frame's samples go
 * through an FFT, the bin magnitudes are decayed, and BuildBandMap groups the bins into three
 * ranges. Each range's value, times its gain and weight, sets one light's brightness. Lights are
 * painted once into an 8-bit DIB as filled circles, or as nested rings for the sphere kind, each
 * on its own animated palette entry, so a frame rewrites only palette entries, never pixels.
 * Layout places the lights, BuildBandMap follows sample rate and FFT length, and Rebuild repaints
 * the DIB; setters run what their setting feeds, and Loaded runs all three.
 */
#include "controls/KoLight.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace {

// nearbyint rounds under the current rounding mode, by default to nearest with ties to even, so
// 2.5 gives 2.
std::int32_t RoundNearest(double x) { return static_cast<std::int32_t>(std::nearbyint(x)); }

// Where the middle and treble bands start (Hz): the geometric means of the
// band centres 150, 750 and 1750 Hz.
const std::array<double, TKoLight::Lights> KBandFrequencies{0.0, std::sqrt(150.0 * 750.0),
                                                            std::sqrt(750.0 * 1750.0)};
// How much each band's value is worth: treble bins are many and weak.
constexpr std::array<double, TKoLight::Lights> KBandWeights{1.0, 2.0, 4.0};

// Light colours at brightness v: red, green, yellow.
TColor LightColor(std::int32_t light, std::int32_t v) {
  // Brightness must stay within 0..255 so each shifted copy stays in its own colour byte;
  // UpdateLights clamps to that range.
  const auto c = static_cast<TColor>(v);
  switch (light) {
    case 0: return c;
    case 1: return c << 8;
    default: return c | (c << 8);
  }
}

} // namespace

// Both buffers are sized for the largest FFT, so a later SetFFTLength never reallocates them.
TKoLight::TKoLight(TComponent* owner)
    : TKoDIBGraphicControl(owner), FBinDecay(TKoFFTFrame::MaxLength / 2), FMagnitudes(TKoFFTFrame::MaxLength / 2) {
  SetPaletteRealize(true);
  SetParentColor(false);
  SetColor(clBlack);
  SetBounds(Left(), Top(), 194, 90);
  // The FFT length is set before BuildBandMap and UpdateFrameBytes because both read it.
  FFFT.SetLength(128, FWindow);
  UpdateFrameBytes();
  BuildBandMap();
  Layout();
  Rebuild();
}

// Drops this control from any pending frame batch, so DrawDeferred is not called on it after
// destruction.
TKoLight::~TKoLight() { TKoFrameBatch::Forget(this); }

void TKoLight::Loaded() {
  // Rebuild does nothing while csLoading is set, so the band map, layout and DIB are made here
  // from the streamed values.
  TKoDIBGraphicControl::Loaded();
  BuildBandMap();
  Layout();
  Rebuild();
}

void TKoLight::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  // Neither side goes below twice the bevel plus 5 pixels.
  const std::int32_t least = 2 * BevelExtent() + 5;
  TKoDIBGraphicControl::SetBounds(left, top, std::max(width, least), std::max(height, least));
  // Layout and Rebuild run only once FMagnitudes has been sized.
  if (!FMagnitudes.empty()) {
    Layout();
    Rebuild();
  }
}

void TKoLight::Changed() {
  Layout();
  Rebuild();
  TKoDIBGraphicControl::Changed();
}

void TKoLight::EnabledChanged() {
  Rebuild();
  TKoDIBGraphicControl::EnabledChanged();
}

void TKoLight::ColorChanged() {
  Rebuild();
  TKoDIBGraphicControl::ColorChanged();
}

void TKoLight::SetBitsPerPixel(std::int32_t bits) {
  // Only 8 bits per pixel are accepted, because lights are painted as palette indices and dimmed
  // through their palette entries.
  if (bits != 8) throw EKoDIBError(SKoDIBBitLength);
  TKoDIBGraphicControl::SetBitsPerPixel(bits);
}

// ---- Layout ---------------------------------------------------------------------------------

void TKoLight::Layout() {
  FDisplayRect = BevelClientRect();
  FWidth = std::max(FDisplayRect.Width(), 4);
  FHeight = std::max(FDisplayRect.Height(), 4);
  DIBCanvas()->SetExtent(0, 0, FWidth, FHeight);
  const std::int32_t w = FWidth, h = FHeight;
  // t is the gap on each side of a light, so neighbours sit 2 * t apart. Example: TriangleDist 10
  // gives t 5.
  const std::int32_t t = FTriangleDist / 2;
  FLightRects.fill(TRect{});
  if (FArrange == laLine) {
    // Along the longer side; a square display counts as wide.
    const bool horizontal = w >= h;
    const std::int32_t along = horizontal ? w : h, across = horizontal ? h : w;
    // Example: a 190x86 client is horizontal, cell = min(190 / 3, 86) = 63, r = 31 - 5 = 26,
    // alongStart 0, acrossStart 11; lights start at 5, 67 and 129 along and 16 across, each 52
    // pixels square.
    std::int32_t cell = along / 3;
    if (across < cell) cell = across;
    const std::int32_t r = cell / 2 - t;
    // Too small for any light: every rectangle stays empty and DrawLights skips them.
    if (r <= 0) return;
    // The group (three cells along, one across) is centred in the display.
    const std::int32_t alongStart = (along - 3 * cell) / 2, acrossStart = (across - cell) / 2;
    for (std::int32_t b = 0; b < Lights; ++b) {
      const std::int32_t a = alongStart + 2 * b * r + (2 * b + 1) * t, c = acrossStart + t;
      FLightRects[static_cast<std::size_t>(b)] =
          horizontal ? Bounds(a, c, 2 * r, 2 * r) : Bounds(c, h - a - 2 * r, 2 * r, 2 * r);
    }
    return;
  }
  // Triangle arrangement: centres are 2 * s apart, lights 0 and 2 on top and light 1 below between
  // them, s * sqrt(3) lower. Example: min side 86, t 5 gives r 16, s 21, group 84 x 78.
  const std::int32_t r = (std::min(w, h) - 4 * t) / 4;
  if (r <= 0) return;
  const std::int32_t s = r + t;
  const std::int32_t groupWidth = 4 * s;
  const std::int32_t groupHeight = static_cast<std::int32_t>(s * (std::sqrt(3.0) + 2));
  const std::int32_t left = (w - groupWidth) / 2, top = (h - groupHeight) / 2;
  const std::array<TPoint, Lights> centres{Point(s, s), Point(2 * s, groupHeight - s), Point(3 * s, s)};
  for (std::int32_t b = 0; b < Lights; ++b) {
    const TPoint c = centres[static_cast<std::size_t>(b)];
    FLightRects[static_cast<std::size_t>(b)] = Bounds(left + c.X - r, top + c.Y - r, 2 * r, 2 * r);
  }
}

void TKoLight::BuildBandMap() {
  const std::int32_t n = FFFT.Length();
  const std::int32_t half = n / 2;
  for (std::int32_t b = 0; b < Lights; ++b)
    FBandStart[static_cast<std::size_t>(b)] =
        std::clamp(RoundNearest(KBandFrequencies[static_cast<std::size_t>(b)] / FSampleRate * n), 0, half);
  for (std::int32_t b = 0; b < Lights; ++b)
    FBandEnd[static_cast<std::size_t>(b)] = b + 1 < Lights ? FBandStart[static_cast<std::size_t>(b + 1)] : half - 1;
  // A band starting on the bin of the band below has no bins of its own.
  for (std::int32_t b = Lights - 1; b >= 1; --b)
    if (FBandStart[static_cast<std::size_t>(b)] == FBandStart[static_cast<std::size_t>(b - 1)])
      FBandStart[static_cast<std::size_t>(b)] = -1;
}

// ---- Drawing --------------------------------------------------------------------------------

void TKoLight::DrawLights(TKoDIBCanvas* canvas) {
  for (std::int32_t b = 0; b < Lights; ++b) {
    const TRect square = FLightRects[static_cast<std::size_t>(b)];
    if (square.Width() <= 0) continue;
    const std::int32_t side = square.Width();
    const std::int32_t zones = FKind == lkSphere ? FZoneCount : 1;
    // Rings from the outside in, each a zone of its own palette entry.
    for (std::int32_t z = 0; z < zones; ++z) {
      // 64-bit product keeps z * side from overflowing. Integer division lets several zones share
      // an inset; with side 52 and 60 zones, zones 0..2 have inset 0.
      const std::int32_t inset = static_cast<std::int32_t>(static_cast<std::int64_t>(z) * side / zones / 2);
      const std::int32_t inner = side - 2 * inset;
      if (inner <= 0) break;
      // Palette index b * zones + z; each smaller ring overpaints the middle of the last, so every
      // zone's colour shows as a ring.
      canvas->SetDrawPixel(static_cast<std::uint32_t>(canvas->AnimatedColorIndex(b * zones + z)));
      const std::int32_t radius = (inner - 1) / 2;
      DIB_FillEllipse(canvas, square.Left + inset + radius, square.Top + inset + radius, radius, radius);
    }
  }
}

void TKoLight::Rebuild() {
  if (ComponentState().Contains(csLoading)) return;
  TKoDIBCanvas* canvas = DIBCanvas();
  // A sphere needs Lights * ZoneCount palette entries; the default 60 zones need 180.
  canvas->SetAnimatedColorCount(FKind == lkSphere ? Lights * FZoneCount : Lights);
  canvas->AcquireSurface();
  {
    TKoDIBDrawScope scope(*canvas);
    canvas->SetDrawColor(Color());
    DIB_Clear(canvas);
    // Clearing here also resets each light's Brightness to zero.
    ClearData();
    DrawLights(canvas);
  }
  Invalidate();
}

// A setting whose lights the canvas cannot hold (more than its animated
// colours) is taken back, so that frames keep working.
void TKoLight::RebuildOrRestore(const std::function<void()>& restore) {
  try {
    Rebuild();
  } catch (const EKoDIBError&) {
    // The old setting is put back and drawn before the error propagates, leaving the control as it
    // was.
    restore();
    Rebuild();
    throw;
  }
}

void TKoLight::SetLightColors(std::int32_t light, std::int32_t brightness) {
  TKoDIBCanvas* canvas = DIBCanvas();
  // A circle has one palette entry per light; the sphere path writes one per zone.
  if (FKind == lkCircle) {
    canvas->SetAnimatedColor(light, LightColor(light, brightness));
    return;
  }
  const std::int32_t n = FZoneCount;
  for (std::int32_t z = 0; z < n; ++z) {
    TColor color = clBlack;
    if (FSphereHorz > 0 && FSphereVert > 0) {
      // r runs from n - 1 for the outer zone to 0 for the centre, so the centre is brightest.
      double r = n - z - 1;
      // Capping r keeps across at most n, so the square root stays real; a SphereHorz below 1
      // blacks out the outer zones.
      if (r > n * static_cast<double>(FSphereHorz)) r = std::trunc(n * static_cast<double>(FSphereHorz));
      const double across = r / FSphereHorz;
      const auto h = static_cast<std::int32_t>(std::sqrt(std::max(n * n - across * across, 0.0)) * FSphereVert);
      // w is sqrt(1 - (across / n)^2) * 255, with h truncated first. Example: n 60, both factors
      // 1: the outer zone has h 10 and w 42, the centre h 60 and w 255.
      const auto w = static_cast<std::int32_t>(h / (n * static_cast<double>(FSphereVert)) * 255);
      color = LightColor(light, static_cast<std::int32_t>(brightness / 255.0 * w));
    }
    canvas->SetAnimatedColor(light * n + z, color);
  }
}

void TKoLight::UpdateLights() {
  std::array<std::int32_t, Lights> brightness{};
  bool changed = false;
  for (std::int32_t b = 0; b < Lights; ++b) {
    // Band b uses gain FFactors[b + 1] times its weight. Example: default band gain 0.05 for
    // treble is 0.2, so a band value of 1000 gives brightness 200.
    const double factor = FFactors[static_cast<std::size_t>(b + 1)] * KBandWeights[static_cast<std::size_t>(b)];
    brightness[static_cast<std::size_t>(b)] =
        std::clamp(static_cast<std::int32_t>(FLights[static_cast<std::size_t>(b)].Value * factor), 0, 255);
    changed = changed || brightness[static_cast<std::size_t>(b)] != FLights[static_cast<std::size_t>(b)].Brightness;
  }
  // An unchanged brightness leaves the palette alone.
  if (!changed || DIBCanvas()->AnimatedColorCount() == 0) return;
  TKoDIBCanvas* canvas = DIBCanvas();
  canvas->BeginAnimate();
  try {
    for (std::int32_t b = 0; b < Lights; ++b) {
      TLightRec& light = FLights[static_cast<std::size_t>(b)];
      if (brightness[static_cast<std::size_t>(b)] == light.Brightness) continue;
      light.Brightness = brightness[static_cast<std::size_t>(b)];
      SetLightColors(b, light.Brightness);
    }
  } catch (...) {
    // EndAnimate also runs on an exception, so the animate batch never stays open.
    canvas->EndAnimate();
    throw;
  }
  canvas->EndAnimate();
  // Counts palette batches written, one per changed frame.
  ++FPaletteBatches;
}

void TKoLight::ShowLights() {
  UpdateLights();
  DIBCanvas()->DrawTo(Canvas(), Rect(FDisplayRect.Left, FDisplayRect.Top, FWidth, FHeight), 0, 0);
}

void TKoLight::Paint() {
  TKoDIBGraphicControl::Paint();
  ShowLights();
}

// ---- Data -----------------------------------------------------------------------------------

void TKoLight::ClearData() {
  FFFT.ClearOutput();
  std::fill(FMagnitudes.begin(), FMagnitudes.end(), 0);
  FBinDecay.Clear();
  FLights.fill(TLightRec{});
  // In the designer an enabled control fills FMagnitudes from a fixed seed, so the pattern is the
  // same on every clear.
  if (ComponentState().Contains(csDesigning) && Enabled()) {
    std::minstd_rand random(1);
    for (auto& m : FMagnitudes) m = static_cast<std::int32_t>(random() % 32767);
  }
}

void TKoLight::ResetData() {
  ClearData();
  Invalidate();
}

void TKoLight::SetPWaveFormat(const WAVEFORMATEX* format) {
  // The format is checked before any setter runs, so an invalid one changes nothing.
  if (!KoPCMSup::IsValidPCMFormat(format)) throw EKoLightError(SKoInvalidWaveFormat);
  SetSampleRate(static_cast<std::int32_t>(format->nSamplesPerSec));
  // 8 bits map to the first TKoBits value and 16 to the second; channels 1 and 2 map likewise to
  // TKoMode.
  SetBitLength(static_cast<TKoBits>(format->wBitsPerSample / 8 - 1));
  SetMode(static_cast<TKoMode>(format->nChannels - 1));
}

std::int32_t TKoLight::BandValue(const std::int32_t* magnitudes, std::int32_t start, std::int32_t end,
                                 TKoLightPeakMode mode) {
  const std::int32_t first = magnitudes[start];
  // A range of zero or one bin gives the first bin alone.
  if (end <= start + 1) return first;
  switch (mode) {
    case pmPeak: return *std::max_element(magnitudes + start, magnitudes + end);
    case pmAverage: {
      std::int64_t sum = first;
      // The sum starts with the first bin and then adds every bin, so with 9 bins it holds 10
      // terms and divides by 10.
      for (std::int32_t k = start; k < end; ++k) sum += magnitudes[k];
      return static_cast<std::int32_t>(sum / (end - start + 1));
    }
    default: {
      double sum = first;
      // Root of the mean of m * (m + 0.1) over the range, with the first bin added once more to
      // the sum.
      for (std::int32_t k = start; k < end; ++k) sum += magnitudes[k] * (magnitudes[k] + 0.1);
      return static_cast<std::int32_t>(std::sqrt(sum / std::max(end - start, 1)));
    }
  }
}

void TKoLight::Analyse(const std::uint8_t* data) {
  const std::int32_t n = FFFT.Length();
  // Full scale is 32768 for 16-bit samples and 128 for 8-bit.
  const std::int64_t divisor = FBitLength == b16Bit ? 32768 : 128;
  bool overflow = false;
  for (std::int32_t i = 0; i < n; ++i)
    FFFT.SetInput(i, KoChannelSample(data, i, FBitLength, FMode, FChannel, overflow), divisor);
  // The overflow event fires at most once per frame, however many samples overflowed.
  if (overflow && OnPcmOverflow) OnPcmOverflow(this);
  FFFT.Transform();
  // Decay advances once per frame before being applied to each bin.
  FBinDecay.Advance(FDecayMode, FDecay);
  for (std::int32_t k = 0; k < n / 2; ++k) {
    // A negative power is taken as zero before the square root.
    const double p = static_cast<double>(std::max<std::int64_t>(FFFT.Power(k), 0));
    // Magnitude is sqrt(power) times the AmplitudeScale factor, 1.0 by default.
    const auto v = static_cast<std::int32_t>(std::sqrt(p) * FFactors[0]);
    FMagnitudes[static_cast<std::size_t>(k)] = FBinDecay.Apply(k, FDecayMode, FDecay, v);
  }
  // Each band's value goes to its own light; a band without bins leaves
  // its light as it was.
  for (std::int32_t b = 0; b < Lights; ++b) {
    const std::int32_t start = FBandStart[static_cast<std::size_t>(b)];
    if (start < 0) continue;
    FLights[static_cast<std::size_t>(b)].Value =
        BandValue(FMagnitudes.data(), start, FBandEnd[static_cast<std::size_t>(b)], FPeakMode);
  }
}

void TKoLight::RefreshPCMData(const std::uint8_t* data) {
  // Frames arriving while disabled, hidden or without data are dropped unanalysed.
  if (data == nullptr || !Enabled() || !Showing()) return;
  Analyse(data);
  // Outside a frame batch Defer returns false and the lights are drawn at once; inside one,
  // DrawDeferred draws them once at its end.
  if (!TKoFrameBatch::Defer(this)) DrawDirect(this, [this] { ShowLights(); });
}

void TKoLight::DrawDeferred() {
  if (Enabled() && Showing()) DrawDirect(this, [this] { ShowLights(); });
}

// ---- Setters --------------------------------------------------------------------------------

void TKoLight::UpdateFrameBytes() { FFrameBytes = (FBitLength + 1) * (FMode + 1) * FFFT.Length(); }

void TKoLight::SetKind(TKoLightKind value) {
  if (FKind == value) return;
  const TKoLightKind old = std::exchange(FKind, value);
  RebuildOrRestore([&] { FKind = old; });
}

void TKoLight::SetArrange(TKoLightArrange value) {
  if (FArrange == value) return;
  FArrange = value;
  Layout();
  Rebuild();
}

void TKoLight::SetTriangleDist(std::int32_t value) {
  value = std::max(value, 2);
  if (FTriangleDist == value) return;
  FTriangleDist = value;
  Layout();
  Rebuild();
}

void TKoLight::SetSphereHorz(float value) {
  value = std::max(value, 0.0f);
  if (FSphereHorz == value) return;
  FSphereHorz = value;
  Rebuild();
}

void TKoLight::SetSphereVert(float value) {
  value = std::max(value, 0.0f);
  if (FSphereVert == value) return;
  FSphereVert = value;
  Rebuild();
}

void TKoLight::SetZoneCount(std::int32_t value) {
  value = std::max(value, 1);
  if (FZoneCount == value) return;
  const std::int32_t old = std::exchange(FZoneCount, value);
  RebuildOrRestore([&] { FZoneCount = old; });
}

void TKoLight::SetPeakMode(TKoLightPeakMode value) {
  if (FPeakMode == value) return;
  FPeakMode = value;
  // Takes effect with the next frame's Analyse; nothing is rebuilt.
  Invalidate();
}

void TKoLight::SetFFTLength(std::int32_t value) {
  value = TKoFFTFrame::ClampLength(value);
  if (value == FFFT.Length()) return;
  FFFT.SetLength(value, FWindow);
  BuildBandMap();
  UpdateFrameBytes();
  // Rebuild also clears the FFT output, magnitudes and decay history from the old length.
  Rebuild();
}

void TKoLight::SetWindow(TKoFFTWindow value) {
  if (FWindow == value) return;
  FWindow = value;
  // Only the FFT is told; the DIB needs no redraw.
  FFFT.SetWindow(value);
}

void TKoLight::SetSampleRate(std::int32_t value) {
  value = std::clamp(value, 8000, 100000);
  if (FSampleRate == value) return;
  FSampleRate = value;
  BuildBandMap();
  Rebuild();
}

void TKoLight::SetMode(TKoMode value) {
  FMode = value;
  UpdateFrameBytes();
}

void TKoLight::SetBitLength(TKoBits value) {
  FBitLength = value;
  UpdateFrameBytes();
}

void TKoLight::SetChannel(TKoChannel value) { FChannel = value; }

void TKoLight::SetDecayMode(TKoDecayMode value) {
  FDecayMode = value;
  // History gathered under the old mode is discarded.
  FBinDecay.Clear();
}

void TKoLight::SetDecay(std::int32_t value) {
  if (!FDecay.Set(value)) return;
  // The history can be no longer than FBinDecay has rows.
  FDecay.HistoryLength = std::min(FDecay.HistoryLength, FBinDecay.Rows());
  if (FDecayMode == dmUniform) FBinDecay.Clear();
}

std::int32_t TKoLight::Gain(std::int32_t index) const {
  if (index < 0 || index > 3) return 0;
  // Index 0 counts in steps of 0.01, the band gains in 0.0005, so the default 100 is 1.0 for
  // amplitude and 0.05 for each band.
  return RoundNearest(FFactors[static_cast<std::size_t>(index)] / (index == 0 ? 0.01 : 0.0005));
}

void TKoLight::SetGain(std::int32_t index, std::int32_t value) {
  if (index < 0 || index > 3) return;
  // Values are clamped to 0..1000; indexes outside 0..3 are ignored.
  const double factor = std::clamp(value, 0, 1000) * (index == 0 ? 0.01 : 0.0005);
  if (FFactors[static_cast<std::size_t>(index)] == factor) return;
  FFactors[static_cast<std::size_t>(index)] = factor;
  // Clearing makes the new gain apply from the next frame rather than mixing with old values.
  ClearData();
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

template <std::int32_t I>
std::int32_t GetGain(TKoLight& l) {
  return l.Gain(I);
}
template <std::int32_t I>
void PutGain(TKoLight& l, std::int32_t v) {
  l.SetGain(I, v);
}

// Runs during static initialisation, so the class and its properties are registered once this unit
// is loaded.
const bool registered = [] {
  RegisterClassInfo<TKoLight, TKoDIBGraphicControl>("TKoLight")
      .Integer("Height", &TControl::Height, &TControl::SetHeight, 90)
      .Integer("Width", &TControl::Width, &TControl::SetWidth, 194)
      .Color("Color", &TControl::Color, &TControl::SetColor, clBlack)
      .Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor, false)
      .Enum("Kind", &TKoLight::Kind, &TKoLight::SetKind, KoLightKindNames, lkCircle)
      .Enum("Arrange", &TKoLight::Arrange, &TKoLight::SetArrange, KoLightArrangeNames, laLine)
      .Integer("TriangleDist", &TKoLight::TriangleDist, &TKoLight::SetTriangleDist, 10)
      .Float("SphereHorz", &TKoLight::SphereHorz, &TKoLight::SetSphereHorz, 1.0f)
      .Float("SphereVert", &TKoLight::SphereVert, &TKoLight::SetSphereVert, 1.0f)
      .Integer("ZoneCount", &TKoLight::ZoneCount, &TKoLight::SetZoneCount, 60)
      .Enum("PeakMode", &TKoLight::PeakMode, &TKoLight::SetPeakMode, KoLightPeakModeNames, pmPeak)
      .Integer("FFTLength", &TKoLight::FFTLength, &TKoLight::SetFFTLength, 128)
      .Enum("Window", &TKoLight::Window, &TKoLight::SetWindow, KoFFTWindowNames, fwHamming)
      .Integer("SampleRate", &TKoLight::SampleRate, &TKoLight::SetSampleRate, 11025)
      .Enum("Mode", &TKoLight::Mode, &TKoLight::SetMode, KoModeNames, mMono)
      .Enum("BitLength", &TKoLight::BitLength, &TKoLight::SetBitLength, KoBitsNames, b8Bit)
      .Enum("Channel", &TKoLight::Channel, &TKoLight::SetChannel, KoChannelNames, chBoth)
      .Enum("DecayMode", &TKoLight::DecayMode, &TKoLight::SetDecayMode, KoDecayModeNames, dmNone)
      .Integer("Decay", &TKoLight::Decay, &TKoLight::SetDecay, 1)
      .Integer("AmplitudeScale", GetGain<0>, PutGain<0>, 100)
      .Integer("GainBass", GetGain<1>, PutGain<1>, 100)
      .Integer("GainMiddle", GetGain<2>, PutGain<2>, 100)
      .Integer("GainTreble", GetGain<3>, PutGain<3>, 100)
      .Bool("PaletteRealize", &TKoLight::PaletteRealize, &TKoLight::SetPaletteRealize, true)
      .Event("OnPcmOverflow", &TKoLight::OnPcmOverflow);
  return true;
}();

} // namespace
