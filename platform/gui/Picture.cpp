/*
 * Keeps a mutex-guarded registry that maps file extensions to graphic factories, and a TPicture
 * that owns at most one graphic. Loading a file picks the factory by extension, applies the
 * picture's maximum shown size, loads, and only then takes the graphic over. Assigning copies a
 * graphic through the factory whose product has the same dynamic type. Each graphic the picture
 * takes over has its OnChange forwarded to the picture's Changed.
 */
#include "platform/gui/Picture.h"

#include "platform/gui/Jpeg.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <mutex>
#include <typeinfo>
#include <vector>

namespace {

struct TFileFormat {
  std::string Extension;
  std::string Description;
  TGraphicFactory Factory;
};

std::mutex& FormatsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<TFileFormat>& Formats() {
  // Built in at first use: bmp, jpg and jpeg.
  static std::vector<TFileFormat> formats = {
      {"bmp", "Bitmaps", [] { return std::make_unique<TBitmap>(); }},
      {"jpg", "JPEG Image File", [] { return std::make_unique<TJPEGImage>(); }},
      {"jpeg", "JPEG Image File", [] { return std::make_unique<TJPEGImage>(); }},
  };
  return formats;
}

TGraphicFactory FactoryFor(const std::string& extension) {
  const std::lock_guard<std::mutex> guard(FormatsLock());
  // Compared with SameText; the first matching entry wins.
  for (const TFileFormat& format : Formats())
    if (SameText(format.Extension, extension)) return format.Factory;
  return nullptr;
}

// A new graphic of the same registered kind as source, holding a copy of it.
std::unique_ptr<TGraphic> CopyOf(TGraphic& source) {
  // The factories are copied under the lock and called after it is released, so constructing a
  // graphic never runs while the lock is held.
  std::vector<TGraphicFactory> factories;
  {
    const std::lock_guard<std::mutex> guard(FormatsLock());
    for (const TFileFormat& format : Formats()) factories.push_back(format.Factory);
  }
  for (const TGraphicFactory& factory : factories) {
    std::unique_ptr<TGraphic> copy = factory();
    // The type must match exactly: for example, an unregistered subclass of TBitmap matches no
    // factory and ends in EAssignError. Each failed try builds one graphic that is discarded.
    if (typeid(*copy) != typeid(source)) continue;
    copy->Assign(&source);
    return copy;
  }
  throw EAssignError("Cannot assign a " + source.ClassName() + " to a TPicture");
}

} // namespace

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicFactory factory) {
  const std::lock_guard<std::mutex> guard(FormatsLock());
  for (TFileFormat& format : Formats())
    if (SameText(format.Extension, extension)) {
      // Registering an extension again replaces its entry in place.
      format = {extension, description, std::move(factory)};
      return;
    }
  Formats().push_back({extension, description, std::move(factory)});
}

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

void TPicture::SetOwned(std::unique_ptr<TGraphic> graphic) {
  FGraphic = std::move(graphic);
  // The handler captures this; FGraphic is owned by the picture, so it cannot outlive it.
  if (FGraphic) FGraphic->OnChange = [this](TObject*) { Changed(); };
  // Changed fires even when the picture is emptied.
  Changed();
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::Assign(TPersistent* source) {
  if (!source) return SetOwned(nullptr);
  if (auto* picture = dynamic_cast<TPicture*>(source)) {
    // Assigning a picture to itself does nothing, so its graphic is not replaced by a copy of
    // itself.
    if (picture == this) return;
    return SetOwned(picture->FGraphic ? CopyOf(*picture->FGraphic) : nullptr);
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) return SetOwned(CopyOf(*graphic));
  TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) {
  // The bitmap is assigned from the graphic itself, or from nullptr when the picture is empty.
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) return bitmap->Assign(FGraphic.get());
  TPersistent::AssignTo(dest);
}

TBitmap* TPicture::Bitmap() {
  // Any graphic that is not a TBitmap is discarded and replaced by an empty bitmap.
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) SetOwned(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::LoadFromFile(const std::string& fileName) {
  std::string extension = ExtractFileExt(fileName);
  // Strips the leading dot: "cover.JPG" gives "JPG", which is then looked up.
  if (!extension.empty()) extension.erase(0, 1);
  const TGraphicFactory factory = FactoryFor(extension);
  if (!factory) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
  // If loading throws, the new graphic is dropped and the current one stays.
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->SetMaxShownSize(FMaxShownWidth, FMaxShownHeight);
  graphic->LoadFromFile(fileName);
  SetOwned(std::move(graphic));
}

// Takes effect only at the next LoadFromFile; the graphic already loaded is not rescaled.
void TPicture::SetMaxShownSize(std::int32_t width, std::int32_t height) {
  FMaxShownWidth = width;
  FMaxShownHeight = height;
}

void TPicture::SaveToFile(const std::string& fileName) {
  // An empty picture cannot be saved and raises this error.
  if (!FGraphic) throw EInvalidGraphicOperation("Picture is empty");
  FGraphic->SaveToFile(fileName);
}
