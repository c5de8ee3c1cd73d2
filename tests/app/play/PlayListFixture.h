/*
 * Builds a library in a temporary folder and a playlist over it, and turns every callback the
 * playlist makes into a string the tests compare: temporary messages with their seconds, events,
 * list and item changes, show or select requests and stop requests. Record fills a zeroed record
 * with the few fields a test names. Install hands such records to the library, and AddAll or
 * AddKeys then put them on the playlist. Keys and States read the playlist back in its order.
 */
#pragma once
// A small library and a playlist on it, with the playlist's notices
// recorded, for the playlist suites.

#include "app/library/NewRecord.h"
#include "app/play/PlayList.h"
#include "platform/rtl/StringList.h"
#include "support/RecordFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testplay {

// The fields a test sets in a record; by default a track plays 185000 (shown as 3:03), has no
// track artist and is available.
struct TRecordFields {
  std::string Artist;
  std::string Album;
  std::string Track;
  std::string Key;
  std::string PlayTime = "185000";
  std::string TrackArtist = "";
  std::string Available = "y";
};

// A whole 34-field record.
inline std::string Record(const TRecordFields& fields) {
  // Every field not set here keeps the value ZeroRecordFields gives it; the path is always /m and
  // the comment always empty.
  std::vector<std::string> f = testsupport::ZeroRecordFields();
  f[rfAlbArt] = fields.Artist;
  f[rfAlbum] = fields.Album;
  f[rfTrack] = fields.Track;
  f[rfAvailable] = fields.Available;
  f[rfKey] = fields.Key;
  f[rfTrkArt] = fields.TrackArtist;
  f[rfPath] = "/m";
  f[rfPlayTime] = fields.PlayTime;
  f[rfComment] = "";
  return testsupport::JoinRecordFields(f);
}

// n records "Artist A/Album B/NNNNNN Title NNNNNN", keys "Album/NNNNNN.mp3",
// in library order.
inline std::vector<std::string> NumberedRecords(std::int32_t n) {
  std::vector<std::string> records;
  records.reserve(static_cast<std::size_t>(n));
  // Six digits with leading zeros make the text order of keys and titles match the numeric order
  // for up to 999999 records.
  char number[16];
  for (std::int32_t i = 0; i < n; ++i) {
    std::snprintf(number, sizeof number, "%06d", i);
    records.push_back(Record({"Artist", "Album", std::string(number) + " Title " + number,
                              std::string("Album/") + number + ".mp3"}));
  }
  return records;
}

// A record test that accepts every record; the add tests treat 1 as passing and 0 or 3 as not.
inline std::int32_t PassAll(std::int32_t) { return 1; }

class PlayListFixture : public ::testing::Test {
protected:
  PlayListFixture() {
    // Each temporary message is kept as text@seconds, so one comparison checks both, e.g.
    // "Playlist cleared@2".
    List.OnTempMessage = [this](const std::string& text, std::int32_t seconds) {
      Messages.push_back(text + "@" + std::to_string(seconds));
    };
    List.OnEvent = [this](const std::string& text) { Events.push_back(text); };
    List.OnListChanged = [this] { Notices.push_back("list"); };
    List.OnItemChanged = [this](std::int32_t i) { Notices.push_back("item " + std::to_string(i)); };
    List.OnShowItem = [this](std::int32_t i, bool select) {
      Notices.push_back((select ? "select " : "show ") + std::to_string(i));
    };
    List.OnStopPlaying = [this](std::int32_t fade) { Stops.push_back(fade); };
  }

  // The library takes the list; a refused install ends the test at once, since ASSERT in a void
  // function returns.
  void Install(const std::vector<std::string>& records) {
    auto list = std::make_unique<TStringList>();
    list->BeginUpdate();
    for (const std::string& r : records) list->Add(r);
    list->EndUpdate();
    ASSERT_TRUE(Library.InstallRecords(std::move(list)));
  }

  // Every record of the library, in its order.
  void AddAll(const std::string& name = "All") {
    // The range is inclusive, from record 0 to RecordCount() - 1, with weight 1.
    List.AddItemsToPlayList(name, 0, 1, Library.RecordCount() - 1, PassAll);
  }
  // The record whose key is exactly key (the key index would give the first
  // of keys equal without regard to case); -1 none.
  std::int32_t RecordOf(const std::string& key) const {
    for (std::int32_t i = 0; i < Library.RecordCount(); ++i)
      if (FieldView(Library.Database()[i], rfKey) == key) return i;
    return -1;
  }
  // These records, in this order.
  void AddKeys(const std::vector<std::string>& keys) {
    // RecordOf gives -1 for an unknown key; if the add is refused, the assert fails naming that
    // key. The refresh and stats calls then fill the line texts and totals the tests read.
    for (const std::string& key : keys) ASSERT_TRUE(List.AddItemToPlayList(RecordOf(key))) << key;
    List.RefreshPlayListDisplay();
    List.GetPlayListStats();
  }

  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const TPlayListItem& item : List.ItemList()) keys.push_back(item.Key);
    return keys;
  }
  std::vector<int> States() const {
    std::vector<int> states;
    for (const TPlayListItem& item : List.ItemList()) states.push_back(item.State);
    return states;
  }
  void SetStates(const std::vector<TPlayState>& states) {
    for (std::size_t i = 0; i < states.size(); ++i) List.SetItemState(static_cast<std::int32_t>(i), states[i]);
  }
  std::string FileName(const std::string& name) const { return Dir.File(name); }

  testsupport::TempDir Dir;
  // Members are built in declaration order: Dir first, so the folder exists before the library is
  // built on its path, then List, which is built on Library.
  TLibraryDb Library{Dir.Path().string()};
  TPlayList List{Library};
  std::vector<std::string> Messages;
  std::vector<std::string> Events;
  std::vector<std::string> Notices;
  std::vector<std::int32_t> Stops;
};

} // namespace testplay
