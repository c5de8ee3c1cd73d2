// Views and filter: the record test (view, words, genre, tempo,
// loudness), run statuses and their images, the artist, album and track
// items, the statistics text, "Filter On", and the view flag edits.

#include "app/library/LibraryView.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/RecordFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

// A views field of 32 characters in which character v-1 stands for view v, so this one is in view
// 1 and no other; kNoGenre leaves all 32 genre slots at '0'.
const std::string kView1 = "1" + std::string(31, '0');
const std::string kNoGenre(32, '0');

// One track's fields that the views read.
struct TTrack {
  // The defaults give an available track in view 1 only, without genre, tempo "m", loudness "m"
  // and no surname swap; the tests change only the fields they need.
  std::string Artist = "Artist";
  std::string Album = "Album";
  std::string Title = "01 Title";
  std::string Available = "y";
  std::string Views = kView1;
  std::string Type = kNoGenre;
  std::string Tempo = "m";
  std::string Loud = "m";
  std::string XSurname = "n";
  // Left empty, GetArtist falls back to the album artist; a text of blanks counts as empty too.
  std::string TrackArtist;
  std::string Comment;
  // In milliseconds; 185000 is shown as "(3:03)" because two seconds are taken off, so each
  // default track adds 183 seconds to every total below.
  std::int32_t PlayTime = 185000;
};

// Builds one database line from an all-zero record, and n keeps keys apart when album and title
// repeat, e.g. "Gold", "01 Gold", 0 gives "Gold/01 Gold 0.mp3".
std::string Record(const TTrack& t, std::int32_t n) {
  std::vector<std::string> f = testsupport::ZeroRecordFields();
  f[rfAlbArt] = t.Artist;
  f[rfAlbum] = t.Album;
  f[rfTrack] = t.Title;
  f[rfAvailable] = t.Available;
  // The artist and album first/last index fields are written as "-1" rather than left at the zero
  // default.
  f[rfArtFI] = f[rfArtLI] = f[rfAlbFI] = f[rfAlbLI] = "-1";
  f[rfKey] = t.Album + "/" + t.Title + " " + std::to_string(n) + ".mp3";
  f[rfViews] = t.Views;
  f[rfType] = t.Type;
  f[rfTempo] = t.Tempo;
  f[rfLoud] = t.Loud;
  f[rfXSurname] = t.XSurname;
  f[rfTrkArt] = t.TrackArtist;
  f[rfPath] = "/m";
  f[rfPlayTime] = std::to_string(t.PlayTime);
  f[rfComment] = t.Comment;
  f[rfVolumeLabel] = "";
  return testsupport::JoinRecordFields(f);
}

// A library of the given tracks, sorted, with a view over it.
class TViewFixture {
public:
  // The member order matters: FDir is built first so its path exists for FLibrary, and FView is
  // built after FLibrary so it refers to a finished library.
  explicit TViewFixture(const std::vector<TTrack>& tracks) : FLibrary(FDir.Path().string()), FView(FLibrary) {
    auto list = std::make_unique<TStringList>();
    for (std::size_t i = 0; i < tracks.size(); ++i) list->Add(Record(tracks[i], static_cast<std::int32_t>(i)));
    // The library takes the list and sorts it, so a record's index need not match its place in
    // tracks; use IndexOf or At to find one.
    FLibrary.InstallRecords(std::move(list));
  }
  TLibraryDb& Library() { return FLibrary; }
  TLibraryView& View() { return FView; }
  // Reads the record at database index i, in the sorted order the library keeps.
  const std::string& At(std::int32_t i) const { return FLibrary.Database()[i]; }
  // The index of the record with this title.
  std::int32_t IndexOf(const std::string& title) const {
    // A linear scan that returns the first record with this exact title, or -1 when none has it.
    for (std::int32_t i = 0; i < FLibrary.RecordCount(); ++i)
      if (GetField(At(i), rfTrack) == title) return i;
    return -1;
  }

private:
  TempDir FDir;
  TLibraryDb FLibrary;
  TLibraryView FView;
};

// The tracks of one album: the first inView of count in view 1.
std::vector<TTrack> Album(const std::string& artist, const std::string& album, std::int32_t count,
                          std::int32_t inView, const std::string& xSurname = "n") {
  std::vector<TTrack> tracks;
  // Titles run "01 <album>", "02 <album>" and so on, so an album's tracks sort in the order they
  // were made.
  for (std::int32_t i = 0; i < count; ++i) {
    TTrack t;
    t.Artist = artist;
    t.Album = album;
    t.Title = Format("%02d %s", i + 1, album.c_str());
    // The tracks past inView get a views field of zeros, which puts them in no view at all.
    t.Views = i < inView ? kView1 : std::string(32, '0');
    t.XSurname = xSurname;
    tracks.push_back(t);
  }
  return tracks;
}

// Concatenates the groups in the order given; the library sorts them afterwards anyway.
std::vector<TTrack> Join(std::initializer_list<std::vector<TTrack>> parts) {
  std::vector<TTrack> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Only the word and the four scope flags are set; the genre, tempo and loudness boxes keep their
// unchecked defaults, which FilterFromDialog turns into masks of all ones, so they filter nothing.
TFilterDialogValues WordIn(const std::string& text, bool artists, bool albums, bool tracks, bool comments) {
  TFilterDialogValues values;
  values.SearchText = text;
  values.Artists = artists;
  values.Albums = albums;
  values.Tracks = tracks;
  values.Comments = comments;
  return values;
}

// ---- The record test ---------------------------------------------------------------------

TEST(LibraryViewTest, IsDeliminatorKeepsDigitsAndLettersUpToFFAndTakesEverythingAboveAsALetter) {
  // ASCII punctuation, space and NUL are delimiters while digits and letters are not; between 80
  // and FF the cases show some accented letters as letters and others as delimiters; everything
  // above FF counts as a letter.
  struct TCase {
    char32_t C;
    bool Delimiter;
  };
  const TCase cases[] = {
      {U' ', true},   {U'~', true},   {U'-', true},   {U'.', true},    {U'@', true},    {U'[', true},
      {U'`', true},   {U'{', true},   {U'0', false},  {U'5', false},   {U'9', false},   {U'A', false},
      {U'z', false},  {U'\xE9', false} /* é */,       {U'\xC9', false} /* É */, {U'\xE0', true} /* à: 40 */,         {U'\xFF', true} /* ÿ: 5F */,
      {U'\x2014', false} /* em dash: above FF */,     {U'\x4E2D', false},               {0, true},
  };
  // The unary plus promotes the char32_t to an integer, so a failure prints its code point in hex
  // and not a character.
  for (const TCase& c : cases) EXPECT_EQ(IsDeliminator(c.C), c.Delimiter) << "U+" << std::hex << +c.C;
}

// TestTrack gives 1 for a pass and 0 for a fail; the typed word is upper-cased and must have a
// delimiter on each side unless a wildcard frees that side.
TEST(LibraryViewTest, TestTrackSearchesTheFirstOccurrenceBetweenDelimitersUnlessAWildcardLetsItRunOn) {
  struct TCase {
    const char* Typed;
    const char* Title;
    std::int32_t Expected;
  };
  // "*love" in "05 Love2Love" fails because only the first "Love" is tested and a digit follows
  // it; the second "Love", at the end, would have passed.
  const TCase cases[] = {
      {"LOVE", "07 Lovely Day", 0},
      {"LOVE", "03 Love Me", 1},
      {"love*", "07 Lovely Day", 1},
      {"love*", "03 Love Me", 1},
      {"LOVE", "05 Love2Love", 0},  // a digit is not a delimiter
      {"*love", "05 Love2Love", 0}, // only the first occurrence is tested
      {"*love*", "05 Love2Love", 1},
      {"LOVE", "01Love", 0},
      {"LOVE", "03 Love~Me", 1},
      {"  love  ", "03 LOVE ME", 1},
      {"caf", "01 Caf\xC3\xA9", 0},           // "é" is a letter
      {"caf*", "01 Caf\xC3\xA9", 1},
      {"\xC3\xA9t\xC3\xA9", "01 \xC3\x89t\xC3\xA9", 1}, // "été" finds "Été"
      {"\xC3\xA9t\xC3\xA9", "01 \xC3\x89t\xC3\xA9s", 0},
      {"love", "01 Love\xE2\x80\x94Song", 0}, // an em dash counts as a letter
      {"hate", "03 Love Me", 0},
  };
  for (const TCase& c : cases) {
    TTrack t;
    t.Title = c.Title;
    // A fresh one-track library for each case, so record 0 is always the track under test.
    TViewFixture f({t});
    // Only the track-title scope is on; the filter starts from a default TLibraryFilter.
    f.View().SetFilter(FilterFromDialog(WordIn(c.Typed, false, false, true, false), TLibraryFilter{}));
    EXPECT_EQ(f.View().TestTrack(0, 1), c.Expected) << c.Typed << " in " << c.Title;
  }
}

TEST(LibraryViewTest, AnOccurrenceAtTheVeryStartOfTheSearchedTextHasADelimiterBeforeIt) {
  TTrack t;
  t.Album = "Love Songs";
  TViewFixture f({t});
  // The album's text is "~ Love Songs ": a word beginning with the "~"
  // stands at its first character.
  f.View().SetFilter(FilterFromDialog(WordIn("~ love", false, true, false, false), TLibraryFilter{}));
  // The text begins with "~", so a word that starts there counts as having a delimiter before it
  // even though nothing precedes it.
  EXPECT_EQ(f.View().TestTrack(0, 1), 1);
  f.View().SetFilter(FilterFromDialog(WordIn("~ lov", false, true, false, false), TLibraryFilter{}));
  // "lov" is followed by "e", which is no delimiter, so the word fails.
  EXPECT_EQ(f.View().TestTrack(0, 1), 0) << "the end of the word is still tested";
}

TEST(LibraryViewTest, TheScopesChooseWhichNamesAreSearched) {
  TTrack t;
  t.Artist = "Harbour Quartet";
  t.TrackArtist = "Guest Singer";
  t.Album = "Blue Night";
  t.Title = "01 Road";
  t.Comment = "live take";
  TViewFixture f({t});
  struct TCase {
    const char* Word;
    bool Artists, Albums, Tracks, Comments;
    std::int32_t Expected;
  };
  // The artist scope covers both the album artist and the track artist, and each other scope reads
  // only its own field, so a word passes only when a scope that holds it is checked.
  const TCase cases[] = {
      {"quartet", true, false, false, false, 1},  {"singer", true, false, false, false, 1},
      {"quartet", false, true, true, true, 0},    {"night", false, true, false, false, 1},
      {"night", true, false, true, true, 0},      {"road", false, false, true, false, 1},
      {"live", false, false, false, true, 1},     {"live", true, true, true, false, 0},
      {"quartet ~ guest", true, false, false, false, 1}, // the texts are joined by " ~ "
  };
  for (const TCase& c : cases) {
    f.View().SetFilter(FilterFromDialog(WordIn(c.Word, c.Artists, c.Albums, c.Tracks, c.Comments), TLibraryFilter{}));
    EXPECT_EQ(f.View().TestTrack(0, 1), c.Expected)
        << c.Word << " scopes " << c.Artists << c.Albums << c.Tracks << c.Comments;
  }
}

// The track has genre slot 3, tempo "s" and loudness "l"; the cases show that the first tempo box
// passes "s" and the third loudness box passes "l".
TEST(LibraryViewTest, GenreTempoAndLoudnessMasksPassOnlyWhatIsCheckedAndAllOrNoneCheckedIsNoFilter) {
  TTrack t;
  t.Type = kNoGenre;
  t.Type[3] = '1'; // slot 3
  t.Tempo = "s";
  t.Loud = "l";
  // A copy whose tempo "x" matches none of the three tempo boxes.
  TTrack unknown = t;
  unknown.Tempo = "x";
  TViewFixture f({t});
  TViewFixture g({unknown});
  // An empty word leaves the search off, so only the masks decide; the lambda lets each case check
  // boxes and returns TestTrack for record 0 in view 1.
  const auto test = [](TViewFixture& fx, const std::function<void(TFilterDialogValues&)>& check) {
    TFilterDialogValues values = WordIn("", false, false, true, false);
    check(values);
    fx.View().SetFilter(FilterFromDialog(values, TLibraryFilter{}));
    return fx.View().TestTrack(0, 1);
  };
  EXPECT_EQ(test(f, [](TFilterDialogValues&) {}), 1) << "nothing checked";
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Genres[3] = true; }), 1);
  // A checked slot other than the track's only one fails it.
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Genres[4] = true; }), 0);
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Genres[4] = v.Genres[3] = true; }), 1);
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Genres.fill(true); }), 1);
  TTrack noGenre;
  TViewFixture h({noGenre});
  // With all 32 boxes checked the genre mask is all ones, the same as with none checked, so even a
  // track without genre passes.
  EXPECT_EQ(test(h, [](TFilterDialogValues& v) { v.Genres.fill(true); }), 1)
      << "every genre checked is no genre filter, even for a track without genre";
  // Unchecking a single slot makes the genre filter real, and a track with no genre slot set then
  // fails it.
  EXPECT_EQ(test(h, [](TFilterDialogValues& v) {
              v.Genres.fill(true);
              v.Genres[31] = false;
            }),
            0);
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Tempo = {true, false, false}; }), 1);
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Tempo = {false, true, true}; }), 0);
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Tempo = {true, true, true}; }), 1);
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Loudness = {false, false, true}; }), 1);
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) { v.Loudness = {true, true, false}; }), 0);
  // Genre and tempo pass here but the first loudness box does not match "l", and one failing mask
  // is enough to fail the track.
  EXPECT_EQ(test(f, [](TFilterDialogValues& v) {
              v.Genres[3] = true;
              v.Tempo = {true, false, false};
              v.Loudness = {true, false, false};
            }),
            0)
      << "the masks are ANDed";
  EXPECT_EQ(test(g, [](TFilterDialogValues& v) { v.Tempo = {true, true, false}; }), 0)
      << "a tempo the mask does not know fails a tempo filter";
  // With no tempo box checked, even the unknown tempo passes.
  EXPECT_EQ(test(g, [](TFilterDialogValues&) {}), 1);
}

// TestTrack gives 2 for an unavailable record and for any index outside the database, 0 for a
// record outside the view or failing the filter, and 1 for a pass.
TEST(LibraryViewTest, TestTrackTellsUnavailableFromOutOfViewAndIgnoresTheFilterWhileItIsOff) {
  TTrack gone;
  gone.Title = "01 Gone";
  gone.Available = "n";
  TTrack other;
  other.Title = "02 Other";
  // Character 1 is set, so this track is in view 2 and not in view 1.
  other.Views = "01" + std::string(30, '0');
  TTrack shortViews;
  shortViews.Title = "03 Short";
  shortViews.Views = "1";
  TViewFixture f({gone, other, shortViews});
  // The library has sorted the records, so their indexes are looked up by title.
  const std::int32_t g = f.IndexOf("01 Gone"), o = f.IndexOf("02 Other"), s = f.IndexOf("03 Short");
  EXPECT_EQ(f.View().TestTrack(g, 1), 2);
  EXPECT_EQ(f.View().TestTrack(o, 1), 0);
  EXPECT_EQ(f.View().TestTrack(o, 2), 1);
  EXPECT_EQ(f.View().TestTrack(s, 1), 1);
  EXPECT_EQ(f.View().TestTrack(s, 2), 0) << "a view past the field's end is not the record's";
  EXPECT_EQ(f.View().TestTrack(-1, 1), 2);
  EXPECT_EQ(f.View().TestTrack(3, 1), 2);
  // A view number outside 1 to 32 is read as view 1, which the short field "1" holds.
  for (const std::int32_t bad : {0, 33, -4, 1000}) EXPECT_EQ(f.View().TestTrack(s, bad), 1) << "view " << bad;

  TLibraryFilter filter = FilterFromDialog(WordIn("nothing", false, false, true, false), TLibraryFilter{});
  // FilterFromDialog always sets FilterOn; clearing it here installs a filter that is kept but not
  // applied.
  filter.FilterOn = false;
  f.View().SetFilter(filter);
  EXPECT_EQ(f.View().TestTrack(o, 2), 1) << "the filter counts only while on";
  f.View().SetFilterOn(true);
  // With the filter on, "nothing" is not in "02 Other", so the track fails.
  EXPECT_EQ(f.View().TestTrack(o, 2), 0);
}

TEST(LibraryViewTest, TheCurrentViewOutsideOneToThirtyTwoReadsAsViewOne) {
  TViewFixture f({});
  for (const std::int32_t v : {1, 2, 17, 32}) {
    f.View().SetCurrentView(v);
    EXPECT_EQ(f.View().CurrentView(), v);
  }
  // Every value outside 1 to 32, INT32_MIN included, reads back as 1, and no error is raised.
  for (const std::int32_t v : {0, -1, 33, 99, INT32_MIN}) {
    f.View().SetCurrentView(v);
    EXPECT_EQ(f.View().CurrentView(), 1) << v;
  }
}

// ---- Runs and images ---------------------------------------------------------------------

TEST(LibraryViewTest, TestRangeCountsPassingAndAvailableRecordsAndTheirPlayTime) {
  // Ten tracks "01 Gold" to "10 Gold"; they sort in that order, so record i is tracks[i].
  std::vector<TTrack> tracks = Album("Abba", "Gold", 10, 5);
  // 1500 ms is 1 whole second, and taking two off gives -1, which is counted as 0.
  tracks[0].PlayTime = 1500; // counts 0 s, not -1
  tracks[1].PlayTime = 62000;
  tracks[9].Available = "n";
  TViewFixture f(tracks);
  // Status is 0 when none pass, 1 when every available record passes, 2 for a mix and 3 when none
  // is available; Seconds sums only the passing tracks: 0 + 60 + 183 * 3.
  const TRangeTest range = f.View().TestRange(0, 9, 1);
  EXPECT_EQ(range.Status, 2);
  EXPECT_EQ(range.Passing, 5);
  EXPECT_EQ(range.Available, 9);
  EXPECT_EQ(range.Seconds, 0 + 60 + 3 * 183);
  EXPECT_EQ(f.View().TestRange(0, 4, 1).Status, 1);
  EXPECT_EQ(f.View().TestRange(5, 8, 1).Status, 0);
  // Record 9 is unavailable, so its one-record range has status 3.
  EXPECT_EQ(f.View().TestRange(9, 9, 1).Status, 3);
  EXPECT_EQ(f.View().TestRange(9, 20, 1).Status, 3) << "records past the end count as unavailable";
}

// Status 0, 1 and 3 give their own image number; status 2 gives 2 + Passing * 7 div Available,
// e.g. 5 of 10 gives 2 + 35 div 10 = 5, and 99 of 100 gives 2 + 693 div 100 = 8.
TEST(LibraryViewTest, GetPropImageNoShowsTheShareThatPasses) {
  struct TCase {
    std::int32_t Status, Passing, Available, Image;
  };
  const TCase cases[] = {
      {0, 0, 10, 0}, {1, 10, 10, 1}, {2, 5, 10, 5}, {2, 3, 12, 3}, {2, 1, 100, 2}, {2, 99, 100, 8}, {3, 0, 0, 3},
  };
  for (const TCase& c : cases) {
    TRangeTest range;
    range.Status = c.Status;
    range.Passing = c.Passing;
    range.Available = c.Available;
    EXPECT_EQ(GetPropImageNo(range), c.Image) << c.Passing << " of " << c.Available;
  }
}

// ---- Texts -------------------------------------------------------------------------------

TEST(LibraryViewTest, DurationTextCountsPlayTimeLessTwoSecondsAndNeverBelowZero) {
  // Whole seconds less two, never below zero, written "(m:ss)" with no hours: 3723000 ms gives
  // 3721 s, which is "(62:01)".
  const std::pair<std::int64_t, const char*> cases[] = {
      {185000, "(3:03)"}, {62000, "(1:00)"}, {2000, "(0:00)"},     {1999, "(0:00)"},
      {1500, "(0:00)"},   {0, "(0:00)"},     {-5000, "(0:00)"},    {3723000, "(62:01)"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(DurationText(ms), text) << ms;
}

TEST(LibraryViewTest, LibraryStatsTextWritesSingularAndPluralAndHours) {
  // Parts are split by two spaces, a count of 1 is singular and 0 is plural, and the time is
  // h:mm:ss with hours not wrapped: 7265 s gives 2:01:05.
  EXPECT_EQ(LibraryStatsText(2, 1, 30, 7265), "2 Artists  1 Album  30 Tracks  Time = 2:01:05");
  EXPECT_EQ(LibraryStatsText(1, 1, 1, 3), "1 Artist  1 Album  1 Track  Time = 0:00:03");
  EXPECT_EQ(LibraryStatsText(0, 0, 0, 0), "0 Artists  0 Albums  0 Tracks  Time = 0:00:00");
  EXPECT_EQ(LibraryStatsText(3, 12, 400, 30 * 3600 + 59), "3 Artists  12 Albums  400 Tracks  Time = 30:00:59");
}

TEST(LibraryViewTest, NamesShownForArtists) {
  // The swap splits at the first comma and puts what follows, leading blanks removed, before a
  // space and the head: "A, B, C" gives "B, C A", and "Trailing," gives an empty rest, hence "
  // Trailing".
  const std::pair<const char*, const char*> swaps[] = {
      {"Quartet, Harbour", "Harbour Quartet"}, {"Smith,John", "John Smith"}, {"No Comma", "No Comma"},
      {"A, B, C", "B, C A"},                   {"Trailing,", " Trailing"},
  };
  for (const auto& [stored, shown] : swaps) EXPECT_EQ(SurnameFirst(stored), shown) << stored;

  TTrack t;
  t.Artist = "Quartet, Harbour";
  t.XSurname = "y";
  // The album list caption swaps the name only when the record's XSurname field is "y".
  EXPECT_EQ(AlbumListCaption(Record(t, 0)), "Harbour Quartet");
  t.XSurname = "n";
  EXPECT_EQ(AlbumListCaption(Record(t, 0)), "Quartet, Harbour");

  // GetArtist returns the album artist unswapped unless the track artist holds something besides
  // blanks.
  EXPECT_EQ(GetArtist(Record(t, 0)), "Quartet, Harbour");
  t.TrackArtist = "   ";
  EXPECT_EQ(GetArtist(Record(t, 0)), "Quartet, Harbour") << "blanks are no track artist";
  t.TrackArtist = "Guest";
  EXPECT_EQ(GetArtist(Record(t, 0)), "Guest");

  // The flag picks the album caption when true and the artist otherwise.
  EXPECT_EQ(TrackListCaption(true, "Gold", "Abba"), "Gold");
  EXPECT_EQ(TrackListCaption(false, "Gold", "Abba"), "Abba");
}

// ---- "Filter On" -------------------------------------------------------------------------

TEST(LibraryViewTest, FilterFromDialogTakesTheWordAndItsWildcards) {
  // The typed text is trimmed and upper-cased, and one leading and one trailing "*" become the
  // wildcard flags; a lone "*" is taken as trailing.
  struct TCase {
    const char* Typed;
    const char* Word;
    bool Leading, Trailing, SearchOn;
  };
  const TCase cases[] = {
      {"love", "LOVE", false, false, true},     {"  love*  ", "LOVE", false, true, true},
      {"*love", "LOVE", true, false, true},     {"*love*", "LOVE", true, true, true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", false, false, true},
      {"", "", false, false, false},            {"   ", "", false, false, false},
      {"*", "", false, true, false},            {"**", "", true, true, false},
  };
  // The search is on only when a word is left after the wildcards are stripped and at least one
  // scope is checked; FilterOn is set in every case.
  for (const TCase& c : cases) {
    const TLibraryFilter f = FilterFromDialog(WordIn(c.Typed, false, false, true, false), TLibraryFilter{});
    EXPECT_EQ(f.SearchWord, c.Word) << c.Typed;
    EXPECT_EQ(f.LeadingWildcard, c.Leading) << c.Typed;
    EXPECT_EQ(f.TrailingWildcard, c.Trailing) << c.Typed;
    EXPECT_EQ(f.SearchOn, c.SearchOn) << c.Typed;
    EXPECT_TRUE(f.FilterOn);
  }
  // The word is still stored even though no scope searches it.
  const TLibraryFilter noScope = FilterFromDialog(WordIn("love", false, false, false, false), TLibraryFilter{});
  EXPECT_FALSE(noScope.SearchOn) << "a word without a scope searches nothing";
  EXPECT_EQ(noScope.SearchWord, "LOVE");
}

TEST(LibraryViewTest, FilterFromDialogBuildsTheMasksAndKeepsShowAll) {
  TLibraryFilter current;
  current.ShowAll = true;
  TFilterDialogValues values;
  // With no box checked each mask is all ones: 33 characters for genres and 4 each for tempo and
  // loudness, one more than the boxes.
  TLibraryFilter f = FilterFromDialog(values, current);
  EXPECT_EQ(f.GenreMask, std::string(33, '1'));
  EXPECT_EQ(f.TempoMask, "1111");
  EXPECT_EQ(f.LoudMask, "1111");
  EXPECT_TRUE(f.ShowAll);
  EXPECT_TRUE(f.FilterOn);

  values.Genres[0] = values.Genres[31] = true;
  values.Tempo = {true, false, true};
  values.Loudness = {false, true, false};
  f = FilterFromDialog(values, current);
  // Once any box is checked, mask character 0 is '0' and box i sets character i + 1: Genres 0 and
  // 31 give positions 1 and 32.
  EXPECT_EQ(f.GenreMask, "01" + std::string(30, '0') + "1");
  EXPECT_EQ(f.TempoMask, "0101");
  EXPECT_EQ(f.LoudMask, "0010");

  values.Genres.fill(true);
  values.Tempo = {true, true, true};
  values.Loudness = {true, true, true};
  // Checking every box gives the same all-ones masks as checking none.
  f = FilterFromDialog(values, current);
  EXPECT_EQ(f.GenreMask, std::string(33, '1'));
  EXPECT_EQ(f.TempoMask, "1111");
  EXPECT_EQ(f.LoudMask, "1111");
}

// ---- Lists -------------------------------------------------------------------------------

// Abba: 10 tracks, 5 in view 1. Quartet, Harbour (surname last): "Blue"
// with 3 of 12 in view, "Green" with all 12. Moe: 2 tracks in view 2 only.
// Zed: 2 unavailable tracks. beatles: 1 track, the last in the order.
std::vector<TTrack> Sample() {
  // Made outside every view, then moved to view 2 only.
  std::vector<TTrack> moe = Album("Moe", "Out", 2, 0);
  for (TTrack& t : moe) t.Views = "01" + std::string(30, '0');
  // In view 1 but unavailable, so Zed never gets listed.
  std::vector<TTrack> zed = Album("Zed", "Lost", 2, 2);
  for (TTrack& t : zed) t.Available = "n";
  return Join({Album("Quartet, Harbour", "Green", 12, 12, "y"), zed, Album("Abba", "Gold", 10, 5),
               Album("Quartet, Harbour", "Blue", 12, 3, "y"), moe, Album("beatles", "Help", 1, 1)});
}

// Joins caption and image index so a whole list compares as one vector of strings.
std::vector<std::string> Captions(const std::vector<TArtistItem>& items) {
  std::vector<std::string> out;
  for (const TArtistItem& i : items) out.push_back(i.Caption + " " + std::to_string(i.ImageIndex));
  return out;
}

TEST(LibraryViewTest, LoadViewListsArtistsWithPassingTracksSortedByCaptionWithTheirStatistics) {
  TViewFixture f(Sample());
  // LoadView walks the artist runs, lists artists with a passing track sorted by caption without
  // regard to case, and totals counts and time over the passing tracks.
  const TViewLoad load = f.View().LoadView();
  ASSERT_TRUE(load.Loaded);
  EXPECT_FALSE(load.Ignored);
  // Harbour: 15 of 24 pass, image 2 + 105 div 24 = 6; Zed is unavailable.
  EXPECT_EQ(Captions(load.Artists), (std::vector<std::string>{"Abba 5", "beatles 1", "Quartet, Harbour 6"}));
  // The artist item keeps the first and last record of the artist's run; Harbour's run covers both
  // of its albums, 12 + 12 records.
  const TArtistItem& harbour = load.Artists[2];
  EXPECT_EQ(GetField(f.At(harbour.ArtFI), rfAlbArt), "Quartet, Harbour");
  EXPECT_EQ(harbour.ArtLI - harbour.ArtFI + 1, 24);
  EXPECT_EQ(load.ArtistCount, 3);
  EXPECT_EQ(load.AlbumCount, 4);
  // Abba 5, beatles 1 and Harbour 3 + 12; Zed's tracks are unavailable and Moe's are outside view
  // 1.
  EXPECT_EQ(load.TrackCount, 5 + 1 + 15);
  // 21 tracks of 183 s make 3843 s, shown as 1:04:03.
  EXPECT_EQ(load.Seconds, 21 * 183);
  EXPECT_EQ(load.Stats, "3 Artists  4 Albums  21 Tracks  Time = 1:04:03");
  EXPECT_EQ(f.View().CountAlbums(), 4);

  f.View().SetShowAll(true);
  // Show-all lists Moe with image 0 because its tracks are available but none passes; Zed has
  // status 3 and stays hidden.
  const TViewLoad all = f.View().LoadView();
  EXPECT_EQ(Captions(all.Artists), (std::vector<std::string>{"Abba 5", "beatles 1", "Moe 0", "Quartet, Harbour 6"}))
      << "show-all lists an artist outside the view, never one that is unavailable";
  EXPECT_EQ(all.ArtistCount, 3) << "only artists with a passing track count";
  // Moe's album now counts, but the artist, track and time totals are still over the passing
  // tracks.
  EXPECT_EQ(all.AlbumCount, 5);
  EXPECT_EQ(f.View().CountAlbums(), 5);
  EXPECT_EQ(all.Stats, "3 Artists  5 Albums  21 Tracks  Time = 1:04:03");

  f.View().SetShowAll(false);
  f.View().SetCurrentView(2);
  // Only Moe's two tracks are in view 2: 2 * 183 = 366 s.
  EXPECT_EQ(f.View().LoadView().Stats, "1 Artist  1 Album  2 Tracks  Time = 0:06:06");
}

TEST(LibraryViewTest, LoadViewOfAnEmptyLibraryIsNotLoadedAndItSortsWhatNeedsIt) {
  TViewFixture empty({});
  const TViewLoad none = empty.View().LoadView();
  // With no records nothing is loaded and the artist list stays empty.
  EXPECT_FALSE(none.Loaded);
  EXPECT_TRUE(none.Artists.empty());

  TViewFixture f(Album("Abba", "Gold", 3, 3));
  // Renaming record 0 breaks the sort order, and the flag tells LoadView to sort again before it
  // walks.
  f.Library().Database().SetString(0, SetField(f.At(0), "Zappa", rfAlbArt));
  f.Library().SetResortNeeded(true);
  const TViewLoad load = f.View().LoadView();
  EXPECT_FALSE(f.Library().ResortNeeded());
  // After the sort, Abba's two tracks and Zappa's one track form separate runs.
  EXPECT_EQ(Captions(load.Artists), (std::vector<std::string>{"Abba 1", "Zappa 1"}));
}

TEST(LibraryViewTest, LoadAlbumListListsAlbumsAndTheirTracksWithIndexesAndCaptions) {
  TViewFixture f(Sample());
  const TViewLoad load = f.View().LoadView();
  // The second argument is the artist item's index in the list, which each album and track item
  // keeps as ArtistItem.
  const TAlbumListLoad harbour = f.View().LoadAlbumList(load.Artists[2], 2);
  EXPECT_EQ(harbour.Caption, "Harbour Quartet");
  // Harbour has two albums, so the track list is titled with the artist, swapped by its XSurname
  // "y".
  EXPECT_EQ(harbour.TrackListCaption, "Harbour Quartet") << "two albums: the artist";
  ASSERT_EQ(harbour.Albums.size(), 2u);
  EXPECT_EQ(harbour.Albums[0].Caption, "Blue");
  // Albums are sorted by caption, so Blue comes before Green; Green has all 12 passing, hence
  // status 1 and image 1.
  EXPECT_EQ(harbour.Albums[0].ImageIndex, 3) << "3 of 12: 2 + 21 div 12";
  EXPECT_EQ(harbour.Albums[1].Caption, "Green");
  EXPECT_EQ(harbour.Albums[1].ImageIndex, 1);
  for (const TAlbumItem& a : harbour.Albums) {
    EXPECT_EQ(a.ArtistItem, 2);
    EXPECT_EQ(a.AlbLI - a.AlbFI + 1, 12);
    EXPECT_EQ(GetField(f.At(a.AlbFI), rfAlbum), a.Caption);
  }
  // Without show-all, only passing tracks are listed: 3 from Blue and 12 from Green.
  ASSERT_EQ(harbour.Tracks.size(), 15u);
  for (const TTrackItem& t : harbour.Tracks) {
    EXPECT_EQ(t.Caption, GetField(f.At(t.Record), rfTrack));
    // AlbumItem is the track's album's index in Albums.
    EXPECT_EQ(GetField(f.At(t.Record), rfAlbum), harbour.Albums[t.AlbumItem].Caption) << t.Caption;
    EXPECT_EQ(t.ArtistItem, 2);
    EXPECT_EQ(t.Duration, "(3:03)");
    EXPECT_EQ(t.ImageIndex, 1);
  }
  EXPECT_EQ(harbour.Tracks[0].Caption, "01 Blue");

  const TAlbumListLoad abba = f.View().LoadAlbumList(load.Artists[0], 0);
  EXPECT_EQ(abba.Caption, "Abba");
  EXPECT_EQ(abba.TrackListCaption, "Gold") << "one album: its caption";
  ASSERT_EQ(abba.Albums.size(), 1u);
  EXPECT_EQ(abba.Albums[0].ImageIndex, 5);
  EXPECT_EQ(abba.Tracks.size(), 5u);
}

TEST(LibraryViewTest, ShowAllListsEveryTrackOfAListedAlbumWithItsStatusAsImage) {
  // Two of four tracks in view 1 and the fourth unavailable; Arrival has none in view.
  std::vector<TTrack> tracks = Album("Abba", "Gold", 4, 2);
  tracks[3].Available = "n";
  std::vector<TTrack> none = Album("Abba", "Arrival", 2, 0);
  TViewFixture f(Join({tracks, none}));
  // An artist item built by hand, so the album list loads without a LoadView first.
  TArtistItem abba{"Abba", 0, 0, 5};
  EXPECT_EQ(f.View().LoadAlbumList(abba, 0).Albums.size(), 1u) << "an album outside the view is hidden";
  f.View().SetShowAll(true);
  const TAlbumListLoad all = f.View().LoadAlbumList(abba, 0);
  ASSERT_EQ(all.Albums.size(), 2u);
  EXPECT_EQ(all.Albums[0].Caption, "Arrival");
  EXPECT_EQ(all.Albums[0].ImageIndex, 0);
  std::vector<std::int32_t> images;
  for (const TTrackItem& t : all.Tracks) images.push_back(t.ImageIndex);
  // Under show-all, each track's image is its TestTrack status: Arrival's two are out of view,
  // then Gold gives pass, pass, out of view and unavailable.
  EXPECT_EQ(images, (std::vector<std::int32_t>{0, 0, 1, 1, 0, 3}));
  // Loads one album's tracks alone; the index passed becomes each track's AlbumItem.
  const std::vector<TTrackItem> gold = f.View().LoadTrackList1(all.Albums[1], 1);
  ASSERT_EQ(gold.size(), 4u);
  EXPECT_EQ(gold[0].AlbumItem, 1);
}

TEST(LibraryViewTest, ItemsOfAnOlderLoadPastTheDatabaseGiveNoItems) {
  TViewFixture f(Album("Abba", "Gold", 3, 3));
  // An artist run starting past the three records lists no albums.
  const TAlbumListLoad list = f.View().LoadAlbumList(TArtistItem{"Abba", 1, 5, 9}, 0);
  EXPECT_TRUE(list.Albums.empty());
  EXPECT_TRUE(f.View().LoadTrackList1(TAlbumItem{"Gold", 2, 7, 0, 1}, 0).size() == 1u);
}

// ---- Editing the views -------------------------------------------------------------------

TEST(LibraryViewTest, ToggleInViewWritesTheCurrentViewsCharacterOverTheRun) {
  // Tracks 0 and 1 are in view 1 and tracks 2 and 3 in no view before the last one's field is cut
  // short.
  std::vector<TTrack> tracks = Album("Abba", "Gold", 4, 2);
  tracks[3].Views = "1"; // a short field is filled up
  TViewFixture f(tracks);
  f.View().SetCurrentView(5);
  // The third argument is the run's current image: any value but 1 turns the current view on over
  // the run and returns 1, while 1 turns it off and returns 0.
  EXPECT_EQ(f.View().ToggleInView(0, 3, 2), 1);
  for (std::int32_t i = 0; i < 4; ++i) {
    // Only character 4, which is view 5, is written, and a short field is padded with '0' to 32
    // characters first.
    const std::string views = GetField(f.At(i), rfViews);
    ASSERT_EQ(views.size(), 32u) << i;
    EXPECT_EQ(views[4], '1') << i;
    EXPECT_EQ(views[0], i < 2 || i == 3 ? '1' : '0') << "other views stay, record " << i;
  }
  // A change marks the library as changed.
  EXPECT_TRUE(f.Library().Changed());
  EXPECT_EQ(f.View().TestRange(0, 3, 5).Status, 1);
  EXPECT_EQ(f.View().ToggleInView(0, 3, 1), 0);
  EXPECT_EQ(f.View().TestRange(0, 3, 5).Status, 0);
  EXPECT_EQ(f.View().ToggleInView(2, 2, 0), 1) << "one track";
  EXPECT_EQ(f.View().TestTrack(2, 5), 1);
  EXPECT_EQ(f.View().TestTrack(1, 5), 0);
}

TEST(LibraryViewTest, LoadViewPumpsAndWhatThePumpRunsCannotLoadOrEditUnderIt) {
  // More artist runs than the pump step, so that the walk pumps.
  std::vector<TTrack> tracks;
  // 1200 distinct artists give 1200 one-record runs, more than the walk handles between pumps.
  for (std::int32_t i = 0; i < 1200; ++i) {
    TTrack t;
    t.Artist = Format("Artist %04d", i);
    tracks.push_back(t);
  }
  TViewFixture f(tracks);
  std::int32_t pumps = 0;
  TViewLoad inner;
  std::int32_t innerImage = -1;
  // Both hooks are set so the walk calls back into the test while it runs.
  f.Library().IsPlaying = [] { return true; };
  f.Library().ProcessMessages = [&] {
    ++pumps;
    // A load begun inside the pump returns Ignored, and a toggle returns the image it was given
    // without writing anything.
    inner = f.View().LoadView();
    innerImage = f.View().ToggleInView(0, 0, 1);
    // A filter changed now is for the next load.
    TFilterDialogValues genre;
    genre.Genres[3] = true;
    // The genre filter set inside the pump takes hold only on the next load; no track has genre
    // slot 3, so that load finds no tracks.
    f.View().SetFilter(FilterFromDialog(genre, TLibraryFilter{}));
  };
  const TViewLoad load = f.View().LoadView();
  EXPECT_GT(pumps, 0);
  EXPECT_TRUE(inner.Ignored);
  EXPECT_EQ(innerImage, 1) << "the toggle was ignored";
  // The ignored toggle left record 0 in view 1 as it was.
  EXPECT_EQ(GetField(f.At(0), rfViews), kView1);
  EXPECT_EQ(load.Artists.size(), 1200u) << "the load kept the filter it began with";
  EXPECT_EQ(load.TrackCount, 1200);
  // Clearing the hook lets the next load run without reentry, and it uses the genre filter set
  // inside the pump.
  f.Library().ProcessMessages = nullptr;
  EXPECT_EQ(f.View().LoadView().TrackCount, 0);

  // While this work object lives, the library is busy and LoadView declines with Ignored.
  TLibraryDb::TWork work(f.Library());
  EXPECT_TRUE(f.View().LoadView().Ignored) << "inside other library work";
}

} // namespace
