/*
 * Keeps a list that owns copies of the bitmaps it is given and reports each change to observers
 * and to OnChanging/OnChange, with BeginUpdate/EndUpdate folding a batch into one pair. The list
 * is saved as the binary property ListItems through KoBmpLstCodec. TKoCustomBitmapListControl
 * links to a list through an observer that forwards every list notification to BitmapChanged. At
 * static initialisation, both classes' published properties are registered.
 */
#include "controls/KoBmpLst.h"

#include "controls/KoBmpLstCodec.h"
#include "controls/KoBmpUtil.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/TypInfo.h"

#include <string>

// ---- TKoBitmapList ---------------------------------------------------------------------------

TKoBitmapList::TKoBitmapList(TComponent* owner)
    : TKoNonVisualComponent(owner), FObservable(std::make_unique<TKoObservable>()) {}

// The handlers are cleared first, so the final Clear does not call into an owner that may be
// going. Observers are still notified, because FObservable is released only afterwards.
TKoBitmapList::~TKoBitmapList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  Clear();
  FObservable.reset();
}

TBitmap* TKoBitmapList::Get(std::int32_t index) {
  // Put and Delete call Get only for this bounds check, before anything is changed.
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FBitmaps[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<TBitmap> TKoBitmapList::MakeCopy(TBitmap* bitmap) {
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(bitmap);
  // Edits made to an entry through Get also reach Changed, because each copy forwards its own
  // OnChange.
  copy->OnChange = [this](TObject*) { Changed(); };
  return copy;
}

void TKoBitmapList::Put(std::int32_t index, TBitmap* bitmap) {
  Get(index);
  Changing();
  FBitmaps[static_cast<std::size_t>(index)] = MakeCopy(bitmap);
  Changed();
}

std::int32_t TKoBitmapList::Add(TBitmap* bitmap) {
  Insert(Count(), bitmap);
  return Count() - 1;
}

void TKoBitmapList::Insert(std::int32_t index, TBitmap* bitmap) {
  // Index == Count() is allowed and appends; Add relies on this.
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  Changing();
  FBitmaps.insert(FBitmaps.begin() + index, MakeCopy(bitmap));
  Changed();
}

void TKoBitmapList::Delete(std::int32_t index) {
  Get(index);
  Changing();
  FBitmaps.erase(FBitmaps.begin() + index);
  Changed();
}

void TKoBitmapList::Clear() {
  BeginUpdate();
  // Deleting from the end keeps the remaining indexes valid. The open batch keeps the per-entry
  // Changing and Changed calls silent.
  for (std::int32_t i = Count() - 1; i >= 0; --i) Delete(i);
  EndUpdate();
}

void TKoBitmapList::AddList(TKoBitmapList* source) {
  BeginUpdate();
  for (std::int32_t i = 0; i < source->Count(); ++i) Add(source->Get(i));
  EndUpdate();
}

void TKoBitmapList::BeginUpdate() {
  // Called while the count is still 0, so Changing fires OnChanging.
  if (FUpdateCount == 0) SetUpdating(true);
  ++FUpdateCount;
}

void TKoBitmapList::EndUpdate() {
  // Called after the decrement to 0, so Changed passes its guard and notifies once.
  if (--FUpdateCount == 0) SetUpdating(false);
}

void TKoBitmapList::SetUpdating(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TKoBitmapList::Changed() {
  if (FUpdateCount != 0) return;
  // Raising the count during notification keeps a change made by a handler or observer from
  // notifying again in turn.
  ++FUpdateCount;
  if (FObservable) FObservable->Notify(this);
  if (OnChange) OnChange(this);
  --FUpdateCount;
}

void TKoBitmapList::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

// Copying a list onto itself would clear the source first: nothing to do.
void TKoBitmapList::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) return Clear();
  auto* list = dynamic_cast<TKoBitmapList*>(source);
  // A source that is not a bitmap list goes to the base class.
  if (!list) return TKoNonVisualComponent::Assign(source);
  BeginUpdate();
  Clear();
  AddList(list);
  FCompressed = list->FCompressed;
  EndUpdate();
}

void TKoBitmapList::AddObserver(TKoObserver* observer) {
  if (FObservable) FObservable->AddObserver(observer);
}

void TKoBitmapList::RemoveObserver(TKoObserver* observer) {
  if (FObservable) FObservable->RemoveObserver(observer);
}

void TKoBitmapList::DefineProperties(TFiler& filer) {
  TKoNonVisualComponent::DefineProperties(filer);
  // The last argument tells the filer whether there is data: an empty list writes no ListItems.
  filer.DefineBinaryProperty(
      "ListItems", [this](TStream& s) { LoadFromStream(s); }, [this](TStream& s) { SaveToStream(s); },
      Count() > 0);
}

// An empty bitmap is a record of 0 bytes.
void TKoBitmapList::SaveToStream(TStream& stream) {
  std::vector<std::string> images;
  for (std::int32_t i = 0; i < Count(); ++i) {
    // An entry is added for every bitmap, including empty ones, so the saved count and order match
    // the list.
    std::string& image = images.emplace_back();
    if (Get(i)->Empty()) continue;
    TMemoryStream memory;
    Get(i)->SaveToStream(memory);
    image.assign(static_cast<const char*>(memory.Memory()), static_cast<std::size_t>(memory.Size()));
  }
  KoBmpLstCodec::WriteBitmapListStream(stream, images, FCompressed);
}

// Every record is read before any is added, so that damage anywhere (also
// a record that is no picture) leaves the list empty.
void TKoBitmapList::LoadFromStream(TStream& stream) {
  BeginUpdate();
  struct TEndUpdate {
    TKoBitmapList& List;
    ~TEndUpdate() { List.EndUpdate(); }
  } endUpdate{*this};
  Clear();
  std::vector<std::string> images;
  bool compressed = false;
  KoBmpLstCodec::ReadBitmapListStream(stream, images, compressed);
  std::vector<std::unique_ptr<TBitmap>> bitmaps;
  for (const std::string& image : images) {
    auto& bitmap = bitmaps.emplace_back(std::make_unique<TBitmap>());
    // An empty record loads as an empty bitmap and keeps its place.
    if (image.empty()) continue;
    TMemoryStream memory;
    memory.WriteBuffer(image.data(), static_cast<std::int32_t>(image.size()));
    memory.SetPosition(0);
    try {
      bitmap->LoadFromStream(memory);
    } catch (const EInvalidGraphic&) {
      // A record that is no picture is reported with the same message as damage found by the
      // codec.
      throw EStreamError("Invalid BitmapList stream");
    }
  }
  // Add stores copies, and the temporaries are freed on return.
  for (const auto& bitmap : bitmaps) Add(bitmap.get());
}

// ---- TKoCustomBitmapListControl -----------------------------------------------------------------

TKoCustomBitmapListControl::TKoCustomBitmapListControl(TComponent* owner)
    : TKoGraphicControl(owner), FObserver(std::make_unique<TKoObserver>()) {
  FObserver->OnNotify = [this](TObject*, void*) { BitmapChanged(); };
}

TKoCustomBitmapListControl::~TKoCustomBitmapListControl() {
  // Cleared before unlinking, so the list cannot reach a control being destroyed.
  FObserver->OnNotify = nullptr;
  LinkList(nullptr);
}

void TKoCustomBitmapListControl::LinkList(TKoBitmapList* value) {
  if (FBitmapList) FBitmapList->RemoveObserver(FObserver.get());
  FBitmapList.Set(value);
  if (FBitmapList) FBitmapList->AddObserver(FObserver.get());
}

void TKoCustomBitmapListControl::SetBitmapList(TKoBitmapList* value) {
  LinkList(value);
  BitmapChanged();
}

void TKoCustomBitmapListControl::SetBitmapIndex(std::int32_t value) {
  if (value == FBitmapIndex) return;
  // Any value below -1, for example -5, becomes -1, which means no bitmap.
  FBitmapIndex = std::max(value, -1);
  BitmapChanged();
}

// The mode is written directly: its setter would set the colour again.
void TKoCustomBitmapListControl::SetTransparentColor(TColor value) {
  if (value == FTransparentColor) return;
  // A fixed colour implies tmFixed; clKoNoColor falls back to tmAuto. The message handled in
  // WndProc then repaints the control.
  FTransparentMode = value != clKoNoColor ? tmFixed : tmAuto;
  FTransparentColor = value;
  Perform(CM_TRANSPARENTCOLORCHANGED, 0, 0);
}

void TKoCustomBitmapListControl::SetTransparentMode(TTransparentMode value) {
  if (value == FTransparentMode) return;
  // Switching to tmFixed fixes the colour now in effect, the automatic one. The mode is assigned
  // last because SetTransparentColor may return early or set tmAuto, for example when there is no
  // bitmap and the colour is clKoNoColor.
  SetTransparentColor(value == tmFixed ? GetTransparentColor() : clKoNoColor);
  FTransparentMode = value;
}

void TKoCustomBitmapListControl::WndProc(TMessage& message) {
  TKoGraphicControl::WndProc(message);
  if (message.Msg == CM_TRANSPARENTCOLORCHANGED) Invalidate();
}

bool TKoCustomBitmapListControl::HasBitmap() const {
  return FBitmapList && FBitmapIndex >= 0 && FBitmapIndex < FBitmapList->Count();
}

TBitmap* TKoCustomBitmapListControl::GetBitmap() const {
  return HasBitmap() ? FBitmapList->Get(FBitmapIndex) : nullptr;
}

TColor TKoCustomBitmapListControl::GetAutoTransparentColor() const {
  return HasBitmap() ? KoUtils::GetTransparentColor(GetBitmap()) : clKoNoColor;
}

TColor TKoCustomBitmapListControl::GetTransparentColor() const {
  // ColorToRGB turns a system colour into its RGB value.
  return FTransparentColor != clKoNoColor ? ColorToRGB(FTransparentColor) : GetAutoTransparentColor();
}

std::vector<TColor> TKoCustomBitmapListControl::GetPalette() const {
  return HasBitmap() ? GetBitmap()->Palette() : std::vector<TColor>{};
}

void TKoCustomBitmapListControl::Notification(TComponent* component, TOperation operation) {
  TKoGraphicControl::Notification(component, operation);
  // Lets the list link react when a component, possibly the linked list, is removed.
  FBitmapList.Removed(component, operation);
}

// Not while this control or its form is going: painting then would reach
// parts already freed. Repaint marks the picture stale itself; marking it
// again afterwards would paint it a second time.
void TKoCustomBitmapListControl::BitmapChanged() {
  if (ComponentState().Contains(csDestroying)) return;
  const TCustomForm* form = GetParentForm(this);
  if (form && form->ComponentState().Contains(csDestroying)) return;
  // Outside the designer and with a parent, the control is painted at once; otherwise it is only
  // marked for painting.
  if (!ComponentState().Contains(csDesigning) && Parent())
    Repaint();
  else
    Invalidate();
}

// ---- Registration -----------------------------------------------------------------------

namespace {

const bool registered = [] {
  RegisterClassInfo<TKoBitmapList, TKoNonVisualComponent>("TKoBitmapList")
      .Bool("Compressed", &TKoBitmapList::Compressed, &TKoBitmapList::SetCompressed, false)
      .Event("OnChange", &TKoBitmapList::OnChange)
      .Event("OnChanging", &TKoBitmapList::OnChanging);
  using C = TKoCustomBitmapListControl;
  RegisterClassInfo<C, TKoGraphicControl>("TKoCustomBitmapListControl")
      .Integer("Tag2", &C::Tag2, &C::SetTag2, 0)
      .Integer("BitmapIndex", &C::BitmapIndex, &C::SetBitmapIndex, -1)
      .Component("BitmapList", &C::BitmapList, &C::SetBitmapList)
      .Color("TransparentColor", &C::TransparentColor, &C::SetTransparentColor)
      .Stored([](C& c) { return c.TransparentMode() == tmFixed; })
      .Enum("TransparentMode", &C::TransparentMode, &C::SetTransparentMode, TransparentModeNames, tmAuto);
  return true;
}();

} // namespace
