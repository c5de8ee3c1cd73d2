#pragma once
// The user markers a marker panel shows: records sorted by position, with
// an update bracket whose first opening and last closing are reported.

#include "audio/KoObj.h"
#include "platform/gui/Graphics.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

struct TKoMarker {
  std::int32_t Id = 0;
  // A record whose LinkId is at least 1 is linked to the record with that Id.
  std::int32_t LinkId = 0;
  std::int32_t Position = 0;
  // Up to 255 characters.
  std::string Name;
  // A fixed marker cannot be dragged.
  bool Fixed = false;
  bool Visible = true;
  TColor Color = clBlack;
};

class TKoMarkerList : public TKoNonVisualComponent {
public:
  explicit TKoMarkerList(TComponent* owner);

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // Raises EListError (through IndexError) for an index out of range.
  const TKoMarker& Items(std::int32_t index) const;
  // Adds a copy (its name cut to 255 characters) and sorts.
  void Add(const TKoMarker& marker);
  void Delete(std::int32_t index);
  void Clear();

  // Changing at the first BeginUpdate, Changed when the count is back at 0.
  void BeginUpdate();
  void EndUpdate();
  std::int32_t UpdateCount() const { return FUpdateCount; }

  // Moves a marker and sorts again (inside an update bracket).
  void SetPosition(std::int32_t index, std::int32_t value);
  // -1 for an empty list; Count when the last position is at most value;
  // else the first index whose position exceeds value.
  std::int32_t FindPosition(std::int32_t value) const;
  // The index of the record the marker is linked to, or -1.
  std::int32_t FindLinked(std::int32_t index) const;
  // Shell sort by position: insertion passes with falling gaps, a record
  // moving past another only when that one's position is greater.
  void Sort();
  // The sort's first gap for count records: the first of 1, 4, 13, 40, ...
  // above count div 9.
  static std::int32_t FirstGap(std::int32_t count);

  // After the list changed (outside an update bracket).
  TNotifyEvent OnChange;
  // Views of the list (panels showing it) hear each change as well, after
  // OnChange; a key adds or removes one.
  void AddChangeListener(const void* key, std::function<void()> listener);
  void RemoveChangeListener(const void* key);

protected:
  virtual void Changing() {}
  virtual void Changed();
  [[noreturn]] virtual void IndexError(std::int32_t index) const;

private:
  void CheckIndex(std::int32_t index) const;

  std::vector<TKoMarker> FItems;
  std::vector<std::pair<const void*, std::function<void()>>> FListeners;
  std::int32_t FUpdateCount = 0;
};
