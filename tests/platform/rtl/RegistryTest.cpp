/*
 * Checks TRegistry, a key and value store kept in a text file, whose keys are backslash paths.
 * Each fixture test points TUNEBARN_REGISTRY_FILE at registry.txt under its own temporary folder,
 * so every test starts without a store. Values are written through one instance and read through
 * another, and the tests cover lookups that ignore case, paths relative to the open key, typed
 * values that refuse the wrong type, file syntax inside names and texts, damaged lines, keys that
 * can never be opened, other roots and where the store lives by default.
 */
#include "platform/rtl/Registry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testsupport::TEnvOverride;

// Every test has a store file of its own, in a folder that does not exist yet.
class Registry : public testing::Test {
protected:
  std::filesystem::path StoreDir() const { return FTemp.Path() / "config"; }
  // OpenKeyCreatesOnlyWhenAskedAndResolvesRelativePaths relies on no file being here after a
  // failed, non-creating open.
  std::string StoreFile() const { return (StoreDir() / "registry.txt").string(); }

  testsupport::TempDir FTemp;
  // Initialised after FTemp, whose path StoreFile() reads.
  TEnvOverride FFile{"TUNEBARN_REGISTRY_FILE", StoreFile()};
};

using TBytes = std::vector<unsigned char>;

} // namespace

TEST_F(Registry, ValuesRoundTripThroughTheFileWithoutRegardToCase) {
  const TBytes blob = {1, 0, 255, 7};
  {
    // The writer is destroyed before the reader is made, so the reader finds the values through a
    // separate instance.
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\Tunebarn\\Settings", true));
    EXPECT_TRUE(writer.WriteBinaryData("Blob", blob.data(), static_cast<std::int32_t>(blob.size())));
    EXPECT_TRUE(writer.WriteInteger("Count", -5));
    EXPECT_TRUE(writer.WriteString("Name", "Caf\xC3\xA9 Noir"));
    EXPECT_TRUE(writer.WriteBinaryData("Empty", nullptr, 0));
  }
  TRegistry reader;
  // A new instance starts at HKEY_CURRENT_USER without SetRootKey.
  EXPECT_EQ(reader.RootKey(), HKEY_CURRENT_USER);
  // A leading backslash and other letter cases still reach the key written above, as do the value
  // names in any case below.
  ASSERT_TRUE(reader.OpenKey("\\software\\TUNEBARN\\settings", false));
  EXPECT_TRUE(reader.ValueExists("count"));
  EXPECT_FALSE(reader.ValueExists("missing"));
  EXPECT_EQ(reader.ReadInteger("COUNT"), -5);
  EXPECT_EQ(reader.ReadString("name"), "Caf\xC3\xA9 Noir");
  TBytes buffer(8, 0xAA);
  // The return is the value's size, 4; only those bytes are written and the last four keep 0xAA.
  EXPECT_EQ(reader.ReadBinaryData("blob", buffer.data(), 8), 4);
  EXPECT_EQ(buffer, (TBytes{1, 0, 255, 7, 0xAA, 0xAA, 0xAA, 0xAA}));
  // An empty binary value reads as 0 bytes yet still exists, so a zero return alone does not mean
  // missing.
  EXPECT_EQ(reader.ReadBinaryData("Empty", buffer.data(), 8), 0);
  EXPECT_TRUE(reader.ValueExists("Empty"));

  // A write replaces the value whatever its type was.
  ASSERT_TRUE(reader.WriteString("Count", "many"));
  // Count now holds a string, so ReadInteger refuses it with an exception.
  EXPECT_THROW(reader.ReadInteger("Count"), ERegistryException);
  EXPECT_EQ(reader.ReadString("Count"), "many");
}

TEST_F(Registry, DesktopSettingsKeysNeverExistAndCannotBeMade) {
  struct TCase {
    const char* Path;
    bool CanCreate;
    bool Opens;
  };
  // Refused with or without create, with a leading or trailing backslash, in another letter case
  // and for any key below it; the match is per path component, so a longer name with the same
  // start opens.
  const TCase cases[] = {
      {"Control Panel\\Desktop", false, false},
      {"Control Panel\\Desktop", true, false},
      {"\\control panel\\DESKTOP\\", true, false},
      {"Control Panel\\Desktop\\WindowMetrics", true, false},
      {"Control Panel\\DesktopColors", true, true}, // a neighbour, not below it
  };
  for (const TCase& c : cases) {
    TRegistry reg;
    EXPECT_EQ(reg.OpenKey(c.Path, c.CanCreate), c.Opens) << c.Path << " create " << c.CanCreate;
  }
  // Reached step by step from the parent, too.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Control Panel", true));
  // Reaching Desktop relative to an open Control Panel is refused the same way.
  EXPECT_FALSE(reg.OpenKey("Desktop", true));

  // What reading and switching a desktop setting does then: nothing.
  TRegistry desktop;
  ASSERT_FALSE(desktop.OpenKey("Control Panel\\Desktop", false));
  std::array<unsigned char, 4> saved = {254, 0, 0, 0};
  // With no key open the read returns 0 and leaves the caller's buffer alone, so its 254 survives.
  EXPECT_EQ(desktop.ReadBinaryData("SmoothScroll", saved.data(), 4), 0);
  EXPECT_EQ(saved[0], 254);
  const std::array<unsigned char, 4> zero = {0, 0, 0, 0};
  // The write fails and creates nothing, as ValueExists confirms.
  EXPECT_FALSE(desktop.WriteBinaryData("SmoothScroll", zero.data(), 4));
  EXPECT_FALSE(desktop.ValueExists("SmoothScroll"));
}

TEST_F(Registry, OpenKeyCreatesOnlyWhenAskedAndResolvesRelativePaths) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Tunebarn", false));
  EXPECT_FALSE(std::filesystem::exists(StoreFile()));
  ASSERT_TRUE(reg.OpenKey("Software\\Tunebarn", true));
  ASSERT_TRUE(reg.WriteInteger("Here", 1));
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  // The doubled backslash makes an empty component, which is refused even with create.
  EXPECT_FALSE(reg.OpenKey("A\\\\B", true));
  EXPECT_TRUE(reg.ValueExists("Here")) << "a failed open must leave the open key alone";
  // A path without a leading backslash is taken relative to the open key, here giving
  // Software\Tunebarn\Player.
  ASSERT_TRUE(reg.OpenKey("Player", true)); // below the open key
  ASSERT_TRUE(reg.WriteInteger("Deep", 2));
  reg.CloseKey();
  // After CloseKey no key is open, so the value just written is not found.
  EXPECT_FALSE(reg.ValueExists("Deep"));

  TRegistry other;
  ASSERT_TRUE(other.OpenKey("Software\\Tunebarn\\Player", false));
  EXPECT_EQ(other.ReadInteger("Deep"), 2);
  // Values belong to one key only; the parent's Here is not visible from Player.
  EXPECT_FALSE(other.ValueExists("Here"));
  ASSERT_TRUE(other.OpenKey("\\Software", false)); // exists through the keys below it
  // A leading backslash makes the path absolute again although other has Software open.
  EXPECT_TRUE(other.OpenKey("\\Software\\Tunebarn\\Empty", true));
  TRegistry again;
  EXPECT_TRUE(again.OpenKey("Software\\Tunebarn\\Empty", false)) << "an empty key is kept";
}

TEST_F(Registry, NamesAndTextsWithTheFilesSyntaxRoundTrip) {
  // The texts hold characters that could matter in a line-based file: '=', brackets, '#', '%',
  // line breaks, a tab, edge spaces, a backslash, UTF-8, a type-like prefix and an embedded NUL,
  // which the length 8 keeps in the std::string.
  const std::vector<std::string> texts = {
      "", "a=b", "[key]", "]", "#comment", "50%", "%41", "line1\r\nline2", "tab\there", " spaced ",
      "back\\slash", "Caf\xC3\xA9", "sz:x", std::string("nul\0byte", 8)};
  for (const std::string& text : texts) {
    // A fresh writer per text has only Software\Tunebarn open, so the relative OpenKey below
    // always lands directly under it.
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\Tunebarn", true));
    ASSERT_TRUE(writer.WriteString(text, text)) << text;
    // An empty text or one with a backslash would not be a single key name, so it is used only as
    // a value name.
    if (!text.empty() && text.find('\\') == std::string::npos) {
      ASSERT_TRUE(writer.OpenKey(text, true)) << text;
      ASSERT_TRUE(writer.WriteString("v", text));
    }
  }
  TRegistry reader;
  for (const std::string& text : texts) {
    // Reopened each time with an absolute path because the relative open below moves the reader
    // into the text's subkey.
    ASSERT_TRUE(reader.OpenKey("\\Software\\Tunebarn", false));
    EXPECT_EQ(reader.ReadString(text), text);
    if (!text.empty() && text.find('\\') == std::string::npos) {
      ASSERT_TRUE(reader.OpenKey(text, false)) << text;
      EXPECT_EQ(reader.ReadString("v"), text);
    }
  }
}

TEST_F(Registry, ReadsRefuseWrongTypesAndBuffersTooSmall) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Tunebarn", true));
  const TBytes blob(8, 0x11);
  ASSERT_TRUE(reg.WriteBinaryData("Blob", blob.data(), 8));
  ASSERT_TRUE(reg.WriteString("Text", "t"));
  // The buffer is two bytes longer than asked, so a write past the four allowed would show in
  // bytes 4 and 5.
  TBytes buffer(6, 0xAA);
  // The 8-byte value does not fit in 4, so the read raises rather than returning a part.
  EXPECT_THROW(reg.ReadBinaryData("Blob", buffer.data(), 4), ERegistryException);
  EXPECT_EQ(buffer, TBytes(6, 0xAA)) << "nothing may be written past the buffer";
  EXPECT_THROW(reg.ReadBinaryData("Text", buffer.data(), 6), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Blob"), ERegistryException);
  // A missing integer raises, while a missing string reads as empty.
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadString("Blob"), ERegistryException);
  EXPECT_EQ(reg.ReadString("Missing"), "");
}

TEST_F(Registry, DamagedLinesAreSkippedAndTheFileIsReplacedWhole) {
  std::filesystem::create_directories(StoreDir());
  // Lines end in both CRLF and LF. Orphan and Lost follow an unclosed header and one with an empty
  // component, and must stay out of Software\Tunebarn, while the second Software\Tunebarn header
  // adds to the first.
  testsupport::WriteFileBytes(StoreFile(), "[Software\\Tunebarn]\r\n"
                                           "Good=dword:12\r\n"
                                           "no equals sign\n"
                                           "Bad=dword:twelve\n"
                                           "Odd=hex:ABC\n"
                                           "Escape=sz:%zz\n"
                                           "[broken\n"
                                           "Orphan=dword:1\n"
                                           "[Software\\\\Empty component]\n"
                                           "Lost=dword:2\n"
                                           "[Software\\Tunebarn]\n"
                                           "Also=sz:kept\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Tunebarn", false));
  EXPECT_EQ(reg.ReadInteger("Good"), 12);
  EXPECT_EQ(reg.ReadString("Also"), "kept");
  // Each damaged line is dropped on its own; the good lines around them still load.
  for (const char* name : {"Bad", "Odd", "Escape", "Orphan", "Lost"})
    EXPECT_FALSE(reg.ValueExists(name)) << name;

  // This write rewrites the store, which must leave only registry.txt and keep the values already
  // read from the old file.
  ASSERT_TRUE(reg.WriteInteger("New", 3));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(StoreDir()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"registry.txt"}) << "no temporary file may stay";
  TRegistry again;
  ASSERT_TRUE(again.OpenKey("Software\\Tunebarn", false));
  EXPECT_EQ(again.ReadInteger("Good"), 12);
  EXPECT_EQ(again.ReadInteger("New"), 3);
}

// A store that is a named pipe cannot be read, so it is neither waited on
// nor replaced by a write.
TEST_F(Registry, AStoreThatIsANamedPipeIsRefusedAtOnce) {
  std::filesystem::create_directories(StoreDir());
  ASSERT_EQ(::mkfifo(StoreFile().c_str(), 0600), 0);
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Tunebarn", true));
  // The fifo is still there after the failed open, so nothing replaced it.
  EXPECT_TRUE(std::filesystem::is_fifo(StoreFile()));
}

TEST_F(Registry, OtherRootsHoldNothing) {
  TRegistry reg;
  // HKEY_LOCAL_MACHINE holds no keys here, and creating one is refused.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey("Software", true));
  // With no key open the write returns false rather than raising.
  EXPECT_FALSE(reg.WriteInteger("X", 1));
}

TEST(RegistryLocation, DefaultsToTheUsersConfigFolder) {
  testsupport::TempDir temp;
  // nullopt unsets the variable, so the store falls back to a Tunebarn folder under
  // XDG_CONFIG_HOME.
  TEnvOverride file("TUNEBARN_REGISTRY_FILE", std::nullopt);
  TEnvOverride config("XDG_CONFIG_HOME", temp.Path().string());
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software", true));
  EXPECT_TRUE(std::filesystem::exists(temp.Path() / "Tunebarn" / "registry.txt"));
}
