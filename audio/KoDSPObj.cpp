#include "audio/KoDSPObj.h"

#include "audio/KoUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <type_traits>

static_assert(std::is_standard_layout_v<TKoBufferBlock> && offsetof(TKoBufferBlock, Header) == 0,
              "the platform's header must start the block");

namespace {

// Every chain component and library thread in existence. Components and
// threads come and go on any thread (a device thread frees itself as it
// ends), so the lists are locked.
struct TDSPLists {
  // Recursive: a notice sent to the listed components may create or free one.
  std::recursive_mutex ComponentLock;
  std::vector<TKoDSPComponent*> Components;
  std::mutex ThreadLock;
  std::vector<TKoDSPThread*> Threads;

  bool Listed(const TKoDSPComponent* component) const {
    return std::find(Components.begin(), Components.end(), component) != Components.end();
  }
};

// Never freed: a component may still leave the list while statics are torn down.
TDSPLists& Lists() {
  static auto* lists = new TDSPLists;
  return *lists;
}

template <class T>
void EraseItem(std::vector<T*>& list, const T* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

// Tells every chain component of a new or dropped connection of component's
// port. The lock is held throughout so that no other thread frees a listed
// component while it is told; one freed by a notice on this thread drops out
// of the list and is skipped.
void NotifyConnection(TKoDSPComponent* component, bool isOutputPort, std::string_view portName) {
  TDSPLists& lists = Lists();
  std::lock_guard lock(lists.ComponentLock);
  const std::vector<TKoDSPComponent*> snapshot = lists.Components;
  for (TKoDSPComponent* c : snapshot)
    if (lists.Listed(c)) c->ConnectionNotice(component, isOutputPort, portName);
}

// The published component property name of component's class, or nullptr.
const TPropInfo* PortProperty(const TKoDSPComponent& component, std::string_view name) {
  const TPropInfo* info = GetPropInfo(component, name);
  return info && info->Kind == pkComponent && info->GetComponent ? info : nullptr;
}

// Whether a peer's port may be linked: published, or allowed by its flag.
bool PortLinkable(const TKoDSPComponent& peer, std::string_view port, bool allowedWithoutPort) {
  return allowedWithoutPort || PortProperty(peer, port) != nullptr;
}

bool IsSound(const TKoDSPComponent* c) { return dynamic_cast<const TKoCustomSoundComponent*>(c) != nullptr; }

} // namespace

// ---- Buffer blocks ------------------------------------------------------------

TKoBufferBlock* AllocBufferBlock(std::int32_t bufferSize) {
  if (bufferSize < 0) throw ERangeError("Buffer size " + std::to_string(bufferSize) + " is out of range");
  void* memory = KoUtils::GlobalAllocMem(KoBufferHeaderSize + static_cast<std::size_t>(bufferSize));
  auto* block = new (memory) TKoBufferBlock{};
  block->Header.lpData = static_cast<char*>(memory) + KoBufferHeaderSize;
  return block;
}

void FreeBufferBlock(TKoBufferBlock*& block) noexcept { KoUtils::GlobalFreeMem(block); }

TKoBufferBlock* BufferBlockOf(WAVEHDR* header) noexcept { return reinterpret_cast<TKoBufferBlock*>(header); }

// ---- TKoDSPComponent ----------------------------------------------------------------

TKoDSPComponent::TKoDSPComponent(TComponent* owner) : TKoCustomDSPComponent(owner) {
  TDSPLists& lists = Lists();
  std::lock_guard lock(lists.ComponentLock);
  lists.Components.push_back(this);
}

TKoDSPComponent::~TKoDSPComponent() {
  Destroying();
  // Only this part of the object is left, so the ports its class published
  // are no longer known and the notices below cannot confirm the links: the
  // neighbours let go of it here.
  if (TKoDSPComponent* input = FInput.load(); input && input->FOutput.load() == this)
    input->AttachOutput(nullptr, "");
  if (TKoDSPComponent* output = FOutput.load(); output && output->FInput.load() == this)
    output->AttachInput(nullptr, "");
  SetInput(nullptr);
  SetOutput(nullptr);
  SetPWaveFormat(nullptr);
  TDSPLists& lists = Lists();
  std::lock_guard lock(lists.ComponentLock);
  EraseItem(lists.Components, this);
}

bool TKoDSPComponent::FormatFrozen() const {
  const TComponentState state = ComponentState();
  return state.Contains(csLoading) || state.Contains(csReading) || state.Contains(csDestroying);
}

void TKoDSPComponent::Loaded() {
  TKoCustomDSPComponent::Loaded();
  // Sends the format to the components the layout linked.
  ChangePWaveFormat(GetPWaveFormat());
}

void TKoDSPComponent::Notification(TComponent* component, TOperation operation) {
  TKoCustomDSPComponent::Notification(component, operation);
  if (operation != opRemove || component == nullptr) return;
  if (component->ComponentState().Contains(csDestroying)) {
    DropDyingPeer(component);
    return;
  }
  if (component == FInput.load()) SetInput(nullptr);
  if (component == FOutput.load()) SetOutput(nullptr);
}

void TKoDSPComponent::DropDyingPeer(TComponent* component) {
  // What its own unlinking would have done here, without calling it; the
  // link goes first so that nothing follows it into the peer.
  if (component == FInput.load()) {
    AttachInput(nullptr, "");
    SetPWaveFormat(nullptr);
  }
  if (component == FOutput.load()) AttachOutput(nullptr, "");
}

void TKoDSPComponent::UpdateFormat() {
  if (FormatFrozen()) return;
  if (TKoDSPComponent* input = FInput.load()) SetPWaveFormat(input->PWaveFormat());
  else if (TKoDSPComponent* output = FOutput.load()) output->SetPWaveFormat(PWaveFormat());
}

void TKoDSPComponent::ConnectionNotice(TKoDSPComponent* component, bool isOutputPort,
                                       std::string_view portName) {
  if (component == nullptr) return;
  const TKoDSPComponent* link = isOutputPort ? FInput.load() : FOutput.load();
  const std::string& linkPort = isOutputPort ? FInputPortName : FOutputPortName;
  if (component != link || !SameText(linkPort, portName)) return;
  // Only a link the peer's port still confirms is stale.
  const TPropInfo* port = PortProperty(*component, portName);
  if (!port || port->GetComponent(*component) != this) return;
  if (isOutputPort) AttachInput(nullptr, "");
  else AttachOutput(nullptr, "");
}

void TKoDSPComponent::SetInput(TKoDSPComponent* value) {
  if (value == FInput.load()) return;
  if (value && !CanConnectInput(value)) return;
  Stopped();
  if (FInput.load()) {
    NotifyConnection(this, false, "Input");
    AttachInput(nullptr, "");
    SetPWaveFormat(nullptr);
  }
  if (value) {
    NotifyConnection(value, true, "Output");
    AttachInput(value, "Output");
    value->AttachOutput(this, "Input");
    UpdateFormat();
  }
}

TKoDSPComponent* TKoDSPComponent::GetInput() const { return FInput.load(); }

void TKoDSPComponent::SetOutput(TKoDSPComponent* value) {
  if (value == FOutput.load()) return;
  if (value && !CanConnectOutput(value)) return;
  Stopped();
  if (TKoDSPComponent* output = FOutput.load()) {
    NotifyConnection(this, true, "Output");
    output->SetPWaveFormat(nullptr);
    AttachOutput(nullptr, "");
  }
  if (value) {
    NotifyConnection(value, false, "Input");
    AttachOutput(value, "Input");
    value->AttachInput(this, "Output");
    UpdateFormat();
  }
}

TKoDSPComponent* TKoDSPComponent::GetOutput() const { return FOutput.load(); }

void TKoDSPComponent::SetPWaveFormat(const WAVEFORMATEX* format) { ChangePWaveFormat(format); }

void TKoDSPComponent::ChangePWaveFormat(const WAVEFORMATEX* format) {
  if (format != FPWaveFormat.get()) {
    if (IsStarted()) Stopped();
    // The caller's block holds the whole record, extra bytes included.
    const auto size = static_cast<std::size_t>(KoWaveIO::WaveFormatSize(format));
    FPWaveFormat.reset(KoWaveIO::CopyWaveFormat(format, size));
  }
  if (FormatFrozen()) return;
  if (TKoDSPComponent* output = FOutput.load()) output->SetPWaveFormat(FPWaveFormat.get());
}

WAVEFORMATEX* TKoDSPComponent::GetPWaveFormat() const { return FPWaveFormat.get(); }

std::int32_t TKoDSPComponent::GetBufferSize() const {
  return FOpened.load() ? FEffectiveSize.load() : FBufferSize.load();
}

void TKoDSPComponent::SetBufferSize(std::int32_t value) {
  if (value == FBufferSize.load()) return;
  if (IsStarted()) Stopped();
  FBufferSize.store(value);
}

void TKoDSPComponent::Opened() {
  if (FOpened.load()) return;
  std::int32_t size = FBufferSize.load();
  if (const WAVEFORMATEX* format = FPWaveFormat.get()) {
    // Whole blocks only; a format that names no block size counts bytes.
    const std::int32_t align = std::max<std::int32_t>(format->nBlockAlign, 1);
    size = std::max(size / align * align, align);
  }
  FEffectiveSize.store(size);
  FOpened.store(true);
}

void TKoDSPComponent::Closed() { FOpened.store(false); }

void TKoDSPComponent::Started() {
  if (FOpened.load()) FStarted.store(true);
}

void TKoDSPComponent::Paused() {}

void TKoDSPComponent::Restarted() {}

void TKoDSPComponent::Stopped() { FStarted.store(false); }

void TKoDSPComponent::Reset() {}

void TKoDSPComponent::BufferReady(WAVEHDR* lpWaveHdr) {
  if (OnBufferReady) OnBufferReady(this, lpWaveHdr);
  if (TKoDSPComponent* output = FOutput.load()) output->BufferReady(lpWaveHdr);
}

void TKoDSPComponent::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  if (OnBufferLoad) OnBufferLoad(this, lpWaveHdr, moreBuffers);
  if (TKoDSPComponent* input = FInput.load()) input->BufferLoad(lpWaveHdr, moreBuffers);
}

void TKoDSPComponent::AttachInput(TKoDSPComponent* component, std::string_view portName) {
  FInput.store(component);
  FInputPortName = std::string(portName.substr(0, MaxPortNameLength));
  // A peer that cannot tell us of its end through its port still clears the link.
  if (component) FreeNotification(component);
}

void TKoDSPComponent::AttachOutput(TKoDSPComponent* component, std::string_view portName) {
  FOutput.store(component);
  FOutputPortName = std::string(portName.substr(0, MaxPortNameLength));
  if (component) FreeNotification(component);
}

bool TKoDSPComponent::CanConnectInput(TComponent* c) {
  const auto* peer = dynamic_cast<const TKoDSPComponent*>(c);
  if (c == this || !peer || !PortLinkable(*peer, "Output", peer->AllowOutputLink())) return false;
  // c must not be below this component: no cycles.
  TKoDSPComponent* output = FOutput.load();
  return output == nullptr || output->CanConnectInput(c);
}

bool TKoDSPComponent::CanConnectOutput(TComponent* c) {
  const auto* peer = dynamic_cast<const TKoDSPComponent*>(c);
  if (c == this || !peer || !PortLinkable(*peer, "Input", peer->AllowInputLink())) return false;
  TKoDSPComponent* input = FInput.load();
  return input == nullptr || input->CanConnectOutput(c);
}

// ---- TKoCustomSoundComponent ------------------------------------------------------------

TKoDSPComponent* TKoCustomSoundComponent::SectionTop(bool noteUpstream) {
  if (noteUpstream) FUpstreamSound = false;
  TKoDSPComponent* top = this;
  for (TKoDSPComponent* member = Input(); member; member = member->Input()) {
    if (IsSound(member)) {
      if (noteUpstream) FUpstreamSound = true;
      return this;
    }
    top = member;
  }
  return top;
}

TKoDSPComponent* TKoCustomSoundComponent::NextSoundBelow() const {
  for (TKoDSPComponent* member = Output(); member; member = member->Output())
    if (IsSound(member)) return member;
  return nullptr;
}

void TKoCustomSoundComponent::Apply(TKoDSPComponent* member, TOperationMethod operation) const {
  // The whole section shares this component's buffer size.
  if (operation == &TKoDSPComponent::Opened) member->SetBufferSize(GetBufferSize());
  (member->*operation)();
}

void TKoCustomSoundComponent::RunSection(TOperationMethod operation, TNextSoundTurn turn) {
  // Closing and stopping begin below, so the lower section no longer plays
  // from a member that is being shut.
  if (turn == ntBefore)
    if (TKoDSPComponent* below = NextSoundBelow()) (below->*operation)();
  TKoDSPComponent* member = SectionTop(operation == &TKoDSPComponent::Opened);
  for (; member && (member == this || !IsSound(member)); member = member->Output())
    if (member != this) Apply(member, operation);
  if (turn == ntAfter && member) Apply(member, operation);
}

void TKoCustomSoundComponent::Opened() {
  RunSection(&TKoDSPComponent::Opened, ntAfter);
  TKoDSPComponent::Opened();
}

void TKoCustomSoundComponent::Closed() {
  RunSection(&TKoDSPComponent::Closed, ntBefore);
  TKoDSPComponent::Closed();
}

void TKoCustomSoundComponent::Started() {
  RunSection(&TKoDSPComponent::Started, ntAfter);
  TKoDSPComponent::Started();
}

void TKoCustomSoundComponent::Paused() {
  RunSection(&TKoDSPComponent::Paused, ntAfter);
  TKoDSPComponent::Paused();
}

void TKoCustomSoundComponent::Restarted() {
  RunSection(&TKoDSPComponent::Restarted, ntAfter);
  TKoDSPComponent::Restarted();
}

void TKoCustomSoundComponent::Stopped() {
  RunSection(&TKoDSPComponent::Stopped, ntBefore);
  TKoDSPComponent::Stopped();
}

void TKoCustomSoundComponent::Reset() {
  RunSection(&TKoDSPComponent::Reset, ntAfter);
  TKoDSPComponent::Reset();
}

// ---- Library threads ----------------------------------------------------------------

TKoDSPThread::TKoDSPThread(TComponent* owner) : TThread(true), FOwner(owner) {
  TDSPLists& lists = Lists();
  std::lock_guard lock(lists.ThreadLock);
  lists.Threads.push_back(this);
}

TKoDSPThread::~TKoDSPThread() {
  // While it runs it must stay listed, or its DSPSynchronize calls would
  // run on the wrong thread.
  TerminateAndWait();
  TDSPLists& lists = Lists();
  std::lock_guard lock(lists.ThreadLock);
  EraseItem(lists.Threads, this);
}

namespace {

bool OnListedThread() {
  const TThreadID id = GetCurrentThreadId();
  TDSPLists& lists = Lists();
  std::lock_guard lock(lists.ThreadLock);
  // A finished thread's id may since name another thread.
  return std::any_of(lists.Threads.begin(), lists.Threads.end(),
                     [id](const TKoDSPThread* t) { return t->ThreadID() == id && !t->Finished(); });
}

} // namespace

void DSPSynchronize(const TThreadMethod& method) {
  if (!IsGuiThread() && OnListedThread()) TThread::Synchronize(method);
  else method();
}

std::vector<TKoDSPComponent*> DSPComponentList() {
  TDSPLists& lists = Lists();
  std::lock_guard lock(lists.ComponentLock);
  return lists.Components;
}

std::vector<TKoDSPThread*> DSPThreadList() {
  TDSPLists& lists = Lists();
  std::lock_guard lock(lists.ThreadLock);
  return lists.Threads;
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TKoCustomDSPComponent, TKoNonVisualComponent>("TKoCustomDSPComponent");
  RegisterClassInfo<TKoDSPComponent, TKoCustomDSPComponent>("TKoDSPComponent");
  RegisterClassInfo<TKoCustomSoundComponent, TKoDSPComponent>("TKoCustomSoundComponent");
  return true;
}();

} // namespace
