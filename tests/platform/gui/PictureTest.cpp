/*
 * Checks TPicture, which picks a graphic class from the file's extension in any letter case and
 * forwards changes of the graphic it holds. SetUp writes the files into a temporary directory: the
 * JPEG under two spellings, a 3 x 2 red bitmap, text bytes named .jpg, and JPEG bytes named .png.
 * The tests cover loading by extension, keeping the old graphic when a load fails, extensions
 * added with RegisterFileFormat, copying through Assign, and change notices. The last test makes
 * named pipes under picture names and expects every reader to refuse them with EFOpenError.
 */
#include "platform/gui/Picture.h"

#include "PixelTestSupport.h"
#include "support/TestSupport.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Jpeg.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

using pixeltest::JpegBytes;
using pixeltest::MakeBitmap;
using pixeltest::RedBlueImage;

class PictureTest : public testing::Test {
protected:
  void SetUp() override {
    const std::string jpeg = JpegBytes(RedBlueImage());
    ASSERT_FALSE(jpeg.empty()) << "Qt cannot write the JPEG fixture";
    testsupport::WriteFileBytes(Dir.File("Cover.JPG"), jpeg);
    testsupport::WriteFileBytes(Dir.File("cover.jpeg"), jpeg);
    MakeBitmap(3, 2, clRed)->SaveToFile(Dir.File("Cover.Bmp"));
    testsupport::WriteFileBytes(Dir.File("broken.jpg"), "not a picture");
    // The file holds valid JPEG bytes, so its refusal can come only from the .png extension.
    testsupport::WriteFileBytes(Dir.File("cover.png"), jpeg);
  }
  testsupport::TempDir Dir;
};

TEST_F(PictureTest, LoadsByExtensionWithoutRegardToCase) {
  const struct {
    const char* File;
    bool Jpeg;
    std::int32_t Width;
  } cases[] = {{"Cover.JPG", true, 16}, {"cover.jpeg", true, 16}, {"Cover.Bmp", false, 3}};
  for (const auto& c : cases) {
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject* sender) {
      EXPECT_EQ(sender, &picture);
      ++changes;
    };
    picture.LoadFromFile(Dir.File(c.File));
    // The extension alone decides the class, so exactly one of these two casts succeeds.
    EXPECT_EQ(dynamic_cast<TJPEGImage*>(picture.Graphic()) != nullptr, c.Jpeg) << c.File;
    EXPECT_EQ(dynamic_cast<TBitmap*>(picture.Graphic()) != nullptr, !c.Jpeg) << c.File;
    EXPECT_EQ(picture.Width(), c.Width) << c.File;
    // Each load sends exactly one change notice, with the picture as the sender.
    EXPECT_EQ(changes, 1) << c.File;
  }
}

TEST_F(PictureTest, UnknownOrUnreadableFilesRaiseAndKeepThePicture) {
  TPicture picture;
  // A bitmap is loaded first so the test can check that each failing load below leaves it in
  // place.
  picture.LoadFromFile(Dir.File("Cover.Bmp"));
  try {
    picture.LoadFromFile(Dir.File("cover.png"));
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unknown picture file extension (.png)");
  }
  // Readable but broken content raises the JPEG reader's EJPEG, and a missing file raises
  // EFOpenError.
  EXPECT_THROW(picture.LoadFromFile(Dir.File("broken.jpg")), EJPEG);
  EXPECT_THROW(picture.LoadFromFile(Dir.File("missing.bmp")), EFOpenError);
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 3);
}

TEST_F(PictureTest, RegisteredExtensionsJoinTheBuiltInOnes) {
  // The extension is given without its dot, together with a factory for an empty graphic. The
  // upper-case file name below shows that registered extensions also match in any case.
  TPicture::RegisterFileFormat("dib", "Device independent bitmap",
                               [] { return std::make_unique<TBitmap>(); });
  MakeBitmap(5, 1)->SaveToFile(Dir.File("x.DIB"));
  TPicture picture;
  picture.LoadFromFile(Dir.File("x.DIB"));
  EXPECT_EQ(picture.Width(), 5);
}

TEST_F(PictureTest, AssignCopiesTheGraphicAndBitmapReplacesOtherKinds) {
  TPicture picture;
  picture.LoadFromFile(Dir.File("Cover.JPG"));
  TPicture copy;
  // The copy holds its own graphic of the same class, not the source's object.
  copy.Assign(&picture);
  ASSERT_NE(dynamic_cast<TJPEGImage*>(copy.Graphic()), nullptr);
  EXPECT_NE(copy.Graphic(), picture.Graphic());

  TBitmap bitmap;
  bitmap.Assign(&picture);
  EXPECT_EQ(bitmap.Width(), 16);

  // Changes of the held graphic reach the picture.
  int changes = 0;
  copy.OnChange = [&](TObject*) { ++changes; };
  // Bitmap() on a picture holding a JPEG replaces it with an empty bitmap, which counts as one
  // change. Resizing the held bitmap then reaches the picture as the second change.
  TBitmap* held = copy.Bitmap();
  EXPECT_TRUE(held->Empty());
  EXPECT_EQ(changes, 1);
  held->SetSize(2, 2);
  EXPECT_EQ(changes, 2);

  copy.Assign(nullptr);
  EXPECT_EQ(copy.Graphic(), nullptr);
  // Once Assign(nullptr) has removed the graphic, there is nothing to save, and SaveToFile raises.
  EXPECT_THROW(copy.SaveToFile(Dir.File("out.bmp")), EInvalidGraphicOperation);
}

} // namespace

// A cover or cursor named like a picture may be a named pipe; with no writer
// a blocking open would wait for ever. Every picture reader refuses it at once.
TEST(PictureFiles, ANamedPipeIsRefusedAtOnce) {
  testsupport::TempDir dir;
  const std::string bmp = dir.File("cover.bmp");
  const std::string jpg = dir.File("cover.jpg");
  const std::string cur = dir.File("hand.cur");
  // Any mkfifo failure stops the test, since the cases below need the pipes to exist.
  for (const std::string& name : {bmp, jpg, cur}) ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
  const struct {
    const char* Reader;
    // std::function lets each case hold a different kind of call. Each call builds its own
    // temporary reader.
    std::function<void()> Load;
  } cases[] = {
      {"TBitmap", [&] { TBitmap().LoadFromFile(bmp); }},
      {"TJPEGImage", [&] { TJPEGImage().LoadFromFile(jpg); }},
      {"TPicture .bmp", [&] { TPicture().LoadFromFile(bmp); }},
      {"TPicture .jpg", [&] { TPicture().LoadFromFile(jpg); }},
      {"cursor file", [&] { LoadCursorFromFile(cur); }},
  };
  for (const auto& c : cases) {
    // Names the reader in any failure from this pass of the loop.
    SCOPED_TRACE(c.Reader);
    EXPECT_THROW(c.Load(), EFOpenError);
  }
}
