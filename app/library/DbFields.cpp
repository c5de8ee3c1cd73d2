#include "app/library/DbFields.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Position just after the (n-1)-th separator, or npos when there are fewer.
std::size_t FieldStart(std::string_view line, std::int32_t n) noexcept {
  std::size_t pos = 0;
  for (std::int32_t k = 1; k < n; ++k) {
    const std::size_t sep = line.find(FieldSeparator, pos);
    if (sep == std::string_view::npos) return std::string_view::npos;
    pos = sep + 1;
  }
  return pos;
}

bool IsControlAt(std::string_view text, std::size_t i, std::size_t& length) noexcept {
  const auto c = static_cast<unsigned char>(text[i]);
  length = 1;
  if (c < 0x20 || c == 0x7F) return true;
  // C1 controls (U+0080 .. U+009F) are line breaks to some readers.
  if (c == 0xC2 && i + 1 < text.size()) {
    const auto d = static_cast<unsigned char>(text[i + 1]);
    if (d >= 0x80 && d <= 0x9F) {
      length = 2;
      return true;
    }
  }
  return false;
}

using TCompare = int (*)(std::string_view, std::string_view) noexcept;

} // namespace

std::size_t TFoldedTexts::Add(std::initializer_list<std::string_view> parts) {
  bool first = true;
  for (const std::string_view part : parts) {
    // Parts end with two zero bytes, below anything a folded text holds
    // once its own zero bytes (the NUL character, the smallest) are written
    // as zero and one: a shorter part then sorts first, as in CompareText.
    if (!first) FBuffer.append(2, '\0');
    first = false;
    const std::size_t from = FBuffer.size();
    AppendCompareTextKey(FBuffer, part);
    for (std::size_t i = FBuffer.find('\0', from); i != std::string::npos; i = FBuffer.find('\0', i + 2))
      FBuffer.insert(i + 1, 1, '\1');
  }
  FStarts.push_back(FBuffer.size());
  return FStarts.size() - 2;
}

std::vector<std::int32_t> TFoldedTexts::StableOrder() const {
  // The first eight bytes as one number decide most comparisons without
  // touching the texts.
  struct TItem {
    std::uint64_t Prefix;
    std::int32_t Index;
  };
  const std::size_t count = Count();
  std::vector<TItem> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = (*this)[i];
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k)
      prefix = (prefix << 8) | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
    items[i] = {prefix, static_cast<std::int32_t>(i)};
  }
  std::stable_sort(items.begin(), items.end(), [this](const TItem& a, const TItem& b) {
    if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
    return (*this)[static_cast<std::size_t>(a.Index)] < (*this)[static_cast<std::size_t>(b.Index)];
  });
  std::vector<std::int32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = items[i].Index;
  return order;
}

std::string_view FieldView(std::string_view line, std::int32_t n) noexcept {
  if (n < 1) return {};
  const std::size_t start = FieldStart(line, n);
  if (start == std::string_view::npos) return {};
  const std::size_t end = line.find(FieldSeparator, start);
  if (end == std::string_view::npos) return {};
  return line.substr(start, end - start);
}

std::string GetField(std::string_view line, std::int32_t n) { return std::string(FieldView(line, n)); }

std::int32_t SeparatorCount(std::string_view line) noexcept {
  return static_cast<std::int32_t>(std::count(line.begin(), line.end(), FieldSeparator));
}

std::string SetField(std::string_view line, std::string_view value, std::int32_t n) {
  if (n < 1) return std::string(line);
  std::string result;
  std::size_t start = FieldStart(line, n);
  if (start == std::string_view::npos) {
    // Too few fields: the missing ones come in empty.
    result.assign(line);
    for (std::int32_t k = SeparatorCount(line) + 1; k < n; ++k) result += FieldSeparator;
    result += CleanFieldText(value);
    result += FieldSeparator;
    return result;
  }
  const std::size_t end = line.find(FieldSeparator, start);
  result.reserve(line.size() + value.size() + 1);
  result.append(line.substr(0, start));
  result += CleanFieldText(value);
  if (end == std::string_view::npos)
    result += FieldSeparator; // an unclosed last field is closed
  else
    result.append(line.substr(end)); // the whole rest, however long
  return result;
}

std::string CleanFieldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    if (text[i] == FieldSeparator)
      out += SeparatorStandIn;
    else if (IsControlAt(text, i, length))
      out += ' ';
    else
      out += text[i];
    i += length;
  }
  return out;
}

bool IsFieldSafe(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t length = 1;
    if (text[i] == FieldSeparator || IsControlAt(text, i, length)) return false;
  }
  return true;
}

std::int32_t FindByField(const TStringList& list, std::int32_t n, std::string_view key) {
  std::int32_t lo = 0;
  std::int32_t hi = list.Count();
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareText(key, FieldView(list[mid], n));
    if (c < 0) {
      hi = mid;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      std::int32_t first = mid;
      while (first > 0 && SameText(key, FieldView(list[first - 1], n))) --first;
      return first;
    }
  }
  return -1;
}

std::vector<std::string> SortLinesByField(std::vector<std::string> lines, std::int32_t n,
                                          bool ignoreCase, bool dropDuplicates,
                                          const TProcessOtherMessages& pump,
                                          std::vector<std::string>* log) {
  const std::size_t count = lines.size();
  // Without regard to case each field is folded once, and the folded texts
  // compare as plain bytes in CompareText's order.
  std::vector<std::string_view> keys(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (pump) pump(100);
    keys[i] = FieldView(lines[i], n);
  }
  TFoldedTexts folded;
  // A stable sort gives what inserting each line after its equals gives.
  std::vector<std::size_t> order(count);
  if (ignoreCase) {
    for (const std::string_view key : keys) folded.Add(key);
    for (std::size_t i = 0; i < count; ++i) keys[i] = folded[i];
    const std::vector<std::int32_t> sorted = folded.StableOrder();
    for (std::size_t p = 0; p < count; ++p) order[p] = static_cast<std::size_t>(sorted[p]);
  } else {
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  }
  const TCompare compare = &CompareStr;

  std::vector<std::string> result;
  result.reserve(count);
  if (!dropDuplicates) {
    for (const std::size_t i : order) result.push_back(std::move(lines[i]));
    return result;
  }
  // Each run of equal lines keeps its first (in input order: the sort is
  // stable); the dropped ones are logged in input order.
  std::vector<std::pair<std::size_t, std::size_t>> dropped; // (dropped, kept)
  std::vector<std::size_t> kept;
  for (std::size_t p = 0; p < count;) {
    const std::size_t first = order[p];
    kept.push_back(first);
    std::size_t q = p + 1;
    for (; q < count && compare(keys[first], keys[order[q]]) == 0; ++q)
      dropped.emplace_back(order[q], first);
    p = q;
  }
  if (log != nullptr) {
    std::sort(dropped.begin(), dropped.end());
    for (const auto& [skip, use] : dropped) {
      log->push_back("Using :\t" + lines[use]);
      log->push_back("Skipped :\t" + lines[skip]);
    }
  }
  for (const std::size_t i : kept) result.push_back(std::move(lines[i]));
  return result;
}

void SortByField(TStringList& list, std::int32_t n, bool ignoreCase, bool dropDuplicates,
                 const TProcessOtherMessages& pump, const std::string& dupLogFile) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (std::int32_t i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  std::vector<std::string> log;
  std::vector<std::string> sorted =
      SortLinesByField(std::move(lines), n, ignoreCase, dropDuplicates, pump, &log);
  // The list changes in one step, after every pump has returned.
  list.BeginUpdate();
  list.Clear();
  for (std::string& line : sorted) list.Add(std::move(line));
  list.EndUpdate();
  if (dropDuplicates && log.size() > 1 && !dupLogFile.empty()) {
    TStringList logList;
    for (std::string& line : log) logList.Add(std::move(line));
    logList.SaveToFile(dupLogFile);
  }
}
