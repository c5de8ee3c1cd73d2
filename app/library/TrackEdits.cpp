#include "app/library/TrackEdits.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryRenames.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <utility>

namespace {

// The tag holds 30 characters of a name.
constexpr std::size_t kTagNameWidth = 30;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters of a UTF-8 text, near enough for a line's width: every byte
// but a continuation byte.
std::size_t CharCount(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The record's album run (AlbFI..AlbLI) when its bounds hold the record;
// else the record alone (bounds of a library changed since its last sort).
std::pair<std::int32_t, std::int32_t> AlbumRunOf(const TLibraryDb& library, std::int32_t index) {
  const std::string_view record = library.Database()[index];
  const std::int32_t first = StrToIntDef(FieldView(record, rfAlbFI), -1);
  const std::int32_t last = StrToIntDef(FieldView(record, rfAlbLI), -1);
  if (first < 0 || last >= library.RecordCount() || first > index || index > last) return {index, index};
  return {first, last};
}

// The record's index when it may be written now; -1 otherwise.
std::int32_t WritableIndex(const TLibraryDb& library, std::string_view key) {
  return library.Busy() ? -1 : RecordIndexOfKey(library, key);
}

// The keys of the records first..last.
std::vector<std::string> KeysOf(const TLibraryDb& library, std::int32_t first, std::int32_t last) {
  std::vector<std::string> keys;
  for (std::int32_t i = first; i <= last; ++i) keys.push_back(GetField(library.Database()[i], rfKey));
  return keys;
}

using TRunRename = std::string (*)(TLibraryDb& library, std::int32_t first, std::int32_t last, std::string_view name,
                                   TRenameOrder order);

// A name of the album over its run, with the text an empty name stands for.
TTrackEdit SetRunName(TLibraryDb& library, std::string_view key, TRunRename rename, TRenameOrder order,
                      std::string_view typed, const char* emptyText) {
  TTrackEdit edit;
  const std::int32_t index = WritableIndex(library, key);
  if (index < 0) return edit;
  const std::string name = Trim(typed);
  const auto [first, last] = AlbumRunOf(library, index);
  edit.Shown =
      rename(library, first, last, name.empty() ? std::string_view(emptyText) : std::string_view(name), order);
  edit.Keys = KeysOf(library, first, last);
  edit.Written = true;
  return edit;
}

} // namespace

std::int32_t RecordIndexOfKey(const TLibraryDb& library, std::string_view key) {
  if (key.empty()) return -1;
  const std::int32_t index = library.dbKeyToIndex(key);
  // The key index is rebuilt with every sort; a record found through it
  // must still be the one asked for.
  if (index < 0 || !SameText(FieldView(library.Database()[index], rfKey), key)) return -1;
  return index;
}

TTrackEdit SetAlbumArtist(TLibraryDb& library, std::string_view key, std::string_view typed) {
  return SetRunName(library, key, &RenameArtistRun, roResort, typed, NoArtistNameText);
}

TTrackEdit SetAlbumTitle(TLibraryDb& library, std::string_view key, std::string_view typed) {
  return SetRunName(library, key, &RenameAlbumRun, roKeepOrder, typed, NoAlbumTitleText);
}

TTrackEdit SetTrackArtist(TLibraryDb& library, std::string_view key, std::string_view typed) {
  const std::string name = Trim(typed);
  const std::string albumArtist = Trim(FieldView(library.RecordOfKey(key), rfAlbArt));
  TTrackEdit edit = SetRecordField(library, key, rfTrkArt, name == albumArtist ? std::string() : name);
  if (edit.Written) edit.Shown = ShownTrackArtist(library.RecordOfKey(key));
  return edit;
}

TTrackEdit SetTrackTitle(TLibraryDb& library, std::string_view key, std::string_view typed) {
  TTrackEdit edit;
  const std::int32_t index = WritableIndex(library, key);
  if (index < 0) return edit;
  const std::string title = RenameTrack(library, index, typed, roKeepOrder);
  edit.Written = true;
  edit.Shown = title.empty() ? std::string(NoTitleText) : title;
  edit.Keys.emplace_back(key);
  return edit;
}

// One record's field is written by key, so that during library work it
// waits for the work to return instead of being refused.
TTrackEdit SetRecordField(TLibraryDb& library, std::string_view key, std::int32_t n, std::string_view value) {
  TTrackEdit edit;
  if (RecordIndexOfKey(library, key) < 0) return edit;
  library.SetKeyField(key, n, value);
  edit.Written = true;
  edit.Shown = GetField(library.RecordOfKey(key), n);
  edit.Keys.emplace_back(key);
  return edit;
}

std::string ShownTrackArtist(std::string_view record) {
  const std::string_view trackArtist = FieldView(record, rfTrkArt);
  return std::string(trackArtist.empty() ? FieldView(record, rfAlbArt) : trackArtist);
}

// ---- Genre and view boxes ----------------------------------------------------------------

bool HasGenre(std::string_view type, std::int32_t slot) {
  return slot >= 0 && static_cast<std::size_t>(slot) < type.size() && type[static_cast<std::size_t>(slot)] != '0';
}

std::string TypeOfSlots(const std::array<bool, GenreSlotCount>& slots) {
  std::string type(GenreSlotCount, '0');
  for (std::size_t s = 0; s < slots.size(); ++s)
    if (slots[s]) type[s] = '1';
  return type;
}

bool InView(std::string_view views, std::int32_t view) {
  return view >= 1 && static_cast<std::size_t>(view) <= views.size() &&
         views[static_cast<std::size_t>(view) - 1] != '0';
}

std::string ViewsWith(std::string_view views, std::int32_t view, bool in) {
  std::string result(views);
  if (view < 1) return result;
  if (result.size() < static_cast<std::size_t>(view)) result.resize(static_cast<std::size_t>(view), '0');
  result[static_cast<std::size_t>(view) - 1] = in ? '1' : '0';
  return result;
}

std::string GenreBoxCaption(const TGenreList& genres, std::int32_t k) {
  std::string caption = genres.CaptionAt(k);
  return caption.empty() ? std::string(UnnamedBoxCaption) : caption;
}

std::string ViewBoxCaption(std::string_view name) {
  const std::string shown = ViewNameOfEdit(name);
  return shown.empty() ? std::string(UnnamedBoxCaption) : StringReplaceAll(shown, "&", "&&");
}

std::string RenameEditText(std::string_view caption) { return StringReplaceAll(Trim(caption), "&&", "&"); }

void RenameGenreBox(TGenreList& genres, std::int32_t k, std::string_view editText) {
  genres.SetName(genres.SlotAt(k), StringReplaceAll(Trim(editText), "&", "&&"));
}

std::string ViewNameOfEdit(std::string_view editText) { return LeftCharacters(Trim(editText), ViewNameWidth); }

std::string FolderLines(std::string_view fileName, std::size_t width) {
  std::string lines;
  std::string line;
  std::size_t lineChars = 0;
  std::size_t start = 0;
  while (start < fileName.size()) {
    const std::size_t slash = fileName.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? fileName.size() : slash + 1;
    const std::string_view part = fileName.substr(start, end - start);
    const std::size_t partChars = CharCount(part);
    if (lineChars > 0 && lineChars + partChars > width) {
      lines += line + "\r";
      line.clear();
      lineChars = 0;
    }
    line += part;
    lineChars += partChars;
    start = end;
  }
  return lines + line;
}

// ---- The tag's title ---------------------------------------------------------------------

TTagTitle TagTitleOf(std::string_view title) {
  if (title.size() >= 3 && IsDigit(title[0]) && IsDigit(title[1])) {
    std::size_t length = 0;
    const std::uint32_t c = DecodeUtf8(title, 2, length);
    // A byte that is not UTF-8 lies above the blank and counts as one character.
    if (length == 0 || c >= ' ')
      return {LeftCharacters(title.substr(2 + std::max<std::size_t>(length, 1)), kTagNameWidth),
              (title[0] - '0') * 10 + (title[1] - '0')};
  }
  return {LeftCharacters(title, kTagNameWidth), 0};
}
