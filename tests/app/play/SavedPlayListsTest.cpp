// The saved playlists: the names and their files, the file's text, the
// listing, saving with its overwrite rules, loading and adding over a small
// library, deleting and renaming, and files that are damaged or gone.

#include "app/play/SavedPlayLists.h"

#include "PlayListFixture.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>

namespace {

using testplay::PlayListFixture;
using testplay::Record;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// ---- Names -------------------------------------------------------------------------------

TEST(SavedPlayListNamesTest, TheNineCharactersAFileNameCannotHoldAreEscaped) {
  struct {
    const char* Name;
    const char* Encoded;
  } const cases[] = {
      {"Rock: Why?", "Rock&3 Why&5"},
      {"\\/:*?\"<>|", "&1&2&3&4&5&6&7&8&9"},
      {"AC/DC", "AC&2DC"},
      {"Plain name", "Plain name"},
      {".dot", ".dot"},
      {"Ärger ünd Ölé", "Ärger ünd Ölé"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSavedPlayLists::Encode(c.Name), c.Encoded) << c.Name;
    EXPECT_EQ(TSavedPlayLists::Decode(c.Encoded), c.Name) << c.Encoded;
  }
}

// "&" is not escaped, so a file name may hold one that is not followed by
// a digit 1-9 (a name like "R&B"), or one at its very end: it is copied.
// Every such file name encodes back to itself, so each listed name finds
// its file.
TEST(SavedPlayListNamesTest, AnAmpersandWithoutADigitIsCopied) {
  struct {
    const char* Encoded;
    const char* Name;
  } const cases[] = {
      {"&", "&"},           {"R&B", "R&B"},     {"end&", "end&"},   {"&0", "&0"},
      {"&&", "&&"},         {"&&1", "&\\"},     {"&10", "\\0"},     {"a&9b", "a|b"},
      {"&a&5", "&a?"},      {"& 1", "& 1"},     {"&\xC3\xA9", "&\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSavedPlayLists::Decode(c.Encoded), c.Name) << c.Encoded;
    EXPECT_EQ(TSavedPlayLists::Encode(TSavedPlayLists::Decode(c.Encoded)), c.Encoded) << c.Encoded;
  }
}

// ---- The file's text ---------------------------------------------------------------------

TEST(SavedPlayListFileTest, ShortOrEmptyHeadersGiveEmptyTextsAndNoModes) {
  struct {
    const char* Text;
    const char* Time;
    const char* Tracks;
    std::optional<bool> Repeat;
    std::optional<bool> Shuffle;
    std::vector<std::string> Keys;
  } const cases[] = {
      {"", "", "", {}, {}, {}},
      {"\r\n", "", "", {}, {}, {}},
      {"0|\r\nA/1.mp3\r\n", "", "", {}, {}, {"A/1.mp3"}},
      {"0|00:01:00|\r\n", "00:01:00", "", {}, {}, {}},
      {"0|00:01:00|7|\r\n", "00:01:00", "7", {}, {}, {}},
      {"0|t|7|1|\r\n", "t", "7", true, {}, {}},
      {"0|t|7|0|1|\r\nA/1.mp3\r\n\r\nB/2.mp3|0|\r\n", "t", "7", false, true, {"A/1.mp3", "B/2.mp3|0|"}},
      {"no separators\r\nA/1.mp3", "", "", {}, {}, {"A/1.mp3"}},
  };
  for (const auto& c : cases) {
    TStringList lines;
    lines.SetText(c.Text);
    const TSavedPlayList saved = ParseSavedPlayList(lines);
    EXPECT_EQ(saved.TotalTime, c.Time) << c.Text;
    EXPECT_EQ(saved.TotalTracks, c.Tracks) << c.Text;
    EXPECT_EQ(saved.RepeatOn, c.Repeat) << c.Text;
    EXPECT_EQ(saved.ShuffleOn, c.Shuffle) << c.Text;
    EXPECT_EQ(saved.Keys, c.Keys) << c.Text;
  }
}

// ---- The model over a small library ------------------------------------------------------

class SavedPlayListsTest : public PlayListFixture {
protected:
  SavedPlayListsTest() {
    Install({Record({"Abba", "Gold", "01 One", "Gold/01.mp3"}), Record({"Abba", "Gold", "02 Two", "Gold/02.mp3"}),
             Record({"Abba", "Gold", "03 Three", "Gold/03.mp3"}),
             Record({"Abba", "Gone", "01 Lost", "Gone/01.mp3", "185000", "", "n"})});
    Saved.OnListChanged = [this] { ++Listings; };
    Saved.OnTempMessage = [this](const std::string& text, std::int32_t seconds) {
      Messages.push_back(text + "@" + std::to_string(seconds));
    };
    Saved.OnEvent = [this](const std::string& text) { Events.push_back(text); };
    Saved.OnSaveFailed = [this](const std::string& text) { Failures.push_back(text); };
  }

  std::string File(const std::string& base) const { return UserFile(Library.Folder(), base); }
  void Write(const std::string& base, const std::string& bytes) const { WriteFileBytes(File(base), bytes); }
  bool Exists(const std::string& base) const { return std::filesystem::exists(File(base)); }
  // The ".kol" files of the folder, in name order.
  std::vector<std::string> KolFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Library.Folder()))
      if (entry.path().extension() == ".kol") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> lines;
    for (const TSavedPlayListItem& item : Saved.Items()) lines.push_back(item.Name + "|" + item.Tracks + "|" + item.Time);
    return lines;
  }

  TSavedPlayLists Saved{List};
  std::int32_t Listings = 0;
  std::vector<std::string> Failures;
};

const char* const kMix = "0|00:12:12|5|1|1|\r\nGold/02.mp3\r\nNo/Such.mp3\r\ngold/01.MP3\r\n\r\nGone/01.mp3\r\n";

TEST_F(SavedPlayListsTest, SavingWritesTheHeaderAndOneKeyPerLineUnderTheEncodedName) {
  AddKeys({"Gold/03.mp3", "Gold/01.mp3"});
  List.SetPlayListIndex(1);
  List.SetRepeatOn(true);
  ASSERT_TRUE(Saved.SaveUserPlayList("  Rock: Why?  "));
  EXPECT_EQ(KolFiles(), (std::vector<std::string>{"Rock&3 Why&5.kol"}));
  EXPECT_EQ(ReadFileBytes(File("Rock&3 Why&5.kol")), "0|00:06:06|2|1|0|\r\nGold/03.mp3\r\nGold/01.mp3\r\n");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Rock: Why?|2|00:06:06"}));
  EXPECT_GE(Listings, 1);

  // And back: the same tracks, as a replacement.
  TPlayList other(Library);
  TSavedPlayLists otherSaved(other);
  ASSERT_TRUE(otherSaved.ReplacePlayList("Rock: Why?"));
  std::vector<std::string> keys;
  for (const TPlayListItem& item : other.ItemList()) keys.push_back(item.Key);
  EXPECT_EQ(keys, Keys());
  EXPECT_TRUE(other.RepeatOn());
}

TEST_F(SavedPlayListsTest, NothingIsSavedWithoutItemsOrAName) {
  EXPECT_FALSE(Saved.SaveUserPlayList("Empty"));
  AddKeys({"Gold/01.mp3"});
  EXPECT_FALSE(Saved.SaveUserPlayList(" \t "));
  EXPECT_FALSE(Saved.SaveUserPlayList(std::string("Nul\0Name", 8)));
  EXPECT_TRUE(KolFiles().empty());
  EXPECT_TRUE(Failures.empty());
}

// Deleting the old file before writing the new one lost the playlist when
// the write failed; now the old file stays whole and the failure is told.
TEST_F(SavedPlayListsTest, AFailedSaveKeepsTheOldFileAndIsReported) {
  Write("Big.kol", "0|00:03:03|1|0|0|\r\nGold/01.mp3\r\n");
  AddKeys({"Gold/01.mp3", "Gold/02.mp3", "Gold/03.mp3"});
  ASSERT_TRUE(Saved.NeedsOverwriteQuestion("Big"));
  {
    testsupport::TFileSizeLimit limit(16);
    EXPECT_FALSE(Saved.SaveUserPlayList("Big"));
  }
  EXPECT_EQ(ReadFileBytes(File("Big.kol")), "0|00:03:03|1|0|0|\r\nGold/01.mp3\r\n");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Library.Folder()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"Big.kol"})) << "no temporary file is left";
  ASSERT_EQ(Failures.size(), 1u);
  EXPECT_EQ(Failures[0].rfind("Big.kol could not be saved: ", 0), 0u) << Failures[0];
}

// Names compare without regard to case: the name last clicked overwrites
// its own file without a question, in any case; the typed name is written
// and the file of the old case goes.
TEST_F(SavedPlayListsTest, SavingUnderAnotherCaseAsksOnlyForAnotherPlaylistAndKeepsOneFile) {
  Write("rock.kol", "0|t|1|0|0|\r\nGold/01.mp3\r\n");
  AddKeys({"Gold/02.mp3"});
  EXPECT_TRUE(Saved.NeedsOverwriteQuestion("ROCK"));
  EXPECT_FALSE(Saved.NeedsOverwriteQuestion("Jazz"));
  Saved.SetRememberedName("Rock");
  EXPECT_FALSE(Saved.NeedsOverwriteQuestion(" ROCK "));
  EXPECT_EQ(TSavedPlayLists::OverwriteQuestion("Rock: Why?"), "\" Rock&3 Why&5 \" already exists. Overwrite it?");

  ASSERT_TRUE(Saved.SaveUserPlayList("ROCK"));
  EXPECT_EQ(KolFiles(), (std::vector<std::string>{"ROCK.kol"}));
  EXPECT_EQ(ReadFileBytes(File("ROCK.kol")), "0|00:03:03|1|0|0|\r\nGold/02.mp3\r\n");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ROCK|1|00:03:03"}));
  EXPECT_TRUE(Events.empty());
}

TEST_F(SavedPlayListsTest, TheListingShowsEveryKolFileWithItsCountsAndEachNameFindsItsFile) {
  struct {
    const char* File;
    const char* Text;
    const char* Listed;
  } const files[] = {
      {".hidden.kol", "0|00:03:03|1|0|0|\r\nGold/01.mp3\r\n", ".hidden|1|00:03:03"},
      {"empty.kol", "", "empty||"},
      {"R&B.kol", "0|00:03:03|1|0|0|\r\nGold/03.mp3\r\n", "R&B|1|00:03:03"},
      {"Rock&3 Why&5.kol", "0|00:06:06|2|0|0|\r\nGold/01.mp3\r\nGold/02.mp3\r\n", "Rock: Why?|2|00:06:06"},
      {"short.kol", "0|\r\nGold/01.mp3\r\n", "short||"},
      {"upper.KOL", "0|00:03:03|1|0|0|\r\nGold/03.mp3\r\n", "upper|1|00:03:03"},
  };
  std::vector<std::string> expected;
  for (const auto& f : files) {
    Write(f.File, f.Text);
    expected.push_back(f.Listed);
  }
  Write("notes.txt", "0|t|1|0|0|\r\n");
  std::filesystem::create_directory(File("folder.kol"));
  Saved.GetSavedPlayLists();
  EXPECT_EQ(Listed(), expected);
  EXPECT_EQ(Listings, 1);
  EXPECT_TRUE(Events.empty());
  ASSERT_EQ(Saved.Items().size(), std::size(files));
  for (std::size_t i = 0; i < std::size(files); ++i)
    EXPECT_EQ(Saved.FileOf(Saved.Items()[i].Name), File(files[i].File)) << files[i].File;
  EXPECT_EQ(Saved.FileOf("rock: WHY?"), File("Rock&3 Why&5.kol"));
  EXPECT_EQ(Saved.FileOf("folder"), "") << "a folder is no saved playlist";
  EXPECT_EQ(Saved.FileOf("nothing"), "");
}

TEST_F(SavedPlayListsTest, AFileOfTheExactNameComesBeforeOneInAnotherCase) {
  Write("Rock.kol", "0|t|1|0|0|\r\nGold/01.mp3\r\n");
  Write("rock.kol", "0|t|1|0|0|\r\nGold/02.mp3\r\n");
  EXPECT_EQ(Saved.FileOf("Rock"), File("Rock.kol"));
  EXPECT_EQ(Saved.FileOf("rock"), File("rock.kol"));
  EXPECT_NE(Saved.FileOf("ROCK"), "");
  List.SetAddingToPlayList(true);
  ASSERT_TRUE(Saved.LoadUserPlayList("rock"));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/02.mp3"}));
}

TEST_F(SavedPlayListsTest, AddingIntoAnEmptyPlaylistTakesItsModesAndSkipsKeysNotInTheLibrary) {
  Write("Mix.kol", kMix);
  List.SetAddingToPlayList(true);
  ASSERT_TRUE(Saved.LoadUserPlayList("MIX"));
  // Keys are found without regard to case and stored as the library has
  // them; every track loads unplayed.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/02.mp3", "Gold/01.mp3", "Gone/01.mp3"}));
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(List.RepeatOn());
  EXPECT_TRUE(List.ShuffleOn());
  EXPECT_FALSE(List.EndOfPlayList());
  EXPECT_EQ(List.Items(1).Track, "01 One");
  EXPECT_EQ(List.Items(2).Caption, "      3");
  EXPECT_EQ(List.TotalTracksText(), "3");
  EXPECT_EQ(Messages, (std::vector<std::string>{"\" MIX \"  added to playlist@4"}));
  EXPECT_TRUE(List.AddingToPlayList());

  // Into a playlist with items the modes stay.
  Write("Calm.kol", "0|t|1|0|0|\r\nGold/03.mp3\r\n");
  ASSERT_TRUE(Saved.LoadUserPlayList("Calm"));
  EXPECT_EQ(List.Count(), 4);
  EXPECT_TRUE(List.RepeatOn());
  EXPECT_TRUE(List.ShuffleOn());
}

TEST_F(SavedPlayListsTest, LoadingReplacesThePlaylistAndPlaysFromItsTop) {
  Write("Mix.kol", kMix);
  AddKeys({"Gold/03.mp3"});
  List.SetRestartFromTop(false);
  List.SetAddingToPlayList(true);
  ASSERT_TRUE(Saved.ReplacePlayList("Mix"));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/02.mp3", "Gold/01.mp3", "Gone/01.mp3"}));
  EXPECT_TRUE(List.RestartFromTop());
  EXPECT_TRUE(List.RepeatOn()) << "the cleared playlist takes the modes";
  EXPECT_EQ(Messages, (std::vector<std::string>{"Replaced playlist with \" Mix \"@4"}));
  EXPECT_TRUE(List.AddingToPlayList());
}

// A finished playlist goes on with the first track a saved playlist adds,
// as after any add (it started again from its top). Tracks gone from the
// library are named; a saved playlist with none left leaves the playlist
// as it was.
TEST_F(SavedPlayListsTest, AddsGoOnFromAFinishedListAndTracksGoneFromTheLibraryAreNamed) {
  AddKeys({"Gold/03.mp3"});
  List.SetPlayListIndex(-1);
  List.SetEndOfPlayList(true);
  Write("Mix.kol", kMix);
  Events.clear();
  ASSERT_TRUE(Saved.LoadUserPlayList("Mix"));
  EXPECT_EQ(List.PlayListIndex(), 0) << "the next track is the first one added";
  EXPECT_FALSE(List.EndOfPlayList());
  EXPECT_EQ(Events, (std::vector<std::string>{"\" Mix \": 1 of 4 tracks are not in the library"}));

  Write("Lost.kol", "0|00:06:06|2|0|0|\r\nNo/One.mp3\r\nNo/Two.mp3\r\n");
  const std::vector<std::string> before = Keys();
  Events.clear();
  Messages.clear();
  EXPECT_FALSE(Saved.ReplacePlayList("Lost"));
  EXPECT_FALSE(Saved.LoadUserPlayList("Lost"));
  EXPECT_EQ(Keys(), before);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Events, (std::vector<std::string>(2, "\" Lost \": 2 of 2 tracks are not in the library")));
}

// The load button cleared the playlist and skipped the track before it
// found that the file was gone; now a vanished file changes nothing but
// the listing, which no longer offers it.
TEST_F(SavedPlayListsTest, AVanishedFileLoadsNothingAndLeavesThePlaylistAsItWas) {
  Write("Gone.kol", kMix);
  Write("Kept.kol", kMix);
  Saved.GetSavedPlayLists();
  AddKeys({"Gold/03.mp3"});
  List.SetRestartFromTop(false);
  std::filesystem::remove(File("Gone.kol"));
  Listings = 0;
  EXPECT_FALSE(Saved.ReplacePlayList("Gone"));
  EXPECT_FALSE(Saved.LoadUserPlayList("Gone"));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/03.mp3"}));
  EXPECT_FALSE(List.RestartFromTop());
  EXPECT_FALSE(List.AddingToPlayList());
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(Stops.empty());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Kept|5|00:12:12"}));
  EXPECT_GE(Listings, 1);
}

// A saved playlist that holds no track (empty, cut short in its header,
// NULs where the text was) used to replace the playlist with nothing; it
// is one whose tracks are all gone: the playlist stays, and it says so.
TEST_F(SavedPlayListsTest, AFileWithoutTracksLoadsNothingAndSaysSo) {
  const std::string cases[] = {"", "0|00:06:0", std::string(64, '\0'), "0|00:06:06|2|0|0|\r\n\r\n"};
  for (const std::string& text : cases) {
    Write("Broken.kol", text);
    List.SoftClearPlayList();
    AddKeys({"Gold/03.mp3"});
    List.SetRestartFromTop(false);
    Events.clear();
    Messages.clear();
    EXPECT_FALSE(Saved.ReplacePlayList("Broken")) << text.size();
    EXPECT_FALSE(Saved.LoadUserPlayList("Broken")) << text.size();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/03.mp3"})) << text.size();
    EXPECT_FALSE(List.RestartFromTop());
    EXPECT_TRUE(Messages.empty()) << "no \"Replaced playlist with\"";
    EXPECT_EQ(Events, (std::vector<std::string>(
                          2, "\" Broken \": the file holds no tracks; the playlist stays as it was")));
  }
}

TEST_F(SavedPlayListsTest, AHeaderOfMegabytesIsListedCut) {
  const std::string huge(10 * 1024 * 1024, '9');
  Write("Huge.kol", "0|" + huge + "|" + huge + "|0|0|\r\nGold/01.mp3\r\n");
  Saved.GetSavedPlayLists();
  ASSERT_EQ(Saved.Items().size(), 1u);
  EXPECT_EQ(Saved.Items()[0].Tracks, ShownText(huge));
  EXPECT_EQ(Saved.Items()[0].Time, ShownText(huge));
}

// A short header used to index past its fields. Now the listing shows the
// counts it has, and the modes its header lacks stay as they were.
TEST_F(SavedPlayListsTest, DamagedHeadersListAndLoadKeepingTheModesTheyLack) {
  struct {
    const char* Text;
    const char* Listed;
    bool Repeat, Shuffle; // after loading into an empty playlist with both on
    std::int32_t Count;
  } const cases[] = {
      {"0|\r\nGold/01.mp3\r\n", "X||", true, true, 1},
      {"0|00:03:03|\r\nGold/01.mp3\r\n", "X||00:03:03", true, true, 1},
      {"0|t|1|0|\r\nGold/01.mp3\r\n", "X|1|t", false, true, 1},
      {"Gold/02.mp3\r\nGold/01.mp3\r\n", "X||", true, true, 1},
      {"0|t|2|x|y|\r\nGold/01.mp3\r\nGold/02.mp3", "X|2|t", false, false, 2},
  };
  for (const auto& c : cases) {
    Write("X.kol", c.Text);
    Saved.GetSavedPlayLists();
    EXPECT_EQ(Listed(), (std::vector<std::string>{c.Listed})) << c.Text;
    List.SoftClearPlayList();
    List.SetRepeatOn(true);
    List.SetShuffleOn(true);
    ASSERT_TRUE(Saved.LoadUserPlayList("X")) << c.Text;
    EXPECT_EQ(List.RepeatOn(), c.Repeat) << c.Text;
    EXPECT_EQ(List.ShuffleOn(), c.Shuffle) << c.Text;
    EXPECT_EQ(List.Count(), c.Count) << c.Text;
  }
}

TEST_F(SavedPlayListsTest, DeletingRemovesTheFileAndItsLineOnlyWhenTheFileGoes) {
  Write("Rock&3 Why&5.kol", kMix);
  Write("Jazz.kol", kMix);
  Saved.GetSavedPlayLists();
  ASSERT_TRUE(Saved.DeleteSavedPlayList("rock: why?"));
  EXPECT_EQ(KolFiles(), (std::vector<std::string>{"Jazz.kol"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Jazz|5|00:12:12"}));

  // A file gone since the listing: nothing to delete, and the listing is
  // rebuilt without it, as a load or a rename of it does.
  std::filesystem::remove(File("Jazz.kol"));
  EXPECT_FALSE(Saved.DeleteSavedPlayList("Jazz"));
  EXPECT_TRUE(Listed().empty());
}

TEST_F(SavedPlayListsTest, RenamesMoveTheFileAndFollowTheRememberedName) {
  struct {
    const char* From;
    const char* Caption;
    bool Renamed;
    const char* Shown;
    std::vector<std::string> Files;
  } const cases[] = {
      {"Mix", "Mix", false, "Mix", {"Mix.kol"}},
      {"Mix", "  Mix ", false, "Mix", {"Mix.kol"}},
      {"Mix", "MIX", true, "MIX", {"MIX.kol"}},
      {"Mix", " New: Name ", true, "New: Name", {"New&3 Name.kol"}},
      {"a&1", "a\\", true, "a\\", {"a&1.kol"}},
  };
  for (const auto& c : cases) {
    for (const std::string& f : KolFiles()) std::filesystem::remove(File(f));
    Write(TSavedPlayLists::Encode(c.From) + ".kol", kMix);
    Saved.GetSavedPlayLists();
    Saved.SetRememberedName(c.From);
    const TSavedPlayListRename result = Saved.RenameSavedPlayList(c.From, c.Caption);
    EXPECT_EQ(result.Renamed, c.Renamed) << c.Caption;
    EXPECT_EQ(result.Caption, c.Shown) << c.Caption;
    EXPECT_EQ(result.Message, "") << c.Caption;
    EXPECT_EQ(KolFiles(), c.Files) << c.Caption;
    EXPECT_EQ(Saved.RememberedName(), c.Shown) << c.Caption;
    ASSERT_EQ(Saved.Items().size(), 1u);
    EXPECT_EQ(Saved.Items()[0].Name, c.Shown) << c.Caption;
    EXPECT_EQ(ReadFileBytes(File(c.Files[0])), kMix);
  }
}

// A rename onto another playlist's name failed silently while the list
// showed the new name, whose file was the other playlist's: a load or a
// delete then hit that one. Now it is refused with a reason, the caption
// goes back and both files stay as they were.
TEST_F(SavedPlayListsTest, ARenameOntoAnotherPlaylistOrToNoNameIsRefusedAndBothFilesStay) {
  const std::string other = "0|00:03:03|1|0|0|\r\nGold/03.mp3\r\n";
  struct {
    const char* Caption;
    const char* Says; // part of the message
  } const cases[] = {
      {"Other", "\" Other \" already exists"},
      {"OTHER", "\" OTHER \" already exists"},
      {" other  ", "\" other \" already exists"},
      {"   ", "needs a name"},
      {"", "needs a name"},
  };
  for (const auto& c : cases) {
    Write("Mix.kol", kMix);
    Write("Other.kol", other);
    Saved.GetSavedPlayLists();
    const TSavedPlayListRename result = Saved.RenameSavedPlayList("Mix", c.Caption);
    EXPECT_FALSE(result.Renamed) << c.Caption;
    EXPECT_EQ(result.Caption, "Mix") << c.Caption;
    EXPECT_NE(result.Message.find(c.Says), std::string::npos) << result.Message;
    EXPECT_EQ(KolFiles(), (std::vector<std::string>{"Mix.kol", "Other.kol"})) << c.Caption;
    EXPECT_EQ(ReadFileBytes(File("Mix.kol")), kMix);
    EXPECT_EQ(ReadFileBytes(File("Other.kol")), other);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Mix|5|00:12:12", "Other|1|00:03:03"}));
  }
  // The list under its old name is still its own.
  List.SetAddingToPlayList(true);
  ASSERT_TRUE(Saved.LoadUserPlayList("Mix"));
  EXPECT_EQ(List.Count(), 3);
}

TEST_F(SavedPlayListsTest, RenamingAVanishedFileIsRefusedAndTheListingRebuilt) {
  Write("Mix.kol", kMix);
  Saved.GetSavedPlayLists();
  std::filesystem::remove(File("Mix.kol"));
  const TSavedPlayListRename result = Saved.RenameSavedPlayList("Mix", "New");
  EXPECT_FALSE(result.Renamed);
  EXPECT_EQ(result.Caption, "Mix");
  EXPECT_NE(result.Message, "");
  EXPECT_TRUE(Saved.Items().empty());
  EXPECT_TRUE(KolFiles().empty());
}

// A load that arrives through the pump of a long playlist operation waits
// its turn, as the playlist's own commands do.
TEST_F(SavedPlayListsTest, LoadsArrivingInsideAPumpAreIgnored) {
  Write("Mix.kol", kMix);
  Install(testplay::NumberedRecords(300));
  bool tried = false;
  Library.IsPlaying = [] { return true; };
  Library.ProcessMessages = [&] {
    if (tried) return;
    tried = true;
    EXPECT_FALSE(Saved.ReplacePlayList("Mix"));
    EXPECT_FALSE(Saved.LoadUserPlayList("Mix"));
    EXPECT_FALSE(Saved.SaveUserPlayList("Other"));
  };
  AddAll();
  EXPECT_TRUE(tried);
  EXPECT_EQ(List.Count(), 300);
  EXPECT_EQ(KolFiles(), (std::vector<std::string>{"Mix.kol"}));
}

} // namespace
