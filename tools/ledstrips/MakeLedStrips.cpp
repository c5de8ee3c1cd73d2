// Writes the LED digit strips into a folder (resources/bitmaps):
//   make-led-strips FOLDER
#include "tools/ledstrips/LedStrips.h"

#include <fstream>
#include <iostream>

// Each strip goes to FOLDER/NAME.bmp, replacing any existing file. The folder must already exist.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-led-strips FOLDER\n";
    return 2;
  }
  for (const ledstrips::TStripSpec& spec : ledstrips::StripSpecs()) {
    const std::string path = std::string(argv[1]) + "/" + spec.Name + ".bmp";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string data = ledstrips::MakeStripBmp(spec);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The first failed write ends the run with exit code 1, and the files already written stay in
    // place.
    if (!file) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
