#include "app/library/NewRecord.h"

#include "app/library/DbFields.h"
#include "app/library/Id3Tag.h"
#include "app/library/PathParts.h"
#include "audio/KoMPEG.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kTrackArtistChars = 120;

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t CharCount(std::string_view s) {
  std::size_t count = 0;
  for (const char c : s) count += IsLeadByte(c) ? 1 : 0;
  return count;
}

// The first count characters (code points) of s.
std::string LeftChars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < s.size(); ++i) {
    if (IsLeadByte(s[i]) && seen++ == count) break;
  }
  return std::string(s.substr(0, i));
}

bool IsBlankText(std::string_view s) { return Trim(s).empty(); }

// What a record holds from the file's ID3v1 tag; these defaults when none is used.
struct TTagFields {
  std::string Year = "0000";
  std::string Comment;
  std::string Genre = "0";
  std::string TrackNo = "0";
  bool Used = false;
};

// Fields 25 to 34 of a new record, each followed by the separator.
std::string LaterFields(bool multiCD, const TTagFields& tag) {
  const std::array<std::string, 10> fields = {IntToStr(DefaultVolume), multiCD ? "y" : "n", "0", tag.Year,
                                              tag.Genre, tag.TrackNo, tag.Comment, tag.Used ? "y" : "n",
                                              IntToStr(DefaultPitch), ""};
  std::string text;
  for (const std::string& field : fields) {
    text += field;
    text += FieldSeparator;
  }
  return text;
}

struct TNames {
  std::string AlbArt, Album, Track, TrkArt;
  bool UseTrkArt = false;
  bool MultiCD = false;
  std::string AlbumNo = "00 ";
};

// mount gives the mount point (made safe for a field); it is asked only for
// a file that lacks an album or artist folder, since the lookup reads the
// mount table and resolves the path.
TNames NamesFromPath(const std::string& fullName, std::string_view key, const std::function<std::string()>& mount) {
  TNames names;
  const std::size_t cd = FindCDFolder(key);
  // A multi-CD album: a CD folder lies between the ".CD" folder and the file.
  names.MultiCD = IsMultiCDKey(key);
  const std::vector<std::string_view> parts = SplitPath(fullName);
  const std::size_t seps = parts.size() - 1;
  const std::size_t up = names.MultiCD ? 1 : 0; // folders between the album folder and the file
  names.Track = std::string(parts[seps]);
  names.Album = seps >= 2 + up ? std::string(parts[seps - 1 - up]) : std::string(NoAlbumFolderText) + mount();
  names.AlbArt = seps >= 3 + up ? std::string(parts[seps - 2 - up]) : std::string(NoArtistFolderText) + mount();
  if (cd != std::string_view::npos && EndsText(".CD", names.Album))
    names.Album.resize(names.Album.size() - 3);
  if (names.MultiCD) names.Album += " -- " + std::string(parts[seps - 1]);
  const std::string& a = names.Album;
  if (CharCount(a) > 3 && IsAsciiDigit(a[0]) && IsAsciiDigit(a[1]) && a[2] == ' ') names.AlbumNo = a.substr(0, 3);
  if (EndsText(".MP3", names.Track)) names.Track.resize(names.Track.size() - 4);
  if (const std::size_t at = names.Track.find('@'); at != std::string::npos) {
    names.TrkArt = LeftChars(std::string_view(names.Track).substr(at + 1), kTrackArtistChars);
    names.UseTrkArt = true;
    names.Track.resize(at);
  }
  return names;
}

} // namespace

TMpegProbeResult ProbeMpegFile(const std::string& fileName, TKoMpegInfo& info) {
  switch (ExamineMpegFile(fileName, info)) {
  case mfMpegInfo: return mprInfo;
  case mfMpegNoInfo: return mprNoInfo;
  case mfNotMpeg: break;
  }
  return mprNotMpeg;
}

std::string NewRecord(const std::string& line, const TNewRecordContext& context, std::string* unreadable) {
  if (unreadable != nullptr) unreadable->clear();
  const std::string prefix = GetField(line, 1);
  const std::string key = GetField(line, 2);
  // A name that cannot stand in a field would break the record.
  if (key.empty() || !IsFieldSafe(prefix) || !IsFieldSafe(key)) return std::string();
  const std::string fullName = prefix + "/" + key;
  TKoMpegInfo info;
  TMpegProbeResult probe = mprNoInfo;
  // The probe takes a file it cannot open for one that is not MPEG audio:
  // a damaged disk or a file without read permission would drop out of the
  // library unseen.
  const int readError = context.ReadCheck ? context.ReadCheck(fullName) : FileReadError(fullName);
  if (readError == 0 || readError == ENOENT)
    probe = context.Probe ? context.Probe(fullName, info) : ProbeMpegFile(fullName, info);
  else if (unreadable != nullptr)
    *unreadable = std::generic_category().message(readError);
  if (probe == mprNotMpeg) return std::string();

  std::optional<std::string> mount;
  const auto mountPoint = [&]() -> std::string {
    if (!mount) mount = CleanFieldText(context.MountPoint ? context.MountPoint(fullName) : std::string("/"));
    return *mount;
  };
  TNames names = NamesFromPath(fullName, key, mountPoint);
  std::string playTime = "0";
  TTagFields fromTag;
  if (probe == mprInfo) {
    playTime = IntToStr(info.Time);
    if (context.UseID3 && HasId3Tag(info.ID3Tag)) {
      // Blanks are kept; the texts are made safe for a field.
      const TId3Fields tag = DecodeId3Tag(info.ID3Tag);
      fromTag.Used = true;
      fromTag.Comment = CleanFieldText(tag.Comment);
      fromTag.Genre = IntToStr(tag.GenreNumber);
      fromTag.TrackNo = IntToStr(tag.Track);
      if (!tag.Year.empty()) fromTag.Year = CleanFieldText(tag.Year);
      if (!IsBlankText(tag.Artist)) {
        names.AlbArt = CleanFieldText(tag.Artist);
        names.TrkArt = names.AlbArt;
        names.UseTrkArt = true;
      }
      if (!IsBlankText(tag.Album)) names.Album = CleanFieldText(tag.Album);
      if (!IsBlankText(tag.Title))
        names.Track = (tag.Track < 10 ? "0" : "") + fromTag.TrackNo + " " + CleanFieldText(tag.Title);
    }
  }
  // After the tag: the surname flag follows the artist the record shows.
  const bool surname = names.AlbArt.find(',') != std::string::npos;

  const std::array<std::string, 24> fields = {
      CleanFieldText(names.AlbArt), CleanFieldText(names.Album), CleanFieldText(names.Track), "y",
      "-1", "-1", "-1", "-1", key,
      "10000000000000000000000000000000", "00000000000000000000000000000000", "m", "m",
      surname ? "y" : "n", CleanFieldText(names.TrkArt), names.UseTrkArt ? "y" : "n", prefix,
      names.AlbumNo, playTime, "", "0", IntToStr(DefaultEndPos), "0", "0"};
  std::string record;
  for (const std::string& field : fields) {
    record += field;
    record += FieldSeparator;
  }
  return record + LaterFields(names.MultiCD, fromTag);
}

bool IsMultiCDKey(std::string_view key) {
  const std::size_t cd = FindCDFolder(key);
  return cd != std::string_view::npos && std::count(key.begin() + cd, key.end(), '/') >= 2;
}

std::string NewRecordLaterFields(std::string_view key) { return LaterFields(IsMultiCDKey(key), TTagFields()); }
