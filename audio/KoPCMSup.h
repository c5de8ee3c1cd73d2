#pragma once
// PCM routines: the format test and builder, the level-crossing search that
// triggers the oscilloscope, the rate change of the pitch stage, 8/16-bit
// sample conversion and the min/max scan. All handle 8-bit (unsigned,
// silence 128) and 16-bit (signed) data, mono or stereo (left then right).

#include "platform/mm/MMSystem.h"

#include <cstdint>

// The sample width and channel layout that PCM components and displays
// publish.
enum TKoBits : std::uint8_t { b8Bit, b16Bit };
inline constexpr const char* KoBitsNames[] = {"b8Bit", "b16Bit"};
enum TKoMode : std::uint8_t { mMono, mStereo };
inline constexpr const char* KoModeNames[] = {"mMono", "mStereo"};

namespace KoPCMSup {

// A non-nil PCM record of 8 or 16 bits, 1 or 2 channels and 4000..100000
// samples per second.
bool IsValidPCMFormat(const WAVEFORMATEX* format) noexcept;
void BuildPCMFormat(WAVEFORMATEX& format, std::int32_t bits, std::int32_t channels,
                    std::int32_t rate) noexcept;

// Byte offset of the later sample of the first pair of consecutive samples
// that crosses level (percent of full scale) in the direction of mode
// (1 rising, 2 falling; anything else finds nothing), or -1.
// channel: 0 either (left tested first), 1 left, 2 right; ignored for mono.
// The last pair of frames of the buffer is never tested.
std::int32_t FindLevelCrossing(const WAVEFORMATEX* format, const void* buffer, std::int32_t bytes,
                               std::int32_t level, std::int32_t mode, std::int32_t channel) noexcept;

// Nearest-sample rate change: for each destination frame the current source
// frame is copied, then the source advances by step (16.16 fixed point,
// source frames per destination frame; negative steps do nothing).
// Continues until the destination has no room for another frame or the
// source is used up; a frame written as the source runs out counts as
// written. destBytes, sourceBytes and accumulator are carried to the next
// call (sourceBytes may end below 0 when the last step passed the end).
// Returns the destination bytes written, which is always what destBytes was
// reduced by. 0 for a nil or non-PCM format.
std::int32_t ChangeRate(const WAVEFORMATEX* format, const void* source, void* dest, std::int32_t step,
                        std::int32_t& accumulator, std::int32_t& destBytes,
                        std::int32_t& sourceBytes) noexcept;

// Converts between 8- and 16-bit samples; equal widths copy. Returns the
// bytes written (0 for other widths).
std::int32_t ConvertPCMBits(std::int32_t destBits, void* dest, std::int32_t sourceBits,
                            std::int32_t sourceBytes, const void* source) noexcept;

// Per channel the smallest and largest sample, in the order they occur
// (first = the extreme met first). 8-bit values are on the unsigned scale.
// For mono the right pair equals the left. A buffer shorter than one frame
// (or a nil or unusable format) gives silence for all four.
void ScanMinMax(const WAVEFORMATEX* format, const void* buffer, std::int32_t bytes, std::int32_t& leftFirst,
                std::int32_t& leftSecond, std::int32_t& rightFirst, std::int32_t& rightSecond) noexcept;

} // namespace KoPCMSup
