/*
 * Finds a track's cover picture on disk. FindCoverFile tries the track's own folder first through
 * FindCoverInFolder, which asks FindFileIgnoringCase for "Cover.jpg" and then "Cover.bmp". Only
 * when both are missing does it go up one level, and then only if IsAlbumOfDiscsFolder accepts the
 * folder above.
 */
#include "app/library/CoverFiles.h"

#include "platform/rtl/Files.h"

#include <cctype>
#include <string_view>

namespace {

// The first regular file in folder whose name is name without regard to case.
std::string FindFileIgnoringCase(const std::string& folder, const char* name) {
  TSearchRec rec;
  // Attribute 0: plain files only, no folders, devices, pipes or hidden names.
  const bool found = FindFirst(IncludeTrailingPathDelimiter(folder) + name, 0, rec) == 0;
  std::string result = found ? IncludeTrailingPathDelimiter(folder) + rec.Name : std::string();
  FindClose(rec);
  return result;
}

} // namespace

TCoverFile FindCoverInFolder(const std::string& folder) {
  if (folder.empty()) return {};
  if (std::string jpeg = FindFileIgnoringCase(folder, "Cover.jpg"); !jpeg.empty())
    return {TCoverKind::Jpeg, std::move(jpeg)};
  if (std::string bmp = FindFileIgnoringCase(folder, "Cover.bmp"); !bmp.empty())
    return {TCoverKind::Bmp, std::move(bmp)};
  return {};
}

bool IsAlbumOfDiscsFolder(const std::string& folder) {
  const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(folder));
  // A name shorter than three characters cannot end in ".CD"; this check also keeps the substr
  // below from starting before the name.
  if (name.size() < 3) return false;
  const std::string_view end = std::string_view(name).substr(name.size() - 3);
  return end[0] == '.' && std::toupper(static_cast<unsigned char>(end[1])) == 'C' &&
         std::toupper(static_cast<unsigned char>(end[2])) == 'D';
}

TCoverFile FindCoverFile(const std::string& trackPath) {
  const std::string trackFolder = ExtractFilePath(trackPath);
  if (trackFolder.empty()) return {};
  if (TCoverFile cover = FindCoverInFolder(trackFolder); cover.Kind != TCoverKind::None) return cover;
  const std::string folder = ExcludeTrailingPathDelimiter(trackFolder);
  // At the root there is no folder above to try.
  if (folder == "/") return {};
  // For example, the track "/m/Box.CD/Disc 1/01.flac" gives the folder "/m/Box.CD/Disc 1" and the
  // parent "/m/Box.CD/". IsAlbumOfDiscsFolder accepts that parent once its trailing "/" is
  // dropped.
  const std::string parent = ExtractFilePath(folder);
  if (parent.empty() || !IsAlbumOfDiscsFolder(parent)) return {};
  return FindCoverInFolder(parent);
}
