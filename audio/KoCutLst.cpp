/*
 * Implements the cut list of sample ranges and the building of play segments from it. Add, Insert
 * and Clear each wrap their edit in Changing and Changed, which fire the events only when no
 * update bracket is open. AddCut keeps the list ordered by start through IndexAfter, and FindCut
 * scans backwards from that same index. BuildSegments copies and sorts the cuts, then walks a play
 * point through the play range.
 */
#include "audio/KoCutLst.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <vector>

namespace {

// One past the last sample, in 64 bits so that Position + Length cannot overflow; a negative
// length counts as zero, e.g. Position 100, Length -5 gives 100 and holds no sample.
std::int64_t EndOf(const TKoCutRange& range) {
  return std::int64_t{range.Position} + std::max(range.Length, 0);
}

} // namespace

TKoCutList::~TKoCutList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  Clear();
}

void TKoCutList::SetUpdating(bool updating) {
  if (updating) Changing();
  else Changed();
}

void TKoCutList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TKoCutList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TKoCutList::Assign(TPersistent* source) {
  if (source == this) return;
  const auto* other = dynamic_cast<const TKoCutList*>(source);
  // A non-null source of another class goes to the inherited assign; a null source falls through
  // and only clears.
  if (source != nullptr && other == nullptr) {
    TKoObject::Assign(source);
    return;
  }
  // The scope makes the Clear and every Add below yield one notice pair.
  TKoUpdateScope update(*this);
  Clear();
  if (other == nullptr) return;
  for (const TKoCutRange* r = other->Begin(); r != other->End(); ++r) Add(*r);
}

std::int32_t TKoCutList::Add(const TKoCutRange& range) {
  Changing();
  const std::int32_t index = InsertRecord(Count(), range);
  Changed();
  return index;
}

void TKoCutList::Insert(std::int32_t index, const TKoCutRange& range) {
  if (index < 0 || index > Count()) Fail(index);
  Changing();
  InsertRecord(index, range);
  Changed();
}

const TKoCutRange& TKoCutList::GetItem(std::int32_t index) const {
  CheckIndex(index);
  return At(index);
}

void TKoCutList::Clear() {
  Changing();
  RemoveAll();
  Changed();
}

std::int32_t TKoCutList::IndexAfter(std::int32_t sample) const {
  return UpperIndex(sample, [](const TKoCutRange& r) { return r.Position; });
}

bool TKoCutList::AddCut(const TKoCutRange& range) {
  if (FindCut(range.Position) != -1) return false;
  const std::int32_t index = IndexAfter(range.Position);
  // Both -1 (empty list) and Count (no later start) append; e.g. starts 0 and 50, adding 30, gives
  // index 1, before 50.
  if (index == -1 || index == Count()) Add(range);
  else Insert(index, range);
  return true;
}

std::int32_t TKoCutList::FindCut(std::int32_t sample) const {
  // Ranges may overlap (only starts are checked when they are added), so an
  // earlier, longer range can hold the sample too.
  for (std::int32_t i = IndexAfter(sample) - 1; i >= 0; --i)
    if (At(i).Position <= sample && sample < EndOf(At(i))) return i;
  return -1;
}

namespace KoCutLst {

void BuildSegments(const TKoCutList* cuts, std::int32_t start, std::int32_t end,
                   const TKoSamplesToBytes& samplesToBytes, TKoCutList& segments) {
  // Without a converter every byte field is 0.
  auto bytes = [&](std::int64_t samples) { return samplesToBytes ? samplesToBytes(samples) : 0; };
  auto addSegment = [&](std::int64_t from, std::int64_t to) {
    TKoCutRange segment;
    segment.Position = static_cast<std::int32_t>(from);
    segment.PositionBytes = bytes(from);
    segment.Length = static_cast<std::int32_t>(to - from);
    // Taken as the difference of converted ends, so adjacent segments' bytes meet without rounding
    // gaps.
    segment.LengthBytes = bytes(to) - segment.PositionBytes;
    segments.Add(segment);
  };
  std::vector<TKoCutRange> ordered;
  if (cuts != nullptr)
    for (std::int32_t i = 0; i < cuts->Count(); ++i) ordered.push_back(cuts->GetItem(i));
  // Stable, so cuts with equal starts keep their list order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TKoCutRange& a, const TKoCutRange& b) { return a.Position < b.Position; });

  TKoUpdateScope update(segments);
  segments.Clear();
  std::int64_t point = start;
  for (const TKoCutRange& cut : ordered) {
    if (cut.Position >= end) break;
    if (cut.Position > point) addSegment(point, cut.Position);
    // For start 0, end 100 and cuts [10,20) and [15,40), this gives 0..10, then the point goes to
    // 20 and then to 40, and 40..100 is added last.
    point = std::max(point, EndOf(cut));
  }
  if (point < end) addSegment(point, end);
  if (segments.Count() == 0) {
    // For start 0, end 100 and a cut [0,150), point is 150, so the empty segment sits at 100.
    const std::int64_t at = std::min<std::int64_t>(point, std::max(start, end));
    addSegment(at, at);
  }
}

} // namespace KoCutLst

namespace {

// Runs once, during static initialisation.
const bool registered = [] {
  RegisterClassInfo<TKoCutList, TKoObject>("TKoCutList");
  return true;
}();

} // namespace
