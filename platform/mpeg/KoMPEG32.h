#pragma once
/* The MPEG decoder library's C interface: the entry points that the program
   looks up by name after loading libKoMPEG32.so, their function-pointer types,
   the byte layout of the information record and the codes they return.
   Plain C types only, so that the loader needs nothing else from the module. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque, pointer-sized handle; 0 is never a valid one. */
typedef intptr_t TMpegHandle;

/* Called with the handle and the data given with it. The information
   callback runs on the caller's thread from inside mpeg_SetFileName (and
   mpeg_SetTrailingHeader) once new information can be read; the decode
   callback runs after a mpeg_ReadDataBytes call that decoded at least one
   frame. Neither runs while the handle is locked, so they may call back. */
typedef void (*TMpegCallback)(intptr_t handle, intptr_t data);

/* The version that mpeg_Version returns; loaders accept 16 or more. */
enum { kMpegLibraryVersion = 16 };

/* Codes: 0 is success; mpeg_ReadDataBytes returns them negated. */
enum {
  kMpegOk = 0,
  kMpegErrInvalidHandle = 1,
  kMpegErrInvalidParameter = 2,
  kMpegErrOutOfMemory = 3,
  kMpegErrCannotOpen = 4, /* missing, unreadable or not a regular file */
  kMpegErrNotMpeg = 5,    /* no MPEG audio stream found (also an empty file) */
  kMpegErrNoStream = 6,   /* the operation needs a stream */
  kMpegErrNotOpen = 7,    /* the operation needs the file open */
  kMpegErrFileOpen = 8,   /* not allowed while the file is open */
  kMpegErrRead = 9,       /* the file could not be read */
  kMpegErrDecoder = 10,   /* the decoder could not be set up */
  kMpegErrNotSupported = 11,
  kMpegErrLast = 11
};

/* Booleans are int32_t: 0 is False, anything else True. */

/* The information record: 166 bytes, little-endian, no padding. */
enum {
  kMpegInfoSize = 166,
  kMpegInfoVersion = 0,        /* 1 byte: 0 = MPEG-2/2.5 (v2LSF), 1 = MPEG-1 (v1) */
  kMpegInfoLayer = 1,          /* 4 bytes: 1, 2 or 3 */
  kMpegInfoSampleRate = 5,     /* 4 bytes: Hz */
  kMpegInfoPlayBackRate = 9,   /* 4 bytes: Hz of the PCM delivered (= sample rate) */
  kMpegInfoBitRate = 13,       /* 4 bytes: kbit/s; the average for a VBR stream */
  kMpegInfoMode = 17,          /* 1 byte: stereo, joint stereo, dual channel, single channel */
  kMpegInfoFrames = 18,        /* 4 bytes */
  kMpegInfoTime = 22,          /* 4 bytes: ms */
  kMpegInfoFrameDuration = 26, /* 8 bytes: ms, IEEE double */
  kMpegInfoReserved = 34,      /* 4 bytes: zero */
  kMpegInfoTag = 38,           /* 128 bytes: the file's last 128 bytes when they start with "TAG", else 0 */
  kMpegInfoTagSize = 128
};

/* Values of the record's version and mode bytes and of the channel modes. */
enum { kMpegVersion2LSF = 0, kMpegVersion1 = 1 };
enum { kMpegModeStereo = 0, kMpegModeJointStereo = 1, kMpegModeDualChannel = 2, kMpegModeSingleChannel = 3 };
enum { kMpegChannelLeft = 0, kMpegChannelRight = 1, kMpegChannelBoth = 2, kMpegChannelDownMix = 3 };

/* The size of the file-name buffer the program passes. */
enum { kMpegFileNameSize = 256 };

/* Entry points, in the order the program looks them up. */
typedef int32_t (*Tmpeg_Version)(void);
/* Returns a new handle (0 on failure) and the code in *code. */
typedef TMpegHandle (*Tmpeg_Init)(int32_t* code, TMpegCallback callback, intptr_t data);
/* Frees *handle and sets it to 0. */
typedef int32_t (*Tmpeg_Done)(TMpegHandle* handle);
typedef int32_t (*Tmpeg_SetDecodeCallback)(TMpegHandle handle, TMpegCallback callback, intptr_t data);
/* Closes the file and forgets the stream. */
typedef int32_t (*Tmpeg_Clear)(TMpegHandle handle);
/* Bytes at the end of the file, before an ID3v1 tag, that are not audio. */
typedef int32_t (*Tmpeg_SetTrailingHeader)(TMpegHandle handle, int32_t bytes);
/* Not used: kMpegErrNotSupported. */
typedef int32_t (*Tmpeg_SetFileOffset)(TMpegHandle handle, int32_t offset);
/* Positions are always frame-exact; the flag is only kept. */
typedef int32_t (*Tmpeg_SetExactPosition)(TMpegHandle handle, int32_t exact);
/* name: UTF-8, zero-terminated; "" (or NULL) empties the stream. */
typedef int32_t (*Tmpeg_SetFileName)(TMpegHandle handle, const char* name);
/* Copies the name, cut at a character boundary to fit, always zero-terminated. */
typedef int32_t (*Tmpeg_GetFileName)(TMpegHandle handle, char* buffer, int32_t size);
typedef int32_t (*Tmpeg_GetEmpty)(TMpegHandle handle);
/* info: kMpegInfoSize bytes. */
typedef int32_t (*Tmpeg_GetFileInfo)(TMpegHandle handle, uint8_t* info);
/* Only while the file is closed. */
typedef int32_t (*Tmpeg_SetChannelMode)(TMpegHandle handle, uint8_t mode);
/* Returns the mode (negated code on failure) and stores it in *mode when given. */
typedef int32_t (*Tmpeg_GetChannelMode)(TMpegHandle handle, uint8_t* mode);
/* The next frame to decode; kept while the file is closed. */
typedef int32_t (*Tmpeg_SetPosition)(TMpegHandle handle, int32_t frame);
/* Returns the frame (negated code on failure). */
typedef int32_t (*Tmpeg_GetPosition)(TMpegHandle handle);
typedef int32_t (*Tmpeg_OpenFile)(TMpegHandle handle);
typedef int32_t (*Tmpeg_CloseFile)(TMpegHandle handle);
/* Back to frame 0. */
typedef int32_t (*Tmpeg_ResetFile)(TMpegHandle handle);
/* 16-bit PCM: count bytes unless the stream ends first; 0 only at the end;
   a negated code on failure. */
typedef int32_t (*Tmpeg_ReadDataBytes)(TMpegHandle handle, void* buffer, int32_t count);
/* True from the read that delivered the last PCM on. */
typedef int32_t (*Tmpeg_GetDone)(TMpegHandle handle);
/* Not used: kMpegErrNotSupported. */
typedef int32_t (*Tmpeg_ScanFile)(TMpegHandle handle);
typedef int32_t (*Tmpeg_ReadID3Tag)(TMpegHandle handle, uint8_t* tag);
/* Returns 0 when a text was written; an unknown code writes "" and returns
   kMpegErrInvalidParameter. Negated codes are accepted. */
typedef int32_t (*Tmpeg_GetErrorText)(int32_t code, char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif
