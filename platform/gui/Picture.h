#pragma once
// TPicture: holds one graphic of any registered kind (a bitmap or a JPEG
// image) and loads it from a file by the file's extension.

#include "platform/gui/Bitmap.h"

#include <functional>
#include <memory>
#include <string>

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

class TPicture : public TPersistent {
public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // From another picture or a graphic (a copy of the same kind); nullptr
  // empties the picture.
  void Assign(TPersistent* source) override;

  // nullptr when empty.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Keeps a copy of the graphic (nullptr empties).
  void SetGraphic(TGraphic* value) { Assign(value); }
  // The graphic as a bitmap; any other graphic is replaced by a new empty
  // bitmap.
  TBitmap* Bitmap();
  std::int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
  std::int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // The kind comes from the extension ("bmp", "jpg", "jpeg" and whatever is
  // registered, without regard to case); an unknown one raises
  // EInvalidGraphic "Unknown picture file extension (.xyz)". A file that
  // cannot be read leaves the picture unchanged.
  void LoadFromFile(const std::string& fileName);
  // The largest size the picture is shown at, handed to each graphic
  // loaded from a file (TGraphic::SetMaxShownSize); 0 by 0: full size.
  void SetMaxShownSize(std::int32_t width, std::int32_t height);
  // Raises EInvalidGraphicOperation when the picture is empty.
  void SaveToFile(const std::string& fileName);

  // Adds (or replaces) the graphic kind for an extension given without dot.
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 TGraphicFactory factory);

  TNotifyEvent OnChange;

protected:
  // Into a TBitmap: the picture's graphic copied into it.
  void AssignTo(TPersistent* dest) override;

private:
  void SetOwned(std::unique_ptr<TGraphic> graphic);
  void Changed();

  std::unique_ptr<TGraphic> FGraphic;
  std::int32_t FMaxShownWidth = 0;
  std::int32_t FMaxShownHeight = 0;
};
