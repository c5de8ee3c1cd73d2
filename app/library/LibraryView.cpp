/*
 * Tests library records against the current view and filter and builds the artist, album and track
 * lists from the results. Records form runs: the first record of a run holds, in ArtLI or AlbLI,
 * the index of the run's last record, and RunLast turns that into a loop bound. TRecordTest splits
 * a record once and yields 2 (not available), 0 (fails) or 1 (passes). CountTrack and
 * SetRangeStatus roll these up over a run into a status from 0 to 3, which Listed and
 * GetPropImageNo read. LoadView walks artist runs, LoadAlbumList the album runs inside one artist
 * and LoadTrackList1 the tracks of one album, while SetInView and ToggleInView write the records'
 * views field.
 */
#include "app/library/LibraryView.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>

namespace {

// Mask characters of the three tempo and loudness values.
constexpr char kTempoValues[] = "smf";
// A value's position in kTempoValues or kLoudValues, plus one, is its place in the mask; place 0
// says whether the mask filters at all.
constexpr char kLoudValues[] = "sml";
constexpr std::int32_t kViewLoadPumpStep = 500;

// The fields of a record up to a given one, found in one pass.
class TFieldSplit {
public:
  // upTo must not exceed RecordFieldCount, the size of FEnds; separators after the upTo-th one are
  // not looked at.
  TFieldSplit(std::string_view record, std::int32_t upTo) : FRecord(record) {
    // Fields are short: a plain loop beats a library search per field.
    for (std::size_t i = 0; i < record.size() && FCount < upTo; ++i)
      if (record[i] == FieldSeparator) FEnds[FCount++] = static_cast<std::uint32_t>(i);
  }
  // Field n (from 1); empty beyond the fields found.
  std::string_view Field(std::int32_t n) const {
    // Field n needs its closing separator to have been found, so fields past upTo, and a last
    // field with no separator after it, read as empty.
    if (n < 1 || n > FCount) return {};
    const std::size_t start = n == 1 ? 0 : FEnds[n - 2] + 1;
    // Example: "ab|c|de|" with upTo 3 gives FEnds {2, 4, 7}; Field(2) starts at 3 and has length 4
    // - 3 = 1, which is "c".
    return FRecord.substr(start, FEnds[n - 1] - start);
  }

private:
  std::string_view FRecord;
  std::uint32_t FEnds[RecordFieldCount] = {};
  std::int32_t FCount = 0;
};

std::int64_t PlayTimeOf(std::string_view field) {
  std::int32_t ms = 0;
  // A field that is not an integer counts as zero milliseconds.
  return TryStrToInt(field, ms) ? ms : 0;
}

// The code point that ends just before pos; a byte that is not part of a
// UTF-8 sequence stands for itself.
char32_t CodePointBefore(std::string_view s, std::size_t pos) {
  // pos must be above 0, and a last byte below 0x80 is its own code point.
  const auto last = static_cast<unsigned char>(s[pos - 1]);
  if (last < 0x80) return last;
  // Steps back over continuation bytes to a lead byte; the sequence counts only when it decodes to
  // exactly the bytes up to pos. Example: the bytes C3 89 before pos decode from back 2 with
  // length 2 to U+00C9.
  for (std::size_t back = 2; back <= 4 && back <= pos; ++back) {
    const auto b = static_cast<unsigned char>(s[pos - back]);
    if ((b & 0xC0) != 0x80) {
      std::size_t length = 0;
      const std::uint32_t cp = DecodeUtf8(s, pos - back, length);
      if (length == back) return cp;
      break;
    }
  }
  // A stray continuation byte, or a sequence that stops short of pos, gives the raw last byte.
  return static_cast<unsigned char>(s[pos - 1]);
}

char32_t CodePointAt(std::string_view s, std::size_t pos) {
  std::size_t length = 0;
  const std::uint32_t cp = DecodeUtf8(s, pos, length);
  // pos must be below s.size(); a length of 0 from DecodeUtf8 means no valid sequence starts
  // there, and the raw byte is used instead.
  return length > 0 ? cp : static_cast<unsigned char>(s[pos]);
}

// A mask character that is "1"; a character past the mask's end is not.
bool MaskPasses(std::string_view mask, std::size_t at) { return at < mask.size() && mask[at] == '1'; }

// Tempo or loudness against its mask: the value's character must be "1";
// a value the mask does not know fails a filter on it.
bool LevelPasses(std::string_view mask, std::string_view value, const char* values) {
  // A mask that does not start with "0" filters nothing; MaskOfBoxes builds that form when no box
  // or every box is checked.
  if (mask.empty() || mask[0] != '0') return true;
  if (value.size() != 1) return false;
  const char* at = std::strchr(values, value[0]);
  // The '\0' test is needed because strchr finds the terminator when given a zero byte. Example:
  // tempo "m" sits at 1 in "smf", so mask place 2 decides; with the mask "0110", "s" and "m" pass
  // and "f" fails.
  return at != nullptr && value[0] != '\0' && MaskPasses(mask, static_cast<std::size_t>(at - values) + 1);
}

// The record's type is read as one flag per genre slot; the record passes when any slot set in the
// type is also set in the mask, and slots past GenreSlotCount or past the type's end are ignored.
bool GenrePasses(std::string_view mask, std::string_view type) {
  if (mask.empty() || mask[0] != '0') return true;
  for (std::size_t s = 0; s < static_cast<std::size_t>(GenreSlotCount) && s < type.size(); ++s)
    if (type[s] == '1' && MaskPasses(mask, s + 1)) return true;
  return false;
}

// The mask of three or thirty-two check boxes.
std::string MaskOfBoxes(std::span<const bool> boxes) {
  const auto checked = static_cast<std::size_t>(std::count(boxes.begin(), boxes.end(), true));
  std::string mask(boxes.size() + 1, '1');
  // Example: the boxes {true, false, true} give "0101"; checking none or all three gives "1111",
  // which filters nothing.
  if (checked == 0 || checked == boxes.size()) return mask;
  mask[0] = '0';
  for (std::size_t i = 0; i < boxes.size(); ++i) mask[i + 1] = boxes[i] ? '1' : '0';
  return mask;
}

// The test of records against one view and filter.
class TRecordTest {
public:
  TRecordTest(const TLibraryFilter& filter, std::int32_t view) : FFilter(filter), FView(ValidView(view)) {
    // A search needs the filter on, a scope chosen and a word; FilterFromDialog sets SearchOn only
    // when there is a word and a scope.
    FSearch = FFilter.FilterOn && FFilter.SearchOn && !FFilter.SearchWord.empty();
    // Splitting stops at rfPlayTime unless the comment is searched, in which case it runs to
    // rfComment instead.
    FUpTo = FSearch && FFilter.CommentScope ? rfComment : rfPlayTime;
  }

  // 2 unavailable, 0 fails, 1 passes; seconds (when given) gets a passing
  // record's play time.
  std::int32_t operator()(std::string_view record, std::int64_t* seconds = nullptr) const {
    const TFieldSplit f(record, FUpTo);
    if (f.Field(rfAvailable) != "y") return 2;
    const std::string_view views = f.Field(rfViews);
    // FView counts from 1; a views field too short to hold the view's character fails the record,
    // as a "0" does.
    if (static_cast<std::size_t>(FView) > views.size() || views[FView - 1] == '0') return 0;
    if (FFilter.FilterOn && !PassesFilter(f)) return 0;
    // Only passing records report seconds; failing and unavailable ones leave *seconds untouched.
    if (seconds != nullptr) *seconds = TrackSeconds(PlayTimeOf(f.Field(rfPlayTime)));
    return 1;
  }

private:
  // The masks first: they cost far less than the word.
  bool PassesFilter(const TFieldSplit& f) const {
    return GenrePasses(FFilter.GenreMask, f.Field(rfType)) &&
           LevelPasses(FFilter.TempoMask, f.Field(rfTempo), kTempoValues) &&
           LevelPasses(FFilter.LoudMask, f.Field(rfLoud), kLoudValues) && (!FSearch || WordFound(f));
  }

  // The word in the scopes' text, standing alone unless a wildcard lets it
  // run on. Only the first occurrence counts.
  bool WordFound(const TFieldSplit& f) const {
    // FText is mutable so that one buffer serves every record the test is applied to.
    FText.clear();
    const auto scope = [&](std::string_view name) {
      // The "~ " and blank around each field are deliminators, so a word cannot join the end of
      // one field to the start of the next. Example: with ArtistScope and TrackScope, album artist
      // "Abba", no track artist and track "Waterloo", the text is " Abba ~  ~ Waterloo "; "WATER"
      // follows a blank but is followed by "L", so it passes only with a trailing wildcard.
      FText += "~ ";
      FText += name;
      FText += ' ';
    };
    if (FFilter.ArtistScope) {
      FText += ' ';
      FText += f.Field(rfAlbArt);
      FText += ' ';
      scope(f.Field(rfTrkArt));
    }
    if (FFilter.AlbumScope) scope(f.Field(rfAlbum));
    if (FFilter.TrackScope) scope(f.Field(rfTrack));
    if (FFilter.CommentScope) scope(f.Field(rfComment));
    // FilterFromDialog upper-cases the word, so only the text is upper-cased here.
    const std::string text = UpperCase(FText);
    const std::string& word = FFilter.SearchWord;
    const std::size_t at = text.find(word);
    if (at == std::string::npos) return false;
    // The start and the end of the text stand beside the word as a blank would.
    if (!FFilter.LeadingWildcard && at > 0 && !IsDeliminator(CodePointBefore(text, at))) return false;
    const std::size_t after = at + word.size();
    if (!FFilter.TrailingWildcard && after < text.size() && !IsDeliminator(CodePointAt(text, after))) return false;
    return true;
  }

  const TLibraryFilter& FFilter;
  std::int32_t FView;
  bool FSearch;
  std::int32_t FUpTo;
  mutable std::string FText;
};

// The record range that exists of first..last.
bool ClampRange(const TStringList& db, std::int32_t& first, std::int32_t& last) {
  // first and last are clipped in place, and callers then walk the clipped range.
  first = std::max(first, 0);
  last = std::min(last, db.Count() - 1);
  return first <= last;
}

// Adds one record's result (0, 1 or 2) to a range.
void CountTrack(TRangeTest& range, std::int32_t status, std::int64_t seconds) {
  // An unavailable record adds nothing, so Available counts only the available records.
  if (status == 2) return;
  ++range.Available;
  if (status == 1) {
    ++range.Passing;
    range.Seconds += seconds;
  }
}

void SetRangeStatus(TRangeTest& range) {
  // Status 3 means no available record, 0 none passing, 1 all passing and 2 some passing. Example:
  // 4 available with 2 passing gives 2.
  range.Status = range.Available == 0 ? 3 : range.Passing == 0 ? 0 : range.Passing == range.Available ? 1 : 2;
}

// The last record of the run that starts at i, from its ArtLI or AlbLI;
// bounds that do not point forward make a run of one.
std::int32_t RunLast(const TStringList& db, std::int32_t i, std::int32_t boundField) {
  std::int32_t last = i;
  // Example: a record at 10 whose bound reads 7 or "x" is a run of one, and a bound of 50 in a
  // database of 40 records ends the run at 39. Either way the next run starts past i, so every
  // walk moves on.
  if (!TryStrToInt(FieldView(db[i], boundField), last) || last < i) return i;
  return std::min(last, db.Count() - 1);
}

bool Listed(const TRangeTest& range, bool showAll) {
  // Status 3 is never listed, and status 0 only with showAll.
  return range.Status == 1 || range.Status == 2 || (range.Status == 0 && showAll);
}

// The album runs of the database whose status (from each record's result
// given by statusOf) makes them listed.
template <typename StatusOf>
std::int32_t CountListedAlbums(const TStringList& db, bool showAll, StatusOf statusOf) {
  std::int32_t albums = 0;
  for (std::int32_t i = 0; i < db.Count();) {
    const std::int32_t last = RunLast(db, i, rfAlbLI);
    TRangeTest range;
    // An album count needs no seconds, so 0 is passed.
    for (std::int32_t r = i; r <= last; ++r) CountTrack(range, statusOf(r), 0);
    SetRangeStatus(range);
    if (Listed(range, showAll)) ++albums;
    i = last + 1;
  }
  return albums;
}

std::string CountText(std::int32_t count, const char* noun) {
  // Example: 1 gives "1 Artist  " and 2 gives "2 Artists  "; each part ends in two blanks.
  return IntToStr(count) + " " + noun + (count == 1 ? "  " : "s  ");
}

} // namespace

// ---- Free routines -----------------------------------------------------------------------

TLibraryFilter FilterFromDialog(const TFilterDialogValues& values, const TLibraryFilter& current) {
  // Starts from current, so members not set here, such as ShowAll, keep their values.
  TLibraryFilter filter = current;
  std::string word = Trim(UpperCase(values.SearchText));
  // The trailing "*" is taken off before the leading one: "*LOVE*" sets both wildcards and leaves
  // "LOVE", while "*" alone leaves an empty word and no search.
  filter.TrailingWildcard = !word.empty() && word.back() == '*';
  if (filter.TrailingWildcard) word.pop_back();
  filter.LeadingWildcard = !word.empty() && word.front() == '*';
  if (filter.LeadingWildcard) word.erase(0, 1);
  filter.SearchWord = word;
  filter.ArtistScope = values.Artists;
  filter.AlbumScope = values.Albums;
  filter.TrackScope = values.Tracks;
  filter.CommentScope = values.Comments;
  filter.SearchOn = !word.empty() && (values.Artists || values.Albums || values.Tracks || values.Comments);
  filter.GenreMask = MaskOfBoxes(values.Genres);
  filter.TempoMask = MaskOfBoxes(values.Tempo);
  filter.LoudMask = MaskOfBoxes(values.Loudness);
  filter.FilterOn = true;
  return filter;
}

bool IsDeliminator(char32_t c) noexcept {
  // Code points above 0xFF are never deliminators, so letters of other scripts count as part of a
  // word.
  if (c > 0xFF) return false;
  if (c >= '0' && c <= '9') return false;
  // Clearing bits 0x20 and 0x80 folds lower case onto upper case and Latin-1 0xC0–0xFF onto
  // 0x40–0x5F. Example: "é" (0xE9) becomes "I" and counts as a letter, "~" (0x7E) becomes 0x5E and
  // is a deliminator, and a blank becomes 0.
  const char32_t folded = c & ~char32_t{0xA0};
  return folded < 'A' || folded > 'Z';
}

std::int32_t GetPropImageNo(const TRangeTest& range) noexcept {
  // Statuses 0, 1 and 3 serve as their own image numbers; only a partly passing range is graded.
  if (range.Status != 2 || range.Available <= 0) return range.Status;
  // Example: 3 of 4 passing gives 2 + 21 / 4 = 7. Since Passing is at least 1 and below Available,
  // the image runs from 2 to 8; the 64-bit product keeps large counts from overflowing.
  return 2 + static_cast<std::int32_t>(static_cast<std::int64_t>(range.Passing) * 7 / range.Available);
}

// Example: 185400 ms gives 185 - 2 = 183 seconds; anything under 3000 ms gives 0.
std::int64_t TrackSeconds(std::int64_t playTimeMs) noexcept { return std::max<std::int64_t>(0, playTimeMs / 1000 - 2); }

std::string DurationText(std::int64_t playTimeMs) { return DurationSecondsText(TrackSeconds(playTimeMs)); }

std::string DurationSecondsText(std::int64_t seconds) {
  // Example: 183 seconds gives "(3:03)".
  return Format("(%lld:%02lld)", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

std::string LibraryStatsText(std::int32_t artists, std::int32_t albums, std::int32_t tracks, std::int64_t seconds) {
  // Example: 3725 seconds gives "Time = 1:02:05"; hours do not wrap at 24.
  return CountText(artists, "Artist") + CountText(albums, "Album") + CountText(tracks, "Track") +
         Format("Time = %lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::string GetArtist(std::string_view record) {
  const std::string_view trackArtist = FieldView(record, rfTrkArt);
  // A track artist of only blanks gives way to the album artist, and a non-blank one is returned
  // untrimmed.
  return std::string(Trim(trackArtist).empty() ? FieldView(record, rfAlbArt) : trackArtist);
}

std::string SurnameFirst(std::string_view name) {
  const std::size_t comma = name.find(',');
  if (comma == std::string_view::npos) return std::string(name);
  // Only the first comma splits the name; the part after it is trimmed and the part before is kept
  // as is, so "Beatles, The" gives "The Beatles".
  return Trim(name.substr(comma + 1)) + " " + std::string(name.substr(0, comma));
}

std::string AlbumListCaption(std::string_view record) {
  const std::string_view artist = FieldView(record, rfAlbArt);
  // Only the surname flag "y" turns the name around; a comma alone does not.
  return FieldView(record, rfXSurname) == "y" ? SurnameFirst(artist) : std::string(artist);
}

std::string TrackListCaption(bool single, const std::string& albumCaption, const std::string& albumListCaption) {
  return single ? albumCaption : albumListCaption;
}

// ---- TLibraryView ------------------------------------------------------------------------

TLibraryView::TLibraryView(TLibraryDb& library) : FLibrary(library) {}

void TLibraryView::SetFilter(const TLibraryFilter& filter) {
  FFilter = filter;
  const auto fit = [](std::string& mask, std::int32_t length) {
    // A mask of the wrong length is replaced by all "1", which filters nothing.
    if (mask.size() != static_cast<std::size_t>(length)) mask.assign(static_cast<std::size_t>(length), '1');
  };
  fit(FFilter.GenreMask, GenreMaskLength);
  fit(FFilter.TempoMask, LevelMaskLength);
  fit(FFilter.LoudMask, LevelMaskLength);
}

std::int32_t TLibraryView::TestTrack(std::int32_t record, std::int32_t view) const {
  const TStringList& db = FLibrary.Database();
  // A record index outside the database counts as unavailable.
  if (record < 0 || record >= db.Count()) return 2;
  return TRecordTest(FFilter, view)(db[record]);
}

TRangeTest TLibraryView::TestRange(std::int32_t first, std::int32_t last, std::int32_t view) const {
  const TStringList& db = FLibrary.Database();
  // One test serves the whole range, and the loop keeps to records that exist.
  const TRecordTest test(FFilter, view);
  TRangeTest range;
  for (std::int32_t i = std::max(first, 0); i <= last && i < db.Count(); ++i) {
    std::int64_t seconds = 0;
    const std::int32_t status = test(db[i], &seconds);
    CountTrack(range, status, seconds);
  }
  SetRangeStatus(range);
  return range;
}

std::int32_t TLibraryView::CountAlbums() const {
  const TStringList& db = FLibrary.Database();
  const TRecordTest test(FFilter, FView);
  return CountListedAlbums(db, FFilter.ShowAll, [&](std::int32_t i) { return test(db[i]); });
}

TViewLoad TLibraryView::LoadView() {
  TViewLoad load;
  // A busy library sets Ignored with Loaded false; a database that cannot be opened returns Loaded
  // false and lists nothing.
  if (FLibrary.Busy()) {
    load.Ignored = true;
    return load;
  }
  TLibraryDb::TWork work(FLibrary);
  if (!FLibrary.OpenDB()) return load;
  // Sortdb runs before any record is read or any run bound is followed.
  FLibrary.Sortdb();
  load.Loaded = true;
  // What the pump runs may change the view or filter; this load keeps
  // the ones it began with.
  const TLibraryFilter filter = FFilter;
  const TRecordTest test(filter, FView);
  const TStringList& db = FLibrary.Database();
  // Each record's result is kept, so the album count below reads these results instead of testing
  // every record again.
  std::vector<std::uint8_t> statuses(static_cast<std::size_t>(db.Count()));
  for (std::int32_t i = 0; i < db.Count();) {
    // Other messages are pumped once per artist run, so the window stays live through a long walk.
    FLibrary.ProcessOtherMessages(kViewLoadPumpStep);
    const std::int32_t last = RunLast(db, i, rfArtLI);
    TRangeTest range;
    for (std::int32_t r = i; r <= last; ++r) {
      std::int64_t seconds = 0;
      const std::int32_t status = test(db[r], &seconds);
      statuses[r] = static_cast<std::uint8_t>(status);
      CountTrack(range, status, seconds);
    }
    SetRangeStatus(range);
    load.TrackCount += range.Passing;
    load.Seconds += range.Seconds;
    if (Listed(range, filter.ShowAll)) {
      // An artist listed only through ShowAll (status 0) is shown but not counted in the stats.
      if (range.Status != 0) ++load.ArtistCount;
      // The caption is the album artist of the run's first record, and the item keeps the bounds
      // i..last for LoadAlbumList.
      load.Artists.push_back({std::string(FieldView(db[i], rfAlbArt)), GetPropImageNo(range), i, last});
    }
    i = last + 1;
  }
  std::vector<TArtistItem> sorted;
  sorted.reserve(load.Artists.size());
  for (const std::int32_t k : CaptionOrder(load.Artists)) sorted.push_back(std::move(load.Artists[k]));
  load.Artists = std::move(sorted);
  // Albums are counted over the whole database from the stored results, not only inside the listed
  // artists.
  load.AlbumCount = CountListedAlbums(db, filter.ShowAll, [&](std::int32_t i) { return statuses[i]; });
  load.Stats = LibraryStatsText(load.ArtistCount, load.AlbumCount, load.TrackCount, load.Seconds);
  return load;
}

TAlbumListLoad TLibraryView::LoadAlbumList(const TArtistItem& artist, std::int32_t artistItem) const {
  TAlbumListLoad list;
  const TStringList& db = FLibrary.Database();
  std::int32_t first = artist.ArtFI, last = artist.ArtLI;
  // A range that is empty or lies wholly outside the database gives an empty list with no
  // captions.
  if (!ClampRange(db, first, last)) return list;
  list.Caption = AlbumListCaption(db[first]);
  std::vector<TAlbumItem> walked;
  for (std::int32_t i = first; i <= last;) {
    // Album runs are clipped to the artist's range, so a bound past the artist's last record
    // cannot pull in the next artist's tracks.
    const std::int32_t albumLast = std::min(RunLast(db, i, rfAlbLI), last);
    const TRangeTest range = TestRange(i, albumLast, FView);
    if (Listed(range, FFilter.ShowAll))
      walked.push_back({std::string(FieldView(db[i], rfAlbum)), i, albumLast, artistItem, GetPropImageNo(range)});
    i = albumLast + 1;
  }
  // Tracks come in the order the albums were walked; each names its
  // album's place in the sorted list.
  const std::vector<std::int32_t> order = CaptionOrder(walked);
  // Example: walking "Zed" then "Abc" gives order {1, 0} and place {1, 0}, so Zed's tracks come
  // first and name album item 1.
  std::vector<std::int32_t> place(walked.size());
  for (std::size_t k = 0; k < order.size(); ++k) place[order[k]] = static_cast<std::int32_t>(k);
  for (std::size_t w = 0; w < walked.size(); ++w) {
    std::vector<TTrackItem> tracks = LoadTrackList1(walked[w], place[w]);
    list.Tracks.insert(list.Tracks.end(), std::make_move_iterator(tracks.begin()),
                       std::make_move_iterator(tracks.end()));
  }
  // With one album the track list takes that album's caption; with more it takes the artist
  // caption of the album list.
  if (!walked.empty()) list.TrackListCaption = TrackListCaption(walked.size() == 1, walked[0].Caption, list.Caption);
  for (const std::int32_t k : order) list.Albums.push_back(walked[k]);
  return list;
}

std::vector<TTrackItem> TLibraryView::LoadTrackList1(const TAlbumItem& album, std::int32_t albumItem) const {
  std::vector<TTrackItem> tracks;
  const TStringList& db = FLibrary.Database();
  std::int32_t first = album.AlbFI, last = album.AlbLI;
  if (!ClampRange(db, first, last)) return tracks;
  for (std::int32_t i = first; i <= last; ++i) {
    const TRangeTest range = TestRange(i, i, FView);
    // Each track is tested alone, so its status is 1, 0 or 3; with ShowAll every track is listed,
    // unavailable ones (3) included.
    if (range.Status != 1 && !FFilter.ShowAll) continue;
    const std::string& record = db[i];
    // The track's image is its status from that single-record test.
    tracks.push_back({std::string(FieldView(record, rfTrack)), i, album.ArtistItem, albumItem,
                      DurationText(PlayTimeOf(FieldView(record, rfPlayTime))), range.Status});
  }
  return tracks;
}

void TLibraryView::SetInView(std::int32_t first, std::int32_t last, std::int32_t view, bool inView) {
  TStringList& db = FLibrary.Database();
  // A busy library or an empty range changes nothing and does not mark the database changed.
  if (FLibrary.Busy() || !ClampRange(db, first, last)) return;
  const std::size_t at = static_cast<std::size_t>(ValidView(view) - 1);
  for (std::int32_t i = first; i <= last; ++i) {
    std::string views = GetField(db[i], rfViews);
    // A views field too short for this view is padded with "0" to LibraryViewCount characters, or
    // further when the view lies beyond that, so the padded views leave the record out.
    if (views.size() <= at) views.resize(std::max<std::size_t>(LibraryViewCount, at + 1), '0');
    views[at] = inView ? '1' : '0';
    db.SetString(i, SetField(db[i], views, rfViews));
  }
  FLibrary.SetChanged(true);
}

std::int32_t TLibraryView::ToggleInView(std::int32_t first, std::int32_t last, std::int32_t image) {
  if (FLibrary.Busy()) return image;
  // Image 1 turns the range out of the view, and any other image, a partial one included, turns
  // all of it in; the result is then 1 or 0, while a busy library gets back the image unchanged.
  const bool inView = image != 1;
  SetInView(first, last, FView, inView);
  return inView ? 1 : 0;
}

bool ArtistHasOneAlbum(std::string_view firstRecord) {
  // The two fields are compared as text: the artist has one album when its first album's run ends
  // on the artist's last record.
  return GetField(firstRecord, rfArtLI) == GetField(firstRecord, rfAlbLI);
}
