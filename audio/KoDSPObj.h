#pragma once
// The audio chain: components joined by their Input and Output links. Buffers
// are pulled up the chain to be filled (BufferLoad) and pushed down it once
// played (BufferReady); the wave format travels down whenever a link or a
// format changes. A sound component (the wave-out device) drives open, close,
// start, pause, restart, stop and reset for its section of the chain.
//
// Threads: BufferLoad and BufferReady run on whatever thread the device uses
// for its buffers; links, formats and sizes change on the GUI thread, and a
// started component is stopped before they change. Components and library
// threads may be created and destroyed on any thread.

#include "audio/KoObj.h"
#include "audio/KoWaveIO.h"
#include "platform/mm/MMSystem.h"
#include "platform/mm/WaveOut.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/TypInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---- Buffer blocks ------------------------------------------------------------

// One buffer: the platform's header first (handed to the platform as it is),
// then the library's fields, then BufferSize bytes of audio data at lpData.
struct TKoBufferBlock {
  WAVEHDR Header;
  // The device's own header of the buffer that follows in play order, set
  // when this one has been played.
  WAVEHDR* NextHeader = nullptr;
  // -1 while the device plays in a loop, else 0.
  std::int32_t Looping = 0;
  std::int32_t LoopCount = 0;
  // A source that wraps around decrements it.
  std::int32_t LoopsLeft = 0;
  // Set non-zero by a source that wrapped around inside this buffer; the
  // device clears it.
  std::int32_t LoopMarker = 0;
};

// Where the data starts in a block, kept aligned for any sample type.
inline constexpr std::size_t KoBufferHeaderSize = (sizeof(TKoBufferBlock) + 15) & ~std::size_t{15};

// A zero-filled block of KoBufferHeaderSize + bufferSize bytes with lpData
// pointing at its data. Raises ERangeError for a negative size and
// EOutOfMemory when no memory is left.
TKoBufferBlock* AllocBufferBlock(std::int32_t bufferSize);
// Frees a block from AllocBufferBlock and sets it to nil; nil is ignored.
void FreeBufferBlock(TKoBufferBlock*& block) noexcept;
// The block whose header this is.
TKoBufferBlock* BufferBlockOf(WAVEHDR* header) noexcept;

// ---- Chain components ----------------------------------------------------------

using TKoBufferEvent = std::function<void(TObject* Sender, WAVEHDR* lpWaveHdr)>;
using TKoBufferLoadEvent = std::function<void(TObject* Sender, WAVEHDR* lpWaveHdr, bool& MoreBuffers)>;

class TKoCustomDSPComponent : public TKoNonVisualComponent {
public:
  using TKoNonVisualComponent::TKoNonVisualComponent;
};

class TKoDSPComponent : public TKoCustomDSPComponent {
public:
  // The longest port name kept for a link.
  static constexpr std::size_t MaxPortNameLength = 20;
  static constexpr std::int32_t DefaultBufferSize = 2048;

  explicit TKoDSPComponent(TComponent* owner);
  // Unlinks both sides (the neighbours are told) and drops the format.
  ~TKoDSPComponent() override;

  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  TKoDSPComponent* Input() const { return GetInput(); }
  TKoDSPComponent* Output() const { return GetOutput(); }
  // The component's own copy of the format; nil when none is known.
  WAVEFORMATEX* PWaveFormat() const { return GetPWaveFormat(); }
  // The effective size while opened, else the size asked for.
  std::int32_t BufferSize() const { return GetBufferSize(); }

  bool IsOpened() const { return FOpened.load(); }
  bool IsStarted() const { return FStarted.load(); }

  // Let a peer link to this component although its class does not publish
  // the port the link needs: AllowInputLink stands in for a missing Input (this
  // component may become a peer's Output), AllowOutputLink for a missing
  // Output (it may become a peer's Input).
  bool AllowInputLink() const { return FAllowInputLink; }
  void SetAllowInputLink(bool value) { FAllowInputLink = value; }
  bool AllowOutputLink() const { return FAllowOutputLink; }
  void SetAllowOutputLink(bool value) { FAllowOutputLink = value; }

  // The peer's port through which Input (Output) points back at this component.
  const std::string& InputPortName() const { return FInputPortName; }
  const std::string& OutputPortName() const { return FOutputPortName; }

  TKoBufferEvent OnBufferReady;
  TKoBufferLoadEvent OnBufferLoad;

  // Sets PWaveFormat from Input's, or else passes it on to Output. Nothing
  // while loading, reading or being destroyed.
  virtual void UpdateFormat();
  // Drops this component's link to component when a new connection of
  // component's port portName makes it stale.
  virtual void ConnectionNotice(TKoDSPComponent* component, bool isOutputPort, std::string_view portName);
  // A refused value is ignored; a change stops the component first.
  virtual void SetInput(TKoDSPComponent* value);
  virtual TKoDSPComponent* GetInput() const;
  virtual void SetOutput(TKoDSPComponent* value);
  virtual TKoDSPComponent* GetOutput() const;
  // format is a whole record: WaveFormatSize(format) bytes are read.
  virtual void SetPWaveFormat(const WAVEFORMATEX* format);
  // Keeps a copy of a format other than the one held (stopping first), then
  // passes the held one on to Output unless loading, reading or destroyed.
  virtual void ChangePWaveFormat(const WAVEFORMATEX* format);
  virtual WAVEFORMATEX* GetPWaveFormat() const;
  virtual std::int32_t GetBufferSize() const;
  virtual void SetBufferSize(std::int32_t value);
  // The effective size: BufferSize in whole blocks of the format, at least one.
  virtual void Opened();
  virtual void Closed();
  virtual void Started();
  virtual void Paused();
  virtual void Restarted();
  virtual void Stopped();
  virtual void Reset();
  // Push after play: OnBufferReady, then Output.
  virtual void BufferReady(WAVEHDR* lpWaveHdr);
  // Pull to fill: OnBufferLoad, then Input. A source writes at most
  // dwBufferLength bytes at lpData, sets dwBytesRecorded, and clears
  // moreBuffers when it has no more data.
  virtual void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers);
  // Store a link and the peer's port name without telling anyone; the
  // peer's destruction still clears the link.
  virtual void AttachInput(TKoDSPComponent* component, std::string_view portName);
  virtual void AttachOutput(TKoDSPComponent* component, std::string_view portName);
  // Whether c may become Input (Output): a chain component publishing the
  // matching port, and not this one or any member below (above) it.
  virtual bool CanConnectInput(TComponent* c);
  virtual bool CanConnectOutput(TComponent* c);

  // For a descendant's class registration: publish the ports it offers.
  template <class T>
  static TClassBuilder<T>& PublishInput(TClassBuilder<T>& builder) {
    return builder.Component("Input", &TKoDSPComponent::Input, &TKoDSPComponent::SetInput);
  }
  template <class T>
  static TClassBuilder<T>& PublishOutput(TClassBuilder<T>& builder) {
    return builder.Component("Output", &TKoDSPComponent::Output, &TKoDSPComponent::SetOutput);
  }
  template <class T>
  static TClassBuilder<T>& PublishBufferSize(TClassBuilder<T>& builder,
                                             std::int32_t defaultSize = DefaultBufferSize) {
    return builder.Integer("BufferSize", &TKoDSPComponent::BufferSize, &TKoDSPComponent::SetBufferSize,
                           defaultSize);
  }

private:
  bool FormatFrozen() const;
  // Unlinks a neighbour whose destruction is under way without calling it.
  void DropDyingPeer(TComponent* component);

  // The buffer thread follows the links and reads the states while the GUI
  // thread owns them.
  std::atomic<TKoDSPComponent*> FInput{nullptr};
  std::atomic<TKoDSPComponent*> FOutput{nullptr};
  TWaveFormatPtr FPWaveFormat;
  std::atomic<std::int32_t> FBufferSize{DefaultBufferSize};
  std::atomic<std::int32_t> FEffectiveSize{DefaultBufferSize};
  std::atomic<bool> FOpened{false};
  std::atomic<bool> FStarted{false};
  bool FAllowInputLink = false;
  bool FAllowOutputLink = false;
  std::string FInputPortName;
  std::string FOutputPortName;
};

// A component that drives its section of the chain: from the top (or the
// sound component above) down to the next sound component below.
class TKoCustomSoundComponent : public TKoDSPComponent {
public:
  using TKoDSPComponent::TKoDSPComponent;

  // True when the last Opened found another sound component above this one.
  bool UpstreamSound() const { return FUpstreamSound; }

  void Opened() override;
  void Closed() override;
  void Started() override;
  void Paused() override;
  void Restarted() override;
  void Stopped() override;
  void Reset() override;

private:
  using TOperationMethod = void (TKoDSPComponent::*)();
  enum TNextSoundTurn : std::uint8_t { ntBefore, ntAfter };

  // Runs operation on the section's plain members and on the next sound
  // component below, before or after them; the caller runs its own part.
  void RunSection(TOperationMethod operation, TNextSoundTurn turn);
  TKoDSPComponent* SectionTop(bool noteUpstream);
  TKoDSPComponent* NextSoundBelow() const;
  // Opening hands this component's buffer size to the member first.
  void Apply(TKoDSPComponent* member, TOperationMethod operation) const;

  bool FUpstreamSound = false;
};

// ---- Library threads ----------------------------------------------------------------

// A thread run by a chain component; it is listed while it exists, so that
// DSPSynchronize knows it.
class TKoDSPThread : public TThread {
public:
  // Created suspended.
  explicit TKoDSPThread(TComponent* owner);
  // Ends the thread before it leaves the list.
  ~TKoDSPThread() override;

  TComponent* Owner() const { return FOwner; }

private:
  TComponent* const FOwner;
};

// Runs method on the GUI thread, the caller waiting, when called on a listed
// TKoDSPThread; otherwise calls it directly.
void DSPSynchronize(const TThreadMethod& method);

// Snapshots of the chain components and library threads now in existence,
// in the order they were created.
std::vector<TKoDSPComponent*> DSPComponentList();
std::vector<TKoDSPThread*> DSPThreadList();
