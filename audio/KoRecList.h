#pragma once
// The storage the position lists (fade points, cut ranges) and the object
// list share: an array of fixed records with a count and a separate
// capacity, grown in steps, and the search for the first record whose
// position lies beyond a given one.

#include "audio/KoObj.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

template <class T, std::int32_t MaxSize = 134217728>
class TKoRecordList : public TKoObject {
public:
  // Count and capacity stay below this many records.
  static constexpr std::int32_t MaxListSize = MaxSize;

  std::int32_t Count() const { return FCount; }
  // New records are zero-filled; a count below 0 or at MaxListSize or above
  // calls Error.
  void SetCount(std::int32_t value) {
    if (value < 0 || value >= MaxListSize) Fail(value);
    if (value > Capacity()) SetCapacity(value);
    if (value > FCount) std::fill(FItems.begin() + FCount, FItems.begin() + value, T{});
    FCount = value;
  }

  std::int32_t Capacity() const { return static_cast<std::int32_t>(FItems.size()); }
  // A capacity below the count or at MaxListSize or above calls Error; 0
  // frees the array.
  void SetCapacity(std::int32_t value) {
    if (value < FCount || value >= MaxListSize) Fail(value);
    try {
      FItems.resize(static_cast<std::size_t>(value));
      if (value == 0) FItems.shrink_to_fit();
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(SOutOfMemory);
    }
  }

protected:
  // Raises EListError with the index.
  virtual void Error(std::int32_t index) const { throw EListError(Format(SListIndexError, index)); }
  // Capacity + 4 below 5, + 8 below 9, else + 16; never past the largest
  // capacity allowed, so that the last free places can still be used.
  virtual void Grow() {
    const std::int32_t capacity = Capacity();
    SetCapacity(std::min(capacity + (capacity < 5 ? 4 : capacity < 9 ? 8 : 16), MaxListSize - 1));
  }

  // Error, and an exception even when an override of it returns.
  [[noreturn]] void Fail(std::int32_t index) const {
    Error(index);
    throw EListError(Format(SListIndexError, index));
  }
  void CheckIndex(std::int32_t index) const {
    if (index < 0 || index >= FCount) Fail(index);
  }

  T& At(std::int32_t index) { return FItems[static_cast<std::size_t>(index)]; }
  const T& At(std::int32_t index) const { return FItems[static_cast<std::size_t>(index)]; }
  T* Begin() { return FItems.data(); }
  T* End() { return FItems.data() + FCount; }
  const T* Begin() const { return FItems.data(); }
  const T* End() const { return FItems.data() + FCount; }

  // Inserts at index (0..Count), growing when full; returns the index.
  std::int32_t InsertRecord(std::int32_t index, const T& item) {
    if (FCount == Capacity()) Grow();
    // An override of Grow that does not grow must not let the move overrun.
    if (FCount == Capacity()) SetCapacity(FCount + 1);
    std::copy_backward(Begin() + index, End(), End() + 1);
    At(index) = item;
    ++FCount;
    return index;
  }
  // Removes the record at index (0..Count-1); those behind it move down.
  void RemoveRecord(std::int32_t index) {
    std::copy(Begin() + index + 1, End(), Begin() + index);
    --FCount;
  }
  // Count 0, then capacity 0.
  void RemoveAll() {
    FCount = 0;
    SetCapacity(0);
  }

  // -1 for an empty list; Count when the last record's key is at or below
  // key; else the first record whose key is greater (the list is sorted).
  template <class K, class Key>
  std::int32_t UpperIndex(K key, Key keyOf) const {
    if (FCount == 0) return -1;
    if (keyOf(At(FCount - 1)) <= key) return FCount;
    const T* found =
        std::upper_bound(Begin(), End(), key, [&](K k, const T& item) { return k < keyOf(item); });
    return static_cast<std::int32_t>(found - Begin());
  }

private:
  // Sized to the capacity; the first FCount records are in use.
  std::vector<T> FItems;
  std::int32_t FCount = 0;
};
