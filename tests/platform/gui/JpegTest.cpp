#include "platform/gui/Jpeg.h"

#include "PixelTestSupport.h"
#include "platform/gui/Picture.h"
#include "platform/rtl/Streams.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace {

using pixeltest::JpegBytes;
using pixeltest::MakeBitmap;
using pixeltest::PixelAt;
using pixeltest::RedBlueImage;

void LoadBytes(TGraphic& graphic, const std::string& bytes) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  graphic.LoadFromStream(stream);
}

bool Near(TColor actual, TColor expected, int tolerance = 24) {
  return std::abs(GetRValue(actual) - GetRValue(expected)) <= tolerance &&
         std::abs(GetGValue(actual) - GetGValue(expected)) <= tolerance &&
         std::abs(GetBValue(actual) - GetBValue(expected)) <= tolerance;
}

class JpegTest : public testing::Test {
protected:
  void SetUp() override {
    Fixture = JpegBytes(RedBlueImage());
    ASSERT_FALSE(Fixture.empty()) << "Qt cannot write the JPEG fixture";
  }
  std::string Fixture;
};

TEST_F(JpegTest, DecodesIntoA24BitPicture) {
  TJPEGImage jpeg;
  int changes = 0;
  jpeg.OnChange = [&](TObject*) { ++changes; };
  LoadBytes(jpeg, Fixture);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(jpeg.Width(), 16);
  EXPECT_EQ(jpeg.Height(), 8);

  TBitmap bitmap;
  bitmap.Assign(&jpeg);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_TRUE(Near(PixelAt(bitmap, 2, 3), clRed)) << std::hex << PixelAt(bitmap, 2, 3);
  EXPECT_TRUE(Near(PixelAt(bitmap, 13, 5), clBlue)) << std::hex << PixelAt(bitmap, 13, 5);

  auto canvas = MakeBitmap(20, 10);
  canvas->Canvas()->Draw(2, 1, &jpeg);
  EXPECT_TRUE(Near(PixelAt(*canvas, 4, 4), clRed));
  EXPECT_EQ(PixelAt(*canvas, 19, 9), clWhite);
  canvas->Canvas()->StretchDraw(Rect(0, 0, 4, 2), &jpeg);
  EXPECT_TRUE(Near(PixelAt(*canvas, 3, 1), clBlue));
}

TEST_F(JpegTest, GrayPicturesDecodeToGrayRgb) {
  QImage gray(8, 8, QImage::Format_Grayscale8);
  gray.fill(100);
  TJPEGImage jpeg;
  LoadBytes(jpeg, JpegBytes(gray));
  TBitmap bitmap;
  bitmap.Assign(&jpeg);
  EXPECT_TRUE(Near(PixelAt(bitmap, 4, 4), RGB(100, 100, 100), 4));
}

TEST_F(JpegTest, SavesTheDataItLoaded) {
  TJPEGImage jpeg;
  LoadBytes(jpeg, Fixture);
  TMemoryStream out;
  jpeg.SaveToStream(out);
  EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())),
            Fixture);
  TJPEGImage copy;
  copy.Assign(&jpeg);
  EXPECT_EQ(copy.Width(), 16);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

TEST_F(JpegTest, DataTheLibraryRefusesRaisesAndKeepsThePicture) {
  const std::string notJpeg(200, 'x');
  std::string badHeader = Fixture.substr(0, 2) + std::string(40, '\x01');
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {{"not a JPEG", notJpeg}, {"nothing", ""}, {"garbage after the start marker", badHeader}};
  const std::regex message("JPEG error #[0-9]+");
  for (const auto& c : cases) {
    TJPEGImage jpeg;
    LoadBytes(jpeg, Fixture);
    try {
      LoadBytes(jpeg, c.Bytes);
      ADD_FAILURE() << c.Name << " was accepted";
    } catch (const EJPEG& e) {
      EXPECT_TRUE(std::regex_match(e.Message(), message)) << c.Name << ": " << e.Message();
    }
    EXPECT_EQ(jpeg.Width(), 16) << c.Name;
  }
}

TEST_F(JpegTest, DataThatEndsEarlyShowsWhatWasDecoded) {
  const QImage big = RedBlueImage().scaled(64, 64);
  const std::string bytes = JpegBytes(big);
  // Cut halfway through the compressed data, after the tables.
  const std::size_t scan = bytes.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  TJPEGImage jpeg;
  ASSERT_NO_THROW(LoadBytes(jpeg, bytes.substr(0, scan + (bytes.size() - scan) / 2)));
  EXPECT_EQ(jpeg.Width(), 64);
  EXPECT_EQ(jpeg.Height(), 64);
}

// The frame header's height and width patched to size x size: a few
// hundred bytes that declare a huge picture.
std::string DeclaringSize(std::string bytes, std::uint16_t size, const char* frameMarker = "\xFF\xC0") {
  const std::size_t frame = bytes.find(frameMarker);
  if (frame == std::string::npos) return {};
  for (std::size_t at : {frame + 5, frame + 7}) {
    bytes[at] = static_cast<char>(size >> 8);
    bytes[at + 1] = static_cast<char>(size & 0xFF);
  }
  return bytes;
}

// Refused as the library's own refusals are: the picture stays empty.
void ExpectRefused(const std::string& bytes, std::int32_t box, const std::string& message) {
  TJPEGImage jpeg;
  jpeg.SetMaxShownSize(box, box);
  try {
    LoadBytes(jpeg, bytes);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_TRUE(std::regex_match(e.Message(), std::regex(message))) << e.Message();
  }
  EXPECT_TRUE(jpeg.Empty());
}

// A picture larger than the box it is shown in is decoded by the library
// at 1/2, 1/4 or 1/8 of its size, down to the smallest size that still
// covers the box both ways.
TEST_F(JpegTest, DecodesScaledDownToTheSmallestSizeThatStillCoversTheBox) {
  const std::string bytes = JpegBytes(RedBlueImage().scaled(64, 48));
  const struct {
    std::int32_t BoxWidth, BoxHeight, Width, Height;
  } cases[] = {
      {0, 0, 64, 48},   {100, 100, 64, 48}, {64, 48, 64, 48}, {40, 20, 64, 48}, {20, 20, 32, 24},
      {16, 12, 16, 12}, {8, 6, 8, 6},       {1, 1, 8, 6},     {0, 10, 16, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.BoxWidth) + " x " + std::to_string(c.BoxHeight));
    TJPEGImage jpeg;
    jpeg.SetMaxShownSize(c.BoxWidth, c.BoxHeight);
    LoadBytes(jpeg, bytes);
    EXPECT_EQ(jpeg.Width(), c.Width);
    EXPECT_EQ(jpeg.Height(), c.Height);
    TBitmap bitmap;
    bitmap.Assign(&jpeg);
    EXPECT_TRUE(Near(PixelAt(bitmap, 1, c.Height / 2), clRed)) << PixelAt(bitmap, 1, c.Height / 2);
    EXPECT_TRUE(Near(PixelAt(bitmap, c.Width - 2, c.Height / 2), clBlue));
  }
}

// What the picture is shown at reaches a JPEG loaded from a file.
TEST_F(JpegTest, APictureHandsItsShownSizeToTheJpegItLoads) {
  testsupport::TempDir dir;
  const std::string file = dir.File("Cover.JPG");
  testsupport::WriteFileBytes(file, JpegBytes(RedBlueImage().scaled(64, 64)));
  TPicture picture;
  picture.SetMaxShownSize(16, 16);
  picture.LoadFromFile(file);
  EXPECT_EQ(picture.Width(), 16);
  EXPECT_EQ(picture.Height(), 16);
}

// A few hundred bytes can declare gigabytes of pixels: a picture is
// refused before decoding when its decoded size would pass 16 megapixels,
// or the library's working memory (all coefficients of a progressive
// picture, whatever the scaling) its limit. Shown in a cover's box, the
// same declared size decodes at an eighth.
TEST_F(JpegTest, HugeDeclaredSizesAreDecodedSmallForABoxOrRefused) {
  const std::string huge = DeclaringSize(Fixture, 8192);
  ASSERT_FALSE(huge.empty());
  ExpectRefused(huge, 0, "JPEG image is too large");
  ExpectRefused(DeclaringSize(Fixture, 60000), 420, "JPEG image is too large");
  TJPEGImage jpeg;
  jpeg.SetMaxShownSize(420, 420);
  LoadBytes(jpeg, huge);
  EXPECT_EQ(jpeg.Width(), 1024);
  EXPECT_EQ(jpeg.Height(), 1024);

  const std::string progressive = DeclaringSize(JpegBytes(RedBlueImage(), 95, true), 8192, "\xFF\xC2");
  ASSERT_FALSE(progressive.empty()) << "Qt wrote no progressive JPEG";
  ExpectRefused(progressive, 420, "JPEG error #[0-9]+");
}

} // namespace
