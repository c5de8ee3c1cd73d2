#pragma once
// The types of the MPEG stream: its published enumerations, the information
// record the decoder library fills, and the names of the ID3v1 genres.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum TChannelMode : std::uint8_t { cmLeft, cmRight, cmBoth, cmDownMix };
inline constexpr const char* ChannelModeNames[] = {"cmLeft", "cmRight", "cmBoth", "cmDownMix"};

enum TMpegVersion : std::uint8_t { v2LSF, v1 };
inline constexpr const char* MpegVersionNames[] = {"v2LSF", "v1"};

enum TSampleMode : std::uint8_t { smStereo, smJointStereo, smDualChannel, smSingleChannel };
inline constexpr const char* SampleModeNames[] = {"smStereo", "smJointStereo", "smDualChannel",
                                                  "smSingleChannel"};

// The record as the library writes it: little-endian, no padding.
inline constexpr std::size_t KoMpegInfoSize = 166;
inline constexpr std::size_t KoID3TagSize = 128;

using TKoID3Tag = std::array<std::uint8_t, KoID3TagSize>;

struct TKoMpegInfo {
  TMpegVersion Version = v2LSF;
  std::int32_t Layer = 0;
  std::int32_t SampleRate = 0;   // Hz
  std::int32_t PlayBackRate = 0; // Hz of the PCM delivered
  std::int32_t BitRate = 0;      // kbit/s; the average for a VBR stream
  TSampleMode Mode = smStereo;
  std::int32_t Frames = 0;
  std::int32_t Time = 0;      // ms
  double FrameDuration = 0.0; // ms
  TKoID3Tag ID3Tag{};         // the file's last 128 bytes when they start with "TAG", else zeros
};

// Decodes the KoMpegInfoSize bytes at record. A version or mode byte the
// enumerations do not hold reads as v1 or smStereo.
TKoMpegInfo DecodeMpegInfo(const std::uint8_t* record) noexcept;

// ---- ID3v1 genres ----------------------------------------------------------------

inline constexpr std::int32_t GenreCount = 126;
using TGenreNames = std::array<std::string, GenreCount>;

// The names by genre byte, 0 first; filled from a constant table on first
// use and writable, so that the program may rename them.
TGenreNames& GenreNames();
// The name of a genre byte; "" for one beyond the table (tags often hold 255
// for "no genre").
std::string GenreName(std::int32_t genre);
