// The layout designer: one per form, the run-time height, and design mode
// on a form read in design state: links made by dragging from a handle and
// broken by a right click (with their beeps), what the surface shows, the
// layout written back, height mode, the designer button and window.

#include "controls/KoDesigner.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/DesignSurface.h"
#include "platform/gui/MessageBeep.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/ComponentLink.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TypInfo.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

using namespace controltest;

namespace {

// SetDesigning is made public so a form can be put in design state before its layout is read.
class TDesignForm : public TForm {
public:
  using TForm::TForm;
  using TComponent::SetDesigning;
};

// A non-visual component with a link property, and a control it may point at.
class TDesignTestSource : public TKoNonVisualComponent {
public:
  using TKoNonVisualComponent::TKoNonVisualComponent;
  // Target takes any component, while Partner accepts only another TDesignTestSource, which lets
  // the link-kind test check the property's own class.
  TComponent* Target() const { return FTarget; }
  void SetTarget(TComponent* value) { FTarget.Set(value); }
  // A link that takes only another source.
  TDesignTestSource* Partner() const { return FPartner; }
  void SetPartner(TDesignTestSource* value) { FPartner.Set(value); }
  // Every notification is passed to both links after the base class has handled it.
  void Notification(TComponent* component, TOperation operation) override {
    TKoNonVisualComponent::Notification(component, operation);
    FTarget.Removed(component, operation);
    FPartner.Removed(component, operation);
  }

private:
  TComponentLink<TComponent> FTarget{this};
  TComponentLink<TDesignTestSource> FPartner{this};
};

// A bare graphic control that serves only as a link target with its own class name.
class TDesignTestSink : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
};

// Runs during static initialisation, before any test reads a layout that names these classes. Link
// kinds refer to the classes and to the Target and Partner properties by these strings.
const bool registered = [] {
  RegisterClassInfo<TDesignForm, TForm>("TDesignForm");
  RegisterClassInfo<TDesignTestSource, TKoNonVisualComponent>("TDesignTestSource")
      .Component("Target", &TDesignTestSource::Target, &TDesignTestSource::SetTarget)
      .Component("Partner", &TDesignTestSource::Partner, &TDesignTestSource::SetPartner);
  RegisterClassInfo<TDesignTestSink, TGraphicControl>("TDesignTestSink");
  return true;
}();

// The source's icon lies at (20, 40), so its output handle's centre is
// (49, 54); the sink's input handle is centred at (152, 54) as well, so the
// link between them runs straight along y = 54.
const char* const KDesignLayout = R"(object DesignForm: TDesignForm
  Width = 320
  Height = 240
  Color = clBtnFace
  object KoDesigner1: TKoDesigner
    Left = 250
    Top = 150
    ShowButton = True
  end
  object Source1: TDesignTestSource
    Left = 20
    Top = 40
  end
  object Sink1: TDesignTestSink
    Left = 150
    Top = 44
    Width = 60
    Height = 20
  end
end
)";

// The output handle lies this far right of the input handle.
constexpr int OutputHandleOffset = 27;
constexpr QPoint SourceHandle(49, 54);
constexpr QPoint SinkHandle(152, 54);
// Inside the sink, which covers 150 to 210 across and 44 to 64 down, but clear of its handles.
constexpr QPoint OnSink(180, 54);
// On the line a link from source to sink would take, and off both icons, so its colour shows
// whether that link is drawn.
constexpr QPoint Between(100, 54);
// A point on no component, for drops that should link nothing.
constexpr QPoint Nowhere(100, 200);

// Links the source's Target property to a sink from the source's output handle, with no validator.
const TKoLinkKind KSourceToSink{lnOutput, "TDesignTestSource", "Target", "TDesignTestSink", {}};

// Design state must be set before the layout is read, or the designer inside it starts in run-time
// mode. The form is shown because the tests read its pixels.
TFormPtr<TDesignForm> MakeDesignForm(const std::string& layout) {
  TFormPtr<TDesignForm> form(new TDesignForm(Application));
  form->SetDesigning(true);
  form->AfterConstruction(layout);
  form->Show();
  return form;
}

// A form in design mode, optionally with the source-to-sink kind registered.
struct TDesignFixture {
  // The link registry is global, so it is cleared first to drop kinds left by other tests, and the
  // kind is registered before the form is built because the designer uses the registered kinds as
  // soon as it starts.
  explicit TDesignFixture(bool withKind = true) {
    ClearDesignerLinks();
    if (withKind) RegisterDesignerLink(KSourceToSink);
    Form = MakeDesignForm(KDesignLayout);
    Designer = dynamic_cast<TKoDesigner*>(Form->FindComponent("KoDesigner1"));
    Source = dynamic_cast<TDesignTestSource*>(Form->FindComponent("Source1"));
    Sink = dynamic_cast<TDesignTestSink*>(Form->FindComponent("Sink1"));
  }
  // The form, with its designer, goes before the registry is cleared again, so the registry is
  // emptied only once no designer is left.
  ~TDesignFixture() {
    Form.reset();
    ClearDesignerLinks();
  }

  // The design surface's widget receives every mouse event, not the form itself.
  QWidget* Sheet() const { return Designer->Surface()->Widget(); }
  // Positions are in the surface's coordinates, with the global position mapped from them.
  // sendEvent delivers at once, so the effects can be checked as soon as this returns.
  void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) const {
    QWidget* sheet = Sheet();
    QMouseEvent event(type, QPointF(pos), QPointF(sheet->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(sheet, &event);
  }
  // Passes through the midpoint so the drag moves at least twice; with release false the drag is
  // left open so the rubber band and the confined cursor can be inspected.
  void Drag(QPoint from, QPoint to, bool release = true) const {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (release) Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) const {
    Mouse(QEvent::MouseButtonPress, at, button, button);
    Mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  // Grabs the whole form each time, so it shows whatever the surface has drawn over the form.
  TColor Pixel(QPoint at) const { return PixelOf(Grab(Form.get()), at.x(), at.y()); }

  TFormPtr<TDesignForm> Form;
  TKoDesigner* Designer = nullptr;
  TDesignTestSource* Source = nullptr;
  TDesignTestSink* Sink = nullptr;
};

// Beeps since construction: how many, and the type of the last.
struct TBeeps {
  // Count subtracts the global counter's value at construction, so beeps from earlier tests or
  // steps are not counted.
  std::uint64_t Start = MessageBeepCount();
  std::uint64_t Count() const { return MessageBeepCount() - Start; }
};

// What the form shows where nothing is drawn; XORing it with 0xFFFFFF gives the colour of a white
// XOR line over it.
const TColor Face = ColorToDrawRGB(clBtnFace);

// ---- Run time -----------------------------------------------------------------------------

TEST(KoDesigner, OnlyOneDesignerIsAllowedPerForm) {
  auto form = MakeForm("object TForm\n  object KoDesigner1: TKoDesigner\n  end\nend\n");
  try {
    // The second designer is built on the stack with the same owner; the constructor is expected
    // to throw.
    TKoDesigner second(form.get());
    ADD_FAILURE() << "a second designer was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Only one Designer is allowed per Form");
  }
  // One component is the designer from the layout, so the refused one was not left in the form's
  // list.
  EXPECT_EQ(form->ComponentCount(), 1) << "the refused designer left no trace";
  auto other = MakeForm("object TForm\nend\n");
  // Each designer is freed at once, so the second on this form comes only after the first has
  // gone.
  EXPECT_NO_THROW(delete new TKoDesigner(other.get())) << "another form may have its own";
  EXPECT_NO_THROW(delete new TKoDesigner(other.get())) << "once the first is gone, a new one may come";
  TForm inner(Application);
  inner.SetParent(form.get());
  // The inner form is parented inside the form that already has a designer, so a designer for it
  // is refused as well.
  EXPECT_THROW(TKoDesigner{&inner}, Exception) << "nor may a form that lies in a designed one";
}

TEST(KoDesigner, ADesignerThatFailsToStartLeavesNoHookAndNoClaimOnItsForm) {
  ClearDesignerLinks();
  // A validator that always throws, so the designer's first link drawing in design mode throws out
  // of its constructor.
  RegisterDesignerLink({lnOutput, "TDesignTestSource", "Target", "TDesignTestSink",
                        [](TComponent*, TComponent*) -> bool { throw Exception("no"); }});
  auto form = MakeDesignForm("object DesignForm: TDesignForm\n  object Source1: TDesignTestSource\n  end\n"
                             "  object Sink1: TDesignTestSink\n  end\nend\n");
  EXPECT_THROW(TKoDesigner{form.get()}, Exception) << "the first drawing asks the validator";
  ClearDesignerLinks();
  // The registry is cleared first, so this designer finds no kind and starts without calling the
  // validator.
  TKoDesigner designer(form.get());
  EXPECT_TRUE(designer.Hooked()) << "the failed designer no longer counts as the form's";
  // Sends the form a click while the second designer is hooked.
  Click(form.get(), {5, 5});
}

TEST(KoDesigner, RunTimeHeightIsNotAppliedInDesignMode) {
  ClearDesignerLinks();
  auto form = MakeDesignForm("object DesignForm: TDesignForm\n  Width = 320\n  Height = 240\n"
                             "  object KoDesigner1: TKoDesigner\n    RuntimeHeight = 100\n  end\nend\n");
  // The form keeps the 240 its layout gives, not the designer's RuntimeHeight of 100.
  EXPECT_EQ(form->ClientHeight(), 240);
}

TEST(KoDesigner, RunTimeHeightSetsTheClientHeightOnlyWhenPositive) {
  const struct {
    int RuntimeHeight;
    int Expected;
  } cases[] = {{-1, 200}, {0, 200}, {300, 300}};
  for (const auto& c : cases) {
    auto form = MakeForm("object TForm\n  Width = 300\n  Height = 200\n"
                         "  object KoDesigner1: TKoDesigner\n    RuntimeHeight = " +
                         std::to_string(c.RuntimeHeight) + "\n  end\nend\n");
    EXPECT_EQ(form->ClientHeight(), c.Expected) << c.RuntimeHeight;
    const auto* designer = dynamic_cast<TKoDesigner*>(form->FindComponent("KoDesigner1"));
    // Outside design state the designer has no surface and is not hooked.
    EXPECT_EQ(designer->Surface(), nullptr) << "no design machinery at run time";
    EXPECT_FALSE(designer->Hooked());
  }
}

// ---- Link kinds ---------------------------------------------------------------------------

TEST(KoDesigner, ALinkKindAllowsOnlyThePairsItsClassesPropertyExclusionsAndValidatorAllow) {
  auto form = MakeForm("object TForm\nend\n");
  auto* source = new TDesignTestSource(form.get());
  auto* other = new TDesignTestSource(form.get());
  auto* sink = new TDesignTestSink(form.get());
  // A kind whose target class is TComponent, so any component of a derived class qualifies.
  const TKoLinkKind toAny{lnOutput, "TDesignTestSource", "Target", "TComponent", {}};
  const TKoLinkKind partner{lnOutput, "TDesignTestSource", "Partner", "TComponent", {}};
  const TKoLinkKind missing{lnOutput, "TDesignTestSource", "Missing", "TComponent", {}};
  // Refuses only a target named Refused, which the sink is given below.
  const TKoLinkKind refusing{lnOutput, "TDesignTestSource", "Target", "TComponent",
                             [](TComponent*, TComponent* target) { return target->Name() != "Refused"; }};
  sink->SetName("Refused");
  const struct {
    const char* What;
    const TKoLinkKind& Kind;
    TComponent* Holder;
    TComponent* Target;
    bool Allowed;
  } cases[] = {
      {"fitting classes", KSourceToSink, source, sink, true},
      {"holder of another class", KSourceToSink, sink, source, false},
      {"target of another class", KSourceToSink, source, other, false},
      {"a target derived from the kind's class", toAny, source, other, true},
      {"not to itself", toAny, source, source, false},
      {"a property the holder lacks", missing, source, sink, false},
      {"a target the property's class refuses", partner, source, sink, false},
      {"a target the property's class takes", partner, source, other, true},
      {"the validator refuses", refusing, source, sink, false},
      {"the validator agrees", refusing, source, other, true},
  };
  // DesignerLinkAllowed is given the kind directly, but exclusions are kept in the registry, so it
  // is cleared first to leave none.
  ClearDesignerLinks();
  for (const auto& c : cases) EXPECT_EQ(DesignerLinkAllowed(c.Kind, c.Holder, c.Target), c.Allowed) << c.What;
  // Excludes the source-to-sink pair on Target: toAny now refuses the sink, still accepts another
  // source, and the partner kind, on another property, is unaffected.
  RegisterDesignerLinkExclusion({lnOutput, "TDesignTestSource", "Target", "TDesignTestSink", {}});
  EXPECT_FALSE(DesignerLinkAllowed(toAny, source, sink)) << "an excluded pair";
  EXPECT_TRUE(DesignerLinkAllowed(toAny, source, other)) << "outside the exclusion";
  EXPECT_TRUE(DesignerLinkAllowed(partner, source, other)) << "an exclusion names its property";
  // Clears the exclusion so later tests do not inherit it.
  ClearDesignerLinks();
}

// ---- Design mode --------------------------------------------------------------------------

TEST(KoDesigner, ADragFromAHandleLinksAndARightClickUnlinks) {
  TDesignFixture f;
  ASSERT_NE(f.Designer->Surface(), nullptr);
  EXPECT_TRUE(f.Designer->Hooked());
  // The form holds both classes of the registered kind, so it is the one kind listed.
  EXPECT_EQ(f.Designer->KindsInUse(), std::vector<std::string>{KSourceToSink.Name()});
  std::string written;
  std::uint64_t beepsWhenWritten = 0;
  // Records the beep count at the moment the layout is written, to check below that no beep comes
  // after it.
  f.Designer->OnLayoutChanged = [&](TObject*, const std::string& layout) {
    written = layout;
    beepsWhenWritten = MessageBeepCount();
  };

  // Each handle has a black centre.
  EXPECT_EQ(f.Pixel(SourceHandle), clBlack) << "a handle";
  EXPECT_EQ(f.Pixel(SinkHandle), clBlack);
  EXPECT_EQ(f.Pixel(Between), Face) << "no link yet";

  TBeeps beeps;
  // The drag is left open: one XOR line, the pixel between the icons inverted, and beeps for the
  // start and for the sink under the mouse.
  f.Drag(SourceHandle, OnSink, false);
  EXPECT_EQ(f.Designer->Surface()->XorLineCount(), 1);
  EXPECT_EQ(f.Pixel(Between), Face ^ 0xFFFFFFu) << "the rubber band is XORed in white";
  EXPECT_EQ(beeps.Count(), 2u) << "the drag's start and a valid target";
  // The release sets the link: a third beep of type MB_OK, the XOR line removed, the link drawn in
  // red.
  f.Mouse(QEvent::MouseButtonRelease, OnSink, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(f.Source->Target(), f.Sink);
  EXPECT_EQ(beeps.Count(), 3u);
  EXPECT_EQ(LastMessageBeepType(), MB_OK);
  // Equal counts mean the layout was written after the last beep.
  EXPECT_EQ(beepsWhenWritten, MessageBeepCount()) << "the layout is handed on last, after the beep";
  EXPECT_EQ(f.Designer->Surface()->XorLineCount(), 0) << "the rubber band is gone";
  EXPECT_EQ(f.Pixel(Between), clRed) << "the link";
  // The four spaces are the indent of a property of an object nested in the form.
  EXPECT_NE(written.find("    Target = Sink1\n"), std::string::npos) << written;
  EXPECT_EQ(written, f.Designer->LayoutText());

  // A right click on the sink's input handle clears the source's Target, beeps MB_ICONHAND,
  // rewrites the layout and erases the red line.
  f.Click(SinkHandle, Qt::RightButton);
  EXPECT_EQ(f.Source->Target(), nullptr) << "the link ending at that handle is broken";
  EXPECT_EQ(beeps.Count(), 4u);
  EXPECT_EQ(LastMessageBeepType(), MB_ICONHAND);
  EXPECT_EQ(beepsWhenWritten, MessageBeepCount());
  EXPECT_EQ(f.Pixel(Between), Face);
  EXPECT_EQ(written.find("Target ="), std::string::npos);

  // Dropping on no component leaves Target empty and beeps MB_ICONHAND.
  f.Drag(SourceHandle, Nowhere);
  EXPECT_EQ(f.Source->Target(), nullptr) << "a drop off any component links nothing";
  EXPECT_EQ(LastMessageBeepType(), MB_ICONHAND);

  // With Sound off the drag still links and the right click on the source's handle still unlinks;
  // only the beeps stop.
  f.Designer->SetSound(false);
  const std::uint64_t before = beeps.Count();
  f.Drag(SourceHandle, OnSink);
  f.Click(SourceHandle, Qt::RightButton);
  EXPECT_EQ(beeps.Count(), before) << "Sound off is silent";
  EXPECT_EQ(f.Source->Target(), nullptr);
}

TEST(KoDesigner, ADragFromTheTargetsHandleLinksTheSameWayAndTheHoldersHandleUnlinks) {
  TDesignFixture f;
  const QPoint onSourceIcon(30, 45);
  // The drop point lies on the source's icon, which starts at (20, 40).
  f.Drag(SinkHandle, onSourceIcon);
  EXPECT_EQ(f.Source->Target(), f.Sink) << "the holder's property is set, whichever end the drag began at";
  EXPECT_EQ(f.Pixel(Between), clRed);
  f.Click(SourceHandle, Qt::RightButton);
  EXPECT_EQ(f.Source->Target(), nullptr) << "the link leaving that handle is broken";
  // Starts at the sink's output handle, 27 pixels right of its input handle; no kind leaves a
  // sink, so nothing is linked.
  f.Drag(SinkHandle + QPoint(OutputHandleOffset, 0), onSourceIcon);
  EXPECT_EQ(f.Source->Target(), nullptr) << "the sink's output side holds no link of this kind";
}

// With no kind registered there are no handles, no drag or right click changes anything, nothing
// beeps and the layout text is empty.
TEST(KoDesigner, WithoutRegisteredKindsNothingIsDrawnOrChanged) {
  TDesignFixture f(false);
  EXPECT_TRUE(f.Designer->KindsInUse().empty());
  EXPECT_EQ(f.Pixel(SourceHandle), Face) << "no handles";
  TBeeps beeps;
  f.Drag(SourceHandle, OnSink);
  f.Click(SourceHandle, Qt::RightButton);
  EXPECT_EQ(f.Source->Target(), nullptr);
  EXPECT_EQ(beeps.Count(), 0u);
  EXPECT_EQ(f.Designer->LayoutText(), "");
}

TEST(KoDesigner, LinksShowOnlyWhileActiveAndTheIconLiesInsideTheClientArea) {
  TDesignFixture f;
  f.Source->SetTarget(f.Sink);
  // The link was set in code, so the drawing is renewed before its pixel is read.
  f.Designer->RedrawLinks();
  EXPECT_EQ(f.Pixel(Between), clRed);
  // With the client 160 high, the designer's icon, 150 to 178 down, no longer fits, so links and
  // handles vanish.
  f.Form->SetClientHeight(160); // the icon (150..178) no longer fits
  EXPECT_EQ(f.Pixel(Between), Face);
  EXPECT_EQ(f.Pixel(SourceHandle), Face);
  TBeeps beeps;
  // The right click hits where the hidden sink handle would be; it breaks nothing and makes no
  // beep.
  f.Click(SinkHandle, Qt::RightButton);
  EXPECT_EQ(f.Source->Target(), f.Sink) << "hidden links cannot be broken";
  EXPECT_EQ(beeps.Count(), 0u);
  // At 200 the icon fits again and the link is drawn once more.
  f.Form->SetClientHeight(200);
  EXPECT_EQ(f.Pixel(Between), clRed);
  f.Designer->SetActive(false);
  EXPECT_EQ(f.Pixel(Between), Face);
  f.Designer->SetActive(true);
  // Active again, but with the only kind hidden, nothing of it is drawn.
  f.Designer->SetHiddenKinds({KSourceToSink.Name()});
  EXPECT_EQ(f.Pixel(Between), Face) << "a hidden kind is not drawn";
  EXPECT_EQ(f.Pixel(SourceHandle), Face);
}

TEST(KoDesigner, HeightModeStoresTheYOfTheClick) {
  TDesignFixture f;
  f.Designer->StartHeightMode();
  ASSERT_TRUE(f.Designer->HeightMode());
  // Moving with no button pressed draws the XOR line at the mouse's y.
  f.Mouse(QEvent::MouseMove, QPoint(10, 120), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(f.Pixel(QPoint(5, 120)), Face ^ 0xFFFFFFu) << "a white XOR line across the form";
  EXPECT_EQ(f.Pixel(QPoint(300, 119)), Face ^ 0xFFFFFFu) << "two pixels wide";
  // The click ends height mode, stores its y of 130, removes the line and writes the height into
  // the layout.
  f.Click(QPoint(10, 130));
  EXPECT_FALSE(f.Designer->HeightMode());
  EXPECT_EQ(f.Designer->RuntimeHeight(), 130);
  EXPECT_EQ(f.Designer->Surface()->XorLineCount(), 0);
  EXPECT_EQ(f.Pixel(QPoint(5, 120)), Face);
  EXPECT_NE(f.Designer->LayoutText().find("RuntimeHeight = 130"), std::string::npos);
}

TEST(KoDesigner, ToggleHeightSwitchesBetweenRunTimeAndFullHeight) {
  // With RuntimeHeight -1 the run-time height lies just above the icon
  // (150 - 5); the full height shows every component, the icon (150..178)
  // the lowest, with 5 pixels to spare. Whether the icon shows decides,
  // not whether links are drawn.
  for (const bool active : {true, false})
    for (const int runtimeHeight : {-1, 120}) {
      // -1 falls back to 145, five pixels above the icon's top at 150; the full height is 183, the
      // icon's bottom at 178 plus 5. Each toggle switches between the two, starting from the
      // run-time height.
      const int expected = runtimeHeight > 0 ? runtimeHeight : 145;
      TDesignFixture f;
      // Both values of Active are tried, so the result cannot depend on links being drawn.
      f.Designer->SetActive(active);
      f.Designer->SetRuntimeHeight(runtimeHeight);
      f.Designer->ToggleHeight();
      EXPECT_EQ(f.Form->ClientHeight(), expected) << runtimeHeight << " " << active;
      f.Designer->ToggleHeight();
      EXPECT_EQ(f.Form->ClientHeight(), 183) << runtimeHeight << " " << active;
      f.Designer->ToggleHeight();
      EXPECT_EQ(f.Form->ClientHeight(), expected) << runtimeHeight << " " << active;
    }
}

TEST(KoDesigner, ADragEndsCleanlyWhenItsSourceTheButtonOrTheDesignerGoes) {
  {
    TDesignFixture f;
    f.Drag(SourceHandle, OnSink, false);
    // A move with no button held while the drag is open is taken as a release elsewhere: the drag
    // ends, the XOR line goes and the cursor is freed.
    f.Mouse(QEvent::MouseMove, Between, Qt::NoButton, Qt::NoButton); // released over another window
    TRect clip;
    EXPECT_EQ(f.Designer->Surface()->XorLineCount(), 0);
    EXPECT_FALSE(GetClipCursor(clip));
    f.Mouse(QEvent::MouseButtonRelease, OnSink, Qt::LeftButton, Qt::NoButton);
    // With the drag already ended, the later release over the sink links nothing.
    EXPECT_EQ(f.Source->Target(), nullptr) << "a later release makes no link";
  }
  {
    TDesignFixture f;
    f.Drag(SourceHandle, OnSink, false);
    TRect clip;
    EXPECT_TRUE(GetClipCursor(clip)) << "the cursor is confined while dragging";
    // Freeing the dragged source ends the drag at once, and the release after it has nothing to
    // link.
    delete f.Source;
    EXPECT_EQ(f.Designer->Surface()->XorLineCount(), 0);
    EXPECT_FALSE(GetClipCursor(clip));
    f.Mouse(QEvent::MouseButtonRelease, OnSink, Qt::LeftButton, Qt::NoButton);
  }
  TDesignFixture f;
  f.Drag(SourceHandle, OnSink, false);
  // Kept only to compare with the form's children after the designer is freed.
  QWidget* sheet = f.Sheet();
  delete f.Designer;
  TRect clip;
  EXPECT_FALSE(GetClipCursor(clip)) << "nothing stays confined";
  EXPECT_FALSE(f.Form->Widget()->children().contains(sheet)) << "the surface went with the designer";
}

// ---- The designer button and window -------------------------------------------------------

TEST(KoDesigner, TheButtonTogglesTheHeightAndOpensTheDesignerWindow) {
  TDesignFixture f;
  const TRect r = f.Designer->ButtonRect();
  const QPoint button(r.Left + 8, r.Top + 8);
  // A 16-pixel square near the form's top right corner.
  EXPECT_EQ(r, Bounds(302, 2, 16, 16));
  // Crops the button from a grab of the form, so its pressed and released looks can be compared.
  const auto picture = [&] { return Grab(f.Form.get()).copy(r.Left, r.Top, 16, 16); };
  const QImage released = picture();

  // Pressed while the mouse is on it; a release elsewhere does nothing.
  f.Mouse(QEvent::MouseButtonPress, button, Qt::LeftButton, Qt::LeftButton);
  const QImage pressed = picture();
  EXPECT_NE(pressed, released);
  f.Mouse(QEvent::MouseMove, QPoint(200, 100), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(picture(), released) << "the mouse left it";
  f.Mouse(QEvent::MouseMove, button, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(picture(), pressed) << "and came back";
  f.Mouse(QEvent::MouseButtonRelease, QPoint(200, 100), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(picture(), released);
  EXPECT_EQ(f.Form->ClientHeight(), 240);

  f.Click(button);
  // With no RuntimeHeight set, the run-time height is the 145 that the designer's icon gives.
  EXPECT_EQ(f.Form->ClientHeight(), 145) << "left click: the run-time height";

  // A press cut short by the end of design mode is forgotten.
  f.Mouse(QEvent::MouseButtonPress, button, Qt::LeftButton, Qt::LeftButton);
  // Leaving and re-entering design mode drops the pending press, so the release that follows
  // changes nothing.
  f.Designer->SetDesigning(false);
  f.Designer->SetDesigning(true);
  f.Mouse(QEvent::MouseButtonRelease, button, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(f.Form->ClientHeight(), 145);

  // Right click: the window, whose Height button closes it and starts height mode.
  f.Form->SetClientHeight(240);
  TKoDesignerForm* shown = nullptr;
  // The right click opens the window and does not return until it closes, so this timer runs
  // inside its event loop, finds the window and presses its Height button. A failed ASSERT here
  // leaves only the lambda.
  QTimer::singleShot(20, [&] {
    shown = dynamic_cast<TKoDesignerForm*>(Screen->ActiveForm());
    if (shown == nullptr) {
      for (std::int32_t i = 0; i < Screen->FormCount(); ++i)
        if (auto* d = dynamic_cast<TKoDesignerForm*>(Screen->Forms(i))) shown = d;
    }
    ASSERT_NE(shown, nullptr);
    shown->HeightButton()->Click();
  });
  f.Click(button, Qt::RightButton);
  EXPECT_NE(shown, nullptr);
  EXPECT_TRUE(f.Designer->HeightMode());
}

// ShowDesignerForm blocks until the window closes; the timer frees the form while the window is
// open, and the window must close with it.
TEST(KoDesigner, TheDesignerWindowClosesWhenItsFormIsFreed) {
  TDesignFixture f;
  TKoDesigner* designer = f.Designer;
  QTimer::singleShot(20, [&] { f.Form.reset(); });
  designer->ShowDesignerForm(); // returns once the window has closed
  EXPECT_EQ(f.Form, nullptr);
  for (std::int32_t i = 0; i < Screen->FormCount(); ++i)
    EXPECT_EQ(dynamic_cast<TKoDesignerForm*>(Screen->Forms(i)), nullptr) << "the window is gone";
}

TEST(KoDesigner, TheDesignerWindowSetsTheDesignersSwitchesAndHiddenKinds) {
  TDesignFixture f;
  f.Source->SetTarget(f.Sink);
  TKoDesignerForm window(Application, f.Designer);
  // The list has one item for each kind in use; a selected item means the kind is shown.
  ASSERT_EQ(window.KindList()->Items()->Count(), 1);
  EXPECT_EQ(window.KindList()->Items()->Item(0)->Caption(), KSourceToSink.Name());
  EXPECT_TRUE(window.KindList()->Items()->Item(0)->Selected());

  // None hides every listed kind, which both fills HiddenKinds and erases the drawn link; All
  // empties HiddenKinds again.
  window.NoneButton()->Click();
  EXPECT_EQ(f.Designer->HiddenKinds(), std::vector<std::string>{KSourceToSink.Name()});
  EXPECT_EQ(f.Pixel(Between), Face);
  window.AllButton()->Click();
  EXPECT_TRUE(f.Designer->HiddenKinds().empty());
  EXPECT_EQ(f.Pixel(Between), clRed);

  // Each check box sets one designer switch, and the kind list is enabled only while Active is
  // checked.
  window.ActiveBox()->SetChecked(false);
  EXPECT_FALSE(f.Designer->Active());
  EXPECT_FALSE(window.KindList()->Enabled()) << "the list only while Active";
  window.SoundBox()->SetChecked(false);
  EXPECT_FALSE(f.Designer->Sound());
  window.AutoUpdateBox()->SetChecked(false);
  EXPECT_FALSE(f.Designer->AutoUpdate());
  window.ActiveBox()->SetChecked(true);
  EXPECT_TRUE(window.KindList()->Enabled());
}

} // namespace
