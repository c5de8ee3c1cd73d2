/*
 * Tests the text layout format, which ReadComponentResource reads into a root and
 * WriteComponentResource writes back, along with the class registry that drives both. The test
 * classes register published properties of each kind once, at static initialization, with defaults
 * that decide what the writer leaves out. FullLayout sets them away from their defaults, and the
 * round-trip tests expect the writer to reproduce it byte for byte. Reading creates and names each
 * component, sets its properties, resolves references and then calls Loaded on each in reading
 * order. The error tests expect messages that name the line, and a failed read must leave the root
 * with no components and no state flags.
 */
#include "platform/rtl/Layout.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum TTestShape : std::uint8_t { tsCircle, tsSquare, tsTriangle };
// Each names array is indexed by enum value, so its entries must stay in the enum's order.
inline constexpr const char* TestShapeNames[] = {"tsCircle", "tsSquare", "tsTriangle"};
enum TTestStyle : std::uint8_t { fsBold, fsItalic, fsUnderline };
inline constexpr const char* TestStyleNames[] = {"fsBold", "fsItalic", "fsUnderline"};
using TTestStyles = TSet<TTestStyle>;
using TValueEvent = std::function<void(TObject* Sender, std::int32_t Value)>;

constexpr TColor clTestRose = 0x7F7FFF;
// Both are registered as TColor constants, so equal numbers are written by these names.
constexpr TColor clTestShade = 0x80000040;

// The Loaded overrides of both TTestWidget and TTestForm append here. Other tests also read
// layouts, so a test that checks the order clears it first.
std::vector<std::string> LoadOrder;

class TTestInner : public TPersistent {
public:
  std::int32_t Depth() const { return FDepth; }
  void SetDepth(std::int32_t value) { FDepth = value; }

private:
  std::int32_t FDepth = 0;
};

// A nested persistent inside another nested one, so the writer produces dotted names such as
// Bevel.Inner.Depth.
class TTestBevel : public TPersistent {
public:
  TTestShape Shape() const { return FShape; }
  void SetShape(TTestShape value) { FShape = value; }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { FWidth = value; }
  TTestInner* Inner() { return &FInner; }

private:
  TTestShape FShape = tsCircle;
  std::int32_t FWidth = 1;
  TTestInner FInner;
};

class TTestWidget : public TComponent {
public:
  using TComponent::TComponent;

  std::int32_t Left() const { return FLeft; }
  void SetLeft(std::int32_t v) { FLeft = v; }
  std::uint16_t Count() const { return FCount; }
  void SetCount(std::uint16_t v) { FCount = v; }
  std::int32_t DeviceID() const { return FDeviceID; }
  void SetDeviceID(std::int32_t v) { FDeviceID = v; }
  TTestShape Shape() const { return FShape; }
  void SetShape(TTestShape v) { FShape = v; }
  TTestStyles Styles() const { return FStyles; }
  void SetStyles(TTestStyles v) { FStyles = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  double Volume() const { return FVolume; }
  void SetVolume(double v) { FVolume = v; }
  float Gain() const { return FGain; }
  void SetGain(float v) { FGain = v; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { FColor = v; }
  TTestWidget* Output() const { return FOutput; }
  // Goes through Link, so a freed Output clears itself through Notification instead of dangling.
  void SetOutput(TTestWidget* v) { Link(FOutput, v); }
  TComponent* Buddy() const { return FBuddy; }
  void SetBuddy(TComponent* v) { Link(FBuddy, v); }
  TTestBevel* Bevel() { return &FBevel; }
  TStringList* Items() { return &FItems; }
  // Has no setter and is registered with a null one. A layout line setting it must fail as
  // read-only.
  std::int32_t Secret() const { return 42; }
  std::int32_t Hidden() const { return FHidden; }
  void SetHidden(std::int32_t v) { FHidden = v; }
  std::string Data;
  TNotifyEvent OnClick;
  TValueEvent OnValue;

  // What Loaded saw.
  TComponentState LoadedState;
  TTestWidget* OutputAtLoaded = nullptr;
  TComponent* BuddyAtLoaded = nullptr;

  // Takes snapshots before the base Loaded runs. The tests use them to see which state flags are
  // still set and that forward references were already resolved.
  void Loaded() override {
    LoadedState = ComponentState();
    OutputAtLoaded = FOutput;
    BuddyAtLoaded = FBuddy;
    LoadOrder.push_back(Name());
    TComponent::Loaded();
  }

  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    // Clears each link whose target is going. Both checks run, since Output and Buddy may name the
    // same component.
    if (component == FOutput) FOutput = nullptr;
    if (component == FBuddy) FBuddy = nullptr;
  }

protected:
  // The last argument tells the filer whether to write Data, so an empty Data writes nothing. The
  // reader sizes Data from the stream so that the whole block is taken.
  void DefineProperties(TFiler& filer) override {
    TComponent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream& s) {
          Data.resize(static_cast<std::size_t>(s.Size()));
          s.ReadBuffer(Data.data(), static_cast<std::int32_t>(Data.size()));
        },
        [this](TStream& s) { s.WriteBuffer(Data.data(), static_cast<std::int32_t>(Data.size())); },
        !Data.empty());
  }

private:
  // Same order as any link: unhook the old target first, then hook the new one. The early return
  // skips both when nothing changes.
  template <class T>
  void Link(T*& field, T* value) {
    if (field == value) return;
    if (field) field->RemoveFreeNotification(this);
    field = value;
    if (field) field->FreeNotification(this);
  }

  std::int32_t FLeft = 0;
  std::uint16_t FCount = 0;
  std::int32_t FDeviceID = 0;
  TTestShape FShape = tsCircle;
  TTestStyles FStyles;
  bool FVisible = true;
  double FVolume = 0;
  float FGain = 1.0f;
  std::string FCaption;
  TColor FColor = 0;
  TTestWidget* FOutput = nullptr;
  TComponent* FBuddy = nullptr;
  // Bevel and Items live by value, and their getters hand out pointers to these members. The
  // reader fills them in place and never replaces them.
  TTestBevel FBevel;
  TStringList FItems;
  std::int32_t FHidden = 0;
};

// Sits inside another component; written inside its parent's block.
class TTestPanel : public TTestWidget {
public:
  // Starts hidden to match the registered default of false for TTestPanel's Visible.
  explicit TTestPanel(TComponent* owner) : TTestWidget(owner) { SetVisible(false); }
  // Reporting a parent makes the writer place the panel inside that parent's block. The parent
  // lists it through GetChildren.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* parent) override { FParent = parent; }
  void GetChildren(const TGetChildProc& proc, TComponent* root) override { ListChildrenOf(this, proc, root); }

  // Every component is owned by the root, so the children are the root's components whose parent
  // is this one, in the root's order.
  static void ListChildrenOf(const TComponent* parent, const TGetChildProc& proc, TComponent* root) {
    for (std::int32_t i = 0; i < root->ComponentCount(); ++i)
      if (root->Components(i)->GetParentComponent() == parent) proc(root->Components(i));
  }

private:
  TComponent* FParent = nullptr;
};

// A non-visual component: no place of its own; its Caption setter notes
// whether the component was already in design state.
class TTestIcon : public TComponent {
public:
  using TComponent::TComponent;
  const std::string& Caption() const { return FCaption; }
  // Records the design flag at the moment of setting, which shows whether the reader applied
  // design state before any property.
  void SetCaption(const std::string& v) {
    FCaption = v;
    DesigningWhenSet = ComponentState().Contains(csDesigning);
  }
  bool DesigningWhenSet = false;

private:
  std::string FCaption;
};

class TTestForm : public TComponent {
public:
  using TComponent::TComponent;
  using TComponent::SetDesigning;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  TNotifyEvent OnCreate;

  // Registered as methods, so layout lines can bind events to them by name. FormCreate fits
  // TNotifyEvent and WidgetValue fits TValueEvent.
  void FormCreate(TObject* sender) { CreateSenders.push_back(sender); }
  void WidgetValue(TObject* sender, std::int32_t value) { Values.emplace_back(sender, value); }
  std::vector<TObject*> CreateSenders;
  std::vector<std::pair<TObject*, std::int32_t>> Values;

  void Loaded() override {
    LoadOrder.push_back(Name());
    TComponent::Loaded();
  }
  // Lists only components whose parent is the form. Panels nested deeper are written inside their
  // own parent's block.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override {
    TTestPanel::ListChildrenOf(this, proc, root);
  }

private:
  std::string FCaption;
};

// The last argument of each property is its default, and a value equal to it is not written. Count
// and Bevel.Shape have none, so layouts always carry Count = 0 and Bevel.Shape = tsCircle.
// Stored(false) keeps Hidden out of written layouts.
const bool registered = [] {
  // Named integer tables are used by both reading and writing. IntConsts ties DeviceID to the
  // first table, and Color properties use the TColor table.
  RegisterIntegerConsts("TTestDeviceId", {{"MapperId", -1}, {"InvalidId", -2}});
  RegisterIntegerConsts("TColor", {{"clTestRose", clTestRose}, {"clTestShade", clTestShade}});
  RegisterClassInfo<TTestInner, TPersistent>("TTestInner")
      .Integer("Depth", &TTestInner::Depth, &TTestInner::SetDepth, 0);
  RegisterClassInfo<TTestBevel, TPersistent>("TTestBevel")
      .Enum("Shape", &TTestBevel::Shape, &TTestBevel::SetShape, TestShapeNames)
      .Integer("Width", &TTestBevel::Width, &TTestBevel::SetWidth, 1)
      .Persistent("Inner", &TTestBevel::Inner);
  using W = TTestWidget;
  RegisterClassInfo<W, TComponent>("TTestWidget")
      .Integer("Left", &W::Left, &W::SetLeft, 0)
      .Integer("Count", &W::Count, &W::SetCount)
      .IntConsts("DeviceID", "TTestDeviceId", &W::DeviceID, &W::SetDeviceID, 0)
      .Enum("Shape", &W::Shape, &W::SetShape, TestShapeNames, tsCircle)
      .Set("Styles", &W::Styles, &W::SetStyles, TestStyleNames, TTestStyles{})
      .Bool("Visible", &W::Visible, &W::SetVisible, true)
      .Float("Volume", &W::Volume, &W::SetVolume, 0.0)
      .Float("Gain", &W::Gain, &W::SetGain, 1.0f)
      .String("Caption", &W::Caption, &W::SetCaption, "")
      .Color("Color", &W::Color, &W::SetColor, 0)
      .Component("Output", &W::Output, &W::SetOutput)
      .Component("Buddy", &W::Buddy, &W::SetBuddy)
      .Persistent("Bevel", &W::Bevel)
      .Strings("Items", &W::Items)
      .Integer("Secret", &W::Secret, nullptr)
      .Integer("Hidden", &W::Hidden, &W::SetHidden, 0)
      .Stored(false)
      .Event("OnClick", &W::OnClick)
      .Event("OnValue", &W::OnValue);
  // A panel starts hidden, so hidden is its default.
  RegisterClassInfo<TTestPanel, TTestWidget>("TTestPanel")
      .Bool("Visible", &W::Visible, &W::SetVisible, false);
  RegisterClassInfo<TTestIcon, TComponent>("TTestIcon").String("Caption", &TTestIcon::Caption, &TTestIcon::SetCaption, "");
  RegisterClassInfo<TTestForm, TComponent>("TTestForm")
      .String("Caption", &TTestForm::Caption, &TTestForm::SetCaption, "")
      .Event("OnCreate", &TTestForm::OnCreate)
      .Method("FormCreate", &TTestForm::FormCreate)
      .Method("WidgetValue", &TTestForm::WidgetValue);
  return true;
}();

// Returns null and records a failure when the name is missing or the class is wrong, so callers
// assert before dereferencing the result.
template <class T>
T* Child(TComponent& root, const char* name) {
  auto* c = dynamic_cast<T*>(root.FindComponent(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Every property kind away from its default, a forward reference, a
// reference to the root, events, binary data and a nested parent.
const char* const FullLayout = R"(object Form: TTestForm
  Tag = 3
  Caption = 'Tunebarn'
  OnCreate = FormCreate
  object Player: TTestWidget
    Tag = -7
    Left = -4
    Count = 65535
    DeviceID = MapperId
    Shape = tsSquare
    Styles = [fsBold, fsUnderline]
    Volume = 1.5
    Gain = 0.1
    Caption = 'it''s'#13#10'Motörhead'#9'ok'
    Color = clTestShade
    Output = Sink
    Bevel.Shape = tsTriangle
    Bevel.Width = 2
    Bevel.Inner.Depth = 5
    Items.Strings = (
      'one'
      'two''s'
      '')
    OnClick = FormCreate
    OnValue = WidgetValue
    Data = {
      0A0B0C0D}
  end
  object Sink: TTestWidget
    Count = 0
    DeviceID = InvalidId
    Visible = False
    Color = 1193046
    Buddy = Form
    Bevel.Shape = tsCircle
  end
  object Panel: TTestPanel
    Count = 1
    Visible = True
    Bevel.Shape = tsCircle
    object Knob: TTestPanel
      Count = 2
      Color = clTestRose
      Output = Player
      Bevel.Shape = tsCircle
      Data = {
        000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
        2021222324252627}
    end
  end
end
)";

// Reads into an existing, unnamed root. The layout's root class must match it, or the read fails
// with a class mismatch.
std::unique_ptr<TTestForm> ReadForm(const std::string& text) {
  auto form = std::make_unique<TTestForm>(nullptr);
  ReadComponentResource(form.get(), text);
  return form;
}

// A layout of one widget W in a form, with the given property lines.
std::string WidgetLayout(const std::string& lines) {
  return "object Form: TTestForm\n  object W: TTestWidget\n" + lines + "\n  end\nend\n";
}

} // namespace

TEST(Layout, ReadsEveryKindOfValue) {
  LoadOrder.clear();
  auto form = ReadForm(FullLayout);
  EXPECT_EQ(form->Name(), "Form");
  EXPECT_EQ(form->Tag(), 3);
  EXPECT_EQ(form->Caption(), "Tunebarn");
  auto* player = Child<TTestWidget>(*form, "Player");
  auto* sink = Child<TTestWidget>(*form, "Sink");
  auto* panel = Child<TTestPanel>(*form, "Panel");
  auto* knob = Child<TTestWidget>(*form, "Knob");
  ASSERT_TRUE(player && sink && panel && knob);
  // Knob is counted among the form's four components though it sits inside Panel's block. Nesting
  // sets the parent, while the root owns every component.
  EXPECT_EQ(form->ComponentCount(), 4);

  EXPECT_EQ(player->Tag(), -7);
  EXPECT_EQ(player->Left(), -4);
  EXPECT_EQ(player->Count(), 65535);
  // MapperId reads back as -1 through the registered constant table, and Sink's InvalidId as -2.
  EXPECT_EQ(player->DeviceID(), -1);
  EXPECT_EQ(player->Shape(), tsSquare);
  EXPECT_EQ(player->Styles(), (TTestStyles{fsBold, fsUnderline}));
  EXPECT_EQ(player->Volume(), 1.5);
  EXPECT_EQ(player->Gain(), 0.1f);
  // Quoted parts and #-codes join into one string, and a doubled quote stands for one quote.
  EXPECT_EQ(player->Caption(), "it's\r\nMotörhead\tok");
  EXPECT_EQ(player->Color(), clTestShade);
  EXPECT_EQ(player->Output(), sink);
  EXPECT_EQ(player->Bevel()->Shape(), tsTriangle);
  EXPECT_EQ(player->Bevel()->Width(), 2);
  EXPECT_EQ(player->Bevel()->Inner()->Depth(), 5);
  ASSERT_EQ(player->Items()->Count(), 3);
  EXPECT_EQ(player->Items()->Strings(1), "two's");
  EXPECT_EQ(player->Items()->Strings(2), "");
  EXPECT_EQ(player->Data, std::string("\x0A\x0B\x0C\x0D"));
  EXPECT_EQ(sink->DeviceID(), -2);
  EXPECT_FALSE(sink->Visible());
  EXPECT_EQ(sink->Color(), 0x123456u);
  EXPECT_EQ(sink->Buddy(), form.get());
  EXPECT_TRUE(panel->Visible());
  EXPECT_EQ(knob->Output(), player);
  EXPECT_EQ(knob->Data.size(), 40u);
  // The two hex lines hold 32 and 8 bytes, 40 in all. The last byte is 0x27.
  EXPECT_EQ(knob->Data[39], '\x27');

  // Nested blocks name their parent; top-level ones the root.
  EXPECT_EQ(panel->GetParentComponent(), form.get());
  EXPECT_EQ(knob->Owner(), form.get());
  EXPECT_EQ(knob->GetParentComponent(), panel);

  // Loaded runs in reading order after every reference was fixed up.
  EXPECT_EQ(LoadOrder, (std::vector<std::string>{"Form", "Player", "Sink", "Panel", "Knob"}));
  // Loaded still sees csLoading set, but reading and fixups have finished.
  EXPECT_TRUE(player->LoadedState.Contains(csLoading));
  EXPECT_FALSE(player->LoadedState.Contains(csReading));
  EXPECT_FALSE(player->LoadedState.Contains(csFixups));
  EXPECT_EQ(player->OutputAtLoaded, sink);
  EXPECT_EQ(sink->BuddyAtLoaded, form.get());
  // Once reading ends, every state flag is cleared on the root and on nested components alike.
  for (TComponent* c : {static_cast<TComponent*>(form.get()), static_cast<TComponent*>(knob)})
    EXPECT_TRUE(c->ComponentState().Empty());
}

TEST(Layout, BoundHandlersAreCalledAndRemembered) {
  auto form = ReadForm(FullLayout);
  auto* player = Child<TTestWidget>(*form, "Player");
  ASSERT_TRUE(player && form->OnCreate && player->OnClick && player->OnValue);
  form->OnCreate(form.get());
  player->OnClick(player);
  player->OnValue(player, 12);
  // OnClick was bound to FormCreate as well, so both calls land in the same list.
  EXPECT_EQ(form->CreateSenders, (std::vector<TObject*>{form.get(), player}));
  ASSERT_EQ(form->Values.size(), 1u);
  EXPECT_EQ(form->Values[0], std::make_pair(static_cast<TObject*>(player), 12));
  // The handler's name is kept per event and looked up without regard to case. That is how the
  // writer can emit the same line again.
  EXPECT_EQ(player->BoundHandler("onvalue"), "WidgetValue");
}

TEST(Layout, WritesWhatItReadAndReadsBackWhatItWrote) {
  const std::string written = WriteComponentResource(ReadForm(FullLayout).get());
  // Byte-for-byte equality requires the writer to keep reading order, indentation, line splitting
  // of binary data and the spelling of each value.
  EXPECT_EQ(written, FullLayout);
  // A second generation is identical, and so is one read as a new root.
  EXPECT_EQ(WriteComponentResource(ReadForm(written).get()), written);
  // With a null owner, ReadComponent creates the root from the class named in the text. The
  // unique_ptr takes ownership of it.
  std::unique_ptr<TComponent> created(ReadComponent(written, nullptr));
  EXPECT_EQ(created->ClassName(), "TTestForm");
  EXPECT_EQ(WriteComponentResource(created.get()), written);
}

TEST(Layout, ComponentsWithoutAPlaceKeepLeftAndTopAsTheirDesignPosition) {
  const std::string layout = "object Form: TTestForm\n"
                             "  object Icon: TTestIcon\n    Left = -3\n    Top = 200\n  end\n"
                             "  object Corner: TTestIcon\n  end\n"
                             "  object W: TTestWidget\n    Left = 7\n    Count = 0\n    Bevel.Shape = tsCircle\n  end\n"
                             "end\n";
  const auto form = ReadForm(layout);
  const auto* icon = Child<TTestIcon>(*form, "Icon");
  // TTestIcon publishes no Left or Top, so those lines set its design position instead of a
  // property.
  EXPECT_EQ(icon->DesignLeft(), -3);
  EXPECT_EQ(icon->DesignTop(), 200);
  // A component with no position lines keeps a design info of 0.
  EXPECT_EQ(Child<TTestIcon>(*form, "Corner")->DesignInfo(), 0);
  auto* w = Child<TTestWidget>(*form, "W");
  EXPECT_EQ(w->Left(), 7) << "a published Left stays the property";
  EXPECT_EQ(w->DesignInfo(), 0);
  EXPECT_EQ(WriteComponentResource(form.get()), layout) << "(0, 0) is not written";
  w->SetDesignPos(5, 6);
  EXPECT_EQ(WriteComponentResource(form.get()), layout) << "a published Left and Top are written only once";
  // A design coordinate of 40000 is refused with EReadError.
  EXPECT_THROW(ReadForm("object Form: TTestForm\n  object I: TTestIcon\n    Left = 40000\n  end\nend\n"),
               EReadError);
}

TEST(Layout, ARootInDesignStateHandsItToEveryComponentBeforeItsProperties) {
  TTestForm form(nullptr);
  form.SetDesigning(true);
  // Design state is set on the root before reading, and it must reach Icon before its Caption is
  // set.
  ReadComponentResource(&form, "object Form: TTestForm\n  object Icon: TTestIcon\n    Caption = 'x'\n  end\nend\n");
  EXPECT_TRUE(Child<TTestIcon>(form, "Icon")->DesigningWhenSet);
}

TEST(Layout, WritesOnlyStoredValuesThatDifferFromTheirDefaults) {
  TTestForm form(nullptr);
  form.SetName("Form");
  auto* w = new TTestWidget(&form);
  w->SetName("W");
  w->SetHidden(5);                                        // never stored
  w->OnClick = [](TObject*) {};                           // bound by code: no handler name to write
  // The new widget's owner is outside this layout, so Output is not written. The test then frees
  // that owner and expects the link cleared.
  w->SetOutput(new TTestWidget(new TComponent(nullptr))); // not in this layout
  auto* p = new TTestPanel(&form);
  p->SetName("P");
  p->SetParentComponent(&form);
  EXPECT_EQ(WriteComponentResource(&form), R"(object Form: TTestForm
  object W: TTestWidget
    Count = 0
    Bevel.Shape = tsCircle
  end
  object P: TTestPanel
    Count = 0
    Bevel.Shape = tsCircle
  end
end
)");
  delete w->Output()->Owner();
  EXPECT_EQ(w->Output(), nullptr);

  // Values given in other spellings are written in one way.
  struct Case {
    const char* line;
    const char* written; // "" when the value is the default and not written
  } cases[] = {
      {"Left = $10", "Left = 16"},
      {"Left = +5", "Left = 5"},
      {"Left = -2147483648", "Left = -2147483648"},
      {"deviceid = mapperid", "DeviceID = MapperId"},
      {"DeviceID = -2", "DeviceID = InvalidId"},
      {"DeviceID = 5", "DeviceID = 5"},
      {"Color = 8355839", "Color = clTestRose"},
      {"Color = $80000040", "Color = clTestShade"},
      {"Color = 4294967295", "Color = 4294967295"},
      {"Shape = TSSQUARE", "Shape = tsSquare"},
      {"Styles = [ ]", ""},
      {"Styles = [fsItalic,fsBold,\n fsItalic]", "Styles = [fsBold, fsItalic]"},
      {"Visible = false", "Visible = False"},
      {"Volume = 1e3", "Volume = 1000"},
      {"Volume = -2.5E-3", "Volume = -0.0025"},
      {"Volume = 0.1", "Volume = 0.1"},
      {"Gain = 0.3", "Gain = 0.3"},
      {"Gain = 1", ""},
      {"Caption = 'a' +\n    'b' + #$41", "Caption = 'abA'"},
      {"Caption = #39#39", "Caption = ''''''"},
      {"Caption = 'x'#127#128#255", "Caption = 'x'#127#128'\xC3\xBF'"},
      {"Caption = #0'Ärger ☺'", "Caption = #0'Ärger ☺'"},
      {"Caption = '\xFF\xFE'", "Caption = '\xFF\xFE'"},
      {"Caption = ''", ""},
      {"Items.Strings = ()", ""},
      {"Output = nil", ""},
      {"Data = {}", ""},
      {"Data = {\n  01 0a\n  FF}", "Data = {"},
  };
  for (const Case& c : cases) {
    std::string out;
    try {
      // Each line is read into a fresh form and written again. A value equal to its default must
      // give the same text as an empty widget.
      out = WriteComponentResource(ReadForm(WidgetLayout(c.line)).get());
    } catch (const Exception& e) {
      ADD_FAILURE() << c.line << ": " << e.Message();
      continue;
    }
    const std::string plain = WriteComponentResource(ReadForm(WidgetLayout("")).get());
    if (*c.written == 0) {
      EXPECT_EQ(out, plain) << c.line;
      continue;
    }
    // The newline and indent make the match a whole line at W's property depth. Hex, signs, case,
    // constant names, spaced sets and joined strings all come out in one spelling.
    const std::string expected = "\n    " + std::string(c.written) + "\n";
    EXPECT_NE(out.find(expected), std::string::npos) << c.line << "\n" << out;
  }
}

TEST(Layout, FloatsRoundTripExactly) {
  // Every value must read back bit for bit, including the smallest subnormal and the largest
  // double. Gain is compared at float precision.
  for (double v : {0.1, 1.0 / 3, 1e-300, 5e-324, 1.7976931348623157e308, -123456789.123, 1e21, 2.5e-7}) {
    TTestForm form(nullptr);
    auto* w = new TTestWidget(&form);
    w->SetName("W");
    w->SetVolume(v);
    w->SetGain(static_cast<float>(v / 7));
    auto back = ReadForm(WriteComponentResource(&form));
    auto* r = Child<TTestWidget>(*back, "W");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Volume(), v);
    EXPECT_EQ(r->Gain(), static_cast<float>(v / 7)) << v;
  }
}

TEST(Layout, ReadErrorsNameTheLine) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"object Form: TTestForm\n  Nope = 1\nend", "Layout line 2: Property Nope does not exist in TTestForm"},
      {WidgetLayout("    Bevel.Nope = 1"), "Layout line 3: Property Nope does not exist in TTestBevel"},
      {WidgetLayout("    Tag.X = 1"), "Layout line 3: Property Tag.X does not exist in TTestWidget"},
      {"object Form: TTestForm\n  object I: TTestIcon\n    Left.X = 1\n  end\nend",
       "Layout line 3: Property Left.X does not exist in TTestIcon"},
      {WidgetLayout("    Items.Lines = ()"), "Layout line 3: Property Lines does not exist in TStrings"},
      {WidgetLayout("    Left = 'x'"), "Layout line 3: Invalid property value for Left"},
      {WidgetLayout("    Left = 2147483648"), "Layout line 3: Invalid property value for Left"},
      {WidgetLayout("    Count = 65536"), "Layout line 3: Invalid property value for Count"},
      {WidgetLayout("    Count = -1"), "Layout line 3: Invalid property value for Count"},
      {WidgetLayout("    Left = 1.5"), "Layout line 3: Invalid property value for Left"},
      {WidgetLayout("    DeviceID = MapperIdd"), "Layout line 3: Invalid property value for DeviceID"},
      {WidgetLayout("    Color = -1"), "Layout line 3: Invalid property value for Color"},
      {WidgetLayout("    Shape = tsHexagon"), "Layout line 3: Invalid property value for Shape"},
      {WidgetLayout("    Styles = [fsBold, fsNone]"), "Layout line 3: Invalid property value for Styles"},
      {WidgetLayout("    Visible = Yes"), "Layout line 3: Invalid property value for Visible"},
      {WidgetLayout("    Volume = abc"), "Layout line 3: Invalid property value for Volume"},
      {WidgetLayout("    Gain = 1e39"), "Layout line 3: Invalid property value for Gain"},
      {WidgetLayout("    Caption = 5"), "Layout line 3: Invalid property value for Caption"},
      {WidgetLayout("    Bevel = 5"), "Layout line 3: Invalid property value for Bevel"},
      {WidgetLayout("    Data = 5"), "Layout line 3: Invalid property value for Data"},
      {WidgetLayout("    Secret = 1"), "Layout line 3: Property Secret is read-only"},
      {WidgetLayout("    Output = Sink9"), "Layout line 3: Unknown component reference Sink9"},
      {WidgetLayout("    Output = Form"), "Layout line 3: Form is not a TTestWidget"},
      {WidgetLayout("    OnClick = FormCreat"), "Layout line 3: Unknown handler FormCreat"},
      {WidgetLayout("    OnClick = WidgetValue"),
       "Layout line 3: Handler WidgetValue does not fit event OnClick"},
      {WidgetLayout("    Caption = 'abc"), "Layout line 3: Unterminated string"},
      {WidgetLayout("    Caption = 'a' +\n 5"), "Layout line 4: String expected"},
      {WidgetLayout("    Caption = #1114112"), "Layout line 3: Invalid character code"},
      {WidgetLayout("    Caption = #55296"), "Layout line 3: Invalid character code"},
      {WidgetLayout("    Data = {0A0}"), "Layout line 3: Invalid binary data"},
      {WidgetLayout("    Data = {\n0A\n0G}"), "Layout line 5: Invalid binary data"},
      {WidgetLayout("    Left = 12abc"), "Layout line 3: Invalid number"},
      {WidgetLayout("    Left 5"), "Layout line 3: '=' expected"},
      {WidgetLayout("    Left = ;"), "Layout line 3: Invalid character #59"},
      {WidgetLayout("    Styles = [fsBold fsItalic]"), "Layout line 3: ',' expected"},
      {WidgetLayout("  end\n  object W: TTestWidget"), "Layout line 4: A component named W already exists"},
      {WidgetLayout("    object X: TNope"), "Layout line 3: Class TNope not found"},
      {WidgetLayout("    object X: TTestBevel"), "Layout line 3: Class TTestBevel cannot be created"},
      {WidgetLayout("    object 1: TTestWidget"), "Layout line 3: Class name expected"},
      {"object Form: TTestForm\n  object W: TTestWidget\n    Left = 1\n", "Layout line 4: 'end' expected"},
      {"object Form: TTestForm\nend\nend", "Layout line 3: Text after the end of the layout"},
      {"object Form: TTestPanel\nend", "Layout line 1: Class TTestPanel does not match TTestForm"},
      {"\n\nobjekt Form: TTestForm\nend", "Layout line 3: 'object' expected"},
  };
  for (const Case& c : cases) {
    // A fresh form per case lets the checks below see what a failed read left behind.
    TTestForm form(nullptr);
    try {
      ReadComponentResource(&form, c.text);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // A failed read leaves nothing behind.
    EXPECT_EQ(form.ComponentCount(), 0) << c.message;
    EXPECT_TRUE(form.ComponentState().Empty()) << c.message;
  }
  TTestForm form(nullptr);
  // The loop catches this same input as EReadError, and here it is expected as EClassNotFound. The
  // one exception therefore satisfies both types.
  EXPECT_THROW(ReadComponentResource(&form, WidgetLayout("    object X: TNope")), EClassNotFound);
}

TEST(Layout, ReadComponentCreatesTheRootItNames) {
  TComponent owner(nullptr);
  // Given an owner, the new root joins it, so it is freed with the owner.
  TComponent* root = ReadComponent("object Knob: TTestWidget\n  Left = 9\nend\n", &owner);
  ASSERT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), root);
  EXPECT_EQ(dynamic_cast<TTestWidget&>(*root).Left(), 9);
  // A failure frees the new root.
  EXPECT_THROW(ReadComponent("object K2: TTestWidget\n  Left = x\nend\n", &owner), EReadError);
  EXPECT_EQ(owner.ComponentCount(), 1);
  try {
    ReadComponent("object X: TNoSuchForm\nend", &owner);
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Layout line 1: Class TNoSuchForm not found");
  }
}

TEST(Layout, GarbledLayoutsFailWithReadErrorsOnly) {
  const std::string layout = FullLayout;
  const auto attempt = [](const std::string& text) {
    try {
      // A read may succeed or throw EReadError. Any other std::exception fails the test; the
      // unique_ptr frees a root that was read successfully.
      std::unique_ptr<TComponent> root(ReadComponent(text, nullptr));
    } catch (const EReadError&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << text;
    }
  };
  // Every prefix of FullLayout is tried, down to the empty text.
  for (std::size_t n = 0; n < layout.size(); ++n) attempt(layout.substr(0, n));

  // A fixed seed makes the 3000 rounds repeat on each run.
  std::mt19937 random(20240601);
  // Mixes the format's punctuation with digits, letters, whitespace and a few bytes outside ASCII.
  const std::string alphabet = "'#${}[]()=:,+-.0123456789aZ_ \n\t\r\x01\xC3\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string text = layout;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = alphabet[random() % alphabet.size()]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, text.substr(random() % text.size(), 1 + random() % 16)); break;
      }
      // Erasing can empty the text, and the next edit takes its index modulo the size, which must
      // not be zero.
      if (text.empty()) text = "x";
    }
    attempt(text);
  }

  std::string deep = "object Form: TTestForm\n";
  // 5000 nested blocks with no closing lines must still end through one of attempt's handlers.
  for (int i = 0; i < 5000; ++i) deep += "object P" + std::to_string(i) + ": TTestPanel\n";
  attempt(deep);
}

TEST(TypInfo, RegistryFindsClassesAndInheritedProperties) {
  EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
  try {
    FindClass("TNoSuchClass");
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TNoSuchClass not found");
  }
  // FindClass ignores case and returns the same entry that GetClass gives for the exact name. For
  // an unknown name FindClass throws, where GetClass returns null.
  EXPECT_EQ(&FindClass("ttestpanel"), GetClass("TTestPanel"));
  // Registering a name a second time throws EFilerError.
  EXPECT_THROW((RegisterClassInfo<TTestPanel, TTestWidget>("TTestPanel")), EFilerError);
  EXPECT_TRUE(FindClass("TTestPanel").InheritsFrom("TComponent"));

  // Ancestors' properties first; a redeclared one keeps its place.
  const auto props = FindClass("TTestPanel").Properties();
  // Properties come ancestors first: Tag from TComponent, then TTestWidget's in order of
  // registration. That puts Visible at index 6. The panel's redeclaration keeps that slot but
  // changes its default to 0, while the widget's stays 1.
  ASSERT_GE(props.size(), 7u);
  EXPECT_EQ(props[0]->Name, "Tag");
  EXPECT_EQ(props[1]->Name, "Left");
  EXPECT_EQ(props[6]->Name, "Visible");
  EXPECT_EQ(props[6]->OrdDefault, 0);
  EXPECT_EQ(FindClass("TTestWidget").FindProperty("visible")->OrdDefault, 1);
}
