/*
 * Builds the texts of a playlist line and of the statistics displays from numbers and record
 * fields; each function stands alone and keeps no state.
 */
#include "app/play/PlayListLine.h"

#include "app/library/LibraryView.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

std::int32_t PlaySeconds(std::string_view record) {
  std::int32_t playTime = 0;
  if (!TryStrToInt(FieldView(record, rfPlayTime), playTime)) return 0;
  return static_cast<std::int32_t>(TrackSeconds(playTime));
}

std::string PlayListNumber(std::int32_t index) {
  const std::string number = IntToStr(static_cast<std::int64_t>(index) + 1);
  // Index 9 gives "10": two digits, 8 - 4 = 4 blanks; index 999 gives "1000", with no blanks.
  const std::size_t blanks = number.size() < 4 ? 8 - 2 * number.size() : 0;
  return std::string(blanks, ' ') + number;
}

std::string TotalTimeText(std::int64_t seconds) {
  return Format("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::string NowPlayingCountText(std::string_view current, std::int32_t count) {
  const std::size_t slash = current.find('/');
  // "3 / 10" with count 11 keeps "3 /" and gives "3 / 11"; a text with no slash gives " 11".
  const std::string_view kept = slash == std::string_view::npos ? std::string_view() : current.substr(0, slash + 1);
  return std::string(kept) + " " + IntToStr(count);
}

std::string NowPlayingText(std::int32_t number, std::int32_t count) {
  return IntToStr(number) + " / " + IntToStr(count);
}
