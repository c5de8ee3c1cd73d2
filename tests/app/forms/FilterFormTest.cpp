// The filter window from its own layout, offscreen, with a library view and
// a genre list of its own: its texts, what showing it does with the genre
// boxes, what "Filter On", "Quit" and "Clear" leave in the boxes and the
// view's filter, Enter and Escape, and moving the window by a drag.

#include "app/forms/FilterForm.h"

#include "app/library/LibraryDb.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "support/TestSupport.h"
#include "ViewerKeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

// Qt's own key delivery to the shortcuts (a Default button's Return, a
// Cancel button's Escape), as the window system's keys take it; exported by
// Qt GUI without a public header.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

using controltest::MoveTo;
using controltest::Press;
using controltest::Release;
using controltest::TFormPtr;
using testsupport::PumpUntil;
using testsupport::TempDir;

namespace {

// Sorted by name: Ambient 05, Blues 02, Jazz 01, Rock 00, then the unused
// slots ("zzzz") 03, 04, 06 to 31.
constexpr const char* GenreText = "Rock 00\r\nJazz 01\r\nBlues 02\r\nAmbient 05\r\n";
constexpr std::int32_t AmbientBox = 0; // slot 5
constexpr std::int32_t BluesBox = 1;   // slot 2
constexpr std::int32_t JazzBox = 2;    // slot 1
constexpr std::int32_t RockBox = 3;    // slot 0

// A genre mask filtering on the given slots.
std::string GenreMaskOf(const std::vector<std::int32_t>& passing) {
  std::string mask(GenreMaskLength, '0');
  for (std::int32_t s : passing) mask[s + 1] = '1';
  return mask;
}

class FilterFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Genres.ReadLines(GenreText);
    Form.reset(new TFilterForm(Application));
    Form->AfterConstruction();
    Form->View = &View;
    Form->Genres = &Genres;
    Form->OnFilterOn = [this] {
      FilterAtFilterOn.push_back(View.Filter());
      Marks.push_back(-1); // where, among the marks, the call came
    };
    Form->OnSecondaryActive = [this](bool active) { Marks.push_back(active ? 1 : 0); };
  }

  TCheckBox* Genre(std::int32_t k) const { return Form->GenreBoxes[k]; }
  std::vector<bool> GenreStates() const {
    std::vector<bool> states;
    for (TCheckBox* box : Form->GenreBoxes) states.push_back(box->Checked());
    return states;
  }
  std::vector<bool> Checked(const std::vector<std::int32_t>& boxes) const {
    std::vector<bool> states(GenreBoxCount, false);
    for (std::int32_t k : boxes) states[k] = true;
    return states;
  }

  // What a user sets up before "Filter On".
  void ChooseSomething() {
    Form->Edit1->SetText(" love* ");
    Form->ArtistsBox->SetChecked(true);
    Form->TracksBox->SetChecked(false);
    Form->CommentsBox->SetChecked(true);
    Genre(JazzBox)->SetChecked(true);
    Genre(AmbientBox)->SetChecked(true);
    Form->TempoBoxes[2]->SetChecked(true);
    Form->LoudnessBoxes[0]->SetChecked(true);
    Form->LoudnessBoxes[2]->SetChecked(true);
  }

  // A key as the window system delivers it to the focused control: offered
  // to the shortcuts first, delivered only when none takes it.
  void KeyStroke(int key, const QString& text) {
    ASSERT_TRUE(PumpUntil([this] { return Form->Active(); }));
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    if (!qt_sendShortcutOverrideEvent(target, 0, key, Qt::NoModifier, text, false, 1)) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QApplication::sendEvent(target, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target, &release);
  }

  TempDir Dir;
  TLibraryDb Db{Dir.Path().string()};
  TLibraryView View{Db};
  TGenreList Genres;
  std::vector<TLibraryFilter> FilterAtFilterOn;
  std::vector<int> Marks; // 1 active, 0 cleared, -1 OnFilterOn
  TFormPtr<TFilterForm> Form;
};

TEST_F(FilterFormTest, TextsHintsAndStartingBoxes) {
  EXPECT_EQ(Form->Caption(), "Music Filter Setup");
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_FALSE(Form->Visible());
  EXPECT_TRUE(Form->CloseFilterForm->Default());
  EXPECT_TRUE(Form->Quit->Cancel());
  EXPECT_FALSE(Form->ClearFilterBtn->Default() || Form->ClearFilterBtn->Cancel());

  struct TText {
    TControl* Control;
    const char* Caption;
    const char* Hint;
  };
  const TText texts[] = {
      {Form->GenrePanel, "Genre", "Select one or more genre types to pass through filter."},
      {Form->TempoPanel, "Tempo", "Select Tempo to be ANDED with Genre."},
      {Form->LoudnessPanel, "Loudness", "Select Loudness to be ANDED with Genre and Tempo."},
      {Form->ClearFilterBtn, "Clear", "Clear filter settings."},
      {Form->Quit, "Quit", "Quit without turning filter on."},
      {Form->CloseFilterForm, "Filter On",
       "Close filter setup and turn filter on. Press \"Filter On\" button to release filter again."},
      {Form->SearchBox, "", "Search in Artist, Album or Track names for the words."},
      {Form->Edit1, "",
       "Search argument. Use an asterix in front of or behind argument. For example love* will find love, loves, "
       "lovely, etc."},
      {Form->SearchLabel, "Search for ", ""},
      {Form->InLabel, "in ", ""},
      {Form->ArtistsBox, "Artists", ""},
      {Form->AlbumsBox, "Albums", ""},
      {Form->TracksBox, "Tracks", ""},
      {Form->CommentsBox, "Comments", ""},
      {Form->TempoBoxes[0], "Slow", ""},
      {Form->TempoBoxes[1], "Moderate", ""},
      {Form->TempoBoxes[2], "Fast", ""},
      {Form->LoudnessBoxes[0], "Soft", ""},
      {Form->LoudnessBoxes[1], "Moderate", ""},
      {Form->LoudnessBoxes[2], "Loud", ""},
  };
  for (const TText& t : texts) {
    EXPECT_EQ(t.Control->Caption(), t.Caption) << t.Control->Name();
    EXPECT_EQ(t.Control->Hint(), t.Hint) << t.Control->Name();
  }

  // Only "Tracks" starts checked; the genre boxes sit in the genre panel.
  EXPECT_EQ(Form->DialogValues().Tracks, true);
  const TFilterDialogValues values = Form->DialogValues();
  EXPECT_FALSE(values.Artists || values.Albums || values.Comments);
  for (TCheckBox* box : Form->GenreBoxes) {
    EXPECT_EQ(box->Parent(), Form->GenrePanel) << box->Name();
    EXPECT_FALSE(box->Checked()) << box->Name();
  }
}

TEST_F(FilterFormTest, ShowCaptionsTheGenreBoxesInListOrderAndMarksTheWindowActive) {
  Form->Show();
  struct TBox {
    std::int32_t Box;
    const char* Caption;
    std::int32_t Slot;
  };
  const TBox boxes[] = {
      {AmbientBox, "Ambient", 5}, {BluesBox, "Blues", 2}, {JazzBox, "Jazz", 1}, {RockBox, "Rock", 0},
      {4, "", 3}, // the unused slots follow, in slot order
      {5, "", 4},  {6, "", 6},
      {31, "", 31},
  };
  for (const TBox& b : boxes) {
    EXPECT_EQ(Genre(b.Box)->Caption(), b.Caption) << b.Box;
    EXPECT_EQ(Form->SlotOfBox(b.Box), b.Slot) << b.Box;
  }
  // The default list, with "R && B" showing as "R & B".
  TGenreList defaults;
  Form->Genres = &defaults;
  Form->Hide();
  Form->Show();
  for (std::int32_t k = 0; k < GenreBoxCount; ++k) EXPECT_EQ(Genre(k)->Caption(), defaults.CaptionAt(k)) << k;
  EXPECT_EQ(Genre(defaults.PositionOfSlot(19))->Caption(), "R && B");

  EXPECT_EQ(Form->ActiveControl(), Form->Edit1);
  EXPECT_TRUE(PumpUntil([this] { return Form->Edit1->Focused(); }));
  EXPECT_EQ(Marks, (std::vector<int>{1, 0, 1}));
}

TEST_F(FilterFormTest, FilterOnStoresTheFilterRemembersAndUnchecksTheGenresAndHides) {
  View.SetShowAll(true);
  Form->Show();
  ChooseSomething();
  Form->CloseFilterForm->Click();

  const TLibraryFilter& f = View.Filter();
  EXPECT_TRUE(f.FilterOn);
  EXPECT_TRUE(f.ShowAll) << "show-all is not the window's";
  EXPECT_EQ(f.SearchWord, "LOVE");
  EXPECT_TRUE(f.SearchOn);
  EXPECT_TRUE(f.TrailingWildcard);
  EXPECT_FALSE(f.LeadingWildcard);
  EXPECT_TRUE(f.ArtistScope && f.CommentScope);
  EXPECT_FALSE(f.AlbumScope || f.TrackScope);
  EXPECT_EQ(f.GenreMask, GenreMaskOf({1, 5})) << "boxes stand for slots, not positions";
  EXPECT_EQ(f.TempoMask, "0001");
  EXPECT_EQ(f.LoudMask, "0101");

  // The mark goes first; then the main window hears of it with the filter stored.
  ASSERT_EQ(FilterAtFilterOn.size(), 1u);
  EXPECT_EQ(FilterAtFilterOn[0], f);
  EXPECT_EQ(Marks, (std::vector<int>{1, 0, -1}));
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->ModalResult(), mrOk);

  // The genre boxes are unchecked; the rest stays for the next time.
  EXPECT_EQ(GenreStates(), Checked({}));
  EXPECT_EQ(Form->Edit1->Text(), " love* ");
  EXPECT_TRUE(Form->TempoBoxes[2]->Checked());
  EXPECT_TRUE(Form->LoudnessBoxes[0]->Checked() && Form->LoudnessBoxes[2]->Checked());
  EXPECT_TRUE(Form->ArtistsBox->Checked());
}

// Refused during library work, "Filter On" takes no step: the filter in
// force, the boxes and the window stay, for a later press.
TEST_F(FilterFormTest, FilterOnRefusedForLibraryWorkChangesNothingAndStaysOpen) {
  bool refuse = true;
  Form->OnFilterOnRefused = [&refuse] { return refuse; };
  Form->Show();
  ChooseSomething();
  const TLibraryFilter before = View.Filter();
  Form->CloseFilterForm->Click();
  EXPECT_EQ(View.Filter(), before);
  EXPECT_TRUE(FilterAtFilterOn.empty());
  EXPECT_EQ(Marks, (std::vector<int>{1}));
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(Genre(JazzBox)->Checked());

  refuse = false;
  Form->CloseFilterForm->Click();
  EXPECT_TRUE(View.Filter().FilterOn);
  EXPECT_EQ(View.Filter().SearchWord, "LOVE");
  EXPECT_EQ(Marks, (std::vector<int>{1, 0, -1}));
  EXPECT_FALSE(Form->Visible());
}

TEST_F(FilterFormTest, TheNextShowPutsTheChosenGenresBackBySlot) {
  Form->Show();
  Genre(JazzBox)->SetChecked(true);
  Genre(RockBox)->SetChecked(true);
  Form->CloseFilterForm->Click();

  // Jazz (slot 1) renamed: it now sorts first and every box before it moves on.
  Genres.SetName(1, "Acid Jazz");
  Form->Show();
  EXPECT_EQ(Genre(0)->Caption(), "Acid Jazz");
  EXPECT_EQ(Genre(RockBox)->Caption(), "Rock");
  EXPECT_EQ(GenreStates(), Checked({0, RockBox}));

  // Filter On again without a change: the same filter.
  const TLibraryFilter before = View.Filter();
  Form->CloseFilterForm->Click();
  EXPECT_EQ(View.Filter(), before);
  EXPECT_EQ(View.Filter().GenreMask, GenreMaskOf({0, 1}));
}

TEST_F(FilterFormTest, QuitPutsBackWhatTheWindowShowedAndLeavesTheFilter) {
  Form->Show();
  ChooseSomething();
  Form->CloseFilterForm->Click();
  const TLibraryFilter stored = View.Filter();
  Marks.clear();

  Form->Show();
  const TFilterDialogValues shown = Form->DialogValues();
  Form->Edit1->SetText("other");
  Form->AlbumsBox->SetChecked(true);
  Form->ArtistsBox->SetChecked(false);
  Genre(JazzBox)->SetChecked(false);
  Genre(BluesBox)->SetChecked(true);
  Form->TempoBoxes[0]->SetChecked(true);
  Form->LoudnessBoxes[2]->SetChecked(false);
  Form->Quit->Click();

  const TFilterDialogValues after = Form->DialogValues();
  EXPECT_EQ(after.SearchText, shown.SearchText);
  EXPECT_EQ(after.Artists, shown.Artists);
  EXPECT_EQ(after.Albums, shown.Albums);
  EXPECT_EQ(after.Tracks, shown.Tracks);
  EXPECT_EQ(after.Comments, shown.Comments);
  EXPECT_EQ(after.Genres, shown.Genres);
  EXPECT_EQ(after.Tempo, shown.Tempo);
  EXPECT_EQ(after.Loudness, shown.Loudness);
  EXPECT_EQ(GenreStates(), Checked({JazzBox, AmbientBox}));
  EXPECT_EQ(View.Filter(), stored);
  EXPECT_EQ(FilterAtFilterOn.size(), 1u) << "Quit does not turn the filter on";
  EXPECT_EQ(Marks, (std::vector<int>{1, 0}));
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->ModalResult(), mrCancel);
}

// Ended by neither button, the window still clears the mark and sends the
// balloon back, as "Quit" does; after the buttons neither goes twice.
TEST_F(FilterFormTest, EndedAnyOtherWayTheWindowClearsTheMarkAndSendsTheBalloonBackOnce) {
  std::vector<std::string> calls;
  Form->OnHelpEnded = [&](bool quit) { calls.push_back(quit ? "balloon back, quit" : "balloon back"); };
  struct TCase {
    const char* Name;
    std::function<void(TFilterForm&)> End;
    std::vector<int> Marks;
    std::vector<std::string> Calls;
  } const cases[] = {
      {"window closed", [](TFilterForm& f) { f.Close(); }, {1, 0}, {"balloon back, quit"}},
      {"hidden", [](TFilterForm& f) { f.Hide(); }, {1, 0}, {"balloon back, quit"}},
      {"modal loop ended", nullptr, {1, 0}, {"balloon back, quit"}},
      {"Quit", [](TFilterForm& f) { f.Quit->Click(); }, {1, 0}, {"balloon back, quit"}},
      {"Filter On", [](TFilterForm& f) { f.CloseFilterForm->Click(); }, {1, 0, -1}, {"balloon back"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Marks.clear();
    calls.clear();
    if (c.End) {
      Form->Show();
      c.End(*Form);
    } else {
      QTimer::singleShot(0, [this] { Form->SetModalResult(mrCancel); });
      EXPECT_EQ(Form->ShowModal(), mrCancel);
    }
    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(Marks, c.Marks);
    EXPECT_EQ(calls, c.Calls);
  }
}

TEST_F(FilterFormTest, ClearEmptiesTheTextAndTheGenreTempoAndLoudnessBoxesOnly) {
  Form->Show();
  ChooseSomething();
  Form->CloseFilterForm->Click();
  const TLibraryFilter stored = View.Filter();

  Form->Show();
  Form->ClearFilterBtn->Click();
  EXPECT_EQ(Form->Edit1->Text(), "");
  EXPECT_EQ(GenreStates(), Checked({}));
  for (TCheckBox* box : Form->TempoBoxes) EXPECT_FALSE(box->Checked()) << box->Name();
  for (TCheckBox* box : Form->LoudnessBoxes) EXPECT_FALSE(box->Checked()) << box->Name();
  // The scopes stay, and the filter in force does not change...
  EXPECT_TRUE(Form->ArtistsBox->Checked() && Form->CommentsBox->Checked());
  EXPECT_EQ(View.Filter(), stored);
  EXPECT_TRUE(Form->Visible());

  // ...nor after Quit: a filter that passed nothing would be left otherwise.
  Form->Quit->Click();
  EXPECT_EQ(View.Filter(), stored);
  EXPECT_EQ(Form->Edit1->Text(), " love* ");

  // Clear then Filter On: no filter on genre, tempo, loudness or words.
  Form->Show();
  Form->ClearFilterBtn->Click();
  Form->CloseFilterForm->Click();
  EXPECT_EQ(View.Filter().GenreMask, std::string(GenreMaskLength, '1'));
  EXPECT_EQ(View.Filter().TempoMask, "1111");
  EXPECT_EQ(View.Filter().LoudMask, "1111");
  EXPECT_FALSE(View.Filter().SearchOn);
}

TEST_F(FilterFormTest, EnterInAnyControlIsFilterOnAndEscapeIsQuit) {
  struct TCase {
    const char* Name;
    TWinControl* (*Focus)(TFilterForm&);
    int Key;
    const char* Text;
    bool FilterOn;
  };
  const TCase cases[] = {
      {"Enter in the edit", [](TFilterForm& f) -> TWinControl* { return f.Edit1; }, Qt::Key_Return, "\r", true},
      {"Enter on a genre box", [](TFilterForm& f) -> TWinControl* { return f.GenreBoxes[3]; }, Qt::Key_Return, "\r",
       true},
      {"keypad Enter on Clear", [](TFilterForm& f) -> TWinControl* { return f.ClearFilterBtn; }, Qt::Key_Enter, "\r",
       true},
      {"Escape in the edit", [](TFilterForm& f) -> TWinControl* { return f.Edit1; }, Qt::Key_Escape, "\x1b", false},
      {"Escape on a tempo box", [](TFilterForm& f) -> TWinControl* { return f.TempoBoxes[1]; }, Qt::Key_Escape,
       "\x1b", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    View.SetFilterOn(false);
    FilterAtFilterOn.clear();
    Form->Show();
    Form->Edit1->SetText("word");
    Genre(BluesBox)->SetChecked(true);
    // The offscreen platform does not make a window shown again active.
    QApplication::setActiveWindow(Form->Widget());
    c.Focus(*Form)->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return c.Focus(*Form)->Focused(); }));
    KeyStroke(c.Key, QString::fromLatin1(c.Text));

    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(Form->ModalResult(), c.FilterOn ? mrOk : mrCancel);
    EXPECT_EQ(FilterAtFilterOn.size(), c.FilterOn ? 1u : 0u);
    EXPECT_EQ(View.Filter().FilterOn, c.FilterOn);
    if (c.FilterOn)
      EXPECT_EQ(View.Filter().SearchWord, "WORD");
    else
      EXPECT_EQ(Form->Edit1->Text(), "") << "Quit puts back the text shown";
    Form->Edit1->SetText("");
  }
}

TEST_F(FilterFormTest, ALeftDragOnTheBackgroundTheSearchBoxOrItsLabelsMovesTheWindow) {
  Form->Show();
  const std::int32_t left = Form->Left();
  const std::int32_t top = Form->Top();
  const auto drag = [](TControl* control, Qt::MouseButton button) {
    Press(control, QPoint(5, 5), button);
    MoveTo(control, QPoint(25, 15), button);
    // The window has followed; the mouse goes on from where it is now.
    MoveTo(control, QPoint(15, 25), button);
    Release(control, QPoint(15, 25), button);
  };
  TControl* handles[] = {Form->FilterPanel, Form->SearchBox, Form->SearchLabel, Form->InLabel};
  for (TControl* control : handles) {
    Form->SetBounds(left, top, Form->Width(), Form->Height());
    drag(control, Qt::LeftButton);
    EXPECT_EQ(Form->Left(), left + 30) << control->Name();
    EXPECT_EQ(Form->Top(), top + 30) << control->Name();
    // After the release the mouse moves alone.
    MoveTo(control, QPoint(40, 40));
    EXPECT_EQ(Form->Left(), left + 30) << control->Name();
  }

  // Neither the right button nor a drag on the edit or a box moves it.
  Form->SetBounds(left, top, Form->Width(), Form->Height());
  drag(Form->SearchBox, Qt::RightButton);
  drag(Form->Edit1, Qt::LeftButton);
  drag(Form->GenreBoxes[0], Qt::LeftButton);
  drag(Form->TempoBoxes[0], Qt::LeftButton);
  EXPECT_EQ(Form->Left(), left);
  EXPECT_EQ(Form->Top(), top);
  EXPECT_EQ(Form->Width(), 460);
}

// Help mode is the main window's: F1 goes to it and no further; the mouse
// moves of every control reach it, except those that drag the window; the
// balloon is sent above and left of the window as it shows and back as
// "Filter On" or "Quit" ends it.
TEST_F(FilterFormTest, HelpModeHearsF1TheMouseAndWhereTheBalloonGoes) {
  std::vector<std::string> calls;
  Form->OnHelpKey = [&] { calls.push_back("help key"); };
  Form->OnHelpShown = [&](TPoint at) {
    calls.push_back("balloon at " + std::to_string(at.X) + "," + std::to_string(at.Y));
  };
  Form->OnHelpEnded = [&](bool quit) { calls.push_back(quit ? "balloon back, quit" : "balloon back"); };
  std::vector<TObject*> moved;
  Form->OnMouseMoved = [&](TObject* sender, TShiftState, std::int32_t, std::int32_t) { moved.push_back(sender); };

  Form->SetBounds(300, 200, Form->Width(), Form->Height());
  Form->Show();
  EXPECT_EQ(calls, std::vector<std::string>{"balloon at 200,140"});
  calls.clear();
  ExpectOnlyF1Taken(*Form, calls);
  QApplication::setActiveWindow(Form->Widget());
  Genre(BluesBox)->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Genre(BluesBox)->Focused(); }));
  KeyStroke(Qt::Key_F1, {});
  EXPECT_EQ(calls, std::vector<std::string>{"help key"});
  EXPECT_TRUE(Form->Visible());
  calls.clear();

  ASSERT_NO_FATAL_FAILURE(ExpectEveryControlPassesItsMoves(*Form, moved));
  moved.clear();
  Press(Form->SearchBox, QPoint(5, 5));
  MoveTo(Form->SearchBox, QPoint(25, 15), Qt::LeftButton);
  Release(Form->SearchBox, QPoint(25, 15));
  EXPECT_TRUE(moved.empty()) << "a drag's moves are the drag's";

  Form->Quit->Click();
  EXPECT_EQ(calls, std::vector<std::string>{"balloon back, quit"});
  calls.clear();
  Form->Show();
  Form->CloseFilterForm->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"balloon at 220,150", "balloon back"}));
}

} // namespace
