// Writes the pictures we draw by rule into the resources folder: bitmaps
// into RESOURCES/bitmaps, cursors into RESOURCES/cursors.
//   make-bitmaps RESOURCES
#include "tools/bitmaps/DesignerButton.h"
#include "tools/bitmaps/DragCursors.h"
#include "tools/bitmaps/LedStrips.h"
#include "tools/bitmaps/StateImages.h"
#include "tools/bitmaps/TransportGlyphs.h"

#include <fstream>
#include <iostream>

namespace {

// The file is opened in binary mode and truncated, so an existing file is replaced whole. The
// stream state after the write reports success, and a failure also prints the path.
bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!file) std::cerr << "cannot write " << path << "\n";
  return static_cast<bool>(file);
}

// The files are written in a fixed order and the first failure stops the run, so later files are
// not written. The folder must already exist.
bool WriteBitmaps(const std::string& folder) {
  auto write = [&](const std::string& name, const std::string& data) {
    return WriteFile(folder + "/" + name + ".bmp", data);
  };
  for (const bitmaps::TStripLayout& strip : bitmaps::StripLayouts())
    if (!write(strip.Name, bitmaps::MakeStripBmp(strip))) return false;
  for (const bitmaps::TStateStripLayout& strip : bitmaps::StateStripLayouts())
    if (!write(strip.Name, bitmaps::MakeStateStripBmp(strip))) return false;
  for (const bitmaps::TTransportGlyph& glyph : bitmaps::TransportGlyphs())
    if (!write(glyph.Name, bitmaps::MakeTransportGlyphBmp(glyph.Sign))) return false;
  return write("BTN_DESIGNER", bitmaps::MakeDesignerButtonBmp());
}

// Each cursor goes to FOLDER/NAME.cur and the loop stops at the first failed write.
bool WriteCursors(const std::string& folder) {
  for (const bitmaps::TDragCursor& cursor : bitmaps::DragCursors())
    if (!WriteFile(folder + "/" + cursor.Name + ".cur", bitmaps::MakeDragCursorFile(cursor.Carried))) return false;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-bitmaps RESOURCES\n";
    return 2;
  }
  const std::string resources = argv[1];
  // The && skips the cursors when the bitmaps fail. The exit code is 0 on success, 1 on a failed
  // write and 2 on a usage error.
  return WriteBitmaps(resources + "/bitmaps") && WriteCursors(resources + "/cursors") ? 0 : 1;
}
