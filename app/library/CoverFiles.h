#pragma once
// Which picture file shows as the cover of a track: "Cover.jpg" in the
// track's folder, else "Cover.bmp" there. An album of several discs keeps
// one folder per disc inside an album folder whose name ends in ".CD"; its
// cover may lie in that album folder, so when the track's folder has none
// and the folder above is named so, the same two names are tried there.
// Names are matched without regard to case ("cover.JPG" counts), as the
// library's folders often come from systems that ignore case. Only regular
// files count: a folder or a pipe under the name is passed over.

#include <string>

enum class TCoverKind { None, Jpeg, Bmp };

struct TCoverFile {
  TCoverKind Kind = TCoverKind::None;
  std::string FileName; // the file to load, as found on disk; empty for None
};

// The cover picture of one folder (with or without a trailing "/").
TCoverFile FindCoverInFolder(const std::string& folder);
// The cover picture of a track path (folder, "/", file name). A path
// without a folder has none: the current folder is not the track's.
TCoverFile FindCoverFile(const std::string& trackPath);
// Whether a folder's name (the last part of the path) ends in ".CD", any case.
bool IsAlbumOfDiscsFolder(const std::string& folder);
