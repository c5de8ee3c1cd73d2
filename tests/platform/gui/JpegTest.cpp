#include "platform/gui/Jpeg.h"

#include "PixelTestSupport.h"
#include "platform/rtl/Streams.h"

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

TEST_F(JpegTest, DeclaredSizesBeyondTheLimitAreRefusedBeforeDecoding) {
  // Patch the frame header's height and width to 60000 x 60000.
  std::string bytes = Fixture;
  const std::size_t frame = bytes.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  for (std::size_t at : {frame + 5, frame + 7}) {
    bytes[at] = static_cast<char>(0xEA);
    bytes[at + 1] = static_cast<char>(0x60);
  }
  TJPEGImage jpeg;
  try {
    LoadBytes(jpeg, bytes);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "JPEG image is too large");
  }
  EXPECT_TRUE(jpeg.Empty());
}

} // namespace
