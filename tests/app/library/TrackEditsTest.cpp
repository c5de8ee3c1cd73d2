// What the track information window writes into the library: names of the
// album over its whole run (with field 14 made anew), the track artist and
// title rules, records found by key across a sort, no write under library
// work; the genre and view boxes' captions and renames; the tag title split.

#include "app/library/TrackEdits.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryRenames.h"
#include "support/RecordFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

// Starts from testsupport's ZeroRecordFields and sets only what these tests read; every record
// gets path /m and no track artist.
std::string MakeRecord(const std::string& artist, const std::string& album, const std::string& track,
                       const std::string& key) {
  std::vector<std::string> f = testsupport::ZeroRecordFields();
  f[rfAlbArt] = artist;
  f[rfAlbum] = album;
  f[rfTrack] = track;
  f[rfAvailable] = "y";
  f[rfKey] = key;
  f[rfPath] = "/m";
  f[rfXSurname] = "n";
  f[rfTrkArt] = "";
  f[rfComment] = "";
  return testsupport::JoinRecordFields(f);
}

// Sorted: Alpha/One/01, Alpha/One/02, Alpha/Two/01, Beta/Three/01.
void InstallFourRecords(TLibraryDb& library) {
  // The library opens on an empty temporary folder. The list is moved into InstallRecords, so it
  // is no longer the caller's.
  library.OpenDB();
  auto records = std::make_unique<TStringList>();
  // Added out of order. The tests' indexes assume the sorted order given above: a1 at 0, a2 at 1,
  // t1 at 2, b3 at 3.
  records->Add(MakeRecord("Beta", "Three", "01 B3", "b3.mp3"));
  records->Add(MakeRecord("Alpha", "One", "02 A2", "a2.mp3"));
  records->Add(MakeRecord("Alpha", "Two", "01 T1", "t1.mp3"));
  records->Add(MakeRecord("Alpha", "One", "01 A1", "a1.mp3"));
  ASSERT_TRUE(library.InstallRecords(std::move(records)));
}

// Each test gets a fresh folder and library holding the four records, with the changed flag
// cleared so only the test's own edits set it.
class TrackEditsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallFourRecords(Library));
    Library.SetChanged(false);
  }

  std::string Field(const std::string& key, std::int32_t n) const {
    const std::int32_t index = RecordIndexOfKey(Library, key);
    return index < 0 ? "<none>" : GetField(Library.Database()[index], n);
  }

  // Declared before Library: members are built in declaration order, and Library's initializer
  // reads this path.
  TempDir Dir;
  TLibraryDb Library{Dir.Path().string()};
};

// The key A2.MP3 finds a2.mp3, and the edit covers the run sharing a2's artist and album: a1 and
// a2, in index order. It leaves t1, the same artist on another album. The name is trimmed, a comma
// sets rfXSurname y, and a blank name stores NoArtistNameText.
TEST_F(TrackEditsTest, AlbumNamesGoOverTheWholeRunTrimmedWithTheCommaFieldMadeAnew) {
  struct TCase {
    const char* Typed;
    const char* Stored;
    const char* Comma;
  };
  for (const TCase& c : {TCase{"  Quartet, Harbour  ", "Quartet, Harbour", "y"}, TCase{"  X  ", "X", "n"},
                         TCase{"   ", NoArtistNameText, "n"}}) {
    SCOPED_TRACE(c.Typed);
    // Both flags are cleared each round, so each case shows that its own edit set them.
    Library.SetChanged(false);
    Library.SetResortNeeded(false);
    const TTrackEdit edit = SetAlbumArtist(Library, "A2.MP3", c.Typed);
    ASSERT_TRUE(edit.Written);
    EXPECT_EQ(edit.Shown, c.Stored);
    EXPECT_EQ(edit.Keys, (std::vector<std::string>{"a1.mp3", "a2.mp3"}));
    for (const char* key : {"a1.mp3", "a2.mp3"}) {
      EXPECT_EQ(Field(key, rfAlbArt), c.Stored) << key;
      EXPECT_EQ(Field(key, rfXSurname), c.Comma) << key;
    }
    EXPECT_EQ(Field("t1.mp3", rfAlbArt), "Alpha") << "another album of the artist stays";
    EXPECT_EQ(Field("b3.mp3", rfAlbArt), "Beta");
    EXPECT_TRUE(Library.Changed());
    EXPECT_TRUE(Library.ResortNeeded());
  }

  // The title goes over the same run, which by now holds the artist left by the last round; an
  // empty title stores NoAlbumTitleText.
  Library.SetResortNeeded(false);
  const TTrackEdit album = SetAlbumTitle(Library, "a1.mp3", "");
  EXPECT_FALSE(Library.ResortNeeded()) << "the album list sorts its captions itself";
  EXPECT_EQ(album.Shown, NoAlbumTitleText);
  EXPECT_EQ(Field("a1.mp3", rfAlbum), NoAlbumTitleText);
  EXPECT_EQ(Field("a2.mp3", rfAlbum), NoAlbumTitleText);
  EXPECT_EQ(Field("t1.mp3", rfAlbum), "Two");
}

// The artist edit leaves a1 at index 0 until Sortdb runs. After the sort, Alpha/Two is at 0, Beta
// at 1, and the Zeta run at 2 and 3. Later edits must use a1's new index and the run bounds the
// sort left.
TEST_F(TrackEditsTest, EditsFindTheirRecordByKeyAfterASortMovedIt) {
  // "Zeta" sorts after "Beta": the album moves to the end of the list.
  ASSERT_TRUE(SetAlbumArtist(Library, "a1.mp3", "Zeta").Written);
  ASSERT_EQ(RecordIndexOfKey(Library, "a1.mp3"), 0);
  ASSERT_TRUE(Library.Sortdb());
  ASSERT_EQ(RecordIndexOfKey(Library, "a1.mp3"), 2);

  ASSERT_TRUE(SetTrackTitle(Library, "a1.mp3", "01 Moved").Written);
  EXPECT_EQ(Field("a1.mp3", rfTrack), "01 Moved");
  EXPECT_EQ(GetField(Library.Database()[0], rfTrack), "01 T1") << "the record now at the old index";
  ASSERT_TRUE(SetAlbumTitle(Library, "a1.mp3", "New").Written);
  EXPECT_EQ(Field("a2.mp3", rfAlbum), "New") << "the run's bounds as the sort left them";
  EXPECT_EQ(Field("b3.mp3", rfAlbum), "Three");
}

// Guest is trimmed and stored. Alpha equals the album artist, so it is stored empty but shown as
// Alpha, and an empty entry also shows the album artist. Only a1 is written.
TEST_F(TrackEditsTest, TrackArtistIsKeptOnlyWhenItDiffersFromTheAlbumArtist) {
  struct TCase {
    const char* Typed;
    const char* Stored;
    const char* Shown;
  };
  for (const TCase& c : {TCase{" Guest ", "Guest", "Guest"}, TCase{"  Alpha ", "", "Alpha"}, TCase{"", "", "Alpha"}}) {
    SCOPED_TRACE(c.Typed);
    const TTrackEdit edit = SetTrackArtist(Library, "a1.mp3", c.Typed);
    ASSERT_TRUE(edit.Written);
    EXPECT_EQ(Field("a1.mp3", rfTrkArt), c.Stored);
    EXPECT_EQ(edit.Shown, c.Shown);
    EXPECT_EQ(edit.Keys, std::vector<std::string>{"a1.mp3"});
  }
  EXPECT_EQ(Field("a2.mp3", rfTrkArt), "");
}

// A title edit writes only its record and sets the changed flag without asking for a resort. A
// blank title stores an empty field and shows NoTitleText.
TEST_F(TrackEditsTest, TrackTitleIsTrimmedAndAnEmptyOneShowsNoTitle) {
  TTrackEdit edit = SetTrackTitle(Library, "a2.mp3", "  02 Renamed ");
  EXPECT_EQ(Field("a2.mp3", rfTrack), "02 Renamed");
  EXPECT_EQ(edit.Shown, "02 Renamed");
  EXPECT_TRUE(Library.Changed());
  EXPECT_FALSE(Library.ResortNeeded()) << "the track keeps its place until the next sort";
  edit = SetTrackTitle(Library, "a2.mp3", "  ");
  EXPECT_EQ(Field("a2.mp3", rfTrack), "");
  EXPECT_EQ(edit.Shown, NoTitleText);
}

// Nothing is written for a key the library does not hold. Under library
// work a name over a run or a title is refused, while a record's own
// fields wait for the work and are written when it returns: they used to
// be refused too, and the window dropped them without a word.
TEST_F(TrackEditsTest, MissingKeysWriteNothingAndUnderLibraryWorkOnlyTheRecordsOwnFieldsWait) {
  // Every line as it was before the work, to show nothing is written while the work lasts.
  const std::vector<std::string> before = [this] {
    std::vector<std::string> lines;
    for (std::int32_t i = 0; i < Library.RecordCount(); ++i) lines.push_back(Library.Database()[i]);
    return lines;
  }();
  // gone.mp3 is not held and the empty key matches no record, so neither call writes.
  EXPECT_FALSE(SetAlbumArtist(Library, "gone.mp3", "X").Written);
  EXPECT_FALSE(SetRecordField(Library, "", rfComment, "X").Written);
  {
    // The work lasts to the closing brace. Inside it, run and title edits come back unwritten,
    // while the track artist and year come back as written. Yet every line and the changed flag
    // stay as they were. Once the work ends, both held fields are in the record and the flag is
    // set, while the refused artist edit never lands.
    TLibraryDb::TWork work(Library);
    EXPECT_FALSE(SetAlbumArtist(Library, "a1.mp3", "X").Written);
    EXPECT_FALSE(SetTrackTitle(Library, "a1.mp3", "X").Written);
    EXPECT_TRUE(SetTrackArtist(Library, "a1.mp3", "Guest").Written);
    const TTrackEdit year = SetRecordField(Library, "a1.mp3", rfYear, "1999");
    EXPECT_TRUE(year.Written);
    EXPECT_EQ(year.Shown, "1999");
    for (std::int32_t i = 0; i < Library.RecordCount(); ++i) EXPECT_EQ(Library.Database()[i], before[i]);
    EXPECT_FALSE(Library.Changed());
  }
  EXPECT_EQ(Field("a1.mp3", rfYear), "1999");
  EXPECT_EQ(Field("a1.mp3", rfTrkArt), "Guest");
  EXPECT_EQ(Field("a1.mp3", rfAlbArt), "Alpha");
  EXPECT_TRUE(Library.Changed());
}

// Setting a2's album run first index to 3, past its own index 1, gives bounds that do not hold the
// record; the artist edit then writes a2 alone.
TEST_F(TrackEditsTest, RunBoundsThatDoNotHoldTheRecordWriteTheRecordAlone) {
  const std::int32_t index = RecordIndexOfKey(Library, "a2.mp3");
  Library.Database().SetString(index, SetField(Library.Database()[index], "3", rfAlbFI));
  ASSERT_TRUE(SetAlbumArtist(Library, "a2.mp3", "Solo").Written);
  EXPECT_EQ(Field("a2.mp3", rfAlbArt), "Solo");
  EXPECT_EQ(Field("a1.mp3", rfAlbArt), "Alpha");
  EXPECT_EQ(Field("b3.mp3", rfAlbArt), "Beta");
}

// Whatever name was edited, and sorted or not, the library saved at the
// switch-off opens again without the rebuild notice, with the edit in it.
// An album artist edit used to be saved unsorted, and an album renamed as
// its neighbour with runs its names no longer made: the next start rebuilt.
TEST(TrackEditsSaveTest, ALibrarySavedAfterAnyNameEditOpensWithoutTheRebuildNotice) {
  // Captureless lambdas convert to the plain function pointer. The edit-mode cases name runs by
  // sorted index: 3 is b3, renamed to the artist before it, and 2 is t1, renamed to an album that
  // sorts before One.
  struct TCase {
    const char* Label;
    void (*Edit)(TLibraryDb& library);
    const char* Key;
    std::int32_t Field;
    const char* Stored;
  } const cases[] = {
      {"album artist", [](TLibraryDb& l) { SetAlbumArtist(l, "a1.mp3", "Zeta"); }, "a2.mp3", rfAlbArt, "Zeta"},
      {"album artist as the next artist's", [](TLibraryDb& l) { SetAlbumArtist(l, "t1.mp3", "Beta"); }, "t1.mp3",
       rfAlbArt, "Beta"},
      {"album as its neighbour", [](TLibraryDb& l) { SetAlbumTitle(l, "t1.mp3", "One"); }, "t1.mp3", rfAlbum, "One"},
      {"track title", [](TLibraryDb& l) { SetTrackTitle(l, "a1.mp3", "09 Last"); }, "a1.mp3", rfTrack, "09 Last"},
      {"edit mode's artist as the one before", [](TLibraryDb& l) { RenameArtistRun(l, 3, 3, "Alpha"); }, "b3.mp3",
       rfAlbArt, "Alpha"},
      {"edit mode's album", [](TLibraryDb& l) { RenameAlbumRun(l, 2, 2, "Aardvark"); }, "t1.mp3", rfAlbum,
       "Aardvark"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TempDir dir;
    {
      TLibraryDb library(dir.Path().string());
      ASSERT_NO_FATAL_FAILURE(InstallFourRecords(library));
      c.Edit(library);
      ASSERT_TRUE(library.CloseDB());
    }
    TLibraryDb reopened(dir.Path().string());
    std::int32_t notices = 0;
    // Counts every rebuild notice raised while opening; the count must stay zero.
    reopened.OnRebuildNotice = [&](const std::string&) { ++notices; };
    ASSERT_TRUE(reopened.OpenDB());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(reopened.RecordCount(), 4);
    // Found by key, since the save may have sorted the record to another index.
    EXPECT_EQ(GetField(reopened.Database()[RecordIndexOfKey(reopened, c.Key)], c.Field), c.Stored);
  }
}

// TypeOfSlots writes 1 for each set slot and 0 for the rest, one character per slot. HasGenre
// treats any character but 0 as set, and a slot past the end as unset. Views count from 1:
// ViewsWith sets or clears character n - 1 and pads with 0. InView is false for view 0 and past
// the end.
TEST(TrackBoxesTest, GenreAndViewChecksReadAndWriteTheirCharacters) {
  std::array<bool, GenreSlotCount> slots{};
  slots[0] = slots[13] = slots[31] = true;
  const std::string type = TypeOfSlots(slots);
  EXPECT_EQ(type, "10000000000001000000000000000001");
  for (std::int32_t s = 0; s < GenreSlotCount; ++s) EXPECT_EQ(HasGenre(type, s), slots[s]) << s;
  EXPECT_TRUE(HasGenre("0200", 1)) << "anything but 0 is set";
  EXPECT_FALSE(HasGenre("01", 5)) << "a short field";

  EXPECT_EQ(ViewsWith("10000", 3, true), "10100");
  EXPECT_EQ(ViewsWith("11", 1, false), "01");
  EXPECT_EQ(ViewsWith("1", 4, true), "1001") << "a short field grows with 0";
  EXPECT_TRUE(InView("10100", 3));
  EXPECT_FALSE(InView("10100", 2));
  EXPECT_FALSE(InView("10100", 6));
  EXPECT_FALSE(InView("10100", 0));
}

TEST(TrackBoxesTest, GenreRenameKeepsTheSlotMovesTheBoxAndKeepsTheAmpersands) {
  // Lines hold a name, a space and a two-digit slot, sorted by name, so list positions and slots
  // differ.
  TGenreList genres; // the defaults, sorted by name
  const std::int32_t jazz = genres.PositionOfSlot(13);
  ASSERT_EQ(GenreBoxCaption(genres, jazz), "Jazz");
  ASSERT_EQ(genres.Line(0), "Ballad 00");

  // Renaming trims the name, keeps slot 13 and moves the line to where the new name sorts; the
  // count stays the same.
  RenameGenreBox(genres, jazz, " Acid Jazz ");
  EXPECT_EQ(genres.Line(0), "Acid Jazz 13") << "first by name now";
  EXPECT_EQ(genres.SlotAt(0), 13);
  EXPECT_NE(genres.PositionOfSlot(13), jazz);
  EXPECT_EQ(genres.Count(), GenreSlotCount);

  // An ampersand is doubled in both caption and line. RenameEditText undoes the doubling for the
  // edit box, and renaming with that text, or with a single ampersand, stores the doubled form.
  const std::int32_t rb = genres.PositionOfSlot(19);
  EXPECT_EQ(GenreBoxCaption(genres, rb), "R && B") << "the box shows R & B";
  EXPECT_EQ(RenameEditText(GenreBoxCaption(genres, rb)), "R & B");
  RenameGenreBox(genres, rb, RenameEditText(GenreBoxCaption(genres, rb)));
  EXPECT_EQ(genres.Line(genres.PositionOfSlot(19)), "R && B 19");
  RenameGenreBox(genres, genres.PositionOfSlot(20), "Rap & Rhyme");
  EXPECT_EQ(genres.Line(genres.PositionOfSlot(20)), "Rap && Rhyme 20");

  // An unnamed slot shows UnnamedBoxCaption, which edits as empty. A blank rename stores the name
  // zzzz and keeps slot 00.
  const std::int32_t unused = genres.PositionOfSlot(24);
  EXPECT_EQ(GenreBoxCaption(genres, unused), UnnamedBoxCaption);
  EXPECT_EQ(RenameEditText(GenreBoxCaption(genres, unused)), "");
  RenameGenreBox(genres, genres.PositionOfSlot(0), "   ");
  EXPECT_EQ(genres.Line(genres.PositionOfSlot(0)), "zzzz 00") << "an emptied genre frees its slot";
}

// ViewBoxCaption trims, cuts to 30 characters and doubles ampersands; a blank name shows
// UnnamedBoxCaption. ViewNameOfEdit trims and cuts by characters, without doubling.
TEST(TrackBoxesTest, ViewCaptionsAreTrimmedCutAndShowTheirAmpersands) {
  struct TCase {
    const char* Name;
    const char* Caption;
  };
  const TCase cases[] = {
      {"  Party  ", "Party"},
      {"", UnnamedBoxCaption},
      {"   ", UnnamedBoxCaption},
      {"Rock & Roll", "Rock && Roll"},
      {"A name much longer than thirty characters", "A name much longer than thirty"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ViewBoxCaption(c.Name), c.Caption) << c.Name;
  EXPECT_EQ(ViewNameOfEdit("  Rock & Roll  "), "Rock & Roll");
  EXPECT_EQ(ViewNameOfEdit("Ünïcödé names are cut by characters, not bytes"), "Ünïcödé names are cut by chara");
}

// Lines break with a carriage return, and only after a slash. At width 20, /music/Artist/Album/ is
// exactly 20 characters and fits; at 19 the break moves back a folder. A part longer than the
// width stays whole, and width counts characters: /müsik/é/ is nine characters.
TEST(TrackBoxesTest, AFileNameBreaksAfterItsFoldersToFitTheWidth) {
  struct TCase {
    const char* File;
    std::size_t Width;
    const char* Lines;
  };
  const TCase cases[] = {
      {"/music/Artist/Album/01 Song.mp3", 40, "/music/Artist/Album/01 Song.mp3"},
      {"/music/Artist/Album/01 Song.mp3", 20, "/music/Artist/Album/\r01 Song.mp3"}, // the folders just fit
      {"/music/Artist/Album/01 Song.mp3", 19, "/music/Artist/\rAlbum/01 Song.mp3"},
      {"/music/Artist/Album/01 Song.mp3", 8, "/music/\rArtist/\rAlbum/\r01 Song.mp3"},
      {"/a/A very long folder name indeed/x.mp3", 10, "/a/\rA very long folder name indeed/\rx.mp3"},
      {"/müsik/é/x.mp3", 9, "/müsik/é/\rx.mp3"},
      {"", 10, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(FolderLines(c.File, c.Width), c.Lines) << c.File << " " << c.Width;
}

// Two leading digits give the number, the third character is dropped, and the rest is cut to 30
// characters: 04é gives 4 and an empty title. One digit, a bare 12, or a tab in third place leaves
// the title whole, with number 0.
TEST(TrackTagTitleTest, ANumberedTitleGivesItsNumberAndTheRest) {
  struct TCase {
    const char* Title;
    const char* TagTitle;
    std::int32_t TrackNo;
  };
  const TCase cases[] = {
      {"07 Lantern", "Lantern", 7},
      {"12-Dawn", "Dawn", 12},
      {"01Lantern", "antern", 1}, // the third character is dropped, whatever it is
      {"99 A title that runs well past thirty characters", "A title that runs well past th", 99},
      {"03 Café crème au lait et sucre du matin", "Café crème au lait et sucre du", 3},
      {"04é", "", 4},
      {"7 Lantern", "7 Lantern", 0},
      {"12", "12", 0},
      {"01\tTabbed", "01\tTabbed", 0},
      {"No number and far more than thirty characters", "No number and far more than th", 0},
      {"", "", 0},
  };
  for (const TCase& c : cases) {
    const TTagTitle tag = TagTitleOf(c.Title);
    EXPECT_EQ(tag.Title, c.TagTitle) << c.Title;
    EXPECT_EQ(tag.TrackNo, c.TrackNo) << c.Title;
  }
}

} // namespace
