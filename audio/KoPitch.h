#pragma once
// The pitch stage: a chain member that plays its input faster or slower (by
// up to half) by resampling, which shifts the pitch the same way. It pulls
// its input into an internal buffer and steps through it at a 16.16 fixed
// point rate for each buffer it delivers.
//
// Threads: Pitch and Enabled are set on the GUI thread while BufferLoad runs
// on the thread that moves the chain; each load uses the rate in force when
// it begins. Opened, Closed, Started and Reset are ordered by the chain.

#include "audio/KoDSPObj.h"
#include "platform/rtl/Exceptions.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

TUNEBARN_DECLARE_EXCEPTION(EKoPitchError, Exception);

class TKoPitch : public TKoDSPComponent {
public:
  // The rate that leaves the speed as it is.
  static constexpr std::int32_t UnchangedRate = 65536;

  explicit TKoPitch(TComponent* owner);
  ~TKoPitch() override;

  bool Enabled() const { return FEnabled.load(); }
  // Switching on drops the input held from before, as Reset does.
  void SetEnabled(bool value);
  // Percent of speed change, kept within -50..50.
  float Pitch() const { return FPitch; }
  // Also sets Rate; a NaN is ignored.
  void SetPitch(float value);
  // Source frames per output frame, 16.16 fixed point: 32768 at -50,
  // UnchangedRate at 0, 98304 at +50.
  std::int32_t Rate() const { return FRate.load(); }

  // The input bytes that the first outputBytes bytes delivered since the
  // last Started or Reset stand for: each rate counts from the point in the
  // output where it took effect. Safe on any thread.
  std::int64_t InputBytesAt(std::int64_t outputBytes) const;

  // Raises EKoPitchError "Invalid WaveFormat" for a format that is not valid
  // PCM, unless designing.
  void ChangePWaveFormat(const WAVEFORMATEX* format) override;
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Reset() override;
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override;

private:
  // From OutputStart on, output went at Rate; InputStart is the input it
  // had stood for until then.
  struct TRateSpan {
    std::int64_t OutputStart = 0;
    std::int64_t InputStart = 0;
    std::int32_t Rate = UnchangedRate;
  };

  void ClearHeld();
  void ClearHistory();
  // At least one whole frame of input waits in the internal buffer, or a
  // step passed the end of the input there and the next input starts with
  // frames to skip.
  bool HoldsInput(std::int32_t frameBytes) const { return FHeld >= frameBytes || FSkip > 0; }
  void Resample(WAVEHDR& header, bool& moreBuffers, const WAVEFORMATEX& format, std::int32_t rate);
  // A block the input marked as wrapped around hands the mark to the caller's.
  static void PassLoopMark(TKoBufferBlock& from, TKoBufferBlock& outer);
  // Loads up to length bytes from the input into a block that carries the
  // caller's loop fields; returns the bytes loaded.
  std::int32_t Pull(TKoBufferBlock& into, const TKoBufferBlock& outer, std::int32_t length);
  // Refills the internal buffer from the input; False when it gave nothing.
  bool FetchInput(WAVEHDR& header);
  // Loads input straight into the caller's buffer from offset on.
  std::int32_t PullDirect(WAVEHDR& header, std::int32_t offset, std::int32_t length);
  void NoteOutput(std::int32_t rate, std::int64_t bytes);
  std::int64_t InputAt(std::int64_t outputBytes) const;

  std::atomic<bool> FEnabled{true};
  // Set by switching on; the next load drops the held input.
  std::atomic<bool> FClearPending{false};
  float FPitch = 0;
  std::atomic<std::int32_t> FRate{UnchangedRate};
  // The internal buffer (allocated while opened) and its size.
  TKoBufferBlock* FBlock = nullptr;
  std::int32_t FBlockSize = 0;
  // Points into the caller's buffer for PullDirect.
  TKoBufferBlock FDirectBlock;
  // Unused input in the internal buffer, and where it starts.
  std::int32_t FHeld = 0;
  std::int32_t FConsumed = 0;
  // Input bytes the last step went past the end of the internal buffer.
  std::int32_t FSkip = 0;
  // The rate change's fraction, carried from one load to the next.
  std::int32_t FAccumulator = 0;
  bool FMoreBuffers = true;
  bool FInputEnded = false;

  // Filled on the loading thread, read by whoever asks for positions.
  mutable std::mutex FHistoryLock;
  std::deque<TRateSpan> FHistory;
  std::int64_t FOutputTotal = 0;
};
