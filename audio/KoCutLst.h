#pragma once
// A sorted list of sample ranges: the ranges cut out of a sound, or the
// segments of it that remain to be played. The list locks nothing.

#include "audio/KoRecList.h"

#include <cstdint>
#include <functional>

struct TKoCutRange {
  // The first sample of the range.
  std::int32_t Position = 0;
  std::int64_t PositionBytes = 0;
  // In samples.
  std::int32_t Length = 0;
  std::int64_t LengthBytes = 0;
  std::int32_t Reserved = 0;
};

// OnChanging fires before and OnChange after each change (Add, Insert,
// Clear), or once around a BeginUpdate/EndUpdate bracket; both with the list
// as sender.
class TKoCutList : public TKoRecordList<TKoCutRange> {
public:
  TKoCutList() = default;
  // Clears the events first, so that a dying list tells no one.
  ~TKoCutList() override;

  // Another cut list: its ranges replace these (one change notice); nil
  // only clears; anything else goes to the inherited assign.
  void Assign(TPersistent* source) override;

  std::int32_t Add(const TKoCutRange& range);
  // index 0..Count, else Error.
  void Insert(std::int32_t index, const TKoCutRange& range);
  const TKoCutRange& GetItem(std::int32_t index) const;
  // Count 0, capacity 0.
  void Clear();
  // -1 for an empty list, Count when the last range starts at or before
  // sample, else the first range that starts after it.
  std::int32_t IndexAfter(std::int32_t sample) const;
  // False, changing nothing, when the range starts inside an existing range;
  // else inserted in order. Only the start is checked.
  bool AddCut(const TKoCutRange& range);
  // The index of a range holding sample ([Position, Position + Length - 1]),
  // or -1. Where ranges overlap, the one that starts last wins.
  std::int32_t FindCut(std::int32_t sample) const;
  bool IsFree(std::int32_t sample) const { return FindCut(sample) == -1; }

  TNotifyEvent OnChanging;

protected:
  // Changing on the first BeginUpdate, Changed on the last EndUpdate.
  void SetUpdating(bool updating) override;
  // OnChange (OnChanging) when no update is under way.
  virtual void Changed();
  virtual void Changing();
};

namespace KoCutLst {

using TKoSamplesToBytes = std::function<std::int64_t(std::int64_t samples)>;

// Fills segments with what remains of the play range [start, end) (in
// samples) once the ranges of cuts are taken out: a start inside a cut
// moves to the cut's end, and each stretch between cuts becomes a segment.
// Overlapping cuts are merged; the play point never moves backwards. When
// nothing remains, one empty segment at the point reached (at most end).
// Bytes come from samplesToBytes (a segment's length in bytes is the
// difference of its ends). cuts may be nil; segments gets one change notice.
void BuildSegments(const TKoCutList* cuts, std::int32_t start, std::int32_t end,
                   const TKoSamplesToBytes& samplesToBytes, TKoCutList& segments);

} // namespace KoCutLst
