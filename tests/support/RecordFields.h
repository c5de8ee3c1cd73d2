#pragma once
// Library records for tests: the fields by number, joined as the library
// keeps them.

#include "app/library/NewRecord.h"

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// Fields 1 to RecordFieldCount (index 0 unused), each "0".
inline std::vector<std::string> ZeroRecordFields() {
  return std::vector<std::string>(static_cast<std::size_t>(RecordFieldCount) + 1, "0");
}

// The record line of fields 1 to RecordFieldCount, each followed by "|".
inline std::string JoinRecordFields(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 1; i <= static_cast<std::size_t>(RecordFieldCount); ++i) record += fields[i] + "|";
  return record;
}

} // namespace testsupport
