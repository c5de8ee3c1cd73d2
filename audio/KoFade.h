#pragma once
// The volume course of a track: fade points sorted by stream position, and
// the routine that applies them to PCM buffers as they pass through the
// chain. The list locks nothing; its owner serialises rebuilding it (GUI
// thread) and applying it (the chain's thread).

#include "audio/KoRecList.h"
#include "platform/mm/MMSystem.h"

#include <cstdint>

// Levels are gains in units of 1/16384: 16384 leaves a sample unchanged, 0
// silences it.
struct TKoFadePoint {
  // The byte offset in the PCM stream at which the levels are reached.
  std::int64_t Position = 0;
  // The point's overall value, interpolated by VolumeAt.
  std::int32_t Volume = 0;
  std::int32_t LeftLevel = 0;
  std::int32_t RightLevel = 0;
  std::int32_t Reserved = 0;
};

class TKoFadeList;

namespace KoFade {

inline constexpr std::int32_t UnityLevel = 16384;

// Applies the list's course to bytes of PCM data in place, starting at the
// list's current stream position and advancing it (see TKoFadeList). Points
// take effect on whole frames: a point is reached at the first frame that
// starts at or after its position. A fade keeps one slope across buffers,
// so the result does not depend on how the stream is cut into buffers.
// Returns True when a sample had to be clipped. Nil or non-PCM formats (and
// nil buffers or lists) return False and leave the buffer alone.
bool ApplyFades(const WAVEFORMATEX* format, void* buffer, std::int32_t bytes, TKoFadeList* list);

// Copies between a fade list and an object the audio layer does not know
// (the envelope editor); true when it took the object.
using TEnvelopeExchange = bool (*)(TKoFadeList& list, TPersistent* other);
// Installed once by the envelope editor's exchange unit.
void SetEnvelopeExchange(TEnvelopeExchange fromEnvelope, TEnvelopeExchange toEnvelope);

} // namespace KoFade

class TKoFadeList : public TKoRecordList<TKoFadePoint> {
public:
  TKoFadeList() = default;

  // Another fade list replaces the content (Reserved cleared); nil only
  // clears; anything else goes to AssignFromEnvelope.
  void Assign(TPersistent* source) override;
  // The exchange with the envelope editor, which lives above the audio
  // layer and installs it (KoFade::SetEnvelopeExchange). Whatever the
  // installed exchange does not take goes to the inherited assign.
  virtual void AssignFromEnvelope(TPersistent* source);
  virtual void AssignToEnvelope(TPersistent* target);

  // Count 0, then capacity 0.
  void Clear();
  // Appends without sorting; returns the new index.
  std::int32_t Add(const TKoFadePoint& point);
  const TKoFadePoint& GetPoint(std::int32_t index) const;
  // -1 for an empty list, Count when the last point is at or before
  // position, else the first point after it.
  std::int32_t IndexAfter(std::int64_t position) const;
  // Volume interpolated linearly between the points around position (the
  // last stretch extended beyond the last point); 0 before the first point,
  // for fewer than two points, or between two points at the same position.
  std::int32_t VolumeAt(std::int64_t position) const;
  // By position; points at equal positions keep their order.
  void Sort();

  // The run-time state the owner sets before applying (after rebuilding the
  // list or moving the play position) and that applying advances.
  std::int32_t CurrentIndex() const { return FCurrentIndex; }
  void SetCurrentIndex(std::int32_t value) { FCurrentIndex = value; }
  std::int64_t CurrentPosition() const { return FCurrentPosition; }
  void SetCurrentPosition(std::int64_t value) { FCurrentPosition = value; }
  std::int32_t CurrentLeft() const { return FCurrentLeft; }
  void SetCurrentLeft(std::int32_t value) { FCurrentLeft = value; }
  std::int32_t CurrentRight() const { return FCurrentRight; }
  void SetCurrentRight(std::int32_t value) { FCurrentRight = value; }

protected:
  // Hands a target this list does not know to AssignToEnvelope.
  void AssignTo(TPersistent* dest) override;

private:
  friend bool KoFade::ApplyFades(const WAVEFORMATEX*, void*, std::int32_t, TKoFadeList*);

  // Where the fade now running began, so that a fade continued in a later
  // buffer keeps its steps. It is used only while the run-time state is
  // exactly what the last apply left and the point faded to is unchanged.
  struct TRampOrigin {
    bool Valid = false;
    std::int32_t Index = 0;
    std::int32_t FrameBytes = 0;
    std::int64_t Frame = 0;
    std::int32_t Left = 0;
    std::int32_t Right = 0;
    std::int64_t TargetPosition = 0;
    std::int32_t TargetLeft = 0;
    std::int32_t TargetRight = 0;
    // The run-time state the last apply left.
    std::int64_t EndPosition = 0;
    std::int32_t EndLeft = 0;
    std::int32_t EndRight = 0;
  };

  TRampOrigin FRamp;
  std::int32_t FCurrentIndex = 0;
  std::int64_t FCurrentPosition = 0;
  std::int32_t FCurrentLeft = 0;
  std::int32_t FCurrentRight = 0;
};
