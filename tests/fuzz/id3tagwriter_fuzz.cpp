// Writes an ID3v1 tag into a file holding arbitrary bytes (the input after
// its first two), with a fault the first two bytes choose: none, a write
// that stops after some bytes, or a failed flush. A write that succeeds
// grows the file by 128 bytes, or by none exactly when its last 128 bytes
// started with "TAG"; the bytes before the tag stay; the tag is the one
// given; and a second write finds it and replaces it. A write that fails
// leaves the file as it was, byte for byte.

#include "app/library/Id3TagWriter.h"
#include "platform/rtl/Exceptions.h"
#include "support/FaultyFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::string& File() {
  static const std::string file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tunebarn-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    return pattern + "/track.mp3";
  }();
  return file;
}

std::string Read() {
  std::ifstream in(File(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Bytes(const TKoID3Tag& tag) { return std::string(reinterpret_cast<const char*>(tag.data()), tag.size()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int fault = data[0] % 3;
  const std::string before(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::ofstream(File(), std::ios::binary | std::ios::trunc) << before;

  TId3Fields fields;
  fields.Title = before.substr(0, 40);
  fields.Track = data[1];
  const TKoID3Tag tag = EncodeId3Tag(fields);
  const bool tagged = before.size() >= 128 && before.compare(before.size() - 128, 3, "TAG") == 0;
  const std::size_t kept = before.size() - (tagged ? 128 : 0);

  bool appended = false;
  try {
    testsupport::TFaultyFile file(File(), fault == 1 ? data[1] % 129 : -1, fault == 2);
    appended = WriteId3Tag(file, tag);
    Check(fault == 0 || (fault == 1 && data[1] % 129 == 128));
  } catch (const EWriteError& e) {
    Check(fault != 0 && e.ErrorCode() != 0);
    Check(Read() == before);
    return 0;
  }
  const std::string after = Read();
  Check(appended == !tagged);
  Check(after.size() == kept + 128);
  Check(after.compare(0, kept, before, 0, kept) == 0);
  Check(after.substr(kept) == Bytes(tag));

  fields.Title = "again";
  Check(!WriteId3Tag(File(), fields));
  const std::string again = Read();
  Check(again.size() == after.size() && again.compare(0, kept, before, 0, kept) == 0);
  Check(again.substr(kept) == Bytes(EncodeId3Tag(fields)));
  return 0;
}
