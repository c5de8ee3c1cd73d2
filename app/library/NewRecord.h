#pragma once
// A new library record from a scan line ("path|key|label|dt|"): names from
// the folders and the file name, or from the file's ID3v1 tag; the play
// time from the file's MPEG information.

#include "app/library/DbFields.h"
#include "audio/KoMPType.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::int32_t RecordFieldCount = 34;
// The volume (field 25), pitch (field 33) and end position (field 22, in
// ms: past any track, so it plays to its natural end) of a new record.
inline constexpr std::int32_t DefaultVolume = 16384;
inline constexpr std::int32_t DefaultPitch = 0;
inline constexpr std::int32_t DefaultEndPos = 5000000;

// Field numbers of a record.
enum TRecordField : std::int32_t {
  rfAlbArt = 1, rfAlbum, rfTrack, rfAvailable, rfArtFI, rfArtLI, rfAlbFI, rfAlbLI, rfKey,
  rfViews, rfType, rfTempo, rfLoud, rfXSurname, rfTrkArt, rfUseTrkArt, rfPath, rfAlbumNo,
  rfPlayTime, rfComp, rfStartPos, rfEndPos, rfFadeIn, rfFadeOut, rfVolume, rfMultiCD,
  rfField27, rfYear, rfID3Genre, rfID3TrackNo, rfComment, rfTagUsed, rfPitch, rfVolumeLabel
};

// What a probe of one file tells.
enum TMpegProbeResult : std::uint8_t {
  mprNotMpeg, // not MPEG audio: no record
  mprNoInfo,  // MPEG audio whose information cannot be read
  mprInfo     // MPEG audio; the information record is filled
};
using TMpegProbe = std::function<TMpegProbeResult(const std::string& fileName, TKoMpegInfo& info)>;
// The probe through the MPEG module: one look at the file.
TMpegProbeResult ProbeMpegFile(const std::string& fileName, TKoMpegInfo& info);

// The mount point of the file system holding a path ("/media/usb").
using TMountPointOf = std::function<std::string(const std::string& path)>;

// Why a file cannot be read: 0 when it can, else an errno value.
using TReadCheck = std::function<int(const std::string& fileName)>;

struct TNewRecordContext {
  bool UseID3 = false;      // take names from the file's ID3v1 tag
  TMpegProbe Probe;         // empty: ProbeMpegFile
  TMountPointOf MountPoint; // empty: every file counts as on "/"
  TReadCheck ReadCheck;     // empty: FileReadError
};

inline constexpr const char* NoAlbumFolderText = "! No Album Folder For These Tracks On ";
inline constexpr const char* NoArtistFolderText = "! No Artist Folder For These Albums On ";

// The record for the file line's field 1 + "/" + field 2 (the Path and Key
// fields), or "" when the file is not MPEG audio or is gone (ENOENT). Every
// text taken from a name or a tag is made safe for a field (CleanFieldText).
// A file that is there but cannot be read is not probed: it still gets its
// record, as MPEG audio without information (play time "0", no tag), and
// unreadable (when given) receives the system's reason; "" otherwise.
std::string NewRecord(const std::string& line, const TNewRecordContext& context,
                      std::string* unreadable = nullptr);

// Whether a key lies in a CD folder of a ".CD" album folder (field 26).
bool IsMultiCDKey(std::string_view key);
// Fields 25 to 34, each followed by "|", as a new record of this key gets
// them without tag information: what a record of the older 24-field form
// needs to become whole.
std::string NewRecordLaterFields(std::string_view key);

// The record's file: its Path, "/", and key (its own Key field when none is
// given). Inline, so that the database code needs no more of this unit.
inline std::string RecordFile(std::string_view record, std::string_view key) {
  std::string file(FieldView(record, rfPath));
  file += '/';
  file += key;
  return file;
}
inline std::string RecordFile(std::string_view record) { return RecordFile(record, FieldView(record, rfKey)); }
