#pragma once
// BMP file images: file header, info header, colour table and pixel rows,
// all read and written byte by byte (little-endian).

#include "platform/gui/Dib.h"

class TStream;

// Reads a BMP file image from the stream's position; the stream is left
// after the pixel rows. Reads 1, 4, 8, 16, 24 and 32 bits per pixel,
// bottom-up and top-down, uncompressed or with bit fields (16 and 32 bits),
// with the core, info and later info headers; 16-bit images become 24-bit.
// Nothing left in the stream gives an empty picture. Raises EInvalidGraphic
// "RLE compressed bitmaps are not supported" for run-length data and
// "Bitmap image is not valid" for anything else it cannot read, including
// any size beyond the bytes present.
TDib ReadBmp(TStream& stream);
// Writes the picture bottom-up, uncompressed, with an info header; an
// empty picture writes nothing.
void WriteBmp(TStream& stream, const TDib& dib);
