#pragma once
// JPEG pictures (cover images), decoded with libjpeg into a 24-bit bitmap.

#include "platform/gui/Bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

// A JPEG the library refuses: "JPEG error #N", N being the library's
// message code. The process always survives it.
TUNEBARN_DECLARE_EXCEPTION(EJPEG, EInvalidGraphic);

class TJPEGImage : public TGraphic {
public:
  TJPEGImage();
  ~TJPEGImage() override;
  // From another JPEG image; nullptr empties it.
  void Assign(TPersistent* source) override;

  bool Empty() const override { return FBitmap->Empty(); }
  std::int32_t Width() const override { return FBitmap->Width(); }
  std::int32_t Height() const override { return FBitmap->Height(); }

  // A picture larger than this is decoded scaled down by the library (its
  // DCT scaling: 1/2, 1/4 or 1/8), as far as it still covers this size in
  // both directions; 0 by 0 (the default): full size.
  void SetMaxShownSize(std::int32_t width, std::int32_t height) override;

  // The rest of the stream is the JPEG data; it is decoded at once, scaled
  // as above. Raises EJPEG for data the library refuses (also when its
  // working memory would pass a fixed limit), EInvalidGraphic "JPEG image
  // is too large" when the decoded picture would pass 16 megapixels; the
  // image is then unchanged. Data that ends early shows what could be
  // decoded.
  void LoadFromStream(TStream& stream) override;
  // Writes the JPEG data as it was loaded.
  void SaveToStream(TStream& stream) override;

protected:
  // Into a TBitmap: the decoded picture.
  void AssignTo(TPersistent* dest) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;

private:
  std::vector<std::uint8_t> FData;
  std::unique_ptr<TBitmap> FBitmap;
  std::int32_t FMaxShownWidth = 0;
  std::int32_t FMaxShownHeight = 0;
};
