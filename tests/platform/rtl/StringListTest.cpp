/*
 * Exercises TStringList through its public API: sorted insertion and lookup under both compares,
 * duplicate policies for single and bulk adds, index and sorted-list errors, objects travelling
 * with their lines, name=value access, text splitting and joining, file and stream round trips,
 * failed saves and change notifications. Most tests build a fresh list, change it, and compare
 * Lines(list) against an expected vector. Sorted lists get SetCaseSensitive, SetSorted and
 * SetDuplicates before lines are added, since Add then picks the position and the duplicate
 * handling. Saves are expected to end every line with CRLF and, when writing fails, to leave the
 * old file and folder as they were.
 */
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::Lines;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Compares each adjacent pair with the same compare the list uses, so the list counts as ordered
// when no line compares greater than the one after it; a list of zero or one line passes with no
// check.
void ExpectInOrder(const TStringList& list, bool caseSensitive) {
  for (std::int32_t i = 1; i < list.Count(); ++i) {
    const int c = caseSensitive ? CompareStr(list[i - 1], list[i]) : CompareText(list[i - 1], list[i]);
    EXPECT_LE(c, 0) << list[i - 1] << " before " << list[i];
  }
}

// Mixed-case, accented, multi-byte and empty lines, including pairs that differ only in case, so a
// sorted list must place and find each of them under either compare.
const std::vector<std::string> kNames = {
    "Zoë",  "zoe",    "ÄRZTE", "ärzte b", "apple", "Apple", "Émile", "emile", "straße", "STRASSE",
    "ΑΒΓ",  "αβγ δ",  "Øresund", "öl",    "Ol",    "_under", "[x]",  "z",     "a\xff",  "",
    "10",   "9",      "Mix",   "mIX",     "ß",     "ss",     "日本",  "Ω"};

// Gives the upper-case form for 0 and the lower-case form for any other value; callers check
// SameText before expecting a hit, since only variants still equal to the source must be found.
std::string FoldedVariant(const std::string& s, int which) {
  return which == 0 ? UpperCase(s) : LowerCase(s);
}

} // namespace

TEST(TStringList, SortedInsertAndFindAgreeForMixedCaseAndNonAscii) {
  // Runs the same checks with the case-insensitive compare first and the case-sensitive one
  // second; dupAccept keeps the case pairs of kNames, so the final count equals its size.
  for (const bool caseSensitive : {false, true}) {
    TStringList list;
    list.SetCaseSensitive(caseSensitive);
    list.SetSorted(true);
    list.SetDuplicates(dupAccept);
    std::vector<std::string> shuffled = kNames;
    // A fixed seed gives a shuffled insertion order that is the same on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const auto& s : shuffled) {
      // Add on a sorted list returns the slot where the line landed, so reading that slot must
      // give the line back.
      const std::int32_t at = list.Add(s);
      EXPECT_EQ(list[at], s);
    }
    ASSERT_EQ(list.Count(), static_cast<std::int32_t>(kNames.size()));
    ExpectInOrder(list, caseSensitive);
    for (const auto& s : kNames) {
      std::int32_t index = -1;
      // Find sets index to a matching line, which may be a different but equal line when case is
      // ignored, hence the compare rather than an exact match.
      ASSERT_TRUE(list.Find(s, index)) << s;
      EXPECT_EQ(caseSensitive ? CompareStr(list[index], s) : CompareText(list[index], s), 0);
      EXPECT_GE(list.IndexOf(s), 0);
      // Only in case-insensitive mode: each upper- or lower-case form that SameText still equates
      // with s must be found by IndexOf.
      for (int v = 0; v < 2 && !caseSensitive; ++v) {
        const std::string variant = FoldedVariant(s, v);
        if (SameText(variant, s)) {
          EXPECT_GE(list.IndexOf(variant), 0) << variant;
        }
      }
    }
    std::int32_t index = -1;
    // For a line not in the list, Find returns false and leaves index at the insertion point,
    // which here falls strictly inside the list.
    EXPECT_FALSE(list.Find("Ärzte a", index));
    EXPECT_TRUE(index > 0 && index < list.Count());
  }
}

TEST(TStringList, SortAndSwitchingCaseSensitivityKeepFindInAgreement) {
  TStringList list;
  for (const auto& s : kNames) list.Add(s);
  // Sort on a list that is not yet sorted orders it case-insensitively, as the check with false
  // confirms.
  list.Sort();
  ExpectInOrder(list, false);
  list.SetSorted(true);
  // Switching the compare re-sorts: Find must still locate every line.
  list.SetCaseSensitive(true);
  ExpectInOrder(list, true);
  // IndexOf searches with the current compare, so every line must still be found after each
  // switch.
  for (const auto& s : kNames) EXPECT_GE(list.IndexOf(s), 0) << s;
  list.SetCaseSensitive(false);
  ExpectInOrder(list, false);
  for (const auto& s : kNames) EXPECT_GE(list.IndexOf(s), 0) << s;
}

TEST(TStringList, DuplicatesOnSortedListsAddedOneByOneOrAsText) {
  // Each case gives policy, ordering, compare, the lines expected after adding input and whether a
  // duplicate raises. For dupError on a case-insensitive sorted list "b" is kept and "B" raises,
  // leaving {"b"}; case-sensitive, "B" is only refused the second time, leaving four lines.
  // Unsorted cases keep all six lines in input order whatever the policy.
  struct Case {
    TDuplicates dup;
    bool sorted;
    bool caseSensitive;
    std::vector<std::string> expected;
    bool raises;
  } cases[] = {
      {dupIgnore, true, false, {"a", "b", "c"}, false},
      {dupAccept, true, false, {"a", "A", "b", "B", "B", "c"}, false},
      {dupError, true, false, {"b"}, true},
      {dupIgnore, true, true, {"A", "B", "a", "b", "c"}, false},
      {dupError, true, true, {"B", "a", "b", "c"}, true},
      {dupError, false, false, {"b", "B", "c", "a", "B", "A"}, false},
      {dupIgnore, false, false, {"b", "B", "c", "a", "B", "A"}, false},
  };
  const std::vector<std::string> input = {"b", "B", "c", "a", "B", "A"};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dup " << int(c.dup) << " sorted " << c.sorted << " case "
                                      << c.caseSensitive);
    TStringList one;
    one.SetCaseSensitive(c.caseSensitive);
    one.SetSorted(c.sorted);
    one.SetDuplicates(c.dup);
    bool raised = false;
    for (const auto& s : input) {
      try {
        one.Add(s);
      } catch (const EListError& e) {
        // Adding stops at the first raise, so the list shows exactly what was kept before it.
        EXPECT_EQ(e.Message(), SDuplicateString);
        raised = true;
        break;
      }
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(Lines(one), c.expected);

    // Loading the same lines at once gives the same list.
    TStringList bulk;
    bulk.SetCaseSensitive(c.caseSensitive);
    bulk.SetSorted(c.sorted);
    bulk.SetDuplicates(c.dup);
    std::string text;
    for (const auto& s : input) text += s + "\n";
    // SetText must raise at the same duplicate and keep the same lines as the one-by-one adds.
    if (c.raises) EXPECT_THROW(bulk.SetText(text), EListError);
    else bulk.SetText(text);
    EXPECT_EQ(Lines(bulk), c.expected);
  }
}

TEST(TStringList, AddOnSortedListReturnsTheIndexOfTheKeptLine) {
  TStringList list;
  list.SetSorted(true);
  list.Add("b");
  list.Add("d");
  // Between "b" and "d", "c" sorts to index 1.
  EXPECT_EQ(list.Add("c"), 1);
  // The default compare ignores case, so "D" matches "d" at index 2 and the count stays 3.
  EXPECT_EQ(list.Add("D"), 2) << "dupIgnore answers the existing line";
  EXPECT_EQ(list.Count(), 3);
  list.SetDuplicates(dupAccept);
  // Under dupAccept, "B" lands after its equal "b", at index 1 rather than 0.
  EXPECT_EQ(list.Add("B"), 1) << "an accepted duplicate follows its equals";
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"b", "B", "c", "d"}));
}

// AddStrings into a sorted list must match adding each source line in turn, under both policies;
// source holds case variants of each other and of the existing "banana".
TEST(TStringList, AddStringsMergesIntoASortedListAsAddingOneByOne) {
  TStringList source;
  source.SetText("kiwi\nApple\nbanana\nAPPLE\ncherry\nBanana\n");
  for (const TDuplicates dup : {dupIgnore, dupAccept}) {
    TStringList merged, single;
    for (TStringList* l : {&merged, &single}) {
      l->SetSorted(true);
      l->SetDuplicates(dup);
      l->Add("banana");
      l->Add("date");
    }
    merged.AddStrings(source);
    for (std::int32_t i = 0; i < source.Count(); ++i) single.Add(source[i]);
    EXPECT_EQ(Lines(merged), Lines(single)) << int(dup);
  }
}

TEST(TStringList, IndexErrorsNameTheIndex) {
  TStringList list;
  list.SetText("a\nb\nc\n");
  // Each case names the call, runs it on list by reference, and gives the index the error message
  // must cite.
  struct Case {
    const char* what;
    std::function<void()> call;
    int index;
  } cases[] = {
      {"Strings -1", [&] { (void)list[-1]; }, -1},
      {"Strings Count", [&] { (void)list.Strings(3); }, 3},
      {"Objects", [&] { (void)list.Objects(5); }, 5},
      {"SetString", [&] { list.SetString(3, "x"); }, 3},
      {"SetObject", [&] { list.SetObject(-2, nullptr); }, -2},
      {"Delete", [&] { list.Delete(3); }, 3},
      {"Insert past Count", [&] { list.Insert(4, "x"); }, 4},
      {"Insert negative", [&] { list.Insert(-1, "x"); }, -1},
      {"Exchange", [&] { list.Exchange(0, 3); }, 3},
      {"Move from", [&] { list.Move(7, 0); }, 7},
      {"Move to", [&] { list.Move(0, 3); }, 3},
      {"Names", [&] { (void)list.Names(3); }, 3},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " did not raise";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(c.index) + ")") << c.what;
    }
    // A refused call must leave the three lines unchanged.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c"})) << c.what;
  }
  // Insert accepts index == Count and appends there, so only 4 and -1 were out of range for it.
  list.Insert(3, "d");
  EXPECT_EQ(list[3], "d");
}

TEST(TStringList, SortedListRefusesPositionalChangesWithoutLosingLines) {
  TStringList list;
  list.SetText("c\na\nb\n");
  // Once sorted, the lines read a, b, c; each call below would place a line at a chosen slot, so
  // it must raise SSortedListError and change nothing.
  list.SetSorted(true);
  const std::function<void()> refused[] = {
      [&] { list.Insert(0, "x"); },
      [&] { list.SetString(0, "x"); },
      [&] { list.Exchange(0, 2); },
      [&] { list.Move(0, 2); },
  };
  for (const auto& call : refused) {
    try {
      call();
      ADD_FAILURE() << "not refused";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), SSortedListError);
    }
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c"}));
  }
}

TEST(TStringList, MoveExchangeAndObjectsTravelTogether) {
  int o[4];
  TStringList list;
  // Each line carries a pointer to o[i], so each step can check that the object moved with its
  // string.
  for (int i = 0; i < 4; ++i) list.AddObject(std::string(1, char('a' + i)), &o[i]);
  // Move(0, 3) takes "a" out and reinserts it at index 3, giving b, c, d, a.
  list.Move(0, 3);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"b", "c", "d", "a"}));
  EXPECT_EQ(list.Objects(3), &o[0]);
  // Moving index 3 to 1 puts "a" second again.
  list.Move(3, 1);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"b", "a", "c", "d"}));
  list.Exchange(0, 3);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"d", "a", "c", "b"}));
  EXPECT_EQ(list.Objects(0), &o[3]);
  // A line inserted without an object holds nullptr; after Delete(0) it sits at 0 and "a" with
  // o[0] at 1.
  list.Insert(1, "x");
  EXPECT_EQ(list.Objects(1), nullptr);
  list.Delete(0);
  EXPECT_EQ(list.Objects(0), nullptr);
  EXPECT_EQ(list.Objects(1), &o[0]);

  TStringList copy;
  copy.Add("stale");
  // Assign replaces the stale line with list's lines and their objects.
  copy.Assign(list);
  EXPECT_EQ(Lines(copy), Lines(list));
  EXPECT_EQ(copy.Objects(1), &o[0]);
  // Assigning a list to itself must keep its lines rather than end up empty.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), list.Count()) << "assigning a list to itself keeps it";
  // AddStrings from itself appends one copy of each original line, so the count stops at exactly
  // twice.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.Count(), 2 * list.Count());
}

TEST(TStringList, CustomSortUsesTheCallersOrder) {
  TStringList list;
  list.SetText("ccc\na\nbb\ndddd\nB\n");
  // The comparer returns the length difference, so negative means shorter first; "a" and "B" tie
  // at length 1 and are expected in input order.
  list.CustomSort([](TStringList& l, std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(l[a].size()) - static_cast<std::int32_t>(l[b].size());
  });
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "B", "bb", "ccc", "dddd"}));
  // A sorted list keeps the order its binary search relies on.
  list.SetSorted(true);
  list.CustomSort([](TStringList&, std::int32_t a, std::int32_t b) { return b - a; });
  // Checked with the list's default compare, which ignores case.
  ExpectInOrder(list, false);
}

TEST(TStringList, NamesAndValues) {
  // A name is the text before the first '=' and the value everything after it; a line without '='
  // has an empty name, and "=empty name" has an empty name whose value is the rest. Lookup follows
  // the list's compare, non-ASCII letters included.
  TStringList list;
  list.SetText("Volume=80\nname=Joe=Smith\nplain line\n=empty name\nÄrger=1\n");
  EXPECT_EQ(list.Names(0), "Volume");
  EXPECT_EQ(list.Names(1), "name");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("volume"), "80");
  EXPECT_EQ(list.Values("NAME"), "Joe=Smith");
  EXPECT_EQ(list.Values("ärger"), "1");
  // A line without '=' is not a name, so asking for its whole text gives an empty value.
  EXPECT_EQ(list.Values("plain line"), "");
  EXPECT_EQ(list.Values(""), "empty name");
  EXPECT_EQ(list.IndexOfName("ÄRGER"), 4);
  EXPECT_EQ(list.IndexOfName("missing"), -1);

  // SetValue rewrites the matching line with the name as passed, so "Volume=80" becomes
  // "VOLUME=90".
  list.SetValue("VOLUME", "90");
  EXPECT_EQ(list[0], "VOLUME=90");
  // A name not present is appended as a new last line.
  list.SetValue("Mode", "loop");
  EXPECT_EQ(list[list.Count() - 1], "Mode=loop");
  // An empty value deletes the named line; for an absent name it adds nothing and the count stays
  // the same.
  list.SetValue("name", "");
  EXPECT_EQ(list.IndexOfName("name"), -1);
  const std::int32_t count = list.Count();
  list.SetValue("absent", "");
  EXPECT_EQ(list.Count(), count);

  // Once case-sensitive, "mode" no longer matches "Mode".
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.Values("mode"), "");
  EXPECT_EQ(list.Values("Mode"), "loop");
}

TEST(TStringList, TextSplitsAtEveryKindOfBreakAndJoinsWithCrLf) {
  // CR LF, LF and CR each end a line, and CR LF counts as one break, so "a\n\rb" yields an empty
  // middle line; text after the last break becomes a final line only when it is non-empty. Text
  // puts CRLF after every line, so "a" comes back as "a\r\n".
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"x\ry\nz\r\nw", {"x", "y", "z", "w"}},
      {"tab\tand ü\r", {"tab\tand ü"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    // The old line shows that SetText replaces the list rather than appending to it.
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << testing::PrintToString(c.text);
    std::string joined;
    for (const auto& l : c.lines) joined += l + "\r\n";
    EXPECT_EQ(list.Text(), joined);
  }
}

// LoadFromFile splits as SetText does and SaveToFile writes CRLF after every line, so loading the
// saved file must give the same lines; a missing file raises EFOpenError.
TEST(TStringList, FileRoundTripWithAnyLineBreaks) {
  TempDir dir;
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
      {"one\ntwo\nthree", {"one", "two", "three"}},
      {"one\rtwo\rthree\r", {"one", "two", "three"}},
      {"\xEF\xBB\xBFnäme\nsecond\n", {"näme", "second"}},
      {"bad \xff byte\r\n\r\n", {"bad \xff byte", ""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const std::string name = dir.File("in.txt");
    WriteFileBytes(name, c.bytes);
    TStringList list;
    list.LoadFromFile(name);
    EXPECT_EQ(Lines(list), c.lines) << testing::PrintToString(c.bytes);

    list.SaveToFile(dir.File("out.txt"));
    std::string expected;
    for (const auto& l : c.lines) expected += l + "\r\n";
    EXPECT_EQ(ReadFileBytes(dir.File("out.txt")), expected);
    TStringList back;
    back.LoadFromFile(dir.File("out.txt"));
    EXPECT_EQ(Lines(back), c.lines);
  }
  TStringList list;
  EXPECT_THROW(list.LoadFromFile(dir.File("missing.txt")), EFOpenError);
}

TEST(TStringList, LoadFromStreamReadsFromThePosition) {
  TMemoryStream m;
  const std::string bytes = "skip\r\nkeep\nthis";
  m.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  // Offset 6 skips "skip" plus CR LF, so loading starts at "keep" and yields "keep" and "this".
  m.SetPosition(6);
  TStringList list;
  list.LoadFromStream(m);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"keep", "this"}));
  TMemoryStream out;
  // SaveToStream writes the same CRLF-terminated form as Text.
  list.SaveToStream(out);
  EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())),
            "keep\r\nthis\r\n");
}

namespace {

// Makes writes beyond limit bytes fail (EFBIG) in this process, even for a
// privileged user, and restores everything afterwards.
class FileSizeLimit {
public:
  // Only the soft limit is lowered; ignoring SIGXFSZ lets an oversized write fail with an error
  // instead of the signal's default action ending the test process.
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = FOld;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

// Sorted so the comparisons do not depend on directory iteration order.
std::vector<std::string> FolderNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

TEST(TStringList, FailedSaveLeavesTheOldFileIntactAndNoTemporaryFile) {
  TempDir dir;
  const std::string name = dir.File("Playlist.txt");
  WriteFileBytes(name, "old line 1\r\nold line 2\r\n");
  TStringList list;
  // A thousand numbered lines far exceed the 1000-byte limit below, so the save must fail part
  // way.
  for (int i = 0; i < 1000; ++i) list.Add("a new line that makes the file larger " + std::to_string(i));

  {
    // The limit holds only for this scope, so the later successful save is unaffected.
    FileSizeLimit limit(1000);
    EXPECT_THROW(list.SaveToFile(name), EWriteError);
  }
  // After the failed write the old contents stay and no other entry remains in the folder.
  EXPECT_EQ(ReadFileBytes(name), "old line 1\r\nold line 2\r\n");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"Playlist.txt"});

  // A folder where the file should be, and a missing folder, fail to create.
  ASSERT_TRUE(CreateDir(dir.File("Folder.txt")));
  EXPECT_THROW(list.SaveToFile(dir.File("Folder.txt")), EFCreateError);
  EXPECT_TRUE(DirectoryExists(dir.File("Folder.txt")));
  try {
    list.SaveToFile(dir.File("none/x.txt"));
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const EFCreateError& e) {
    // The message quotes the path and appends the system error text.
    EXPECT_EQ(e.Message(),
              "Cannot create file \"" + dir.File("none/x.txt") + "\". No such file or directory");
  }
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"Folder.txt", "Playlist.txt"}));

  // With no limit in force the save succeeds and the folder still holds only the two entries.
  list.SaveToFile(name);
  TStringList back;
  back.LoadFromFile(name);
  EXPECT_EQ(Lines(back), Lines(list));
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"Folder.txt", "Playlist.txt"}));
}

TEST(TStringList, SaveInAReadOnlyFolderKeepsTheOldFile) {
  TempDir dir;
  const std::string folder = dir.File("ro");
  ASSERT_TRUE(CreateDir(folder));
  const std::string name = folder + "/List.txt";
  WriteFileBytes(name, "old\r\n");
  // Mode 0555 takes write permission from the folder; if access still grants it, the mode is
  // restored and the test is skipped.
  chmod(folder.c_str(), 0555);
  if (access(folder.c_str(), W_OK) == 0) {
    chmod(folder.c_str(), 0755);
    GTEST_SKIP() << "this user may write into read-only folders";
  }
  TStringList list;
  list.Add("new");
  // Creating the file in the folder must fail with EFCreateError; write permission is restored
  // before the old contents are checked.
  EXPECT_THROW(list.SaveToFile(name), EFCreateError);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(name), "old\r\n");
}

TEST(TStringList, SaveKeepsPermissionsAndSymlinks) {
  TempDir dir;
  const std::string real = dir.File("real.txt");
  WriteFileBytes(real, "old\r\n");
  chmod(real.c_str(), 0640);
  std::filesystem::create_symlink(real, dir.File("link.txt"));
  TStringList list;
  list.Add("new");
  // Saving through the link must write the target, leave the link a symlink, and keep the target's
  // 0640 mode.
  list.SaveToFile(dir.File("link.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(ReadFileBytes(real), "new\r\n");
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(TStringList, ChangeNotificationsAndUpdateBrackets) {
  TStringList list;
  std::string log;
  // OnChanging logs '<' before a change and OnChange logs '>' after it.
  list.OnChanging = [&] { log += '<'; };
  list.OnChange = [&] { log += '>'; };
  list.Add("a");
  list.Clear();
  list.Clear(); // nothing to clear: no notice
  EXPECT_EQ(log, "<><>");

  log.clear();
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("x");
  list.Add("y");
  list.EndUpdate();
  // Inside nested brackets one '<' is logged, and the single '>' waits for the outermost
  // EndUpdate.
  EXPECT_EQ(log, "<");
  list.EndUpdate();
  EXPECT_EQ(log, "<>");

  // A failing bulk change closes its bracket; later changes notify again.
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  log.clear();
  // SetText raises on the second "k" under dupError, yet logs one balanced "<>" pair.
  EXPECT_THROW(list.SetText("k\nk\n"), EListError);
  EXPECT_EQ(log, "<>");
  log.clear();
  list.EndUpdate(); // unmatched: ignored
  // After the unmatched EndUpdate, "z" notifies with a normal pair.
  list.Add("z");
  EXPECT_EQ(log, "<>");
}

// A view that adds only the appended line must hear of exactly those changes.
TEST(TStringList, ChangeTellsASingleLineAddedAtTheEnd) {
  // Each case applies one change to the lines b, c, d and says whether ChangeAppendedLine must be
  // true during the OnChange it triggers.
  struct TCase {
    const char* What;
    bool Sorted;
    std::function<void(TStringList&)> Change;
    bool Appended;
  };
  const TCase cases[] = {
      {"Add", false, [](TStringList& l) { l.Add("z"); }, true},
      {"Insert at the end", false, [](TStringList& l) { l.Insert(l.Count(), "z"); }, true},
      {"sorted Add landing last", true, [](TStringList& l) { l.Add("z"); }, true},
      {"Insert in the middle", false, [](TStringList& l) { l.Insert(1, "z"); }, false},
      {"sorted Add landing first", true, [](TStringList& l) { l.Add("a"); }, false},
      {"SetString of the last line", false, [](TStringList& l) { l.SetString(l.Count() - 1, "z"); }, false},
      {"Delete the last line", false, [](TStringList& l) { l.Delete(l.Count() - 1); }, false},
      {"Clear", false, [](TStringList& l) { l.Clear(); }, false},
      {"SetText", false, [](TStringList& l) { l.SetText("b\nc\nd\nz\n"); }, false},
      {"Exchange", false, [](TStringList& l) { l.Exchange(0, 2); }, false},
      {"Add inside an update bracket",
       false,
       [](TStringList& l) {
         l.BeginUpdate();
         l.Add("z");
         l.EndUpdate();
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TStringList list;
    list.SetText("b\nc\nd\n");
    list.SetSorted(c.Sorted);
    std::vector<bool> seen;
    // ChangeAppendedLine is read inside OnChange, while the change just made is the one reported.
    list.OnChange = [&] { seen.push_back(list.ChangeAppendedLine()); };
    c.Change(list);
    // Each change must raise exactly one OnChange; only a single line added at the end is flagged,
    // so a sorted Add of "a" landing first and an Add inside a bracket are not.
    EXPECT_EQ(seen, std::vector<bool>{c.Appended});
  }
}
