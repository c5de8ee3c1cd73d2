// The track information window from its own layout, offscreen, on a small
// library of real MP3 files (one with a tag, two without): what showing a
// record fills in, the database edits and their keys, the boxes, renaming
// genres, the tag side bound to its file, writing a tag, leaving and
// closing, and moving the window by its panels.

#include "app/forms/TrackInfoForm.h"

#include "MainFormFixture.h"
#include "app/library/DbFields.h"
#include "app/library/Id3GenreList.h"
#include "app/library/Id3Tag.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryView.h"
#include "app/library/NewRecord.h"
#include "app/library/TrackEdits.h"
#include "app/play/PlayList.h"
#include "controls/KoButton.h"
#include "controls/KoNumEdt.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StrUtils.h"
#include "support/RecordFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

using controltest::KeyStroke;
using controltest::TFormPtr;
using testsupport::PumpUntil;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// The three record keys are paths below an artist folder; FileOf puts OtherKey under "Artist B"
// and the other two under "Artist A", and each record's rfKey and rfPath are built to match.
constexpr const char* TaggedKey = "Album One/01 First.mp3";
constexpr const char* PlainKey = "Album One/02 Second.mp3";
constexpr const char* OtherKey = "Album Two/01 Other.mp3";
// Genre slots are indexes into the record's type string. MakeRecord sets only slot 13, so every
// record starts as Jazz and not as Blues. The tests reach the boxes through BoxOfSlot, because the
// box order follows the genre names, not the slots.
constexpr std::int32_t JazzSlot = 13;
constexpr std::int32_t BluesSlot = 3;

// Builds one database line from ZeroRecordFields, so any field not assigned here keeps that value.
// The views string has '1' at positions 0 and 2, which the display test reads as ViewBoxes[0] and
// ViewBoxes[2] checked and ViewBoxes[1] not.
std::string MakeRecord(const std::string& artist, const std::string& album, const std::string& track,
                       const std::string& path, const std::string& key) {
  std::vector<std::string> f = testsupport::ZeroRecordFields();
  f[rfAlbArt] = artist;
  f[rfAlbum] = album;
  f[rfTrack] = track;
  f[rfAvailable] = "y";
  f[rfKey] = key;
  f[rfViews] = "10100000000000000000000000000000";
  // One character per genre slot, all '0' except Jazz. The record keeps its genres by slot, which
  // is why renaming Jazz later leaves the record's '1' at position 13.
  std::string type(GenreSlotCount, '0');
  type[JazzSlot] = '1';
  f[rfType] = type;
  // These letters choose the radio buttons the display test expects: 'f' checks TempoF and 's'
  // checks LoudnessS.
  f[rfTempo] = "f";
  f[rfLoud] = "s";
  // 'n' goes with an album artist that has no comma; the album-artist test shows that a comma
  // turns this field to 'y' and a plain name turns it back to 'n'.
  f[rfXSurname] = "n";
  // With no track artist, Artist2Edit shows the album artist, as the display test checks.
  f[rfTrkArt] = "";
  f[rfPath] = path;
  f[rfYear] = "1987";
  f[rfComment] = "Kept";
  return testsupport::JoinRecordFields(f);
}

// The tag appended after the tagged file's audio. The display test reads each value back in the
// tag-side edits, and it also reads genre number 8 as the index chosen in ID3GenreSelect.
TId3Fields TaggedFields() {
  TId3Fields fields;
  fields.Title = "Tagged Title";
  fields.Artist = "Tag Artist";
  fields.Album = "Tag Album";
  fields.Year = "1999";
  fields.Comment = "Tag comment";
  fields.Track = 7;
  fields.GenreNumber = 8;
  return fields;
}

// EncodeId3Tag gives a fixed block of KoID3TagSize bytes; it is copied into a string so it can be
// appended to the audio bytes, and LastTagOf later cuts the same number of bytes off the end.
std::string TagBytes(const TId3Fields& fields) {
  const TKoID3Tag tag = EncodeId3Tag(fields);
  return std::string(tag.begin(), tag.end());
}

// The keys as the window system delivers them to a control.
void Type(TControl* control, const std::string& text) {
  // Each character is sent as the key code plus its text. '|' and space have their own Qt keys.
  // Letters are upper-cased, because Qt's letter key codes are the upper-case character codes, and
  // digits already equal their key codes.
  for (const char c : text) {
    const int key = c == '|' ? Qt::Key_Bar : c == ' ' ? Qt::Key_Space : std::toupper(static_cast<unsigned char>(c));
    KeyStroke(control, key, QString(QChar(c)));
  }
}

// Typed after the text the edit holds (the focus arriving selects it all).
void Append(TControl* control, const std::string& text) {
  // End comes first because the focus arriving selects the whole text; without it the typed text
  // would replace the text instead of following it.
  KeyStroke(control, Qt::Key_End);
  Type(control, text);
}

// Each test gets a fresh temporary library of three records over three real MP3 files, plus a
// track window bound to it. Every outward call the window makes is written into Calls, Events or
// Marks as text, so a test compares what the window asked of the main window.
class TrackInfoFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The fixture audio is kept in Music so the write tests can check the file size before and
    // after a tag, and check that the audio bytes are left untouched.
    Music = ReadFileBytes(testsupport::Fixture("cbr-mono-44k-noxing.mp3"));
    // Only the tagged file ends in a tag; the two plain files hold the audio alone, so they show
    // the no-tag side.
    WriteFileBytes(FileOf(TaggedKey), Music + TagBytes(TaggedFields()));
    WriteFileBytes(FileOf(PlainKey), Music);
    WriteFileBytes(FileOf(OtherKey), Music);
    Library.OpenDB();
    auto records = std::make_unique<TStringList>();
    records->Add(MakeRecord("Artist A", "Album One", "01 First", ArtistFolder("Artist A"), TaggedKey));
    records->Add(MakeRecord("Artist A", "Album One", "02 Second", ArtistFolder("Artist A"), PlainKey));
    records->Add(MakeRecord("Artist B", "Album Two", "01 Other", ArtistFolder("Artist B"), OtherKey));
    ASSERT_TRUE(Library.InstallRecords(std::move(records)));
    // Clearing the changed flag after the install lets later tests check that an edit which writes
    // nothing leaves Changed() false.
    Library.SetChanged(false);
    // Views are numbered from 1, and ViewBoxes[1] shows view 2 ("Party"). "Rock & Roll" checks the
    // doubled ampersand in a box caption.
    Names.SetName(1, "All");
    Names.SetName(2, "Party");
    Names.SetName(3, "Rock & Roll");

    // The form is built from its own layout and then wired by hand: the library, view, genres and
    // names it edits, and the genre names read beside the program.
    Form.reset(new TTrackInfoForm(Application));
    Form->AfterConstruction();
    Form->Library = &Library;
    Form->View = &View;
    Form->Genres = &Genres;
    Form->ViewNames = &Names;
    Form->Id3GenreNames = ReadId3GenreNames(ProgramDir());
    // Each callback only notes its call as text, so a test can compare the order of calls; for
    // example, the album-artist edit expects two "lines" entries, then "recaption 0", then
    // "retitle".
    Form->OnRefreshPlayListLines = [this](const std::string& key) { Calls.push_back("lines " + key); };
    Form->OnRecaptionList = [this](TLibraryListKind list) { Calls.push_back("recaption " + std::to_string(list)); };
    Form->OnRetitlePlayer = [this] { Calls.push_back("retitle"); };
    // Besides being noted, each load sorts the library, so after the Sort button or a close that
    // needs a sort, the records stand in sorted order and at new indexes.
    Form->OnLoadView = [this] {
      Calls.push_back("load view");
      Library.Sortdb();
    };
    // The seconds go into the text too: the sort gives "message <sorting text> 999" and then
    // "message Thanks ! 3".
    Form->OnTemporaryMessage = [this](const std::string& text, std::int32_t seconds) {
      Calls.push_back("message " + text + " " + std::to_string(seconds));
    };
    Form->OnRecordEvent = [this](const std::string& text) { Events.push_back(text); };
    Form->OnViewNamesChanged = [this] { Calls.push_back("view names"); };
    // The opener goes in as its number; "focus opener 1" is what the tests expect after a window
    // shown from the track list.
    Form->OnFocusOpener = [this](TTrackInfoOpener opener) { Calls.push_back("focus opener " + std::to_string(opener)); };
    Form->OnSecondaryActive = [this](bool active) { Marks.push_back(active); };
    Form->OnHelpKey = [this] { Calls.push_back("help"); };
  }
  // Answer and some tests install a dialog seam that captures this fixture's members, so it is
  // removed before they go away.
  void TearDown() override { SetDialogSeam(nullptr); }

  std::string ArtistFolder(const std::string& artist) const { return (Dir.Path() / artist).string(); }
  // Creates the artist folder as a side effect, so a caller can write the file at once; even reads
  // through LastTagOf create it.
  std::string FileOf(const std::string& key) const {
    const std::string artist = key == OtherKey ? "Artist B" : "Artist A";
    const std::filesystem::path file = Dir.Path() / artist / key;
    std::filesystem::create_directories(file.parent_path());
    return file.string();
  }
  std::string Field(const std::string& key, std::int32_t n) const {
    const std::int32_t index = Library.dbKeyToIndex(key);
    return index < 0 ? "<none>" : GetField(Library.Database()[index], n);
  }
  std::int32_t IndexOf(const std::string& key) const { return Library.dbKeyToIndex(key); }

  // Offscreen, a window hidden while it was active is not made active by
  // its next showing until another window has been active meanwhile.
  void ActivateAnotherWindow() {
    // A small form from its own layout text. Showing it and waiting until it is active takes the
    // activation from the track window, which also runs the track window's deactivation.
    TFormPtr<TForm> other = controltest::MakeForm("object Other: TForm\n  Width = 60\n  Height = 40\nend\n");
    other->Show();
    ASSERT_TRUE(PumpUntil([&other] { return other->Active(); }));
    // Hidden again, so that only the track window's next showing takes the activation.
    other->Hide();
  }
  // Waits for the activation because the window's deactivation and the later Show calls depend on
  // it. An ASSERT inside a helper only ends the helper, so the calling test carries on after a
  // failure here.
  void Show(const std::string& key, TTrackInfoOpener opener = toTrackList) {
    Form->DisplayTrackInfo(opener, key);
    ASSERT_TRUE(PumpUntil([this] { return Form->Active(); }));
  }
  void Focus(TWinControl* control) {
    control->SetFocus();
    ASSERT_TRUE(PumpUntil([control] { return control->Focused(); }));
  }
  // Answers the window's question and notes it.
  void Answer(TModalResult answer) {
    // This replaces any earlier seam, so the last Answer decides every later question until
    // TearDown.
    SetDialogSeam([this, answer](const TDialogRecord& dialog) {
      Questions.push_back(dialog.Text);
      return answer;
    });
  }
  // The tag is the file's last KoID3TagSize bytes. A shorter file gives an empty string, and
  // TagFieldsOf then copies nothing into its zero-initialised block.
  std::string LastTagOf(const std::string& key) const {
    const std::string bytes = ReadFileBytes(FileOf(key));
    return bytes.size() < KoID3TagSize ? std::string() : bytes.substr(bytes.size() - KoID3TagSize);
  }
  TId3Fields TagFieldsOf(const std::string& key) const {
    const std::string last = LastTagOf(key);
    TKoID3Tag tag{};
    std::copy(last.begin(), last.end(), tag.begin());
    return DecodeId3Tag(tag);
  }
  // Boxes are ordered by genre name, so the box for a slot comes from the genre list, and it
  // changes when a rename re-sorts the names.
  std::int32_t BoxOfSlot(std::int32_t slot) const { return Genres.PositionOfSlot(slot); }

  // Members are built in declaration order: Library needs Dir's path and View needs Library. Form
  // is declared last, so it is destroyed first, before the library and lists it points to.
  TempDir Dir;
  std::string Music;
  TLibraryDb Library{Dir.Path().string()};
  TLibraryView View{Library};
  TGenreList Genres;
  TViewNames Names;
  std::vector<std::string> Calls;
  std::vector<std::string> Events;
  std::vector<bool> Marks;
  std::vector<std::string> Questions;
  TFormPtr<TTrackInfoForm> Form;
};

TEST_F(TrackInfoFormTest, TextsPlacementAndTheTrackNumbersATagCanHold) {
  EXPECT_EQ(Form->Caption(), "Edit Track Information");
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->Left(), 30);
  // The window is placed by its bottom edge, so the check adds Top and Height instead of comparing
  // Top alone.
  EXPECT_EQ(Form->Top() + Form->Height(), Screen->Height() - 40) << "its bottom 40 pixels above the screen's";
  EXPECT_EQ(Form->DBPanel->Caption(), "Tunebarn Database Information ");
  EXPECT_EQ(Form->ViewsLabel->Caption(), "Library Views for this Track ");
  EXPECT_EQ(Form->TagPanel->Caption(), "MPEG File ID3 Tag Information ");
  EXPECT_EQ(Form->CopyDBToID3Btn->Caption(), "Copy DB Info to ID3 Tag");
  EXPECT_EQ(Form->CloseMusicTypeBtn->Caption(), "Close");
  EXPECT_EQ(Form->SortDBBtn->Caption(), "Sort Database");
  EXPECT_FALSE(Form->SortDBBtn->Enabled());
  EXPECT_NE(Form->Genre->Hint().find("Tunebarn"), std::string::npos);
  // These limits are the sizes of the ID3v1 text fields; the comment is 28 rather than 30 because
  // the track number takes the last bytes of that field.
  for (TEdit* edit : {Form->ID3TrackEdit, Form->ID3ArtistEdit, Form->ID3AlbumEdit}) EXPECT_EQ(edit->MaxLength(), 30);
  EXPECT_EQ(Form->ID3CommentEdit->MaxLength(), 28);
  EXPECT_EQ(Form->ID3YearEdit->MaxLength(), 4);
  EXPECT_EQ(Form->KoYearEdit->MaxLength(), 4);

  // Three digits, up to 255: a track number beyond 99 stays as typed.
  Show(PlainKey);
  // Each pass selects all, types, and then moves the focus away so the edit's exit takes effect.
  // "256" is kept as "255", the largest value the tag's single track byte holds.
  EXPECT_EQ(Form->ID3TrackNoEdit->MaxLength(), 3);
  for (const auto& [typed, kept] : {std::pair{"200", "200"}, std::pair{"255", "255"}, std::pair{"256", "255"}}) {
    Focus(Form->ID3TrackNoEdit);
    Form->ID3TrackNoEdit->SelectAll();
    Type(Form->ID3TrackNoEdit, typed);
    Focus(Form->ID3YearEdit);
    EXPECT_EQ(Form->ID3TrackNoEdit->Text(), kept) << typed;
  }
}

TEST_F(TrackInfoFormTest, ShowingFillsBothSidesAndAPictureShowsThem) {
  Show(TaggedKey);
  EXPECT_EQ(Form->Key(), TaggedKey);
  // With nothing focused, no edit has taken an entry text yet, so nothing can be written by a
  // focus change until the user picks a control.
  EXPECT_EQ(Form->ActiveControl(), nullptr) << "showing focuses nothing";
  EXPECT_EQ(Form->TrackEdit->Text(), "01 First");
  EXPECT_EQ(Form->Artist1Edit->Text(), "Artist A");
  EXPECT_EQ(Form->Artist2Edit->Text(), "Artist A") << "no track artist: the album's";
  EXPECT_EQ(Form->AlbumEdit->Text(), "Album One");
  EXPECT_EQ(Form->CommentEdit->Text(), "Kept");
  EXPECT_EQ(Form->KoYearEdit->Text(), "1987");
  EXPECT_TRUE(Form->GenreBoxes[BoxOfSlot(JazzSlot)]->Checked());
  EXPECT_EQ(Form->GenreBoxes[BoxOfSlot(JazzSlot)]->Caption(), "Jazz");
  EXPECT_FALSE(Form->GenreBoxes[BoxOfSlot(BluesSlot)]->Checked());
  // Slot 24 has no genre name, so its box shows the caption for an unnamed box.
  EXPECT_EQ(Form->GenreBoxes[BoxOfSlot(24)]->Caption(), UnnamedBoxCaption);
  EXPECT_TRUE(Form->ViewBoxes[0]->Checked());
  EXPECT_FALSE(Form->ViewBoxes[1]->Checked());
  EXPECT_TRUE(Form->ViewBoxes[2]->Checked());
  // The stored name "Rock & Roll" shows with "&&" because a single '&' in a caption marks an
  // accelerator key.
  EXPECT_EQ(Form->ViewBoxes[2]->Caption(), "Rock && Roll");
  // Only views 1 to 3 were named in SetUp, so the box for view 6 shows the unnamed caption.
  EXPECT_EQ(Form->ViewBoxes[5]->Caption(), UnnamedBoxCaption);
  EXPECT_TRUE(Form->TempoF->Checked());
  EXPECT_FALSE(Form->TempoM->Checked());
  EXPECT_TRUE(Form->LoudnessS->Checked());

  // The tag side: the tag's fields, its genre by number and name.
  EXPECT_TRUE(Form->HasTag());
  EXPECT_EQ(Form->TagFile(), FileOf(TaggedKey));
  EXPECT_EQ(Form->ID3TrackEdit->Text(), "Tagged Title");
  EXPECT_EQ(Form->ID3ArtistEdit->Text(), "Tag Artist");
  EXPECT_EQ(Form->ID3AlbumEdit->Text(), "Tag Album");
  EXPECT_EQ(Form->ID3CommentEdit->Text(), "Tag comment");
  EXPECT_EQ(Form->ID3YearEdit->Text(), "1999");
  EXPECT_EQ(Form->ID3TrackNoEdit->Text(), "7");
  EXPECT_EQ(Form->ID3GenreNumber->Caption(), "8");
  ASSERT_GT(Form->ID3GenreSelect->Items()->Count(), 8);
  // The genre list index equals the genre number: number 8 selects item 8, which is why the list
  // must hold more than 8 items.
  EXPECT_EQ(Form->ID3GenreSelect->ItemIndex(), 8);
  EXPECT_EQ(Form->AppendAddBtn->Caption(), UpdateTagCaption);
  EXPECT_EQ(Form->TagMsg->Caption(), "");
  EXPECT_NE(Form->MPEGFileName->Caption().find("01 First.mp3"), std::string::npos);
  EXPECT_FALSE(Form->TagEdited());
  // Pictures of the whole window for the two records must differ, which checks that the tag side
  // is drawn anew and not only set in the model.
  const QImage tagged = controltest::Grab(Form.get());

  Show(PlainKey);
  EXPECT_FALSE(Form->HasTag());
  EXPECT_EQ(Form->TagMsg->Caption(), TrackInfoNoTagText);
  EXPECT_EQ(Form->AppendAddBtn->Caption(), AppendTagCaption);
  for (TEdit* edit : {Form->ID3TrackEdit, Form->ID3ArtistEdit, Form->ID3AlbumEdit, Form->ID3CommentEdit,
                      Form->ID3YearEdit, static_cast<TEdit*>(Form->ID3TrackNoEdit)})
    EXPECT_EQ(edit->Text(), "") << edit->Name();
  EXPECT_EQ(Form->ID3GenreNumber->Caption(), "");
  // With no tag, the genre box shows the undefined genre's name and the number label stays empty.
  EXPECT_EQ(Form->ID3GenreSelect->Text(), Id3UndefinedGenre);
  const QImage plain = controltest::Grab(Form.get());
  EXPECT_NE(tagged, plain);

  // For a human look: TUNEBARN_FORM_SHOTS names a folder for the pictures.
  if (const char* shots = std::getenv("TUNEBARN_FORM_SHOTS")) {
    // The pictures are saved only when the variable is set; a failed save fails the test.
    EXPECT_TRUE(tagged.save(QString::fromStdString(std::string(shots) + "/TrackInfoTagged.png"), "PNG"));
    EXPECT_TRUE(plain.save(QString::fromStdString(std::string(shots) + "/TrackInfoPlain.png"), "PNG"));
  }
}

TEST_F(TrackInfoFormTest, AnAlbumArtistEditGoesOverTheAlbumTrimmedWithItsCommaFieldAndItsKeysRefreshed) {
  // Makes PlainKey the loaded track. The edit goes over the whole album, which includes that
  // track, and Calls ends with "retitle".
  Library.SetCurrentKey(PlainKey);
  Library.SetCurrentLine(IndexOf(PlainKey));
  Show(TaggedKey);
  Focus(Form->Artist1Edit);
  Form->Artist1Edit->SelectAll();
  // Blanks on both sides are typed so the check below can show that the stored name is trimmed.
  Type(Form->Artist1Edit, "  Quartet, Harbour  ");
  EXPECT_EQ(Field(TaggedKey, rfAlbArt), "Artist A") << "written when the edit is left";
  Focus(Form->AlbumEdit);
  // Both tracks of Album One take the new artist, and the comma sets rfXSurname to 'y'.
  for (const char* key : {TaggedKey, PlainKey}) {
    EXPECT_EQ(Field(key, rfAlbArt), "Quartet, Harbour") << key;
    EXPECT_EQ(Field(key, rfXSurname), "y") << key;
  }
  // The other album's record is left alone: the edit covers only the run of the album shown.
  EXPECT_EQ(Field(OtherKey, rfAlbArt), "Artist B");
  EXPECT_EQ(Form->Artist1Edit->Text(), "Quartet, Harbour");
  EXPECT_EQ(Form->Artist2Edit->Text(), "Quartet, Harbour") << "a track without its own artist shows the album's";
  EXPECT_TRUE(Library.Changed());
  EXPECT_TRUE(Library.ResortNeeded());
  EXPECT_TRUE(Form->SortDBBtn->Enabled());
  // One "lines" call per record of the album, in index order, then the track list's recaption
  // (list kind 0), then the player's title.
  EXPECT_EQ(Calls, (std::vector<std::string>{"lines " + std::string(TaggedKey), "lines " + std::string(PlainKey),
                                             "recaption 0", "retitle"}));

  // Back to a name without a comma: field 14 follows it.
  Calls.clear();
  Focus(Form->Artist1Edit);
  Form->Artist1Edit->SelectAll();
  Type(Form->Artist1Edit, "  X  ");
  Focus(Form->AlbumEdit);
  for (const char* key : {TaggedKey, PlainKey}) {
    EXPECT_EQ(Field(key, rfAlbArt), "X") << key;
    EXPECT_EQ(Field(key, rfXSurname), "n") << key;
  }

  // Emptied: the whole album gets the no-name text.
  Focus(Form->Artist1Edit);
  // Clear empties the edit while it keeps the focus, and leaving it writes the no-name text to
  // every record of the album and to the edit.
  Form->Artist1Edit->Clear();
  Focus(Form->AlbumEdit);
  EXPECT_EQ(Field(PlainKey, rfAlbArt), NoArtistNameText);
  EXPECT_EQ(Form->Artist1Edit->Text(), NoArtistNameText);
}

// Only a new album artist moves an album among the artists: album and
// title edits are written but neither enable "Sort Database" nor make the
// close sort and reload the library, as they used to for nothing.
TEST_F(TrackInfoFormTest, OnlyAnAlbumArtistEditAsksForASort) {
  Show(TaggedKey);
  // Each edit gets " II" appended and is then left, so the write happens; neither edit may set the
  // resort flag or enable the Sort button.
  for (TEdit* edit : {Form->AlbumEdit, Form->TrackEdit}) {
    SCOPED_TRACE(edit->Name());
    Focus(edit);
    Append(edit, " II");
    Focus(Form->CommentEdit);
    EXPECT_NE(Field(TaggedKey, edit == Form->AlbumEdit ? rfAlbum : rfTrack).find(" II"), std::string::npos);
    EXPECT_FALSE(Library.ResortNeeded());
    EXPECT_FALSE(Form->SortDBBtn->Enabled());
  }
  Calls.clear();
  Form->CloseMusicTypeBtn->Click();
  // With no sort pending, the close only gives the focus back to the opener, the track list (1).
  EXPECT_EQ(Calls, std::vector<std::string>{"focus opener 1"}) << "no sort, no reload";

  // Needed so that the next showing is made active offscreen; see ActivateAnotherWindow.
  ActivateAnotherWindow();
  Show(TaggedKey);
  Focus(Form->Artist1Edit);
  Append(Form->Artist1Edit, " II");
  Focus(Form->CommentEdit);
  EXPECT_TRUE(Library.ResortNeeded());
  EXPECT_TRUE(Form->SortDBBtn->Enabled());
}

// During library work (a sort, a scan) a comment waits for the work and is
// written when it returns; an album name, which goes over the album's run,
// is refused with a message and the box shows what is stored. Both used to
// be dropped without a word.
TEST_F(TrackInfoFormTest, EditsDuringLibraryWorkWaitForItOrAreRefusedAloud) {
  Show(TaggedKey);
  {
    // The library counts as busy for as long as this work object lives, which is up to the closing
    // brace.
    TLibraryDb::TWork work(Library);
    Focus(Form->CommentEdit);
    Form->CommentEdit->SelectAll();
    Type(Form->CommentEdit, "Late");
    Focus(Form->Artist1Edit);
    Form->Artist1Edit->SelectAll();
    Type(Form->Artist1Edit, "Someone");
    Calls.clear();
    Focus(Form->AlbumEdit);
    // The album-artist write is refused while the work runs: the edit goes back to the stored
    // name, and a four-second message says why.
    EXPECT_EQ(Form->Artist1Edit->Text(), "Artist A");
    EXPECT_EQ(Calls, (std::vector<std::string>{"message " + std::string(SortingDatabaseText) + " 4"}));
    // The comment stays in its edit, and its write waits until the work ends.
    EXPECT_EQ(Form->CommentEdit->Text(), "Late");
  }
  // Checked after the brace: the work's end let the waiting comment through, while the refused
  // artist stays as stored.
  EXPECT_EQ(Field(TaggedKey, rfComment), "Late");
  EXPECT_EQ(Field(TaggedKey, rfAlbArt), "Artist A");
}

TEST_F(TrackInfoFormTest, EditKeysRefuseTheSeparatorMoveOnWithEnterRestoreWithEscAndAnUnchangedTextWritesNothing) {
  Show(TaggedKey);
  Focus(Form->TrackEdit);
  // The edit refuses '|' as it is typed, so " a|b" arrives as " ab".
  Append(Form->TrackEdit, " a|b");
  EXPECT_EQ(Form->TrackEdit->Text(), "01 First ab") << "\"|\" is refused";
  EXPECT_TRUE(Form->EditPending());
  // Esc goes back to the text the edit held when it took the focus and drops what was typed.
  KeyStroke(Form->TrackEdit, Qt::Key_Escape);
  EXPECT_EQ(Form->TrackEdit->Text(), "01 First") << "Esc restores the text it was entered with";

  // Only trailing blanks: the trimmed text is the same, nothing is written.
  Append(Form->TrackEdit, "  ");
  KeyStroke(Form->TrackEdit, Qt::Key_Return);
  EXPECT_TRUE(Form->CommentEdit->Focused()) << "Enter moves to the next control";
  EXPECT_FALSE(Library.Changed());
  EXPECT_EQ(Field(TaggedKey, rfTrack), "01 First");

  // A real change is written as it is left by Enter; an emptied title shows "00 No Title".
  Append(Form->CommentEdit, " more");
  KeyStroke(Form->CommentEdit, Qt::Key_Return);
  EXPECT_EQ(Field(TaggedKey, rfComment), "Kept more");
  Focus(Form->TrackEdit);
  Form->TrackEdit->Clear();
  // An emptied title is stored empty, while the edit shows the no-title text in its place.
  KeyStroke(Form->TrackEdit, Qt::Key_Return);
  EXPECT_EQ(Field(TaggedKey, rfTrack), "");
  EXPECT_EQ(Form->TrackEdit->Text(), NoTitleText);
}

// Leaving the window (another of the program's windows becomes active)
// gives no exit to the focused edit: its text is written first, then the
// tag's question is asked.
TEST_F(TrackInfoFormTest, LeavingTheWindowWritesTheFocusedEditBeforeTheTagQuestion) {
  Show(TaggedKey);
  // Setting a tag edit's text from code is enough to mark the tag as edited.
  Form->ID3CommentEdit->SetText("Changed comment");
  ASSERT_TRUE(Form->TagEdited());
  Focus(Form->TrackEdit);
  Append(Form->TrackEdit, " Live");
  std::string titleAtQuestion;
  // The seam reads the stored title while the question is open, which shows that the focused edit
  // was written before the question.
  SetDialogSeam([&](const TDialogRecord& dialog) {
    Questions.push_back(dialog.Text);
    titleAtQuestion = Field(TaggedKey, rfTrack);
    EXPECT_EQ(dialog.Type, mtWarning);
    EXPECT_EQ(dialog.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    return mrNo;
  });
  ActivateAnotherWindow();
  EXPECT_EQ(Questions, std::vector<std::string>{UnsavedTagQuestion});
  EXPECT_EQ(titleAtQuestion, "01 First Live");
  // Answering No drops the tag edits and leaves the file's tag as it was.
  EXPECT_FALSE(Form->TagEdited()) << "No lets the tag edits go";
  EXPECT_EQ(TagFieldsOf(TaggedKey).Comment, "Tag comment");
  // Losing the activation clears the secondary-window mark: the last mark is false.
  EXPECT_FALSE(Marks.empty());
  EXPECT_FALSE(Marks.back());

  // Nothing pending: leaving again asks nothing and writes nothing more.
  Library.SetChanged(false);
  Form->FormDeactivate(Form.get());
  EXPECT_EQ(Questions.size(), 1u);
  EXPECT_FALSE(Library.Changed());

  // Closing asks once, though the window also loses the activation as it hides.
  Form->ID3CommentEdit->SetText("Changed again");
  Answer(mrYes);
  Form->CloseMusicTypeBtn->Click();
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Questions, (std::vector<std::string>{UnsavedTagQuestion, UnsavedTagQuestion}));
  EXPECT_EQ(TagFieldsOf(TaggedKey).Comment, "Changed again");
}

TEST_F(TrackInfoFormTest, TheBoxesActOnTheUsersToggleByMouseOrKeyAndNeverOnTheProgramsOwn) {
  Show(TaggedKey);
  // The expected type after the Blues box: Jazz from MakeRecord plus Blues.
  const std::int32_t blues = BoxOfSlot(BluesSlot);
  std::string bluesType(GenreSlotCount, '0');
  bluesType[JazzSlot] = '1';
  bluesType[BluesSlot] = '1';
  struct TCase {
    const char* Name;
    TButtonControl* Box;
    std::int32_t Field;
    const char* Written;
  };
  const TCase cases[] = {
      {"genre", Form->GenreBoxes[blues], rfType, bluesType.c_str()},
      {"view", Form->ViewBoxes[1], rfViews, "11100000000000000000000000000000"},
      {"tempo", Form->TempoS, rfTempo, "s"},
      {"loudness", Form->LoudnessL, rfLoud, "l"},
  };
  // Each case runs twice, once by a mouse click and once by Space on the focused box, and both
  // must write the same field.
  for (const bool byKey : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (byKey ? " by Space" : " by mouse"));
      // Showing another record and then this one again reloads every box from the stored record,
      // so each case starts from what is stored.
      Show(OtherKey);
      Show(TaggedKey);
      const std::string before = Field(TaggedKey, c.Field);
      // A check set from code must not write; this is the program setting the boxes, as when a
      // record is shown.
      c.Box->SetChecked(true);
      EXPECT_EQ(Field(TaggedKey, c.Field), before) << "the program's check writes nothing";
      c.Box->SetChecked(false);
      // The unchecking is asserted only for check boxes; a radio button is shown again from the
      // record on the next line in either case.
      if (dynamic_cast<TRadioButton*>(c.Box) == nullptr) {
        ASSERT_EQ(Field(TaggedKey, c.Field), before);
      }
      Show(TaggedKey);
      if (byKey) {
        Focus(c.Box);
        KeyStroke(c.Box, Qt::Key_Space, " ");
      } else {
        // x = 6 lands on the box's indicator, at half its height.
        controltest::Click(c.Box, QPoint(6, c.Box->Height() / 2));
      }
      EXPECT_TRUE(c.Box->Checked());
      EXPECT_EQ(Field(TaggedKey, c.Field), c.Written);
      // Put back for the next case.
      const std::int32_t index = IndexOf(TaggedKey);
      // Puts the field back through SetField, so the next case finds the record as SetUp made it.
      Library.Database().SetString(index, SetField(Library.Database()[index], before, c.Field));
    }
  }
  // View 2 is not the current view, so no toggle so far called for a reload of the view.
  EXPECT_TRUE(Calls.empty()) << "view 2 is not the current view: no reload";

  // A toggle in the current view reloads it.
  View.SetCurrentView(2);
  Show(TaggedKey);
  controltest::Click(Form->ViewBoxes[1], QPoint(6, Form->ViewBoxes[1]->Height() / 2));
  EXPECT_EQ(Calls, std::vector<std::string>{"load view"});
}

TEST_F(TrackInfoFormTest, RenamingJazzKeepsItsSlotMovesItsBoxAndLeavesTheOtherNamesAsTheyWere) {
  Show(TaggedKey);
  const std::int32_t jazz = BoxOfSlot(JazzSlot);
  TCheckBox* jazzBox = Form->GenreBoxes[jazz];
  // A right click opens the caption edit over the box, on the same parent, so it covers only the
  // caption text.
  controltest::Click(jazzBox, QPoint(6, 6), Qt::RightButton);
  ASSERT_TRUE(Form->CaptionEdit->Visible());
  EXPECT_EQ(Form->CaptionEdit->Parent(), jazzBox->Parent());
  // The edit starts 17 pixels to the right of the box's left edge and is 16 pixels narrower, so
  // the check mark stays visible.
  EXPECT_EQ(Form->CaptionEdit->Left(), jazzBox->Left() + 17);
  EXPECT_EQ(Form->CaptionEdit->Top(), jazzBox->Top() - 1);
  EXPECT_EQ(Form->CaptionEdit->Width(), jazzBox->Width() - 16);
  EXPECT_EQ(Form->CaptionEdit->Text(), "Jazz");
  ASSERT_TRUE(PumpUntil([this] { return Form->CaptionEdit->Focused(); }));
  Form->CaptionEdit->SetText("Acid Jazz");
  KeyStroke(Form->CaptionEdit, Qt::Key_Return);

  EXPECT_FALSE(Form->CaptionEdit->Visible());
  // A genre line is the name, then its slot number. The rename keeps slot 13, and the new name now
  // sorts first.
  EXPECT_EQ(Genres.Line(0), "Acid Jazz 13");
  EXPECT_EQ(Form->GenreBoxes[0]->Caption(), "Acid Jazz") << "first by name now";
  // The box that is now first is checked, because the record's type string still has '1' at slot
  // 13.
  EXPECT_TRUE(Form->GenreBoxes[0]->Checked()) << "the record keeps its genre by slot";
  EXPECT_NE(Form->GenreBoxes[jazz]->Caption(), "Jazz");
  EXPECT_FALSE(Form->GenreBoxes[jazz]->Checked());
  EXPECT_EQ(Field(TaggedKey, rfType)[JazzSlot], '1');
  // GetGenreIndex maps a box position to its slot: box 0 now gives slot 13.
  EXPECT_EQ(Form->GetGenreIndex(0), JazzSlot);
  // The other names are left as they were, including the doubled '&' stored for slot 19.
  EXPECT_EQ(Form->GenreBoxes[BoxOfSlot(19)]->Caption(), "R && B");
  EXPECT_EQ(Genres.Line(BoxOfSlot(19)), "R && B 19");

  // Renaming R & B as it reads keeps its "&&"; Esc puts a caption back.
  TCheckBox* rb = Form->GenreBoxes[BoxOfSlot(19)];
  Focus(rb);
  KeyStroke(rb, Qt::Key_F2);
  ASSERT_TRUE(Form->CaptionEdit->Visible());
  // The edit shows the name as it reads, with a single '&'. A second F2 ends the edit with the
  // name unchanged, and the stored line keeps its "&&".
  EXPECT_EQ(Form->CaptionEdit->Text(), "R & B");
  KeyStroke(Form->CaptionEdit, Qt::Key_F2);
  EXPECT_EQ(Genres.Line(BoxOfSlot(19)), "R && B 19");
  controltest::Click(Form->GenreBoxes[0], QPoint(6, 6), Qt::RightButton);
  Form->CaptionEdit->SetText("Gone");
  // Esc hides the edit and stores nothing, so "Gone" never reaches the genre list.
  KeyStroke(Form->CaptionEdit, Qt::Key_Escape);
  EXPECT_FALSE(Form->CaptionEdit->Visible());
  EXPECT_EQ(Genres.Line(0), "Acid Jazz 13");

  // A view: the name goes to the view names and the main window hears of it.
  controltest::Click(Form->ViewBoxes[1], QPoint(6, 6), Qt::RightButton);
  EXPECT_EQ(Form->CaptionEdit->Text(), "Party");
  // View names are stored trimmed and with a single '&'; only the box caption doubles it.
  Form->CaptionEdit->SetText("  Dance & Party  ");
  KeyStroke(Form->CaptionEdit, Qt::Key_Return);
  EXPECT_EQ(Names.Name(2), "Dance & Party");
  EXPECT_EQ(Form->ViewBoxes[1]->Caption(), "Dance && Party");
  EXPECT_EQ(Calls, std::vector<std::string>{"view names"});
}

// The window holds the record by key: a sort while it shows moves the
// record, and later edits still land in it.
TEST_F(TrackInfoFormTest, EditsAfterASortLandInTheRecordShownNotInTheOneNowAtItsOldIndex) {
  Show(PlainKey);
  const std::int32_t oldIndex = IndexOf(PlainKey);
  Focus(Form->Artist1Edit);
  Form->Artist1Edit->SelectAll();
  // "Zeta" sorts after "Artist B", so the sort below must move this record to a new index.
  Type(Form->Artist1Edit, "Zeta");
  Focus(Form->TrackEdit);
  Calls.clear();
  Form->SortDBBtn->Click();
  // The sort shows a long message, loads the view, then thanks the user for three seconds, and it
  // disables the button again.
  EXPECT_EQ(Calls, (std::vector<std::string>{"message " + std::string(SortingDatabaseText) + " 999", "load view",
                                             "message Thanks ! 3"}));
  EXPECT_FALSE(Form->SortDBBtn->Enabled());
  ASSERT_NE(IndexOf(PlainKey), oldIndex);
  // Kept to check that the edits after the sort leave the record now at the old index untouched.
  const std::string recordAtOldIndex = Library.Database()[oldIndex];

  Form->TrackEdit->SelectAll();
  Type(Form->TrackEdit, "02 Renamed");
  Focus(Form->CommentEdit);
  // The clicks go to a genre box and to a tempo button; like the title edit, they must find the
  // record by its key.
  controltest::Click(Form->GenreBoxes[BoxOfSlot(BluesSlot)], QPoint(6, 6));
  controltest::Click(Form->TempoM, QPoint(6, 6));
  EXPECT_EQ(Field(PlainKey, rfTrack), "02 Renamed");
  EXPECT_EQ(Field(PlainKey, rfType)[BluesSlot], '1');
  EXPECT_EQ(Field(PlainKey, rfTempo), "m");
  EXPECT_EQ(Library.Database()[oldIndex], recordAtOldIndex);
}

TEST_F(TrackInfoFormTest, WritingATagAppendsItThenReplacesItAndSaysSo) {
  Show(PlainKey);
  const std::uintmax_t size = Music.size();
  ASSERT_EQ(std::filesystem::file_size(FileOf(PlainKey)), size);
  Form->ID3TrackEdit->SetText("New Title");
  Form->ID3ArtistEdit->SetText("New Artist");
  Form->ID3TrackNoEdit->SetText("200");
  // Setting the index from code does not run the change handler, so the test calls it to fill the
  // number label.
  Form->ID3GenreSelect->SetItemIndex(17);
  Form->ID3GenreSelectChange(Form->ID3GenreSelect);
  EXPECT_EQ(Form->ID3GenreNumber->Caption(), "17");
  EXPECT_TRUE(Form->TagEdited());

  Form->AppendAddBtn->Click();
  // The file had no tag, so the write appends exactly one tag block.
  EXPECT_EQ(std::filesystem::file_size(FileOf(PlainKey)), size + KoID3TagSize) << "appended";
  EXPECT_TRUE(Form->HasTag());
  EXPECT_FALSE(Form->TagEdited());
  EXPECT_EQ(Form->AppendAddBtn->Caption(), UpdateTagCaption);
  EXPECT_EQ(Form->TagMsg->Caption(), TrackInfoUpdatedText);
  TId3Fields written = TagFieldsOf(PlainKey);
  EXPECT_EQ(written.Title, "New Title");
  EXPECT_EQ(written.Artist, "New Artist");
  EXPECT_EQ(written.Track, 200);
  EXPECT_EQ(written.GenreNumber, 17);

  // A second press replaces the tag it just added.
  Form->ID3TrackEdit->SetText("Second Title");
  // The last item is the undefined genre, and it writes genre number 255.
  Form->ID3GenreSelect->SetItemIndex(Form->ID3GenreSelect->Items()->Count() - 1);
  Form->ID3GenreSelectChange(Form->ID3GenreSelect);
  EXPECT_EQ(Form->ID3GenreNumber->Caption(), "255") << "Undefined";
  Form->AppendAddBtn->Click();
  // The second write finds the tag it added and replaces it, so the size stays audio plus one
  // block.
  EXPECT_EQ(std::filesystem::file_size(FileOf(PlainKey)), size + KoID3TagSize) << "replaced";
  written = TagFieldsOf(PlainKey);
  EXPECT_EQ(written.Title, "Second Title");
  EXPECT_EQ(written.GenreNumber, 255);
  // The audio before the tag is byte for byte as it was.
  EXPECT_EQ(ReadFileBytes(FileOf(PlainKey)).substr(0, size), Music);

  // Shown again: the file's tag.
  Show(OtherKey);
  // Showing another record and back re-reads the tag from the file, not from the edits.
  Show(PlainKey);
  EXPECT_TRUE(Form->HasTag());
  EXPECT_EQ(Form->ID3TrackEdit->Text(), "Second Title");
  EXPECT_EQ(Form->ID3TrackNoEdit->Text(), "200");
  // No event was logged: every write succeeded.
  EXPECT_TRUE(Events.empty());
}

TEST_F(TrackInfoFormTest, AFileThatCannotBeWrittenIsLoggedAndLeftAsItWas) {
  Show(PlainKey);
  // The file disappears while it is shown, so the write button's open fails with code 2.
  std::filesystem::remove(FileOf(PlainKey));
  Form->ID3TrackEdit->SetText("Lost");
  Form->AppendAddBtn->Click();
  EXPECT_EQ(Events, std::vector<std::string>{"Error code 2 (File not found) occurred while updating ID3 Tag on file " +
                                             FileOf(PlainKey)});
  EXPECT_EQ(Form->TagMsg->Caption(), TrackInfoIOErrorText);
  // The failed write does not create the missing file.
  EXPECT_FALSE(std::filesystem::exists(FileOf(PlainKey))) << "a missing file is not made";
  // The edits are kept as not yet written, so the write can be tried again.
  EXPECT_TRUE(Form->TagEdited()) << "the edits are still not in the file";
}

// After a failed write the question on leaving came back at every
// deactivation, each Yes adding an error line: it is asked once for the
// edits, whether the failure came from the button or from a Yes.
TEST_F(TrackInfoFormTest, AFailedTagWriteIsOfferedOnceNotAtEveryLeaving) {
  Show(PlainKey);
  std::filesystem::remove(FileOf(PlainKey));
  // Every question is answered Yes, so each question starts a write, and each write fails on the
  // missing file.
  Answer(mrYes);
  const std::string failure =
      "Error code 2 (File not found) occurred while updating ID3 Tag on file " + FileOf(PlainKey);
  Form->ID3TrackEdit->SetText("Lost");
  // Three deactivations ask once; the one Yes logs the one failure.
  for (int i = 0; i < 3; ++i) Form->FormDeactivate(Form.get());
  EXPECT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Events, std::vector<std::string>{failure});

  Form->ID3TrackEdit->SetText("Lost again"); // a new edit is offered again, once
  // The new edit fails once by the button (second event); the next three deactivations ask once
  // more, and that Yes fails again (third event).
  Form->AppendAddBtn->Click();
  for (int i = 0; i < 3; ++i) Form->FormDeactivate(Form.get());
  EXPECT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Events, std::vector<std::string>(3, failure));
  EXPECT_EQ(Form->ID3TrackEdit->Text(), "Lost again") << "the edits stay for the write button";
}

// A write the system refuses for a reason the line's code does not name
// (here a file too large for the process's limit) is told in the system's
// words too, with the file.
TEST_F(TrackInfoFormTest, AFailedTagWriteOfAnUnnamedCodeGivesTheSystemsReason) {
  Show(PlainKey);
  Form->ID3TrackEdit->SetText("Too big");
  // The limit is set to the file's current size, so appending the tag goes past it. SIGXFSZ is
  // ignored, so the process is not ended and the write fails with EFBIG instead.
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(FileOf(PlainKey)));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{size, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Form->AppendAddBtn->Click();
  // The limit and the handler are put back before the checks, so a failed ASSERT below cannot
  // leave them in place for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  // Two lines: the error-code line with the unknown-error text, then one naming the file with the
  // system's own reason for EFBIG.
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_NE(Events[0].find("(Unknown error) occurred while updating ID3 Tag on file"), std::string::npos) << Events[0];
  EXPECT_NE(Events[1].find(FileOf(PlainKey)), std::string::npos) << Events[1];
  EXPECT_NE(Events[1].find(std::strerror(EFBIG)), std::string::npos) << Events[1];
  EXPECT_EQ(std::filesystem::file_size(FileOf(PlainKey)), size) << "the file is as it was";
}

// The tag side belongs to its file: an unreadable one leaves nothing of the
// file shown before, and unsaved edits go into their own file.
TEST_F(TrackInfoFormTest, UnsavedTagEditsGoIntoTheirOwnFileAndAnUnreadableFileDisablesTheTagSide) {
  // The other track's file is a folder: its information cannot be read.
  std::filesystem::remove(FileOf(OtherKey));
  // A folder in the file's place: the window cannot read its information.
  std::filesystem::create_directory(FileOf(OtherKey));
  Show(TaggedKey);
  Form->ID3CommentEdit->SetText("Edited here");
  Answer(mrYes);
  // Showing the other record first asks about the unsaved tag edits. Yes writes them into the file
  // they were read from, not into the newly shown one.
  Show(OtherKey);
  EXPECT_EQ(Questions, std::vector<std::string>{UnsavedTagQuestion});
  EXPECT_EQ(TagFieldsOf(TaggedKey).Comment, "Edited here") << "written into the file it was read from";
  EXPECT_TRUE(std::filesystem::is_directory(FileOf(OtherKey)));

  EXPECT_EQ(Form->TagFile(), "");
  EXPECT_FALSE(Form->HasTag());
  EXPECT_EQ(Form->TagMsg->Caption(), TrackInfoUnreadableText);
  // Every control on the tag side is disabled for the unreadable file, the write and copy buttons
  // too.
  for (TControl* control : std::initializer_list<TControl*>{
           Form->ID3TrackEdit, Form->ID3ArtistEdit, Form->ID3AlbumEdit, Form->ID3CommentEdit, Form->ID3YearEdit,
           Form->ID3TrackNoEdit, Form->ID3GenreSelect, Form->AppendAddBtn, Form->CopyDBToID3Btn})
    EXPECT_FALSE(control->Enabled()) << control->Name();
  EXPECT_EQ(Form->ID3TrackEdit->Text(), "") << "nothing of the tagged file stays";
  EXPECT_EQ(Form->ID3GenreNumber->Caption(), "");
  const std::string tagged = ReadFileBytes(FileOf(TaggedKey));
  // The handlers are called directly, because disabled buttons ignore clicks; they must still
  // change nothing and leave no edit pending.
  Form->AppendAddBtnClick(Form->AppendAddBtn);
  Form->CopyDBToID3BtnClick(Form->CopyDBToID3Btn);
  EXPECT_FALSE(Form->TagEdited());
  // With no pending tag edits, leaving asks nothing more, and the tagged file's bytes stay as they
  // were.
  Form->FormDeactivate(Form.get());
  EXPECT_EQ(Questions.size(), 1u);
  EXPECT_EQ(ReadFileBytes(FileOf(TaggedKey)), tagged);
  EXPECT_EQ(Form->Artist1Edit->Text(), "Artist B") << "the database side still shows the record";

  // A readable file brings the tag side back.
  Show(PlainKey);
  EXPECT_TRUE(Form->AppendAddBtn->Enabled());
  EXPECT_EQ(Form->TagFile(), FileOf(PlainKey));
}

TEST_F(TrackInfoFormTest, CopyingTheDatabaseFieldsIsATagEditThatLeavingOffersToWrite) {
  Show(TaggedKey);
  const std::int32_t index = IndexOf(TaggedKey);
  // A title with a leading number. It is written into the database and shown again, so the copy
  // sees it.
  Library.Database().SetString(index, SetField(Library.Database()[index], "07 Lantern", rfTrack));
  Show(TaggedKey);
  Form->CopyDBToID3Btn->Click();
  // The copy splits "07 Lantern" into the tag title "Lantern" and track number 7.
  EXPECT_EQ(Form->ID3TrackEdit->Text(), "Lantern");
  EXPECT_EQ(Form->ID3TrackNoEdit->Text(), "7");
  EXPECT_EQ(Form->ID3ArtistEdit->Text(), "Artist A");
  EXPECT_EQ(Form->ID3AlbumEdit->Text(), "Album One");
  EXPECT_EQ(Form->ID3CommentEdit->Text(), "Kept");
  EXPECT_EQ(Form->ID3YearEdit->Text(), "1987");
  EXPECT_TRUE(Form->TagEdited());
  // After the copy, the focus moves to the tag's artist edit.
  EXPECT_TRUE(PumpUntil([this] { return Form->ID3ArtistEdit->Focused(); }));

  Answer(mrYes);
  Form->FormDeactivate(Form.get());
  EXPECT_EQ(Questions, std::vector<std::string>{UnsavedTagQuestion});
  const TId3Fields written = TagFieldsOf(TaggedKey);
  EXPECT_EQ(written.Title, "Lantern");
  EXPECT_EQ(written.Track, 7);
  // The copy fills only the text fields and the track number, so the tag's genre 8 remains.
  EXPECT_EQ(written.GenreNumber, 8) << "the genre stays";
  EXPECT_FALSE(Form->TagEdited());
}

TEST_F(TrackInfoFormTest, ClosingSortsWhenNeededHidesAndGivesTheFocusBackToTheOpener) {
  struct TCase {
    const char* Name;
    TTrackInfoOpener Opener;
    std::function<void(TTrackInfoForm&)> Close;
    bool FocusBack;
  };
  // Three ways to close that give the focus back to the opener, and Esc on a box of a window
  // opened by the player, which closes it without any focus call.
  const TCase cases[] = {
      {"Close button", toTrackList, [](TTrackInfoForm& f) { f.CloseMusicTypeBtn->Click(); }, true},
      {"F3", toPlayList, [](TTrackInfoForm& f) { KeyStroke(f.TrackEdit, Qt::Key_F3); }, true},
      {"window closed", toTrackList, [](TTrackInfoForm& f) { f.Close(); }, true},
      {"Esc on a box, player's button", toPlayControl,
       [](TTrackInfoForm& f) { KeyStroke(f.GenreBoxes[0], Qt::Key_Escape); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Show(TaggedKey, c.Opener);
    Focus(Form->Artist1Edit);
    // Appending to the album artist sets the resort flag, so every way of closing must sort.
    Append(Form->Artist1Edit, " II");
    Focus(Form->GenreBoxes[0]);
    ASSERT_TRUE(Library.ResortNeeded());
    Calls.clear();
    Marks.clear();
    c.Close(*Form);
    EXPECT_FALSE(Form->Visible());
    // The sort runs before the focus goes back: message, load, thanks, then the opener's focus
    // when the case has one.
    std::vector<std::string> expected = {"message " + std::string(SortingDatabaseText) + " 999", "load view",
                                         "message Thanks ! 3"};
    if (c.FocusBack) expected.push_back("focus opener " + std::to_string(c.Opener));
    EXPECT_EQ(Calls, expected);
    EXPECT_FALSE(Library.ResortNeeded());
    ASSERT_FALSE(Marks.empty());
    EXPECT_FALSE(Marks.back()) << "the secondary-window mark is cleared";
    // Lets the next case's Show activate the window again offscreen.
    ActivateAnotherWindow();
  }

  // No sort needed: none; Esc on a box of a window from a list goes back to
  // the list and leaves the window open.
  Show(TaggedKey, toTrackList);
  Calls.clear();
  Focus(Form->ViewBoxes[0]);
  // Opened from the track list, Esc on a box only sends the focus back to the list, and the window
  // stays visible.
  KeyStroke(Form->ViewBoxes[0], Qt::Key_Escape);
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(Calls, std::vector<std::string>{"focus opener 1"});
  Calls.clear();
  Form->CloseMusicTypeBtn->Click();
  ActivateAnotherWindow();
  EXPECT_EQ(Calls, std::vector<std::string>{"focus opener 1"});
  // F1 is handled by the window's own key handler: it calls help and sets the key to 0 so it goes
  // no further.
  std::uint16_t key = VK_F1;
  Form->FormKeyDown(Form.get(), key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Calls.back(), "help");
}

TEST_F(TrackInfoFormTest, TheTitleAndViewsPanelsAndTheirLabelsDragTheWindow) {
  Show(TaggedKey);
  for (TControl* grip : std::initializer_list<TControl*>{Form->TitlePanel, Form->ViewsPanel, Form->ViewsLabel}) {
    SCOPED_TRACE(grip->Name());
    const TRect before = Form->BoundsRect();
    // The press uses screen coordinates because the drag follows the screen position; the local
    // position stays (3, 3) in every event.
    const QPoint press = grip->Widget()->mapToGlobal(QPoint(3, 3));
    const auto send = [&](QEvent::Type type, QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent event(type, QPointF(3, 3), QPointF(screen), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(grip->Widget(), &event);
    };
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // A move of 25 right and 15 up, with the left button held, must move the window by the same
    // amounts.
    send(QEvent::MouseMove, press + QPoint(25, -15), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, press + QPoint(25, -15), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Form->Left(), before.Left + 25);
    EXPECT_EQ(Form->Top(), before.Top - 15);
  }
  // The database panel is not a grip.
  const TRect before = Form->BoundsRect();
  // The same press, move and release on the database panel leave the window's bounds unchanged.
  controltest::Press(Form->DBPanel, QPoint(3, 3));
  controltest::MoveTo(Form->DBPanel, QPoint(40, 40), Qt::LeftButton);
  controltest::Release(Form->DBPanel, QPoint(40, 40));
  EXPECT_EQ(Form->BoundsRect(), before);
}

// ---- The main window's side -------------------------------------------------------------------

class MainFormTrackInfoTest : public mainformtest::TMainFormFixture {
protected:
  void SetUp() override {
    TMainFormFixture::SetUp();
    // Builds the main window on the fixture's three-track library before the track window exists.
    ASSERT_NO_FATAL_FAILURE(CreateOnThreeTracks());
    Info.reset(new TTrackInfoForm(Application));
    Info->AfterConstruction();
    // Constructing the track window makes it the main window's TrackInfoForm, the one that
    // DisplayTrackInfo and the buttons use.
    ASSERT_EQ(TrackInfoForm, Info.get());
  }
  void TearDown() override {
    // The track window goes first, while the main window it reports to still exists.
    Info.reset();
    TMainFormFixture::TearDown();
  }
  std::int32_t Line(const std::string& key) const { return Form->Library().dbKeyToIndex(key); }
  // The player's "Track Info" button as its layout binds it.
  void PressTrackInfoButton() {
    // Found by the name the layout gives it, so the click runs the handler the layout binds.
    auto* button = dynamic_cast<TKoSpeedButton*>(Form->FindComponent("EditCurrentTrackBtn"));
    ASSERT_NE(button, nullptr);
    button->Click();
  }

  TFormPtr<TTrackInfoForm> Info;
};

TEST_F(MainFormTrackInfoTest, TheButtonShowsTheLoadedTrackOrTheTrackListsFirstAndTheWindowFollowsTheSelection) {
  // The genre names are read at start-up, and the undefined genre is always the last.
  ASSERT_GE(Form->ID3GenreNames.size(), 2u) << "read beside the program at start-up";
  EXPECT_EQ(Form->ID3GenreNames.back(), Id3UndefinedGenre);
  ASSERT_EQ(Form->TrackList->Items()->Count(), 2);
  ASSERT_EQ(Form->Library().CurrentLine(), -1);

  // Nothing loaded: the track list's first track, as if chosen there.
  Form->TrackList->SetSelected(nullptr);
  PressTrackInfoButton();
  ASSERT_TRUE(Info->Visible());
  EXPECT_EQ(Info->Opener(), toTrackList);
  EXPECT_EQ(Form->TrackList->ItemIndex(), 0);
  EXPECT_EQ(Info->Key(), Key(0));
  // The window's genre list is filled from the main window's names, one item per name.
  EXPECT_EQ(Info->ID3GenreSelect->Items()->Count(), static_cast<std::int32_t>(Form->ID3GenreNames.size()));

  // While it shows, it follows the track list's selection.
  Form->TrackList->SetItemIndex(1);
  EXPECT_EQ(Info->Key(), Key(1));
  EXPECT_EQ(Form->KeyHoldOff(), 8);

  // A loaded track: the player's button shows it.
  PlayAll();
  const std::int32_t loaded = Form->Library().CurrentLine();
  ASSERT_GE(loaded, 0);
  PressTrackInfoButton();
  // With a track loaded, the button shows that track, and the player becomes the opener.
  EXPECT_EQ(Info->Opener(), toPlayControl);
  EXPECT_EQ(Info->Key(), Key(loaded));

  // Hidden, it follows nothing.
  Info->CloseMusicTypeBtn->Click();
  ASSERT_FALSE(Info->Visible());
  // Once the window is hidden, a selection change shows nothing.
  Form->TrackList->SetItemIndex(0);
  EXPECT_FALSE(Info->Visible());
}

// While the window shows it follows the playlist's selection too, as opened
// from the playlist; hidden, it follows nothing.
TEST_F(MainFormTrackInfoTest, TheWindowFollowsThePlayListsSelection) {
  AddAllToPlayList();
  Form->ShowPlayList();
  Form->PlayListView->SetItemIndex(0);
  EXPECT_FALSE(Info->Visible());
  EXPECT_EQ(Form->KeyHoldOff(), 8);
  // Opened as if from the track list; a playlist selection then makes the playlist the opener.
  Form->DisplayTrackInfo(toTrackList, 0);
  ASSERT_TRUE(Info->Visible());
  for (const std::int32_t item : {2, 1}) {
    SCOPED_TRACE(item);
    Form->PlayListView->SetItemIndex(item);
    EXPECT_EQ(Info->Key(), Form->PlayList().Items(item).Key);
    EXPECT_EQ(Info->Opener(), toPlayList);
  }
}

TEST_F(MainFormTrackInfoTest, AnAlbumArtistEditReachesThePlaylistAndThePlayerAndClosingSortsAndGoesBackToTheList) {
  PlayAll();
  ASSERT_TRUE(Form->TrackActive());
  const std::string loadedKey = Form->Library().CurrentKey();
  Form->TrackList->SetItemIndex(0);
  const std::string key = Key(0);
  Form->DisplayTrackInfo(toTrackList, Line(key));
  ASSERT_TRUE(Info->Visible());
  Info->Artist1Edit->SetFocus();
  ASSERT_TRUE(PumpUntil([this] { return Info->Artist1Edit->Focused(); }));
  // Set with blanks, then left by moving the focus, so the trimmed name is written over the album.
  Info->Artist1Edit->SetText("  Zeta, Quartet  ");
  Info->AlbumEdit->SetFocus();
  ASSERT_TRUE(PumpUntil([this] { return Info->AlbumEdit->Focused(); }));

  EXPECT_EQ(GetField(Record(Line(key)), rfAlbArt), "Zeta, Quartet");
  std::vector<std::string> artists;
  for (const TPlayListItem& item : Form->PlayList().ItemList()) artists.push_back(item.Artist);
  // The fixture adds lines without their texts: only the album's were filled anew.
  EXPECT_EQ(artists, (std::vector<std::string>{"Zeta, Quartet", "Zeta, Quartet", ""}));
  ASSERT_EQ(GetField(Record(Line(loadedKey)), rfAlbum), "Album One");
  // The player's title shows the name upper-cased with the part before the comma last, because
  // field 14 says the name has a comma.
  EXPECT_EQ(Form->ArtistLbl->Caption(), "QUARTET ZETA") << "the player's title, surname last as field 14 says";

  // Closing sorts the library (the artist now last) and gives the track list
  // the focus with its selection.
  Info->CloseMusicTypeBtn->Click();
  EXPECT_FALSE(Info->Visible());
  EXPECT_FALSE(Form->Library().ResortNeeded());
  // After the sort, "Zeta, Quartet" sorts after "Artist B", so the album's records end the
  // library.
  EXPECT_EQ(GetField(Record(Form->Library().RecordCount() - 1), rfAlbArt), "Zeta, Quartet");
  EXPECT_TRUE(PumpUntil([this] { return Form->TrackList->Focused(); }));
  EXPECT_NE(Form->TrackList->Selected(), nullptr);
}

// Opening the search-paths window closes the track window as its Close
// button does: the sort an album-artist edit left pending is done before a
// scan can start, not skipped by a bare hide.
TEST_F(MainFormTrackInfoTest, TheSearchPathsWindowClosesTheTrackWindowThroughItsOwnCloseAndThePendingSortIsDone) {
  Paths.reset(new TSearchPathsForm(Application));
  Paths->AfterConstruction();
  Form->TrackList->SetItemIndex(0);
  Form->DisplayTrackInfo(toTrackList, Line(Key(0)));
  ASSERT_TRUE(Info->Visible());
  Info->Artist1Edit->SetFocus();
  ASSERT_TRUE(PumpUntil([this] { return Info->Artist1Edit->Focused(); }));
  Info->Artist1Edit->SetText("Zeta, Quartet");
  Info->AlbumEdit->SetFocus();
  ASSERT_TRUE(PumpUntil([this] { return Info->AlbumEdit->Focused(); }));
  ASSERT_TRUE(Form->Library().ResortNeeded());

  bool shownInside = true;
  bool resortInside = true;
  // The seam runs when the search-paths window is shown modally. A zero timer runs inside the
  // modal loop, notes whether the track window still shows and whether a sort is pending, then
  // cancels the modal window.
  MainFormSeams().ModalShowing = [&](TCustomForm& window) {
    QTimer::singleShot(0, [&] {
      shownInside = Info->Visible();
      resortInside = Form->Library().ResortNeeded();
      window.SetModalResult(mrCancel);
    });
  };
  // The scan button's handler: it closes the track window through its own close, which sorts
  // before the modal window appears.
  Form->ScanForFilesClick(Form->ScanForFiles);
  EXPECT_FALSE(shownInside);
  EXPECT_FALSE(resortInside);
  EXPECT_FALSE(Form->Library().ResortNeeded());
  EXPECT_EQ(GetField(Record(Form->Library().RecordCount() - 1), rfAlbArt), "Zeta, Quartet");
}

// Names changed in the window move their items to their sorted places in
// the lists, the selection with them, and the headings name them anew.
TEST_F(MainFormTrackInfoTest, RenamesInTheWindowReSortTheListsAndTheHeadingsFollow) {
  ASSERT_EQ(Form->AlbumListCaption->Caption(), "Artist A");
  ASSERT_EQ(Form->TrackListCaption->Caption(), "Album One");
  Form->DisplayTrackInfo(toTrackList, Line(Key(0)));
  ASSERT_TRUE(Info->Visible());
  // Both edits take the focus before their text is set, so each one's exit writes it.
  for (TEdit* edit : {Info->Artist1Edit, Info->AlbumEdit}) {
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([edit] { return edit->Focused(); }));
    edit->SetText(edit == Info->Artist1Edit ? "Zeta" : "Aardvark");
  }
  // Moving to the title edit is the exit that writes the album name.
  Info->TrackEdit->SetFocus();
  ASSERT_TRUE(PumpUntil([this] { return Info->TrackEdit->Focused(); }));

  std::vector<std::string> artists;
  for (std::int32_t i = 0; i < Form->ArtistList->Items()->Count(); ++i)
    artists.push_back(Form->ArtistList->Items()->Item(i)->Caption());
  // "Zeta" sorts after "Artist B" and keeps the selection; the album list and the track list
  // headings name the renamed artist and album.
  EXPECT_EQ(artists, (std::vector<std::string>{"Artist B", "Zeta"}));
  EXPECT_EQ(Form->ArtistList->ItemIndex(), 1) << "the renamed artist stays selected";
  EXPECT_EQ(Form->AlbumListCaption->Caption(), "Zeta");
  EXPECT_EQ(Form->AlbumList->Items()->Item(0)->Caption(), "Aardvark");
  EXPECT_EQ(Form->TrackListCaption->Caption(), "Aardvark");
}

TEST_F(MainFormTrackInfoTest, AViewRenamedInTheWindowRenamesItsButtonAndIsSaved) {
  Form->DisplayTrackInfo(toTrackList, 0);
  controltest::Click(Info->ViewBoxes[1], QPoint(6, 6), Qt::RightButton);
  ASSERT_TRUE(Info->CaptionEdit->Visible());
  Info->CaptionEdit->SetText("Late Night");
  KeyStroke(Info->CaptionEdit, Qt::Key_Return);
  EXPECT_EQ(Form->UserButtons[1]->Caption(), "Late Night");
  const std::vector<std::string> saved = testsupport::FileLines(UserFiles + "/" + UserNamesFileName);
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved[1], "Late Night");
}

// Edit mode: a track renamed in the list shows anew in the window, and
// switching the mode off closes the window (sorting the renamed library).
TEST_F(MainFormTrackInfoTest, EditModeRenamesShowInTheWindowAndEndingTheModeClosesIt) {
  Form->EditModeBtn->SetDown(true);
  // Setting the button down does not run its click handler, so it is called here; the same holds
  // when the mode ends below.
  Form->EditModeBtnClick(Form->EditModeBtn);
  Form->TrackList->SetItemIndex(1);
  const std::string key = Key(1);
  Form->DisplayTrackInfo(toTrackList, Line(key));
  ASSERT_TRUE(Form->TrackInfoShowing());
  std::string typed = "  00 Renamed ";
  // The list's edit handler takes the typed text with its blanks; the window shows it trimmed and
  // stays on the same key.
  Form->TrackListEdited(Form->TrackList, Form->TrackList->Items()->Item(1), typed);
  EXPECT_EQ(Info->TrackEdit->Text(), "00 Renamed");
  EXPECT_EQ(Info->Key(), key);

  Form->EditModeBtn->SetDown(false);
  // Ending edit mode closes the track window, and that close runs the sort the rename left
  // pending.
  Form->EditModeBtnClick(Form->EditModeBtn);
  EXPECT_FALSE(Form->TrackInfoShowing());
  EXPECT_FALSE(Form->Library().ResortNeeded()) << "closing sorted the renamed library";
}

} // namespace
