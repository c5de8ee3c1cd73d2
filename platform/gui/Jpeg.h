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

  // The rest of the stream is the JPEG data; it is decoded at once. Raises
  // EJPEG for data the library refuses, EInvalidGraphic "JPEG image is too
  // large" for more than 64 megapixels; the image is then unchanged. Data
  // that ends early shows what could be decoded.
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
};
