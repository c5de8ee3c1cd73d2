// The library's entry points: each checks its handle and passes the call to
// the handle's decoder. Callbacks are the callers' code and what they throw
// passes through, so none of these is noexcept.

#include "platform/mpeg/KoMPEG32.h"
#include "platform/mpeg/KoMpegDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// Gives each entry point C linkage and default visibility, so that a dlsym lookup by its plain
// name finds it in the shared module.
#define KOMPEG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Indexed by code, so the texts must stay in the order of the code values from kMpegOk to
// kMpegErrLast.
const char* const kErrorTexts[] = {
    "No error",
    "Invalid decoder handle",
    "Invalid parameter",
    "Out of memory",
    "The file cannot be opened",
    "The file holds no MPEG audio",
    "No MPEG file is set",
    "The MPEG file is not open",
    "Not possible while the MPEG file is open",
    "The MPEG file cannot be read",
    "The MPEG decoder cannot be set up",
    "Not supported",
};
// Checks only the count: adding a code without a text, or a text without a code, stops the build,
// but a swapped order does not.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == kMpegErrLast + 1);

// The caller must pass size of at least 1. At most size - 1 bytes are copied and a terminator
// always follows; for example, "No error" with size 5 copies "No e" and puts the zero at
// buffer[4].
void CopyText(const char* text, char* buffer, std::int32_t size) {
  const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

} // namespace

KOMPEG_EXPORT int32_t mpeg_Version(void) { return kMpegLibraryVersion; }

// Allocation failure comes back as kMpegErrOutOfMemory and handle 0, not as an exception through
// the C interface; code may be null when the caller does not want it.
KOMPEG_EXPORT TMpegHandle mpeg_Init(int32_t* code, TMpegCallback callback, intptr_t data) {
  TKoMpegDecoder* decoder = new (std::nothrow) TKoMpegDecoder(callback, data);
  if (code != nullptr) *code = decoder != nullptr ? kMpegOk : kMpegErrOutOfMemory;
  return decoder != nullptr ? decoder->Handle() : 0;
}

// Takes the handle by pointer so that it can zero the caller's copy; a null pointer or an unknown
// handle returns a code and leaves everything unchanged.
KOMPEG_EXPORT int32_t mpeg_Done(TMpegHandle* handle) {
  if (handle == nullptr) return kMpegErrInvalidParameter;
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(*handle);
  if (decoder == nullptr) return kMpegErrInvalidHandle;
  delete decoder;
  *handle = 0;
  return kMpegOk;
}

KOMPEG_EXPORT int32_t mpeg_SetDecodeCallback(TMpegHandle handle, TMpegCallback callback, intptr_t data) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->SetDecodeCallback(callback, data) : kMpegErrInvalidHandle;
}

KOMPEG_EXPORT int32_t mpeg_Clear(TMpegHandle handle) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->Clear() : kMpegErrInvalidHandle;
}

KOMPEG_EXPORT int32_t mpeg_SetTrailingHeader(TMpegHandle handle, int32_t bytes) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->SetTrailingHeader(bytes) : kMpegErrInvalidHandle;
}

// Refused for every handle, without looking the handle up.
KOMPEG_EXPORT int32_t mpeg_SetFileOffset(TMpegHandle, int32_t) { return kMpegErrNotSupported; }

// Any nonzero value counts as true.
KOMPEG_EXPORT int32_t mpeg_SetExactPosition(TMpegHandle handle, int32_t exact) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->SetExactPosition(exact != 0) : kMpegErrInvalidHandle;
}

KOMPEG_EXPORT int32_t mpeg_SetFileName(TMpegHandle handle, const char* name) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->SetFileName(name) : kMpegErrInvalidHandle;
}

KOMPEG_EXPORT int32_t mpeg_GetFileName(TMpegHandle handle, char* buffer, int32_t size) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->GetFileName(buffer, size) : kMpegErrInvalidHandle;
}

// The result is a boolean, so an unknown handle reads as empty instead of returning a code.
KOMPEG_EXPORT int32_t mpeg_GetEmpty(TMpegHandle handle) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder == nullptr || decoder->Empty() ? 1 : 0;
}

KOMPEG_EXPORT int32_t mpeg_GetFileInfo(TMpegHandle handle, uint8_t* info) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->GetFileInfo(info) : kMpegErrInvalidHandle;
}

KOMPEG_EXPORT int32_t mpeg_SetChannelMode(TMpegHandle handle, uint8_t mode) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->SetChannelMode(mode) : kMpegErrInvalidHandle;
}

// The mode itself is the return value, so a failure comes back negated: an unknown handle gives
// -1, and *mode is written only when mode is not null.
KOMPEG_EXPORT int32_t mpeg_GetChannelMode(TMpegHandle handle, uint8_t* mode) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  if (decoder == nullptr) return -kMpegErrInvalidHandle;
  const std::uint8_t value = decoder->ChannelMode();
  if (mode != nullptr) *mode = value;
  return value;
}

KOMPEG_EXPORT int32_t mpeg_SetPosition(TMpegHandle handle, int32_t frame) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->SetPosition(frame) : kMpegErrInvalidHandle;
}

// Returns the frame number, so an unknown handle gives -kMpegErrInvalidHandle, -1.
KOMPEG_EXPORT int32_t mpeg_GetPosition(TMpegHandle handle) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->Position() : -kMpegErrInvalidHandle;
}

KOMPEG_EXPORT int32_t mpeg_OpenFile(TMpegHandle handle) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->OpenFile() : kMpegErrInvalidHandle;
}

KOMPEG_EXPORT int32_t mpeg_CloseFile(TMpegHandle handle) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->CloseFile() : kMpegErrInvalidHandle;
}

KOMPEG_EXPORT int32_t mpeg_ResetFile(TMpegHandle handle) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->ResetFile() : kMpegErrInvalidHandle;
}

// A byte count on success, so failures are negated codes; an unknown handle gives -1.
KOMPEG_EXPORT int32_t mpeg_ReadDataBytes(TMpegHandle handle, void* buffer, int32_t count) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder != nullptr ? decoder->ReadDataBytes(buffer, count) : -kMpegErrInvalidHandle;
}

// Like mpeg_GetEmpty, an unknown handle reads as true, here meaning done.
KOMPEG_EXPORT int32_t mpeg_GetDone(TMpegHandle handle) {
  TKoMpegDecoder* decoder = TKoMpegDecoder::FromHandle(handle);
  return decoder == nullptr || decoder->Done() ? 1 : 0;
}

// Refused for every handle, without looking the handle up.
KOMPEG_EXPORT int32_t mpeg_ScanFile(TMpegHandle) { return kMpegErrNotSupported; }

KOMPEG_EXPORT int32_t mpeg_ReadID3Tag(TMpegHandle, uint8_t*) { return kMpegErrNotSupported; }

// With no buffer, or no room for even the terminator, nothing is written.
KOMPEG_EXPORT int32_t mpeg_GetErrorText(int32_t code, char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return kMpegErrInvalidParameter;
  // Reads report their codes negated.
  const std::int64_t index = std::llabs(static_cast<std::int64_t>(code));
  // Widening to 64 bits before llabs keeps the most negative int32_t from overflowing. For
  // example, code -9 gives index 9 and "The MPEG file cannot be read", while code 12 writes "" and
  // returns kMpegErrInvalidParameter.
  if (index > kMpegErrLast) {
    buffer[0] = 0;
    return kMpegErrInvalidParameter;
  }
  CopyText(kErrorTexts[index], buffer, size);
  return kMpegOk;
}
