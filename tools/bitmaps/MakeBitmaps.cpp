// Writes the bitmaps we draw by rule into a folder (resources/bitmaps):
//   make-bitmaps FOLDER
#include "tools/bitmaps/DesignerButton.h"
#include "tools/bitmaps/LedStrips.h"
#include "tools/bitmaps/StateImages.h"

#include <fstream>
#include <iostream>

namespace {

bool WriteBitmap(const std::string& folder, const std::string& name, const std::string& data) {
  const std::string path = folder + "/" + name + ".bmp";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!file) std::cerr << "cannot write " << path << "\n";
  return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-bitmaps FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  for (const bitmaps::TStripLayout& strip : bitmaps::StripLayouts())
    if (!WriteBitmap(folder, strip.Name, bitmaps::MakeStripBmp(strip))) return 1;
  for (const bitmaps::TStateStripLayout& strip : bitmaps::StateStripLayouts())
    if (!WriteBitmap(folder, strip.Name, bitmaps::MakeStateStripBmp(strip))) return 1;
  return WriteBitmap(folder, "BTN_DESIGNER", bitmaps::MakeDesignerButtonBmp()) ? 0 : 1;
}
