#pragma once
// The library's sort as first written: a binary insertion of each line into
// a second list, logging equal pairs. The fast sort must give exactly this.

#include "app/library/DbFields.h"
#include "platform/rtl/StrUtils.h"

#include <string>
#include <vector>

namespace testlibrary {

struct TLiteralSortResult {
  std::vector<std::string> Lines;
  std::vector<std::string> Log;
};

inline TLiteralSortResult LiteralSortByField(const std::vector<std::string>& lines, std::int32_t n,
                                             bool ignoreCase, bool dropDuplicates) {
  TLiteralSortResult r;
  for (const std::string& line : lines) {
    std::size_t lo = 0, hi = r.Lines.size();
    bool dropped = false;
    const std::string field = GetField(line, n);
    while (lo != hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::string other = GetField(r.Lines[mid], n);
      const int c = ignoreCase ? CompareText(field, other) : CompareStr(field, other);
      if (c < 0) {
        hi = mid;
      } else if (c > 0) {
        lo = mid + 1;
      } else {
        r.Log.push_back("Using :\t" + r.Lines[mid]);
        r.Log.push_back("Skipped :\t" + line);
        lo = mid + 1;
        if (dropDuplicates) dropped = true;
      }
    }
    if (!dropped) r.Lines.insert(r.Lines.begin() + static_cast<std::ptrdiff_t>(lo), line);
  }
  return r;
}

} // namespace testlibrary
