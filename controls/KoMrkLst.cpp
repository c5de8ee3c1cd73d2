/*
 * Keeps markers sorted by position, sorting again after each Add and SetPosition. Every mutation
 * runs inside BeginUpdate/EndUpdate, so nested brackets report once: Changing at the outermost
 * opening, and Changed, which calls OnChange and then the keyed listeners, at the outermost close.
 * FindPosition relies on the sorted order to search by halves; FindLinked scans the records for an
 * Id.
 */
#include "controls/KoMrkLst.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

TKoMarkerList::TKoMarkerList(TComponent* owner) : TKoNonVisualComponent(owner) {}

void TKoMarkerList::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

void TKoMarkerList::IndexError(std::int32_t index) const { throw EListError(Format(SListIndexError, index)); }

const TKoMarker& TKoMarkerList::Items(std::int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)];
}

void TKoMarkerList::BeginUpdate() {
  // The old count is compared, so going from 0 to 1 calls Changing and going from 1 to 2 does not.
  if (FUpdateCount++ == 0) Changing();
}

void TKoMarkerList::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored rather than driving the count negative.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TKoMarkerList::Changed() {
  if (OnChange) OnChange(this);
  // Iterates a copy, so a listener that adds or removes listeners does not disturb the loop.
  const auto listeners = FListeners;
  for (const auto& [key, listener] : listeners) listener();
}

void TKoMarkerList::AddChangeListener(const void* key, std::function<void()> listener) {
  // One entry per key: adding under a key already present replaces its listener and moves it to
  // the end.
  RemoveChangeListener(key);
  FListeners.emplace_back(key, std::move(listener));
}

void TKoMarkerList::RemoveChangeListener(const void* key) {
  std::erase_if(FListeners, [key](const auto& entry) { return entry.first == key; });
}

void TKoMarkerList::Add(const TKoMarker& marker) {
  BeginUpdate();
  TKoMarker copy = marker;
  // The cut is by std::string size, i.e. bytes.
  if (copy.Name.size() > 255) copy.Name.resize(255);
  FItems.push_back(copy);
  Sort();
  EndUpdate();
}

void TKoMarkerList::Delete(std::int32_t index) {
  CheckIndex(index);
  BeginUpdate();
  // Removing a record keeps the order, so no sort is needed.
  FItems.erase(FItems.begin() + index);
  EndUpdate();
}

void TKoMarkerList::Clear() {
  BeginUpdate();
  FItems.clear();
  EndUpdate();
}

void TKoMarkerList::SetPosition(std::int32_t index, std::int32_t value) {
  CheckIndex(index);
  BeginUpdate();
  FItems[static_cast<std::size_t>(index)].Position = value;
  Sort();
  EndUpdate();
}

std::int32_t TKoMarkerList::FindPosition(std::int32_t value) const {
  if (FItems.empty()) return -1;
  if (FItems.back().Position <= value) return Count();
  std::int32_t lo = 0;
  std::int32_t hi = Count() - 1;
  // Example: positions 10, 20, 20, 30 and value 20 give 3, the first index whose position exceeds
  // 20.
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (FItems[static_cast<std::size_t>(mid)].Position > value)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

std::int32_t TKoMarkerList::FindLinked(std::int32_t index) const {
  const TKoMarker& marker = Items(index);
  // The first record with a matching Id wins.
  if (marker.LinkId < 1) return -1;
  for (std::int32_t i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].Id == marker.LinkId) return i;
  return -1;
}

std::int32_t TKoMarkerList::FirstGap(std::int32_t count) {
  std::int32_t h = 1;
  while (h <= count / 9) h = 3 * h + 1;
  return h;
}

void TKoMarkerList::Sort() {
  const std::int32_t n = Count();
  // The gaps for 100 records are 13, 4, 1; the last pass with gap 1 is a plain insertion sort,
  // which leaves the list sorted.
  for (std::int32_t h = FirstGap(n); h > 0; h /= 3)
    for (std::int32_t i = h; i < n; ++i) {
      TKoMarker item = std::move(FItems[static_cast<std::size_t>(i)]);
      std::int32_t j = i;
      while (j >= h && FItems[static_cast<std::size_t>(j - h)].Position > item.Position) {
        FItems[static_cast<std::size_t>(j)] = std::move(FItems[static_cast<std::size_t>(j - h)]);
        j -= h;
      }
      FItems[static_cast<std::size_t>(j)] = std::move(item);
    }
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TKoMarkerList, TComponent>("TKoMarkerList");
  return true;
}();

} // namespace
