#pragma once
// The chain member that decodes 4-bit ADPCM (format tags 2, 3, 0x33 and
// 0x206) to PCM as buffers are pulled through it. Other sources pass
// through unchanged, and so does everything while it is disabled.

#include "audio/KoAntex.h"
#include "audio/KoDSPObj.h"
#include "audio/KoPCMSup.h"
#include "platform/rtl/Exceptions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoADPCMError, Exception);


class TKoADPCMConverter : public TKoDSPComponent {
public:
  // Input is pulled in whole blocks of about this many bytes (at least one
  // block of the source).
  static constexpr std::int32_t InputBlockSize = 4096;

  explicit TKoADPCMConverter(TComponent* owner);
  ~TKoADPCMConverter() override;

  void Loaded() override;
  // Keeps the source format and announces the output format downstream (the
  // source's own when it cannot be decoded).
  void SetPWaveFormat(const WAVEFORMATEX* format) override;
  // Does nothing: the output follows from the source and BitLength.
  void ChangePWaveFormat(const WAVEFORMATEX* format) override;
  // Raises EKoADPCMError "Unable to convert to destination format" when the
  // buffers cannot be had.
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  // Drops what was decoded and starts decoding afresh from the input's next
  // bytes (after a seek or a loop back).
  void Reset() override;
  // Fills the caller's buffer with decoded data, pulling whole blocks of
  // input. While the decoded format is announced but the converter is not
  // opened and started, it delivers nothing rather than undecoded bytes.
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // The width of the decoded samples.
  TKoBits BitLength() const { return FBitLength; }
  void SetBitLength(TKoBits value);

  // True for a PCM source (nothing to do) or one this converter decodes.
  bool FormatSupported() const;
  // The format the converter decodes a source of this format to, with
  // samples of the given width; nil for a source it does not decode (PCM
  // included). Lets a caller ask before linking the converter to a source.
  static TWaveFormatPtr DecodedFormat(const WAVEFORMATEX* source, TKoBits bits);

protected:
  // Computes the output format from the source and BitLength (nil when the
  // source cannot be decoded).
  virtual void UpdateOutputFormat();

  const WAVEFORMATEX* SourceFormat() const { return FSourceFormat.get(); }
  TWaveFormatPtr& OutputFormat() { return FOutputFormat; }

private:
  struct TBufferBlockDeleter {
    void operator()(TKoBufferBlock* block) const noexcept { FreeBufferBlock(block); }
  };

  void Update();
  // Raises EKoADPCMError through FailConversion when the buffers cannot be had.
  void AllocateBuffers();
  // No decoding until the next update: the source format goes downstream.
  [[noreturn]] void FailConversion();
  void FreeBuffers() noexcept;
  void DropOutput() noexcept;
  // Opened and started with buffers to decode into.
  bool Converting() const;
  // Pulls input behind the bytes kept from the last pull; the caller's loop
  // fields travel with the request. Returns the bytes delivered.
  std::int32_t PullInput(TKoBufferBlock& caller);
  // Decodes the whole units of the first `available` input bytes (at the end
  // of input also a last partial unit) and keeps the rest for the next pull.
  // Returns the bytes of output.
  std::int32_t DecodeInput(std::int32_t available, bool endOfInput);
  std::int32_t DecodeMSBlocks(std::int32_t available, bool endOfInput, std::int32_t& used);
  std::int32_t DecodeNibbles(std::int32_t available, bool endOfInput, std::int32_t& used);

  bool FEnabled = true;
  TKoBits FBitLength = b16Bit;
  TWaveFormatPtr FSourceFormat;
  TWaveFormatPtr FOutputFormat;
  bool FOpened = false;
  std::atomic<bool> FStarted{false};
  bool FCanConvert = false;
  bool FPossible = false;
  bool FInputHasMore = false;
  bool FEndOfInput = false;
  // The source's unit of decoding (a block, or a byte or byte pair) and the
  // whole units pulled at a time.
  std::int32_t FUnitBytes = 1;
  std::int32_t FPullBytes = 0;
  // The private block through which input is pulled; its data holds the
  // input, FKept bytes of an incomplete unit first.
  std::unique_ptr<TKoBufferBlock, TBufferBlockDeleter> FPullBlock;
  std::int32_t FKept = 0;
  std::vector<std::uint8_t> FOutput;
  std::int32_t FOutputSize = 0;
  std::int32_t FReadPosition = 0;
  // The six words the tag-3 and 0x33/0x206 decoders carry between calls.
  KoAntex::TState FDecoderState{};
};
