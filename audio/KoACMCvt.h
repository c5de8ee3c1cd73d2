#pragma once
// Chain members that change the wave format of what passes through them with
// the compression manager: TKoACMConverter converts its input to a format
// set on it, TKoPCMConverter to PCM (the manager's suggestion for the input,
// or a width, channel count and rate set by properties). When the input
// already has the wanted format, buffers pass through untouched.
//
// Threads: Opened, Closed and property changes run on the GUI thread;
// BufferLoad and BufferReady on the thread that moves the chain. The chain
// protocol orders them: a component is stopped before its formats change.

#include "audio/KoACMSup.h"
#include "audio/KoDSPObj.h"
#include "audio/KoPCMSup.h"
#include "audio/KoWaveIO.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TSet.h"

#include <atomic>
#include <cstdint>

TUNEBARN_DECLARE_EXCEPTION(EKoConverterError, Exception);

// cqHigh opens the streams for quality rather than speed.
enum TKoConvertQuality : std::uint8_t { cqHigh, cqLow };
inline constexpr const char* KoConvertQualityNames[] = {"cqHigh", "cqLow"};


// Which of TKoPCMConverter's properties replace the suggested format's fields.
enum TKoRequiredParam : std::uint8_t { rpBits, rpChannels, rpSampleRate };
inline constexpr const char* KoRequiredParamNames[] = {"rpBits", "rpChannels", "rpSampleRate"};
using TKoRequiredParams = TSet<TKoRequiredParam>;

class TKoACMConverter : public TKoDSPComponent {
public:
  explicit TKoACMConverter(TComponent* owner);
  // Closes (ending the conversion) before the chain lets go.
  ~TKoACMConverter() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TKoConvertQuality Quality() const { return FQuality; }
  void SetQuality(TKoConvertQuality value) { FQuality = value; }

  void Loaded() override;
  // The input's format.
  void SetPWaveFormat(const WAVEFORMATEX* format) override;
  // The format to convert to.
  void ChangePWaveFormat(const WAVEFORMATEX* format) override;
  // Raises EKoConverterError "Unable to convert to destination format" when
  // a conversion is needed and cannot be begun.
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void Reset() override;
  // Converts buffers pushed from above and hands the output on in pieces of
  // at most BufferSize bytes.
  void BufferReady(WAVEHDR* lpWaveHdr) override;
  // Fills the caller's buffer with converted input.
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override;

protected:
  // What the input delivers and what goes downstream; nil when there is none.
  const WAVEFORMATEX* SourceFormat() const { return FSourceFormat.get(); }
  const WAVEFORMATEX* OutputFormat() const { return FOutputFormat.get(); }
  // Sets the output format: a copy of the requested one while Enabled, else none.
  virtual void UpdateOutputFormat();
  void SetOutputFormat(const WAVEFORMATEX* format);
  // Works out what to deliver after a change and announces it downstream.
  void Update();
  // The chain base hands back the format this component announced (after
  // loading): that is no request for another destination format.
  bool IsAnnouncedFormat(const WAVEFORMATEX* format) const { return format == GetPWaveFormat(); }
  bool Designing() const;
  bool Loading() const;

private:
  bool Converting() const;
  // Whether the input's bytes may go downstream as they are: nothing other
  // than the input's format was announced.
  bool PassesThrough() const;
  // A conversion that fails while running leaves the stream without data.
  [[noreturn]] void Fail();
  void BeginConversion();
  // Copies unread output into the caller's buffer; true when it is full.
  bool CopyOutput(WAVEHDR& header);
  // Pulls one block of input into the conversion's source buffer.
  std::int32_t PullInput(WAVEHDR& callerHeader);
  void ConvertLoad(WAVEHDR& header);
  void ConvertReady(const WAVEHDR& header);
  void HandOnOutput();

  TWaveFormatPtr FSourceFormat;
  TWaveFormatPtr FDestFormat;
  TWaveFormatPtr FOutputFormat;
  bool FEnabled = true;
  TKoConvertQuality FQuality = cqLow;
  std::atomic<bool> FOpened{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FCanConvert{false};
  std::atomic<bool> FPossible{false};
  // The output format went downstream in place of the input's.
  std::atomic<bool> FOutputAnnounced{false};
  bool FInputHasMore = false;
  bool FEndOfInput = false;
  // The end-of-stream conversion has delivered everything.
  bool FTailDone = false;
  TKoACMConversionPtr FConversion;
  // Through which input is pulled and output pushed on.
  TKoBufferBlock FPullBlock;
  TKoBufferBlock FPushBlock;
};

class TKoPCMConverter : public TKoACMConverter {
public:
  static constexpr std::int32_t MinSampleRate = 8000;
  static constexpr std::int32_t MaxSampleRate = 88200;

  explicit TKoPCMConverter(TComponent* owner);

  bool AutoConvert() const { return FAutoConvert; }
  void SetAutoConvert(bool value);
  // Clamped to MinSampleRate..MaxSampleRate.
  std::int32_t SampleRate() const { return FSampleRate; }
  void SetSampleRate(std::int32_t value);
  TKoBits BitLength() const { return FBitLength; }
  // A value that is no TKoBits is ignored.
  void SetBitLength(TKoBits value);
  TKoMode Mode() const { return FMode; }
  // A value that is no TKoMode is ignored.
  void SetMode(TKoMode value);
  TKoRequiredParams Required() const { return FRequired; }
  void SetRequired(TKoRequiredParams value);

  // Raises EKoConverterError "Invalid WaveFormat" for a format that is not
  // valid PCM, unless designing or loading.
  void ChangePWaveFormat(const WAVEFORMATEX* format) override;

protected:
  void UpdateOutputFormat() override;

private:
  // After a property change: the output follows the properties at once.
  void PropertiesChanged();

  bool FAutoConvert = true;
  std::int32_t FSampleRate = 11025;
  TKoBits FBitLength = b8Bit;
  TKoMode FMode = mMono;
  TKoRequiredParams FRequired{rpBits, rpChannels, rpSampleRate};
};
