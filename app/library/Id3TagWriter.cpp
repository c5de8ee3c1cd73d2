#include "app/library/Id3TagWriter.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#include <cerrno>

namespace {

constexpr std::int32_t kTagSize = static_cast<std::int32_t>(KoID3TagSize);

// Puts the file back as it was before a failed write: size bytes long, and
// with its old last bytes when the write went over them. Never raises: the
// failure that brought us here is the one the caller hears of.
void PutBack(TFileStream& file, std::int64_t size, const TKoID3Tag* oldTail) noexcept {
  try {
    if (oldTail != nullptr) {
      file.SetPosition(size - kTagSize);
      file.WriteBuffer(oldTail->data(), kTagSize);
    } else {
      file.SetSize(size);
    }
    file.Flush();
  } catch (const EStreamError&) {
  }
}

} // namespace

bool WriteId3Tag(TFileStream& file, const TKoID3Tag& tag) {
  const std::int64_t size = file.Size();
  TKoID3Tag tail{};
  bool replace = false;
  if (size >= kTagSize) {
    file.SetPosition(size - kTagSize);
    errno = 0;
    if (file.Read(tail.data(), kTagSize) != kTagSize) RaiseFileReadError(file.FileName(), errno != 0 ? errno : EIO);
    replace = HasId3Tag(tail);
  }
  try {
    file.SetPosition(replace ? size - kTagSize : size);
    errno = 0;
    // A write that stops short without a reason found the disk full.
    if (file.Write(tag.data(), kTagSize) != kTagSize)
      RaiseFileWriteError(file.FileName(), errno != 0 ? errno : ENOSPC);
    file.Flush();
  } catch (const EStreamError&) {
    PutBack(file, size, replace ? &tail : nullptr);
    throw;
  }
  return !replace;
}

bool WriteId3Tag(const std::string& fileName, const TId3Fields& fields) {
  TFileStream file(fileName, fmOpenReadWrite | fmShareDenyWrite);
  return WriteId3Tag(file, EncodeId3Tag(fields));
}

bool Id3ErrorCodeNamed(std::int32_t code) { return code == 2 || code == 5; }

std::string TranslateIOError(std::int32_t code) {
  const char* meaning = code == 2 ? "(File not found)" : code == 5 ? "(File is read only)" : "(Unknown error)";
  return "Error code " + std::to_string(code) + " " + meaning;
}

std::string Id3WriteFailureEvent(std::int32_t code, const std::string& fileName) {
  return TranslateIOError(code) + " occurred while updating ID3 Tag on file " + fileName;
}
