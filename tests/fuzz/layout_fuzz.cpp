// Feeds arbitrary text to the layout reader: it must either build the
// components or raise a read error, and whatever it builds must write back
// to a layout that reads again.
#include "platform/rtl/Colors.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The three values behind the Kind and Kinds properties; FuzzKindNames lists their layout names in
// the same order, so a name's index is its enum value.
enum TFuzzKind : std::uint8_t { fkOne, fkTwo, fkThree };
constexpr const char* FuzzKindNames[] = {"fkOne", "fkTwo", "fkThree"};

// A nested persistent object with a single integer property, Size, so a layout can hold a property
// block inside an item.
class TFuzzPart : public TPersistent {
public:
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t v) { FSize = v; }

private:
  std::int32_t FSize = 0;
};

// A component with one property of each registered kind, so arbitrary layout text can reach every
// property reader.
class TFuzzItem : public TComponent {
public:
  explicit TFuzzItem(TComponent* owner) : TComponent(owner) {}
  // Clearing the link drops the free-notification this item holds on its target.
  ~TFuzzItem() override { SetLink(nullptr); }
  std::int32_t Count() const { return FCount; }
  void SetCount(std::int32_t v) { FCount = v; }
  TFuzzKind Kind() const { return FKind; }
  void SetKind(TFuzzKind v) { FKind = v; }
  TSet<TFuzzKind> Kinds() const { return FKinds; }
  void SetKinds(TSet<TFuzzKind> v) { FKinds = v; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool v) { FFlag = v; }
  double Ratio() const { return FRatio; }
  void SetRatio(double v) { FRatio = v; }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& v) { FText = v; }
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { FColor = v; }
  TFuzzItem* Link() const { return FLink; }
  // Moves the free-notification from the old target to the new one, so whichever item is destroyed
  // first reaches Notification and the link is cleared.
  void SetLink(TFuzzItem* v) {
    if (FLink) FLink->RemoveFreeNotification(this);
    FLink = v;
    if (FLink) FLink->FreeNotification(this);
  }
  TFuzzPart* Part() { return &FPart; }
  TStringList* Lines() { return &FLines; }
  TNotifyEvent OnPing;

  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // Drops the link when its target is being removed, so FLink never points at a freed item.
    if (op == opRemove && c == FLink) FLink = nullptr;
  }
  void Ping(TObject*) {}

protected:
  // Reading sizes the blob from the whole stream and then fills it; the last argument writes
  // "Blob" only when it holds bytes, so an empty blob adds nothing to the written layout.
  void DefineProperties(TFiler& filer) override {
    filer.DefineBinaryProperty(
        "Blob", [this](TStream& s) { FBlob.resize(static_cast<std::size_t>(s.Size()));
                                     if (!FBlob.empty()) s.ReadBuffer(FBlob.data(), static_cast<std::int32_t>(FBlob.size())); },
        [this](TStream& s) { if (!FBlob.empty()) s.WriteBuffer(FBlob.data(), static_cast<std::int32_t>(FBlob.size())); },
        !FBlob.empty());
  }

private:
  std::int32_t FCount = 0;
  TFuzzKind FKind = fkOne;
  TSet<TFuzzKind> FKinds;
  bool FFlag = false;
  double FRatio = 0;
  std::string FText;
  TColor FColor = clBlack;
  TFuzzItem* FLink = nullptr;
  TFuzzPart FPart;
  TStringList FLines;
  std::vector<std::uint8_t> FBlob;
};

// Runs once during static initialisation, before any input is read; the flag only forces the
// registration to happen.
const bool registered = [] {
  RegisterColorIdents();
  // Count may be given as Many (1000) or None (-1) as well as a number.
  RegisterIntegerConsts("TFuzzCount", {{"Many", 1000}, {"None", -1}});
  RegisterClassInfo<TFuzzPart, TPersistent>("TFuzzPart").Integer("Size", &TFuzzPart::Size, &TFuzzPart::SetSize);
  RegisterClassInfo<TFuzzItem, TComponent>("TFuzzItem")
      .IntConsts("Count", "TFuzzCount", &TFuzzItem::Count, &TFuzzItem::SetCount, 0)
      .Enum("Kind", &TFuzzItem::Kind, &TFuzzItem::SetKind, FuzzKindNames, fkOne)
      .Set("Kinds", &TFuzzItem::Kinds, &TFuzzItem::SetKinds, FuzzKindNames)
      .Bool("Flag", &TFuzzItem::Flag, &TFuzzItem::SetFlag, false)
      .Float("Ratio", &TFuzzItem::Ratio, &TFuzzItem::SetRatio)
      .String("Text", &TFuzzItem::Text, &TFuzzItem::SetText)
      .Color("Color", &TFuzzItem::Color, &TFuzzItem::SetColor)
      .Component("Link", &TFuzzItem::Link, &TFuzzItem::SetLink)
      .Persistent("Part", &TFuzzItem::Part)
      .Strings("Lines", &TFuzzItem::Lines)
      .Event("OnPing", &TFuzzItem::OnPing)
      .Method("Ping", &TFuzzItem::Ping);
  return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<TComponent> root;
  try {
    // The root is owned by the unique_ptr and has no owner component.
    root.reset(ReadComponent(text, nullptr));
  } catch (const Exception&) {
    return 0; // refused cleanly
  }
  // What was read must write back to a layout that reads again.
  const std::string written = WriteComponentResource(root.get());
  // This read is not inside the try, so a refusal here escapes and ends the run as a failure.
  std::unique_ptr<TComponent> again(ReadComponent(written, nullptr));
  if (WriteComponentResource(again.get()) != written) __builtin_trap();
  return 0;
}
