/*
 * Turns the decoder library's information record into a TKoMpegInfo and keeps the ID3v1 genre
 * names. Multi-byte fields are read byte by byte at offsets from the library's header, so the
 * result does not depend on the host's byte order or on the record's alignment. The genre names
 * are copied from a constant table into a writable array on first use, and each later call sees
 * that same array.
 */
#include "audio/KoMPType.h"

#include "platform/mpeg/KoMPEG32.h"

#include <algorithm>
#include <cstring>

// The decoder reads at the library's offsets; this check keeps the record and tag sizes declared
// for callers equal to the library's, so a change on either side stops the build instead of
// misreading.
static_assert(KoMpegInfoSize == kMpegInfoSize && KoID3TagSize == kMpegInfoTagSize);

namespace {

// Assembles four bytes least significant first on any host; the bytes 44 AC 00 00 read 0xAC44,
// that is 44100. The cast keeps the bit pattern, so a stored negative value comes back negative.
std::int32_t Int32At(const std::uint8_t* p) noexcept {
  const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                          (std::uint32_t(p[3]) << 24);
  return static_cast<std::int32_t>(v);
}

// Runs from the highest byte down, so p[0] ends up as the low byte. The 64 bits are then copied
// into a double rather than cast, which reinterprets them as IEEE bits and makes no demand on p's
// alignment.
double DoubleAt(const std::uint8_t* p) noexcept {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double v;
  static_assert(sizeof v == sizeof bits);
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Position in this table is the genre byte, with 0 first.
constexpr const char* GenreTable[GenreCount] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing", "Fusion", "Bebob", "Latin",
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech",
    "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
    "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall"};

} // namespace

TKoMpegInfo DecodeMpegInfo(const std::uint8_t* record) noexcept {
  TKoMpegInfo info;
  const std::uint8_t version = record[kMpegInfoVersion];
  // Any version byte other than kMpegVersion2LSF reads as v1.
  info.Version = version == kMpegVersion2LSF ? v2LSF : v1;
  info.Layer = Int32At(record + kMpegInfoLayer);
  info.SampleRate = Int32At(record + kMpegInfoSampleRate);
  info.PlayBackRate = Int32At(record + kMpegInfoPlayBackRate);
  info.BitRate = Int32At(record + kMpegInfoBitRate);
  const std::uint8_t mode = record[kMpegInfoMode];
  // Mode bytes above smSingleChannel fall back to smStereo rather than becoming enumeration values
  // that have no name.
  info.Mode = mode <= smSingleChannel ? static_cast<TSampleMode>(mode) : smStereo;
  info.Frames = Int32At(record + kMpegInfoFrames);
  info.Time = Int32At(record + kMpegInfoTime);
  info.FrameDuration = DoubleAt(record + kMpegInfoFrameDuration);
  // The tag area is copied as it stands; its "TAG" marker is not checked here.
  std::copy_n(record + kMpegInfoTag, KoID3TagSize, info.ID3Tag.begin());
  return info;
}

TGenreNames& GenreNames() {
  // A function-local static, so the lambda runs once, on the first call, even when several threads
  // call at once. Renames written through the returned reference last for the rest of the run.
  static TGenreNames names = [] {
    TGenreNames filled;
    std::copy(std::begin(GenreTable), std::end(GenreTable), filled.begin());
    return filled;
  }();
  return names;
}

std::string GenreName(std::int32_t genre) {
  // A negative byte or one of GenreCount and above, such as the 255 that tags use, gives "".
  if (genre < 0 || genre >= GenreCount) return std::string();
  return GenreNames()[static_cast<std::size_t>(genre)];
}
