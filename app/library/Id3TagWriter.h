#pragma once
// Writing an ID3v1 tag into an MP3 file in place, and the texts that report
// a failed write. Whether the tag replaces one or is added after the music
// is decided by the file's last 128 bytes as they are when it is written,
// never by what was read of the file before: a second write over a tag
// just added replaces it. A failed write leaves the file as it was, byte
// for byte.

#include "app/library/Id3Tag.h"
#include "audio/KoMPType.h"

#include <cstdint>
#include <string>

class TFileStream;

// Writes tag into file, which is open for reading and writing: over its
// last 128 bytes when they start with "TAG" now, else after its end; then
// flushes the file to the disk. True when the tag was added after the end.
// A failed write or flush puts back what was there (an added tag is cut off,
// a replaced one written back) and raises EWriteError naming the file and
// the reason, with the reason's I/O result code; a failed read of the last
// bytes raises EReadError and changes nothing.
bool WriteId3Tag(TFileStream& file, const TKoID3Tag& tag);
// The same for the existing file fileName, opened for the write and closed
// after it; a file that is missing is never made, and one that cannot be
// opened for writing raises EFOpenError naming it (I/O result code 2 when
// it is missing, 5 when writing it is not allowed).
bool WriteId3Tag(const std::string& fileName, const TId3Fields& fields);

// "Error code C (File not found)" for 2, "(File is read only)" for 5,
// "(Unknown error)" for any other code.
std::string TranslateIOError(std::int32_t code);
// Whether TranslateIOError names the code's meaning (2 and 5).
bool Id3ErrorCodeNamed(std::int32_t code);
// The event line of a failed tag write: the code's text, " occurred while
// updating ID3 Tag on file " and the file.
std::string Id3WriteFailureEvent(std::int32_t code, const std::string& fileName);
