/*
 * Keeps text lines, each with an optional object pointer, either in insertion order or, while
 * Sorted is set, in the order of the one compare that Find, IndexOf and the duplicate tests share.
 * Mutating methods call Changing before they touch FItems and Changed after, so OnChanging and
 * OnChange bracket each change, or fire once around an open BeginUpdate/EndUpdate bracket. Bulk
 * paths (Assign, AddStrings, SetText) go through AddItems, which appends the whole batch or merges
 * it into a sorted list in one pass. Text is split at CR, LF or CR LF, and CR LF is written after
 * every line.
 */
#include "platform/rtl/StringList.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// Text appends this after every line, the last included: the lines "a" and "b" give "a\r\nb\r\n",
// 6 bytes.
constexpr std::string_view kLineBreak = "\r\n";
// LoadFromStream strips this from the start of the loaded text; saving never writes it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Marked noreturn, so the dupError case in AddObject needs no break after it.
[[noreturn]] void RaiseListError(const char* text) { throw EListError(text); }

} // namespace

// ---- compare, checks, notifications ----------------------------------------

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return FCaseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

void TStringList::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, index));
}

void TStringList::CheckUnsorted() const {
  if (FSorted) RaiseListError(SSortedListError);
}

void TStringList::Changing() {
  // Inside a bracket, OnChanging has already fired once from BeginUpdate, which calls this while
  // the count is still 0.
  if (FUpdateCount == 0 && OnChanging) OnChanging();
}

void TStringList::Changed(bool appendedLine) {
  if (FUpdateCount != 0) return;
  // Set only when OnChange actually fires, so the Changed() from a closing EndUpdate always
  // reports false, even if the bracket only appended.
  FChangeAppendedLine = appendedLine;
  if (OnChange) OnChange();
}

void TStringList::BeginUpdate() {
  // Called before the increment, so Changing still sees depth 0 and fires.
  if (FUpdateCount == 0) Changing();
  ++FUpdateCount;
}

void TStringList::EndUpdate() {
  // An unmatched EndUpdate must not silence every later notification.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

// Runs body inside BeginUpdate/EndUpdate; the bracket closes on an exception too.
template <typename Body>
void TStringList::WithUpdate(Body&& body) {
  BeginUpdate();
  // Without the catch, a throwing body would leave FUpdateCount raised and silence every later
  // notification.
  try {
    body();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- access -------------------------------------------------------------------

const std::string& TStringList::Strings(std::int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].Text;
}

void TStringList::SetString(std::int32_t index, std::string s) {
  // Replacing a line could break the order of a sorted list, so it is refused there.
  CheckUnsorted();
  CheckIndex(index);
  Changing();
  FItems[static_cast<std::size_t>(index)].Text = std::move(s);
  Changed();
}

void* TStringList::Objects(std::int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].Object;
}

void TStringList::SetObject(std::int32_t index, void* object) {
  CheckIndex(index);
  Changing();
  FItems[static_cast<std::size_t>(index)].Object = object;
  Changed();
}

// ---- adding and removing --------------------------------------------------------

void TStringList::InsertItem(std::int32_t index, TItem item) {
  Changing();
  // Callers keep 0 <= index <= Count(); index == Count() appends.
  FItems.insert(FItems.begin() + index, std::move(item));
  // Count has already grown, so this is true only for an append: inserting at 3 into 3 lines gives
  // 3 == 4 - 1.
  Changed(index == Count() - 1);
}

std::int32_t TStringList::Add(std::string s) { return AddObject(std::move(s), nullptr); }

std::int32_t TStringList::AddObject(std::string s, void* object) {
  // Unsorted lists append here; on a sorted list Find overwrites index with the insertion point
  // even when it returns false.
  std::int32_t index = Count();
  if (FSorted && Find(s, index)) {
    switch (FDuplicates) {
    case dupIgnore: return index;
    case dupError: RaiseListError(SDuplicateString);
    // UpperBound puts the new line after all equal ones: adding "b" to ["a","b","b","c"] inserts
    // at 3.
    case dupAccept: index = UpperBound(s); break;
    }
  }
  InsertItem(index, TItem{std::move(s), object});
  return index;
}

void TStringList::Insert(std::int32_t index, std::string s) {
  CheckUnsorted();
  // Count() itself is allowed and appends; CheckIndex alone would reject it.
  if (index != Count()) CheckIndex(index);
  InsertItem(index, TItem{std::move(s), nullptr});
}

void TStringList::Delete(std::int32_t index) {
  CheckIndex(index);
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // An empty list sends no notifications.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(std::int32_t index1, std::int32_t index2) {
  CheckUnsorted();
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(FItems[static_cast<std::size_t>(index1)], FItems[static_cast<std::size_t>(index2)]);
  Changed();
}

void TStringList::Move(std::int32_t curIndex, std::int32_t newIndex) {
  if (curIndex == newIndex) return;
  // Checked before anything moves, so a refused move loses no line.
  CheckUnsorted();
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Changing();
  const auto cur = FItems.begin() + curIndex;
  const auto dest = FItems.begin() + newIndex;
  // Moving 0 to 2 in [A,B,C,D] rotates A,B,C to B,C,A; moving 2 to 0 takes the other branch and
  // rotates A,B,C to C,A,B.
  if (curIndex < newIndex) std::rotate(cur, cur + 1, dest + 1);
  else std::rotate(dest, cur, cur + 1);
  Changed();
}

void TStringList::AddStrings(const TStringList& strings) {
  // A copy first: strings may be this very list.
  AddItems(strings.FItems);
}

void TStringList::Assign(const TStringList& source) {
  // Without this, Clear would empty the source before it is copied.
  if (&source == this) return;
  // One bracket, so observers see a single change rather than a clear followed by an add.
  WithUpdate([&] {
    Clear();
    AddStrings(source);
  });
}

// Adds many lines at once with the same result as adding them one by one,
// but a sorted list is merged in one pass instead of one insertion per line.
// The update bracket sends the change notices.
void TStringList::AddItems(std::vector<TItem> items) {
  WithUpdate([&] {
    if (FSorted) {
      // Only leaves the lambda; the bracket still closes.
      MergeSorted(std::move(items));
      return;
    }
    if (FItems.empty()) {
      // An empty list takes the whole vector instead of moving line by line.
      FItems = std::move(items);
      return;
    }
    FItems.reserve(FItems.size() + items.size());
    for (TItem& item : items) FItems.push_back(std::move(item));
  });
}

void TStringList::MergeSorted(std::vector<TItem> items) {
  const std::size_t n = items.size();
  std::vector<std::size_t> order(n);
  // Indices are sorted instead of the items, so each line's original position stays known for
  // firstDuplicate.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CompareStrings(items[a].Text, items[b].Text) < 0;
  });

  // A line is a duplicate when it equals a line already in the list or one
  // given before it (stable order puts the earlier one first).
  std::vector<bool> duplicate(n, false);
  // n means no duplicate was found.
  std::size_t firstDuplicate = n;
  if (FDuplicates != dupAccept) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = order[k];
      std::int32_t at = 0;
      // Stable order puts equal new lines next to each other, so comparing with the previous one
      // finds repeats within the batch.
      duplicate[i] = (k > 0 && CompareStrings(items[order[k - 1]].Text, items[i].Text) == 0) ||
                     Find(items[i].Text, at);
      if (duplicate[i]) firstDuplicate = std::min(firstDuplicate, i);
    }
  }
  // With dupError the lines before the first duplicate are added, as one by one.
  const std::size_t limit = FDuplicates == dupError ? firstDuplicate : n;

  std::vector<TItem> merged;
  merged.reserve(FItems.size() + n);
  std::size_t existing = 0;
  for (const std::size_t i : order) {
    // Lines at or after the limit are dropped, along with every duplicate under dupIgnore.
    if (i >= limit || duplicate[i]) continue;
    // Equal lines already in the list stay in front of the new one.
    while (existing < FItems.size() && CompareStrings(FItems[existing].Text, items[i].Text) <= 0)
      merged.push_back(std::move(FItems[existing++]));
    merged.push_back(std::move(items[i]));
  }
  while (existing < FItems.size()) merged.push_back(std::move(FItems[existing++]));
  FItems = std::move(merged);
  // Raised after FItems is replaced, so lines before the first duplicate stay added: existing
  // ["b"] plus ["c","b","a"] under dupError gives ["b","c"] and then raises.
  if (limit < n) RaiseListError(SDuplicateString);
}

// ---- searching and sorting -----------------------------------------------------

bool TStringList::Find(std::string_view s, std::int32_t& index) const {
  std::int32_t lo = 0, hi = Count();
  while (lo < hi) {
    // This form of the midpoint cannot overflow the way lo + hi could.
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (CompareStrings(FItems[static_cast<std::size_t>(mid)].Text, s) < 0) lo = mid + 1;
    else hi = mid;
  }
  index = lo;
  // In ["a","c"], searching for "b" ends with lo = 1; "c" is not equal, so the result is false
  // with index 1.
  return lo < Count() && CompareStrings(FItems[static_cast<std::size_t>(lo)].Text, s) == 0;
}

// Returns the first index whose line sorts after s; Count() when none does.
std::int32_t TStringList::UpperBound(std::string_view s) const {
  std::int32_t lo = 0, hi = Count();
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (CompareStrings(FItems[static_cast<std::size_t>(mid)].Text, s) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::int32_t TStringList::IndexOf(std::string_view s) const {
  // The lower bound is the first occurrence, which matches what the linear scan finds on an
  // unsorted list.
  if (FSorted) {
    std::int32_t index = 0;
    return Find(s, index) ? index : -1;
  }
  for (std::int32_t i = 0; i < Count(); ++i) {
    if (CompareStrings(FItems[static_cast<std::size_t>(i)].Text, s) == 0) return i;
  }
  return -1;
}

void TStringList::SortItems() {
  // Fewer than two lines sends no notifications.
  if (FItems.size() < 2) return;
  Changing();
  // Stable, so equal lines keep their current relative order.
  std::stable_sort(FItems.begin(), FItems.end(), [this](const TItem& a, const TItem& b) {
    return CompareStrings(a.Text, b.Text) < 0;
  });
  Changed();
}

void TStringList::Sort() {
  // A sorted list is always in order: every change keeps it so.
  if (!FSorted) SortItems();
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (FSorted || FItems.size() < 2) return;
  // The compare sees the list unchanged while the order is worked out.
  std::vector<std::int32_t> order(FItems.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int32_t a, std::int32_t b) { return compare(*this, a, b) < 0; });
  std::vector<TItem> sorted;
  sorted.reserve(FItems.size());
  for (const std::int32_t i : order) sorted.push_back(std::move(FItems[static_cast<std::size_t>(i)]));
  // The notice comes only once the order is known; if compare throws, the list is untouched and
  // nothing fires.
  Changing();
  FItems = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  // Turning sorting off leaves the lines in their present order.
  if (value) SortItems();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  // Set first, because SortItems compares with the new setting.
  FCaseSensitive = value;
  // Find must keep agreeing with the order.
  if (FSorted) SortItems();
}

// ---- names and values -----------------------------------------------------------

std::string TStringList::Names(std::int32_t index) const {
  const std::string& line = Strings(index);
  const std::size_t eq = line.find('=');
  // A line with no "=" has an empty name; for "a=b=c" the name is "a".
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::int32_t TStringList::IndexOfName(std::string_view name) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const std::string_view line = FItems[static_cast<std::size_t>(i)].Text;
    const std::size_t eq = line.find('=');
    // Lines with no "=" never match, not even an empty name; "=x" does match it.
    if (eq != std::string_view::npos && CompareStrings(line.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  const std::int32_t i = IndexOfName(name);
  if (i < 0) return std::string();
  // The stored name may differ in case, and so in length, from the one asked for.
  const std::string& line = FItems[static_cast<std::size_t>(i)].Text;
  // Everything after the first "=" is the value: "a=b=c" gives "b=c".
  return line.substr(line.find('=') + 1);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const std::int32_t i = IndexOfName(name);
  if (value.empty()) {
    // Deleting a name that is not there does nothing.
    if (i >= 0) Delete(i);
    return;
  }
  // The line is rebuilt with the name as passed, so a case-insensitive match takes the caller's
  // spelling.
  std::string line = std::string(name) + "=" + std::string(value);
  if (i < 0) Add(std::move(line));
  else SetString(i, std::move(line));
}

// ---- text and files ---------------------------------------------------------------

std::string TStringList::Text() const {
  std::size_t length = 0;
  // Sizes the result first, so building the text needs one allocation.
  for (const TItem& item : FItems) length += item.Text.size() + kLineBreak.size();
  std::string text;
  text.reserve(length);
  for (const TItem& item : FItems) {
    text += item.Text;
    text += kLineBreak;
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  std::vector<TItem> lines;
  std::size_t start = 0;
  // The loop stops at the end of the text, so a final break adds no empty line: "a\r\n\nb" gives
  // "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    lines.push_back(TItem{std::string(text.substr(start, end - start)), nullptr});
    if (end == text.size()) break;
    // CR LF counts as one break; a lone CR or LF counts as one too.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  // The text is split before the bracket opens, so the list is cleared only once the new lines are
  // ready.
  WithUpdate([&] {
    Clear();
    AddItems(std::move(lines));
  });
}

void TStringList::LoadFromStream(TStream& stream) {
  // A position past the end makes this negative; the buffer size is clamped to 0 and the loop then
  // reads nothing.
  const std::int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  // ReadBuffer takes a 32-bit count, so large streams are read in pieces of at most INT32_MAX
  // bytes.
  constexpr std::int64_t kChunk = std::numeric_limits<std::int32_t>::max();
  for (std::int64_t at = 0; at < size;) {
    const auto n = static_cast<std::int32_t>(std::min(size - at, kChunk));
    stream.ReadBuffer(bytes.data() + at, n);
    at += n;
  }
  std::string_view text(bytes);
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  SetText(text);
}

void TStringList::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStringList::SaveToStream(TStream& stream) const {
  const std::string text = Text();
  // WriteBuffer has the same 32-bit count, so the text is written in pieces.
  constexpr std::size_t kChunk = std::numeric_limits<std::int32_t>::max();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = std::min(text.size() - at, kChunk);
    stream.WriteBuffer(text.data() + at, static_cast<std::int32_t>(n));
    at += n;
  }
}

void TStringList::SaveToFile(const std::string& fileName) const {
  const std::string text = Text();
  // The whole text goes out in one call with a 64-bit length, without the pieces SaveToStream
  // uses.
  WriteFileAtomically(fileName, text.data(), static_cast<std::int64_t>(text.size()));
}
