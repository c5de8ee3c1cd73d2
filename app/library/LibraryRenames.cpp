/*
 * Writes a new album artist, album or track title into a run of library records. Each function
 * trims the name, sets its field in every record of the run, marks the library changed and, with
 * roResort, asks for a re-sort; it returns the trimmed name as stored.
 */
#include "app/library/LibraryRenames.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

namespace {

// Sets one field of the records first..last; the library is changed and,
// unless told otherwise, wants a re-sort.
template <class TEdit>
void EditRun(TLibraryDb& library, std::int32_t first, std::int32_t last, TRenameOrder order, TEdit edit) {
  TStringList& records = library.Database();
  // The run is clamped to the records, so a run lying outside them, or reversed, writes nothing.
  first = std::max(first, 0);
  last = std::min(last, records.Count() - 1);
  for (std::int32_t line = first; line <= last; ++line) records.SetString(line, edit(records.Strings(line)));
  library.SetChanged(true);
  if (order == roResort) library.SetResortNeeded(true);
}

} // namespace

std::string WithAlbumArtist(std::string_view record, std::string_view name) {
  const std::string named = SetField(record, name, rfAlbArt);
  // The surname flag follows the name: "Smith, Jo" gets "y" and "Jo Smith" gets "n".
  return SetField(named, name.find(',') != std::string_view::npos ? "y" : "n", rfXSurname);
}

std::string RenameArtistRun(TLibraryDb& library, std::int32_t first, std::int32_t last, std::string_view name,
                            TRenameOrder order) {
  const std::string trimmed = Trim(name);
  EditRun(library, first, last, order, [&](const std::string& record) { return WithAlbumArtist(record, trimmed); });
  return trimmed;
}

std::string RenameAlbumRun(TLibraryDb& library, std::int32_t first, std::int32_t last, std::string_view name,
                           TRenameOrder order) {
  const std::string trimmed = Trim(name);
  EditRun(library, first, last, order, [&](const std::string& record) { return SetField(record, trimmed, rfAlbum); });
  return trimmed;
}

std::string RenameTrack(TLibraryDb& library, std::int32_t record, std::string_view name, TRenameOrder order) {
  const std::string trimmed = Trim(name);
  // A run of one record; record -1 gives first 0 and last -1, so nothing is written.
  EditRun(library, record, record, order, [&](const std::string& line) { return SetField(line, trimmed, rfTrack); });
  return trimmed;
}
