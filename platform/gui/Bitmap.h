#pragma once
// Pictures: the abstract TGraphic and TBitmap, a device-independent bitmap
// of 1 to 32 bits per pixel with a canvas, stored as BMP.

#include "platform/gui/Canvas.h"
#include "platform/gui/Dib.h"
#include "platform/gui/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;

TUNEBARN_DECLARE_EXCEPTION(EResNotFound, Exception);

class TGraphic : public TPersistent {
public:
  virtual bool Empty() const = 0;
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  // Drawn leaving the pixels of a transparent colour untouched.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);

  // Raise EInvalidGraphic for data they cannot read; the graphic is then
  // unchanged.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  void LoadFromFile(const std::string& fileName);
  // Replaces the file as one step.
  void SaveToFile(const std::string& fileName);
  // The largest size the picture will be shown at, for a kind that can
  // decode a large picture smaller (a JPEG); 0 by 0: full size. Set before
  // loading; the others ignore it.
  virtual void SetMaxShownSize(std::int32_t width, std::int32_t height);

  TNotifyEvent OnChange;

protected:
  friend class TCanvas;
  // Draws the picture stretched into rect.
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
  virtual void Changed();

private:
  bool FTransparent = false;
};

enum TPixelFormat : std::uint8_t { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };
enum TTransparentMode : std::uint8_t { tmAuto, tmFixed };
inline constexpr const char* TransparentModeNames[] = {"tmAuto", "tmFixed"};

class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;
  // From another bitmap (a copy of its pixels and transparency) or from a
  // graphic that can draw itself into one; nullptr empties the bitmap.
  void Assign(TPersistent* source) override;

  bool Empty() const override { return FDib.Empty(); }
  std::int32_t Width() const override { return FDib.Width(); }
  std::int32_t Height() const override { return FDib.Height(); }
  // Keeps the top-left part of the picture; new pixels are white.
  void SetWidth(std::int32_t value) { SetSize(value, Height()); }
  void SetHeight(std::int32_t value) { SetSize(Width(), value); }
  void SetSize(std::int32_t width, std::int32_t height);

  // A new bitmap is 32-bit. A change converts the pixels; 8 bits and less
  // take the default colour table (DefaultPalette).
  TPixelFormat PixelFormat() const;
  void SetPixelFormat(TPixelFormat value);
  // One bit per pixel in black and white; blits translate it through the
  // text and background colours. False makes the bitmap 32-bit.
  bool Monochrome() const { return FDib.Monochrome(); }
  void SetMonochrome(bool value);
  // The colour table of 8 bits and less (empty otherwise; setting it then
  // has no effect). Pixels keep their indexes.
  const std::vector<TColor>& Palette() const { return FDib.Palette(); }
  void SetPalette(const std::vector<TColor>& palette);

  // The canvas that draws on the bitmap; its drawing fires OnChange.
  TCanvas* Canvas();
  // Row y (0 = top) in the platform's layout; raises
  // EInvalidGraphicOperation "Scan line index out of range".
  std::uint8_t* ScanLine(std::int32_t row);
  const std::uint8_t* ScanLine(std::int32_t row) const;
  // Pixels as colours; the span is clipped to the bitmap.
  void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const;
  void WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels);

  // tmAuto: the colour of the bottom-left pixel (clDefault when empty);
  // tmFixed: the colour set. Setting clDefault returns to tmAuto, any other
  // colour switches to tmFixed.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  // tmFixed fixes the current automatic colour.
  void SetTransparentMode(TTransparentMode value);

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // The program's bitmap resource ":/bitmaps/NAME.bmp"; raises EResNotFound
  // "Resource NAME not found".
  void LoadFromResourceName(const std::string& name);

  // Between these calls (nested) the bitmap fires no OnChange: for
  // temporary edits that are undone before anyone looks.
  void BeginSilentEdit() { ++FSilentEdits; }
  void EndSilentEdit() { --FSilentEdits; }

protected:
  void Draw(TCanvas& canvas, const TRect& rect) override;
  void Changed() override;
  // "Data": the BMP file image, written only when the bitmap is not empty
  // (so a published bitmap reads and writes in layouts as "Glyph.Data").
  void DefineProperties(TFiler& filer) override;

private:
  class TSurface;
  void DrawTransparent(TCanvas& canvas, const TRect& rect);
  void SetDib(TDib dib);

  TDib FDib;
  std::unique_ptr<TSurface> FSurface;
  std::unique_ptr<TCanvas> FCanvas;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
  std::int32_t FSilentEdits = 0;
};

// A monochrome bitmap of the same size, white where bitmap has color (as
// drawn: system colours resolved) and black elsewhere.
std::unique_ptr<TBitmap> ColorMask(const TBitmap& bitmap, TColor color);
