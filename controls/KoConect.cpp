/*
 * Taps the PCM buffers passing through a DSP chain and cuts them into frames for level, meter,
 * oscilloscope, light, spectrum and spectrogram displays held in slots grouped by kind. A tap
 * (BufferLoad or BufferReady, on whatever thread runs the chain) copies the buffer, converting it
 * to PCM through ACM when needed. It stamps the copy with the clock and marks every group that has
 * a display as having new data, after first keeping any undrawn remainder of the previous buffer
 * in a small ring of held-over copies. In real-time mode one pump, shared by all connectors
 * through a hidden window, hands frames out on the GUI thread; with Synchronize it does so only
 * once a frame's play time (the stamp plus its byte offset at the format's rate) has come.
 * Otherwise the tap refreshes at once, and frames made off the GUI thread reach the displays as
 * queued copies, while a pause feeds a silent buffer from a multimedia timer.
 */
#include "controls/KoConect.h"

#include "audio/KoPCMSup.h"
#include "audio/KoUtils.h"
#include "audio/KoWaveIO.h"
#include "controls/KoLevel.h"
#include "controls/KoLight.h"
#include "controls/KoMeter.h"
#include "controls/KoOscope.h"
#include "controls/KoSpGram.h"
#include "controls/KoSpectr.h"
#include "platform/gui/Forms.h"
#include "platform/mm/MMTimer.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

TKoConnector::TMicroSecondsProc GClock = KoUtils::TimeGetMicroSeconds;
TKoConnector::TTimerStartProc GTimerStart = timeSetEvent;
TKoConnector::TPumpPostProc GPumpPost = PostMessageAfter;

// Microseconds from the clock hook; stamps, due times and pump timing all use it, so one hook
// moves them together.
std::int64_t Now() { return GClock(); }

// What the connectors share. The list, the counts and the idle handler are
// used on the GUI thread only; the window handle and the pump state are
// read by the tapping threads too.
struct TRegistry {
  // Every registered connector; messages carry a connector's id and are matched against this list,
  // so a message for a connector gone since finds nothing.
  std::vector<TKoConnector*> List;
  // The hidden window that receives start, trigger, frames and pump messages; 0 while no connector
  // is registered. Tapping threads load it before posting.
  std::atomic<HWND> Wnd{0};
  // Connectors both active and auto-triggered; the pump has work only while this is above 0.
  std::int32_t ActiveCount = 0;
  // Highest Speed of the listed connectors, at least 1; it sets how many message passes precede
  // each pump.
  std::int32_t MaxSpeed = 1;
  bool EnterIdle = false;
  bool IdleInstalled = false;
  // Ids are never reused, so a stale message cannot reach a newer connector.
  std::uint64_t NextId = 1;
  // Keeps a pump started from within its own ProcessMessages passes from running nested.
  bool InPump = false;
  // When the last pump began (clock time).
  std::int64_t PumpStarted = 0;
};

// The pump is stopped, on its way (a posted message or a timer), or idle
// waiting for data: a tap or a pause tick then posts it.
enum TPumpState : std::int32_t { psStopped, psOnItsWay, psWaitingForData };
// Pump messages are posted only by the code that has just moved this state to psOnItsWay.
std::atomic<std::int32_t> GPumpState{psStopped};

// Made on first use and never destroyed, so connectors torn down late still find it.
TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;
  return *registry;
}

}  // namespace

// The hidden window's procedure.
class TKoConnectorWindow {
public:
  static void Proc(TMessage& message);
  static TKoConnector* Find(std::uint64_t id);
  static void Pump();
  static void StartPump();
  static void WakePump();
  static bool PumpWanted();
  static void ScheduleNextPump();
  static void RecomputeMaxSpeed();
  static void InstallIdle(const TKoConnector* connector);
  static void AfterActiveCountDrop();
};

// Linear search by id; nullptr when the connector has been unregistered or freed since the message
// was posted.
TKoConnector* TKoConnectorWindow::Find(std::uint64_t id) {
  for (TKoConnector* c : Registry().List)
    if (c->FId == id) return c;
  return nullptr;
}

// Each connector message carries the connector's id in LParam, never a pointer, so a message that
// outlives its connector is dropped by Find.
void TKoConnectorWindow::Proc(TMessage& message) {
  message.Result = 0;
  try {
    switch (message.Msg) {
      // Activates only if the connector is still started with an input when the posted start
      // arrives; a stop in between makes the message do nothing.
      case KoConnectorStartMsg:
        if (TKoConnector* c = Find(static_cast<std::uint64_t>(message.LParam)))
          if (c->Input() != nullptr && c->FStarted.load()) c->Activate();
        return;
      case KoConnectorTriggerMsg:
        if (TKoConnector* c = Find(static_cast<std::uint64_t>(message.LParam))) {
          // Always taken down, so that a later Trigger is not refused for ever.
          c->FPending.fetch_sub(1);
          if (c->Input() != nullptr && c->CanRefresh()) c->Refresh();
        }
        return;
      case KoConnectorFramesMsg:
        if (TKoConnector* c = Find(static_cast<std::uint64_t>(message.LParam))) c->DeliverQueued();
        return;
      // Pump messages carry no id: one pump serves all connectors.
      case KoConnectorPumpMsg: Pump(); return;
      default: DefWindowProc(message); return;
    }
  } catch (...) {
    if (Application != nullptr)
      Application->HandleException(nullptr);
    else
      HandleMessageException(std::current_exception());
    DefWindowProc(message);
  }
}

// The pump has work only while some connector is active and auto-triggered, the list is not empty
// and the application is not terminating.
bool TKoConnectorWindow::PumpWanted() {
  const TRegistry& r = Registry();
  return r.ActiveCount > 0 && !r.List.empty() && !(Application != nullptr && Application->Terminated());
}

// Posts a pump from the stopped or waiting state; when one is already on its way nothing is
// posted. A failed exchange reloads state, so the loop retries until it wins or sees psOnItsWay.
// Without a window there is nothing to post to.
void TKoConnectorWindow::StartPump() {
  const HWND wnd = Registry().Wnd.load();
  if (wnd == 0) return;
  std::int32_t state = GPumpState.load();
  while (state != psOnItsWay)
    if (GPumpState.compare_exchange_weak(state, psOnItsWay)) {
      PostMessage(wnd, KoConnectorPumpMsg, 0, 0);
      return;
    }
}

// Only a pump idle waiting for data is woken; a stopped pump stays stopped, so a tap alone never
// restarts it (Activate does that).
void TKoConnectorWindow::WakePump() {
  std::int32_t waiting = psWaitingForData;
  if (GPumpState.compare_exchange_strong(waiting, psOnItsWay)) {
    const HWND wnd = Registry().Wnd.load();
    if (wnd != 0) PostMessage(wnd, KoConnectorPumpMsg, 0, 0);
  }
}

void TKoConnectorWindow::Pump() {
  TRegistry& r = Registry();
  // ProcessMessages below may deliver another pump message; that one returns here and leaves the
  // work to this run.
  if (r.InPump) return;
  r.InPump = true;
  // Clears InPump on every exit, including an exception thrown by a display.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{r.InPump};
  // A higher Speed means fewer message passes before drawing: the highest allowed Speed gives one
  // pass, and each step lower adds one, so slower settings let the application handle more
  // messages between pumps.
  const std::int32_t passes = TKoConnector::MaxSpeed + 1 - r.MaxSpeed;
  for (std::int32_t i = 0; i < passes; ++i) {
    if (Application != nullptr)
      Application->ProcessMessages();
    else
      ProcessMessages();
  }
  // The passes may have run handlers that deactivated or freed connectors.
  if (!PumpWanted()) {
    GPumpState = psStopped;
    return;
  }
  // ScheduleNextPump measures the minimum spell between pumps from this moment.
  r.PumpStarted = Now();
  // Each round draws one frame per group of every connector; a wake-up
  // that came late catches up here instead of trailing the sound. The
  // displays show only the last of their frames: they draw it at the end.
  TKoFrameBatch batch;
  // Ids, not pointers: a handler run by one refresh may free another
  // connector of the list.
  std::vector<std::uint64_t> ids;
  ids.reserve(r.List.size());
  // Rounds go on while some connector reports a frame already due; the cap of 10000 bounds how
  // long the GUI thread can stay here.
  for (std::int32_t round = 0; round < 10000 && PumpWanted(); ++round) {
    bool more = false;
    ids.clear();
    for (const TKoConnector* c : r.List) ids.push_back(c->FId);
    for (const std::uint64_t id : ids) {
      TKoConnector* c = Find(id);
      if (c == nullptr) continue;
      // The lead lets a frame due within PumpLeadMs be drawn now instead of on a separate wake-up.
      if (c->FAutoTrigger.load() && c->FEnabled.load() && c->FActive.load())
        more = c->Refresh(TKoConnector::PumpLeadMs * 1000) || more;
    }
    if (!more) break;
  }
  batch.Finish();
  // With EnterIdle, one more message is handled through the application, which also lets its idle
  // handling run.
  if (r.EnterIdle && Application != nullptr) Application->HandleMessage();
  if (!PumpWanted()) {
    GPumpState = psStopped;
    return;
  }
  ScheduleNextPump();
}

// Picks the earliest due frame over all pumping connectors and posts the pump to arrive PumpLeadMs
// before it, but never sooner than PumpSleepMs after the last pump began.
void TKoConnectorWindow::ScheduleNextPump() {
  // Waiting first: a tap from now on wakes the pump itself.
  GPumpState = psWaitingForData;
  TRegistry& r = Registry();
  std::int64_t next = -1;
  for (TKoConnector* c : r.List)
    if (c->FAutoTrigger.load() && c->FEnabled.load() && c->FActive.load()) {
      // A tap may be replacing the data and its offsets meanwhile.
      std::lock_guard lock(c->FLock);
      const std::int64_t due = c->NextDue();
      if (due >= 0 && (next < 0 || due < next)) next = due;
    }
  // With every frame drawn the pump waits for the next tap, which then
  // wakes it at once: sleeping on, it would draw that buffer's first frames
  // up to a whole spell late.
  if (next < 0) return;
  std::int32_t waiting = psWaitingForData;
  // A tap may have woken the pump between the store above and here; then its message is already on
  // its way and none is added.
  if (!GPumpState.compare_exchange_strong(waiting, psOnItsWay)) return;
  const std::int64_t spell = r.PumpStarted + TKoConnector::PumpSleepMs * 1000;
  // The later of two limits: the end of the minimum spell since this pump began, and PumpLeadMs
  // before the earliest due frame.
  const std::int64_t wake = std::max(spell, next - TKoConnector::PumpLeadMs * 1000);
  // Rounded up to whole milliseconds and kept between 1 and 1000: a wake 2500 us ahead gives (2500
  // + 999) / 1000 = 3 ms, and one already past gives 1 ms.
  const std::int64_t delayMs = (wake - Now() + 999) / 1000;
  GPumpPost(r.Wnd.load(), static_cast<std::uint32_t>(std::clamp<std::int64_t>(delayMs, 1, 1000)),
            KoConnectorPumpMsg, 0, 0);
}

// The highest Speed among the listed connectors, 1 when there are none; called whenever the list
// or a Speed changes.
void TKoConnectorWindow::RecomputeMaxSpeed() {
  TRegistry& r = Registry();
  r.MaxSpeed = 1;
  for (const TKoConnector* c : r.List) r.MaxSpeed = std::max(r.MaxSpeed, c->FSpeed);
}

// Installs a handler only for an auto-triggered connector with EnterIdle on, and only if the
// application has no OnIdle of its own. The handler sets done to false, so the application keeps
// calling idle instead of waiting for messages.
void TKoConnectorWindow::InstallIdle(const TKoConnector* connector) {
  TRegistry& r = Registry();
  if (!connector->FAutoTrigger.load() || !r.EnterIdle || r.IdleInstalled || Application == nullptr ||
      Application->OnIdle)
    return;
  Application->OnIdle = [](TObject*, bool& done) { done = false; };
  r.IdleInstalled = true;
}

// Called after ActiveCount drops; the work here is done only once the count reaches 0.
void TKoConnectorWindow::AfterActiveCountDrop() {
  TRegistry& r = Registry();
  if (r.ActiveCount > 0) return;
  // A pump waiting for data has nothing left to wait for.
  std::int32_t waiting = psWaitingForData;
  // A pump already on its way is left alone: it finds PumpWanted false and stops itself.
  GPumpState.compare_exchange_strong(waiting, psStopped);
  // Only the handler that InstallIdle put in place is removed.
  if (!r.IdleInstalled) return;
  if (Application != nullptr) Application->OnIdle = nullptr;
  r.IdleInstalled = false;
}

// ---- TKoConnector: life --------------------------------------------------------------

TKoConnector::TKoConnector(TComponent* owner) : TKoDSPComponent(owner) {
  // Fine timer resolution for as long as the connector exists, designing or not.
  timeBeginPeriod(1);
  // Register does nothing while designing, so a design-time connector gets neither an id nor the
  // window.
  Register();
}

TKoConnector::~TKoConnector() {
  Destroying();
  // Stopping first kills the pause timer and frees the data path before the connector leaves the
  // list.
  Stopped();
  timeEndPeriod(1);
  // Messages for this connector still queued are dropped when they arrive
  // (the id is no longer listed); other connectors' messages and the pump
  // stay as they are.
  Unregister();
  for (std::int32_t i = 0; i < SlotCount; ++i) LinkDisplay(FSlots[static_cast<std::size_t>(i)].Component, nullptr);
}

bool TKoConnector::Designing() const { return ComponentState().Contains(csDesigning); }

void TKoConnector::SetDesigning(bool value) {
  TKoDSPComponent::SetDesigning(value);
  // Designing and registration go together: a design-time connector is taken off the list (and
  // deactivated), and leaving design mode puts it back.
  if (value) {
    Unregister();
    return;
  }
  Register();
}

void TKoConnector::Register() {
  // Registering twice is harmless: a registered or designing connector returns at once.
  if (FRegistered || Designing()) return;
  TRegistry& r = Registry();
  // The first connector to register creates the shared window.
  if (r.Wnd.load() == 0) r.Wnd = AllocateHWnd(&TKoConnectorWindow::Proc);
  FId = r.NextId++;
  r.List.push_back(this);
  FRegistered = true;
  TKoConnectorWindow::RecomputeMaxSpeed();
}

void TKoConnector::Unregister() {
  if (!FRegistered) return;
  TRegistry& r = Registry();
  // Deactivated first, so ActiveCount no longer counts this connector once it is off the list.
  Deactivate();
  r.List.erase(std::remove(r.List.begin(), r.List.end(), this), r.List.end());
  FRegistered = false;
  {
    // Their message finds this connector unlisted and drops them; a queue
    // left non-empty would keep the next frames from posting one.
    std::lock_guard lock(FQueueLock);
    FQueue.clear();
  }
  TKoConnectorWindow::RecomputeMaxSpeed();
  if (r.List.empty()) {
    // The handle is swapped out before the window is freed, so a tapping thread that loads it
    // afterwards sees 0 and posts nothing.
    const HWND wnd = r.Wnd.exchange(0);
    DeallocateHWnd(wnd);
    // With no window left no pump can arrive; the next StartPump posts to the window the next
    // registration creates.
    GPumpState = psStopped;
  }
}

// ---- Slots -----------------------------------------------------------------------------

TKoConnector::TGroup TKoConnector::GroupOf(std::int32_t slot) {
  // Slots below the spectrums come in pairs, so slot 3 belongs to group 1 and slot 4 to group 2;
  // the spectrum slots form one group and every slot from slSpectrogram1 on belongs to the
  // spectrograms.
  if (slot < slSpectrum1) return static_cast<TGroup>(slot / 2);
  return slot < slSpectrogram1 ? grSpectrums : grSpectrograms;
}

std::int32_t TKoConnector::FirstSlot(TGroup group) {
  // The inverse of GroupOf: a paired group starts at twice its number.
  return group < grSpectrums ? group * 2 : group == grSpectrums ? slSpectrum1 : slSpectrogram1;
}

// Spectrums hold four slots, every other group a pair.
std::int32_t TKoConnector::SlotsIn(TGroup group) { return group == grSpectrums ? 4 : 2; }

void TKoConnector::LinkDisplay(TComponent* oldValue, TComponent* newValue) {
  // The old component keeps its free notification while another slot still holds it, as the
  // spectrum slots may.
  if (oldValue != nullptr) {
    bool stillHeld = false;
    for (const TSlotRec& s : FSlots) stillHeld = stillHeld || s.Component == oldValue;
    if (!stillHeld) oldValue->RemoveFreeNotification(this);
  }
  if (newValue != nullptr) newValue->FreeNotification(this);
}

bool TKoConnector::SlotTakes(TGroup group, TComponent* value) {
  switch (group) {
    case grLevels: return dynamic_cast<TKoLevel*>(value) != nullptr;
    case grMeters: return dynamic_cast<TKoMeter*>(value) != nullptr;
    case grOscopes: return dynamic_cast<TKoOscope*>(value) != nullptr;
    case grLights: return dynamic_cast<TKoLight*>(value) != nullptr;
    case grSpectrums: return dynamic_cast<TKoSpectrum*>(value) != nullptr;
    case grSpectrograms: return dynamic_cast<TKoSpectrogram*>(value) != nullptr;
  }
  return false;
}

void TKoConnector::SetSlot(TSlot slot, TComponent* value) {
  // Refused silently: the connector itself, a component that is not a display, or one of the wrong
  // kind for the slot's group; nullptr empties the slot.
  if (value == this) return;
  IKoPCMDisplay* display = dynamic_cast<IKoPCMDisplay*>(value);
  const TGroup group = GroupOf(slot);
  if (value != nullptr && (display == nullptr || !SlotTakes(group, value))) return;
  TSlotRec& rec = FSlots[slot];
  if (rec.Component == value) return;
  // A pair holds two different displays (the four spectrum slots may share one).
  if (group != grSpectrums && value != nullptr && FSlots[slot ^ 1].Component == value) return;
  TComponent* old = rec.Component;
  {
    std::lock_guard lock(FLock);
    rec.Component = value;
    rec.Display = display;
    // The group's new-data flags are cleared, current and held over, so the group waits for the
    // next buffer instead of handing the new display a frame cut to the old display's size.
    FNewData[group] = false;
    for (THeldOver& held : FHeld) held.NewData[group] = false;
    UpdateGroupMask();
  }
  LinkDisplay(old, value);
  // A newly placed display is told the format in use at once.
  if (value != nullptr) HandFormats();
}

TKoLevel* TKoConnector::Level1() const { return dynamic_cast<TKoLevel*>(FSlots[slLevel1].Component); }
void TKoConnector::SetLevel1(TKoLevel* value) { SetSlot(slLevel1, value); }
TKoLevel* TKoConnector::Level2() const { return dynamic_cast<TKoLevel*>(FSlots[slLevel2].Component); }
void TKoConnector::SetLevel2(TKoLevel* value) { SetSlot(slLevel2, value); }

// Only indexes 0 to 3 name a spectrum slot; others give nullptr.
TKoSpectrum* TKoConnector::Spectrum(std::int32_t index) const {
  if (index < 0 || index > 3) return nullptr;
  return dynamic_cast<TKoSpectrum*>(FSlots[static_cast<std::size_t>(slSpectrum1 + index)].Component);
}

void TKoConnector::SetSpectrum(std::int32_t index, TKoSpectrum* value) {
  if (index >= 0 && index <= 3) SetSlot(static_cast<TSlot>(slSpectrum1 + index), value);
}

// Removal comes from any display that got FreeNotification; every slot holding it is emptied under
// the lock, so no refresh uses it afterwards.
void TKoConnector::Notification(TComponent* component, TOperation operation) {
  TKoDSPComponent::Notification(component, operation);
  if (operation != opRemove) return;
  std::lock_guard lock(FLock);
  for (TSlotRec& s : FSlots)
    if (s.Component == component) s = TSlotRec{};
  UpdateGroupMask();
}

// Bit g is set when group g has a display; MarkNewData reads this mask on tapping threads, so taps
// mark only groups that can draw.
void TKoConnector::UpdateGroupMask() {
  std::uint32_t mask = 0;
  for (std::int32_t g = 0; g < GroupCount; ++g)
    if (HasSlot(static_cast<TGroup>(g))) mask |= 1u << g;
  FGroupMask = mask;
}

bool TKoConnector::HasSlot(TGroup group) const {
  for (std::int32_t i = 0; i < SlotsIn(group); ++i)
    if (FSlots[static_cast<std::size_t>(FirstSlot(group) + i)].Display != nullptr) return true;
  return false;
}

// The displays of a group share one frame, as long as the largest frame any of them wants: frames
// of 512 and 1024 bytes give a step of 1024. At least 1, so an offset always moves.
std::int32_t TKoConnector::GroupStep(TGroup group) const {
  std::int32_t step = 0;
  for (std::int32_t i = 0; i < SlotsIn(group); ++i)
    if (const IKoPCMDisplay* d = FSlots[static_cast<std::size_t>(FirstSlot(group) + i)].Display)
      step = std::max(step, d->FrameBytes());
  return std::max(step, 1);
}

std::int32_t TKoConnector::FrameCount(TGroup group) const { return FFrames[group].load(); }

// ---- Formats -----------------------------------------------------------------------------

const WAVEFORMATEX* TKoConnector::DisplayFormat() const {
  // While converting, the displays see the converted PCM format, not the chain's.
  return FConverting ? FFormatCopy.get() : PWaveFormat();
}

void TKoConnector::ChangePWaveFormat(const WAVEFORMATEX* format) {
  TKoDSPComponent::ChangePWaveFormat(format);
  HandFormats();
}

// Picks the format the displays will receive: once started, the one the data path produces; before
// that, the input when it is PCM, or the suggested PCM format when AutoConvert is on and
// conversion is possible.
void TKoConnector::HandFormats() {
  const WAVEFORMATEX* input = PWaveFormat();
  if (input == nullptr) return;
  WAVEFORMATEX suggested{};
  const WAVEFORMATEX* format = nullptr;
  if (FStarted.load()) {
    format = DisplayFormat();
  } else if (input->wFormatTag == WAVE_FORMAT_PCM) {
    format = input;
  } else if (FAutoConvert) {
    KoACMSup::SuggestPCMFormat(input, suggested);
    if (suggested.wFormatTag != 0 && KoACMSup::QueryConvert(input, &suggested, true)) format = &suggested;
  }
  // Only what a display can show: 8 or 16 bits, one or two channels.
  if (!KoPCMSup::IsValidPCMFormat(format)) return;
  // The byte value of silence: 8-bit PCM is unsigned and centres on 128, 16-bit PCM is signed and
  // centres on 0.
  FSilence = format->wBitsPerSample == 8 ? 128 : 0;
  for (const TSlotRec& s : FSlots)
    if (s.Display != nullptr) s.Display->SetPWaveFormat(format);
}

// ---- Chain operations ------------------------------------------------------------------

void TKoConnector::Started() {
  TKoDSPComponent::Started();
  // Starting twice, designing, or starting without an input or a format does nothing.
  if (Designing() || Input() == nullptr || PWaveFormat() == nullptr || FStarted.load()) return;
  const WAVEFORMATEX* input = PWaveFormat();
  // At least one byte, so the buffers are never empty.
  const std::int32_t size = std::max(BufferSize(), 1);
  {
    std::lock_guard lock(FLock);
    // Whatever a previous start left behind is released before the new path is built.
    FreeDataPath();
    if (input->wFormatTag == WAVE_FORMAT_PCM) {
      // A PCM format no display can show leaves the path unbuilt and the connector unstarted.
      if (KoPCMSup::IsValidPCMFormat(input)) {
        FIsPCM = true;
        FDataSize = size;
        FInputBuffer.assign(static_cast<std::size_t>(size), 0);
        // PCM data is drawn straight from the input buffer, so a tap overwrites what the displays
        // read; Tap holds the old data over before copying.
        FDataBuffer = FInputBuffer.data();
      }
    } else if (FAutoConvert) {
      WAVEFORMATEX suggested{};
      KoACMSup::SuggestPCMFormat(input, suggested);
      FFormatCopy.reset(KoWaveIO::CopyWaveFormat(&suggested, sizeof suggested));
      FInputBuffer.assign(static_cast<std::size_t>(size), 0);
      // The conversion reads the input buffer and writes its own output; the data size is the
      // destination size of its last step.
      FConversion = suggested.wFormatTag != 0 && KoPCMSup::IsValidPCMFormat(&suggested)
                        ? KoACMSup::BeginConvert(input, FFormatCopy.get(), FInputBuffer.data(), size, true)
                        : nullptr;
      if (FConversion != nullptr) {
        FConverting = true;
        FDataBuffer = FConversion->OutputBuffer;
        FDataSize = FConversion->Steps.empty() ? 0 : FConversion->Steps.back()->DstSize;
      } else {
        FInputBuffer.clear();
        FFormatCopy.reset();
        FDataSize = 0;
      }
    }
    ForgetFrames();
    for (auto& f : FFrames) f = 0;
    // Without a usable path FStarted stays false, so taps, pause and stop all ignore this
    // connector.
    if ((!FIsPCM && !FConverting) || FDataBuffer == nullptr) return;
    FValidBytes = 0;
    FStarted = true;
  }
  TKoConnectorWindow::RecomputeMaxSpeed();
  HandFormats();
  // Activation is posted, not done here, so it happens on the GUI thread.
  if (FEnabled.load() && FRealTime.load()) PostStart();
}

void TKoConnector::PostStart() {
  TKoConnectorWindow::InstallIdle(this);
  // The id travels in LParam; Proc looks the connector up again when the message arrives.
  if (const HWND wnd = Registry().Wnd.load()) PostMessage(wnd, KoConnectorStartMsg, 0, static_cast<LPARAM>(FId));
}

void TKoConnector::Activate() {
  if (FActive.load()) return; // a second start message counts nothing
  // A fresh activation forgets any trigger messages counted before.
  FPending = 0;
  FActive = true;
  // Only auto-triggered connectors count for the pump; a manual one is active for Trigger alone.
  if (FAutoTrigger.load()) {
    ++Registry().ActiveCount;
    TKoConnectorWindow::StartPump();
  }
}

void TKoConnector::Deactivate() {
  // exchange makes the decrement happen only once, even when Deactivate is called again.
  if (!FActive.exchange(false)) return;
  if (FAutoTrigger.load()) {
    --Registry().ActiveCount;
    TKoConnectorWindow::AfterActiveCountDrop();
  }
}

void TKoConnector::FreeDataPath() {
  KoACMSup::EndConvert(FConversion);
  FFormatCopy.reset();
  FInputBuffer.clear();
  // shrink_to_fit gives back the memory as well as the contents.
  FInputBuffer.shrink_to_fit();
  for (THeldOver& held : FHeld) {
    held.Bytes.clear();
    held.Bytes.shrink_to_fit();
  }
  FDataBuffer = nullptr;
  FDataSize = 0;
  FValidBytes = 0;
  FIsPCM = false;
  FConverting = false;
}

void TKoConnector::Stopped() {
  if (!Designing() && Input() != nullptr && FStarted.load()) {
    Deactivate();
    FPaused = false;
    // Before the lock: killing waits for a running tick.
    KillPauseTimer();
    {
      std::lock_guard lock(FLock);
      FStarted = false;
      FreeDataPath();
      ForgetFrames();
    }
    // With RefreshOnStop the displays are cleared, directly on the GUI thread or through queued
    // reset entries from other threads.
    if (FRefreshOnStop) ResetDisplays();
  }
  TKoDSPComponent::Stopped();
}

void TKoConnector::FillSilence() {
  std::lock_guard lock(FLock);
  if (FDataBuffer != nullptr && (FIsPCM || FConverting))
    std::memset(FDataBuffer, FSilence, static_cast<std::size_t>(FDataSize));
}

void TKoConnector::Paused() {
  if (!Designing() && Input() != nullptr && FStarted.load() && !FPaused.load()) {
    FPaused = true;
    // The data buffer becomes silence and counts as full, so the displays draw a flat signal.
    FillSilence();
    {
      std::lock_guard lock(FLock);
      FValidBytes = FDataSize;
    }
    // Only the real-time pump needs a tick to keep silent frames coming; otherwise the displays
    // keep the silence as it is.
    if (FRealTime.load()) StartPauseTimer();
  }
  TKoDSPComponent::Paused();
}

void TKoConnector::Restarted() {
  if (FPaused.load()) {
    FPaused = false;
    if (FRealTime.load()) {
      // Held-over silent frames are dropped, so drawing resumes on real data.
      ForgetFrames();
      KillPauseTimer();
    }
  }
  TKoDSPComponent::Restarted();
}

void TKoConnector::Reset() {
  // A reset blanks the data only when a path exists.
  if (FStarted.load()) FillSilence();
  TKoDSPComponent::Reset();
}


void TKoConnector::StartPauseTimer() {
  ForgetFrames();
  KillPauseTimer();
  // One tick per buffer duration as BytesToTime reports it, at least 1.
  const std::int32_t period = std::max(KoWaveIO::BytesToTime(PWaveFormat(), BufferSize()), 1);
  const UINT id = GTimerStart(static_cast<UINT>(period), 0,
                              [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
                                // The connector travels as the timer's user data; Stopped (also
                                // run by the destructor) and Restarted kill the timer.
                                reinterpret_cast<TKoConnector*>(user)->PauseTick();
                              },
                              reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
  if (id == 0) throw EOutOfResources(SKoNotEnoughTimers);
  FPauseTimer = id;
}

void TKoConnector::KillPauseTimer() {
  // exchange makes sure only one caller kills a given timer id.
  if (const UINT id = FPauseTimer.exchange(0)) timeKillEvent(id);
}

void TKoConnector::PauseTick() {
  if (!FPaused.load()) return;
  // The silent buffer is fed once per buffer duration. Offsets, flags and
  // the stamp change together under the lock, as a tap changes them. Only
  // tried: a stop or restart may kill this timer while holding the lock (a
  // display's handler runs under it), and killing waits for this tick; a
  // tick that finds the lock taken leaves the frame to the next one.
  std::unique_lock lock(FLock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // Silent frames not yet drawn are held over before the offsets restart.
  HoldOver();
  FStamp = Now();
  // Offsets go back to 0, so the same silent buffer is drawn again from its start.
  MarkNewData();
  lock.unlock();
  if (FRealTime.load()) TKoConnectorWindow::WakePump();
}

void TKoConnector::MarkNewData() {
  const std::uint32_t mask = FGroupMask.load();
  for (std::int32_t g = 0; g < GroupCount; ++g) {
    const auto group = static_cast<TGroup>(g);
    if ((mask & (1u << g)) == 0) continue;
    if (group == grSpectrograms) {
      // The spectrograms keep one offset per slot, at indexes 5 and 6; every other group uses the
      // offset at its own index.
      FOffsets[5] = 0;
      FOffsets[6] = 0;
    } else {
      FOffsets[static_cast<std::size_t>(g)] = 0;
    }
    FNewData[static_cast<std::size_t>(g)] = true;
  }
}

bool TKoConnector::AnyFrameFits(const TTapView& view) {
  for (std::int32_t g = 0; g < GroupCount; ++g)
    if (view.NewData[static_cast<std::size_t>(g)].load() && FrameFits(view, static_cast<TGroup>(g))) return true;
  return false;
}

bool TKoConnector::HoldOver() {
  // Only the pump draws held-over frames; a manual or tapping-thread
  // refresh always starts on the new data.
  if (!FRealTime.load() || !FAutoTrigger.load() || FDataBuffer == nullptr) return false;
  // Held buffers at the front with every group drawn are dropped first, oldest first.
  while (FHeldCount > 0 && !AnyFrameFits(HeldView(0))) {
    FHeldFirst = (FHeldFirst + 1) % HeldBuffers;
    --FHeldCount;
  }
  // Nothing undrawn in the current data means no copy is needed; the result tells whether one was
  // made.
  if (!AnyFrameFits(CurrentView())) return false;
  // A pump that many buffers late loses the oldest.
  if (FHeldCount == HeldBuffers) {
    FHeldFirst = (FHeldFirst + 1) % HeldBuffers;
    --FHeldCount;
  }
  THeldOver& held = FHeld[static_cast<std::size_t>((FHeldFirst + FHeldCount) % HeldBuffers)];
  ++FHeldCount;
  // Copies only the valid bytes, with offsets and flags as they stand; a group's flag is kept only
  // where one of its frames still fits.
  held.Bytes.assign(FDataBuffer, FDataBuffer + FValidBytes);
  held.Valid = FValidBytes;
  held.Stamp = FStamp.load();
  for (std::size_t i = 0; i < FOffsets.size(); ++i) held.Offsets[i] = FOffsets[i].load();
  for (std::int32_t g = 0; g < GroupCount; ++g)
    held.NewData[static_cast<std::size_t>(g)] =
        FNewData[static_cast<std::size_t>(g)].load() && FrameFits(CurrentView(), static_cast<TGroup>(g));
  return true;
}

void TKoConnector::ForgetFrames() {
  // Also called without the lock (pause, restart): the held-over ring is not atomic.
  std::lock_guard lock(FLock);
  for (auto& f : FNewData) f = false;
  for (THeldOver& held : FHeld)
    for (auto& f : held.NewData) f = false;
  FHeldCount = 0;
}

// ---- The tap ------------------------------------------------------------------------------

void TKoConnector::BufferReady(WAVEHDR* lpWaveHdr) {
  WAVEHDR* tapped = lpWaveHdr;
  // Only with Synchronize and a buffer that holds data does the tap move to another block.
  if (FSynchronize.load() && lpWaveHdr != nullptr && lpWaveHdr->dwBytesRecorded > 0) {
    // The block that follows in play order is the one now being heard; once
    // the last data has played it is no longer queued and holds old audio.
    WAVEHDR* next = BufferBlockOf(lpWaveHdr)->NextHeader;
    if (next != nullptr) {
      // The driver may change these flags concurrently, hence the atomic read.
      const DWORD flags = std::atomic_ref<DWORD>(next->dwFlags).load();
      // A next block no longer queued means no tap at all for this buffer.
      tapped = (flags & WHDR_INQUEUE) != 0 ? next : nullptr;
    }
  }
  if (tapped != nullptr) Tap(tapped);
  // The chain passes the buffer on whether it was tapped or not.
  TKoDSPComponent::BufferReady(lpWaveHdr);
}

void TKoConnector::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  // Tapped after the chain has loaded it, so the tap sees the new data.
  TKoDSPComponent::BufferLoad(lpWaveHdr, moreBuffers);
  Tap(lpWaveHdr);
}

void TKoConnector::Tap(WAVEHDR* header) {
  // No tap while paused: the pause timer feeds silence instead.
  if (header == nullptr || Input() == nullptr || !FEnabled.load() || FPaused.load()) return;
  // Taken before the lock: a refresh holding it must not make the copy look later.
  const std::int64_t stamp = Now();
  {
    std::lock_guard lock(FLock);
    if (!FStarted.load() || (!FIsPCM && !FConverting) || FInputBuffer.empty()) return;
    std::int32_t valid = static_cast<std::int32_t>(
        std::min<std::int64_t>(header->dwBytesRecorded, static_cast<std::int64_t>(FInputBuffer.size())));
    if (valid < 1) return;
    // The PCM path's data is the input buffer itself; converted data is replaced only by the conversion.
    if (!FConverting) HoldOver();
    std::memcpy(FInputBuffer.data(), header->lpData, static_cast<std::size_t>(valid));
    if (FConverting) {
      // Here the copy is held over after the input copy, since the undrawn frames sit in the
      // conversion's output, which only DoConvert replaces.
      const bool held = HoldOver();
      valid = KoACMSup::DoConvert(FConversion, valid);
      if (valid < 1) {
        // The current frames stay; held over as well they would be drawn twice.
        if (held) --FHeldCount;
        return;
      }
      // FDataBuffer follows the conversion's output buffer after each conversion.
      FDataBuffer = FConversion->OutputBuffer;
    }
    FValidBytes = valid;
    FStamp = stamp;
    // Every group with a display gets new data, with its offset back at 0.
    MarkNewData();
  }
  // Outside real time an auto-triggered connector refreshes at once on the tapping thread, and its
  // frames reach the displays through the queue.
  if (!FRealTime.load()) {
    if (FAutoTrigger.load()) Refresh();
    return;
  }
  // In real time the tap only wakes a pump that is waiting.
  TKoConnectorWindow::WakePump();
}

// ---- The refresh --------------------------------------------------------------------------

bool TKoConnector::CanRefresh() const {
  // Outside real time no start message is posted, so a started connector may refresh here without
  // being active.
  return FEnabled.load() && (FActive.load() || (!FRealTime.load() && FStarted.load()));
}

TKoConnector::TTapView TKoConnector::CurrentView() {
  return TTapView{FDataBuffer, FValidBytes, FStamp.load(), FOffsets, FNewData};
}

TKoConnector::TTapView TKoConnector::HeldView(std::int32_t index) {
  THeldOver& held = FHeld[static_cast<std::size_t>((FHeldFirst + index) % HeldBuffers)];
  return TTapView{held.Bytes.data(), held.Valid, held.Stamp, held.Offsets, held.NewData};
}

// The oldest held buffer with an undrawn frame for the group comes first, so frames are drawn in
// the order they played; the current data comes only after every held one.
TKoConnector::TTapView TKoConnector::ViewFor(TGroup group) {
  for (std::int32_t i = 0; i < FHeldCount; ++i) {
    const TTapView held = HeldView(i);
    if (held.NewData[group].load() && FrameFits(held, group)) return held;
  }
  return CurrentView();
}

bool TKoConnector::FrameFits(const TTapView& view, TGroup group) const {
  // A frame fits when offset plus step stays within the valid bytes: offset 3072 with step 1024
  // fits 4096 valid bytes, offset 3584 does not.
  if (group != grSpectrograms)
    return static_cast<std::int64_t>(view.Offsets[group]) + GroupStep(group) <= view.Valid;
  // Spectrograms fit when either slot's frame fits.
  for (std::int32_t i = 0; i < 2; ++i)
    if (const IKoPCMDisplay* d = FSlots[static_cast<std::size_t>(slSpectrogram1 + i)].Display)
      if (static_cast<std::int64_t>(view.Offsets[static_cast<std::size_t>(5 + i)]) + std::max(d->FrameBytes(), 1) <=
          view.Valid)
        return true;
  return false;
}

std::int64_t TKoConnector::DueAt(const TTapView& view, std::int32_t offset) const {
  const WAVEFORMATEX* format = DisplayFormat();
  // Without a byte rate every frame is due at the stamp.
  if (format == nullptr || format->nAvgBytesPerSec == 0) return view.Stamp;
  // The time of the offset's first byte after the stamp: offset 8820 at 44100 bytes per second is
  // 8820 * 1000000 / 44100 = 200000 us later.
  const auto product = static_cast<std::int64_t>(offset) * 1000000;
  return view.Stamp + static_cast<std::int64_t>(static_cast<double>(product) / format->nAvgBytesPerSec);
}

bool TKoConnector::IsDue(const TTapView& view, std::int32_t offset, std::int64_t now) const {
  // Without Synchronize every frame is due at once.
  return !FSynchronize.load() || now >= DueAt(view, offset);
}

bool TKoConnector::Refresh(std::int64_t leadUs) {
  bool more = false;
  {
    std::lock_guard lock(FLock);
    if (!FEnabled.load() || FDataBuffer == nullptr) return false;
    if (!(FActive.load() || (!FRealTime.load() && FStarted.load()))) return false;
    // The lead moves the deadline forward, so frames due within leadUs are drawn now.
    const std::int64_t now = Now() + leadUs;
    for (std::int32_t g = 0; g < GroupCount; ++g) {
      const auto group = static_cast<TGroup>(g);
      const TTapView view = ViewFor(group);
      // A group with nothing undrawn in its view is skipped.
      if (!view.NewData[group].load()) continue;
      if (group == grOscopes)
        RefreshOscopes(view, now);
      else if (group == grSpectrograms)
        RefreshSpectrograms(view, now);
      else
        RefreshGroup(view, group, now);
    }
    // Tells the pump another round is worth it: some frame is due already.
    more = AnyDue(Now() + leadUs);
  }
  // OnTrigger runs outside the lock after each refresh that got past the checks, whether or not a
  // frame was drawn.
  if (OnTrigger) OnTrigger(this);
  return more;
}

void TKoConnector::RefreshGroup(const TTapView& view, TGroup group, std::int64_t now) {
  const std::int32_t step = GroupStep(group);
  // A reference into the view, so whichever offsets the view shows (current or held) move on.
  auto& offset = view.Offsets[group];
  if (!IsDue(view, offset, now)) return;
  const std::int32_t at = offset;
  // The offset moves on before the fit check, so a frame that does not fit ends the group's data
  // for this view: step 1024 with 4096 valid bytes delivers at 0, 1024, 2048 and 3072 and clears
  // the flag at 4096.
  offset = at + step;
  if (static_cast<std::int64_t>(at) + step > view.Valid) {
    view.NewData[group] = false;
    return;
  }
  // Every slot of the group gets the same frame; Deliver skips empty slots.
  for (std::int32_t i = 0; i < SlotsIn(group); ++i) Deliver(FirstSlot(group) + i, view.Data + at, step);
  ++FFrames[group];
}

void TKoConnector::RefreshOscopes(const TTapView& view, std::int64_t now) {
  const std::int32_t step = GroupStep(grOscopes);
  // Oscope1 sets the frame sizes when present, Oscope2 otherwise.
  const IKoPCMDisplay* reference =
      FSlots[slOscope1].Display != nullptr ? FSlots[slOscope1].Display : FSlots[slOscope2].Display;
  if (reference == nullptr) return;
  auto& offset = view.Offsets[grOscopes];
  std::int32_t at = offset;
  std::int32_t distance = -1;
  const TKoTriggerMode mode = FTriggerMode.load();
  // With a trigger mode the frame starts at the next level crossing found from the offset; paused
  // silence is not searched.
  if (mode != tmNone && !FPaused.load())
    distance = KoPCMSup::FindLevelCrossing(DisplayFormat(), view.Data + at, view.Valid - at, FTriggerLevel.load(),
                                           mode, 0);
  if (!IsDue(view, at, now)) return;
  if (distance > 0) at += distance;
  const std::int32_t frame = (reference->ScopeBitLength() + 1) * (reference->ScopeMode() + 1);
  // A scope shorter than four samples still moves on by one sample frame.
  const std::int32_t advance = reference->ScopeScroll() && reference->DisplayAccelerate()
                                   ? std::max((reference->ScopeFFTLength() / 4) * frame, std::max(frame, 1))
                                   : step;
  // Scrolling, accelerated scopes move on by a quarter of ScopeFFTLength sample frames, at least
  // one frame: a length of 256 with 4-byte frames advances 256 bytes. Other scopes move on by a
  // whole step.
  offset = at + advance;
  if (static_cast<std::int64_t>(at) + step > view.Valid) {
    view.NewData[grOscopes] = false;
    return;
  }
  // Both scopes get the same frame; Deliver skips an empty slot.
  Deliver(slOscope1, view.Data + at, step);
  Deliver(slOscope2, view.Data + at, step);
  ++FFrames[grOscopes];
}

void TKoConnector::RefreshSpectrograms(const TTapView& view, std::int64_t now) {
  // -1 marks a slot with no frame due this round.
  std::array<std::int32_t, 2> at{-1, -1};
  std::array<std::int32_t, 2> steps{0, 0};
  bool anyDue = false;
  for (std::int32_t i = 0; i < 2; ++i) {
    const IKoPCMDisplay* d = FSlots[static_cast<std::size_t>(slSpectrogram1 + i)].Display;
    if (d == nullptr) continue;
    auto& offset = view.Offsets[static_cast<std::size_t>(5 + i)];
    steps[i] = std::max(d->FrameBytes(), 1);
    if (!IsDue(view, offset, now)) continue;
    at[i] = offset;
    // Accelerated spectrograms move by a quarter frame, so their frames overlap: a 2048-byte frame
    // moves 512 bytes. Others move a whole frame, and the move is at least 1.
    offset = at[i] + std::max(d->DisplayAccelerate() ? steps[i] / 4 : steps[i], 1);
    anyDue = true;
  }
  if (!anyDue) return;
  bool anyFits = false;
  for (std::int32_t i = 0; i < 2; ++i)
    if (at[i] >= 0 && static_cast<std::int64_t>(at[i]) + steps[i] <= view.Valid) {
      Deliver(slSpectrogram1 + i, view.Data + at[i], steps[i]);
      anyFits = true;
    }
  if (!anyFits) {
    // Neither slot's frame fits any more: wait for the next buffer.
    if (!FrameFits(view, grSpectrograms)) view.NewData[grSpectrograms] = false;
    return;
  }
  // One count per round, whether one slot drew or both.
  ++FFrames[grSpectrograms];
}

bool TKoConnector::AnyDue(std::int64_t now) {
  // True when a waiting frame's due time has come.
  const std::int64_t next = NextDue();
  return next >= 0 && next <= now;
}

// Calls visit with the view, offset and frame size of each waiting frame: one per group, and one
// per spectrogram slot.
template <typename TVisit>
void TKoConnector::ForEachWaitingGroup(TVisit visit) {
  for (std::int32_t g = 0; g < GroupCount; ++g) {
    const TTapView view = ViewFor(static_cast<TGroup>(g));
    if (!view.NewData[static_cast<std::size_t>(g)].load()) continue;
    if (g == grSpectrograms) {
      for (std::int32_t i = 0; i < 2; ++i)
        if (const IKoPCMDisplay* d = FSlots[static_cast<std::size_t>(slSpectrogram1 + i)].Display)
          visit(view, view.Offsets[static_cast<std::size_t>(5 + i)], std::max(d->FrameBytes(), 1));
    } else {
      visit(view, view.Offsets[static_cast<std::size_t>(g)], GroupStep(static_cast<TGroup>(g)));
    }
  }
}

std::int64_t TKoConnector::NextDue() {
  std::int64_t next = -1;
  ForEachWaitingGroup([&](const TTapView& view, std::int32_t offset, std::int32_t) {
    // Without Synchronize a waiting frame is due at 0, so AnyDue always finds it due and
    // ScheduleNextPump waits only for the minimum spell.
    const std::int64_t due = FSynchronize.load() ? DueAt(view, offset) : 0;
    if (next < 0 || due < next) next = due;
  });
  // -1 when no group has a frame waiting.
  return next;
}

void TKoConnector::Deliver(std::int32_t slot, const std::uint8_t* data, std::int32_t bytes) {
  const TSlotRec& rec = FSlots[static_cast<std::size_t>(slot)];
  if (rec.Display == nullptr) return;
  // On the GUI thread the display reads the frame in place, while Refresh still holds FLock.
  if (IsGuiThread()) {
    rec.Display->RefreshPCMData(data);
    return;
  }
  // Displays draw on the GUI thread only: the frame travels as a copy.
  Enqueue(TQueuedFrame{slot, rec.Component, false, std::vector<std::uint8_t>(data, data + bytes)});
}

void TKoConnector::Enqueue(TQueuedFrame&& frame) {
  bool first = false;
  {
    std::lock_guard lock(FQueueLock);
    // Only the first frame into an empty queue posts a message.
    first = FQueue.empty();
    FQueue.push_back(std::move(frame));
  }
  // One message hands over the whole queue: frames added before it is
  // taken travel with it.
  if (!first) return;
  if (const HWND wnd = Registry().Wnd.load()) PostMessage(wnd, KoConnectorFramesMsg, 0, static_cast<LPARAM>(FId));
}

void TKoConnector::ResetDisplays() {
  for (std::int32_t slot = 0; slot < SlotCount; ++slot) {
    const TSlotRec& rec = FSlots[static_cast<std::size_t>(slot)];
    if (rec.Display == nullptr) continue;
    if (IsGuiThread()) {
      rec.Display->ResetData();
      continue;
    }
    // A reset travels as an empty entry flagged Reset.
    Enqueue(TQueuedFrame{slot, rec.Component, true, {}});
  }
}

void TKoConnector::DeliverQueued() {
  std::deque<TQueuedFrame> frames;
  {
    std::lock_guard lock(FQueueLock);
    // Displays run outside the queue lock, so a tap can queue more frames meanwhile.
    frames.swap(FQueue);
  }
  for (const TQueuedFrame& f : frames) {
    // A display taken from its slot (or freed) since then gets nothing.
    const TSlotRec& rec = FSlots[static_cast<std::size_t>(f.Slot)];
    if (rec.Component != f.Component || rec.Display == nullptr) continue;
    if (f.Reset)
      rec.Display->ResetData();
    else
      rec.Display->RefreshPCMData(f.Bytes.data());
  }
}

// ---- Trigger and setters ----------------------------------------------------------------

void TKoConnector::Trigger() {
  // Manual triggering only: refused while auto-triggered, while the connector cannot refresh, or
  // while a posted trigger has not yet arrived.
  if (!CanRefresh() || FAutoTrigger.load() || FPending.load() != 0) return;
  if (!IsGuiThread()) {
    // Counted before posting; the trigger message takes it down again, and until then further
    // Trigger calls are refused.
    FPending.fetch_add(1);
    if (const HWND wnd = Registry().Wnd.load()) PostMessage(wnd, KoConnectorTriggerMsg, 0, static_cast<LPARAM>(FId));
    return;
  }
  Refresh();
}

void TKoConnector::SetEnabled(bool value) {
  if (FEnabled.load() == value) return;
  FEnabled = value;
  // While designing only the value is kept.
  if (Designing()) return;
  if (!value) {
    Deactivate();
    // Disabling also clears every display.
    for (const TSlotRec& s : FSlots)
      if (s.Display != nullptr) s.Display->ResetData();
  } else if (FStarted.load() && FRealTime.load()) {
    // Enabling a started real-time connector again posts a new start.
    PostStart();
  }
}

void TKoConnector::SetAutoTrigger(bool value) {
  if (FAutoTrigger.load() == value) return;
  if (Designing()) {
    FAutoTrigger = value;
    return;
  }
  if (!value) {
    // It leaves the pump's count but stays active, so that Trigger works.
    if (FActive.load()) {
      --Registry().ActiveCount;
      TKoConnectorWindow::AfterActiveCountDrop();
    }
    FAutoTrigger = false;
    return;
  }
  FAutoTrigger = true;
  // An active connector joins the pump's count and the pump is started; otherwise a started
  // real-time connector is activated by a posted start, which counts it then.
  if (FActive.load()) {
    ++Registry().ActiveCount;
    TKoConnectorWindow::InstallIdle(this);
    TKoConnectorWindow::StartPump();
  } else if (FStarted.load() && FEnabled.load() && FRealTime.load()) {
    PostStart();
  }
}

void TKoConnector::SetRealTime(bool value) {
  if (FRealTime.load() == value) return;
  // RealTime cannot change while the chain is opened.
  if (IsOpened()) throw EKoConnectorError(SKoConnectorOpenChange);
  FRealTime = value;
}

void TKoConnector::SetSpeed(std::int32_t value) {
  // Kept within 1..MaxSpeed, so each pump makes between 1 and MaxSpeed message passes.
  FSpeed = std::clamp(value, 1, MaxSpeed);
  if (!Designing()) TKoConnectorWindow::RecomputeMaxSpeed();
}

bool TKoConnector::EnterIdle() const { return Registry().EnterIdle; }
// One setting shared by all connectors.
void TKoConnector::SetEnterIdle(bool value) { Registry().EnterIdle = value; }

std::int32_t TKoConnector::ActiveCount() { return Registry().ActiveCount; }
bool TKoConnector::PumpRunning() { return GPumpState.load() != psStopped; }

TKoConnector::TMicroSecondsProc TKoConnector::SetMicroSecondsProc(TMicroSecondsProc proc) {
  // Returns the hook it replaces; nullptr restores the default.
  return std::exchange(GClock, proc != nullptr ? proc : KoUtils::TimeGetMicroSeconds);
}

TKoConnector::TTimerStartProc TKoConnector::SetTimerStartProc(TTimerStartProc proc) {
  return std::exchange(GTimerStart, proc != nullptr ? proc : timeSetEvent);
}

TKoConnector::TPumpPostProc TKoConnector::SetPumpPostProc(TPumpPostProc proc) {
  return std::exchange(GPumpPost, proc != nullptr ? proc : PostMessageAfter);
}

// ---- Registration ---------------------------------------------------------------------

namespace {

// Adapts one slot constant to the getter and setter forms the registration takes.
template <TKoConnector::TSlot S>
TComponent* GetSlot(TKoConnector& c) {
  return c.Slot(S);
}
template <TKoConnector::TSlot S>
void PutSlot(TKoConnector& c, TComponent* value) {
  c.SetSlot(S, value);
}
template <std::int32_t I>
TKoSpectrum* GetSpectrum(TKoConnector& c) {
  return c.Spectrum(I);
}
template <std::int32_t I>
void PutSpectrum(TKoConnector& c, TKoSpectrum* value) {
  c.SetSpectrum(I, value);
}

// Runs once during static initialization; the value exists only to force the call.
const bool registered = [] {
  auto builder = RegisterClassInfo<TKoConnector, TKoDSPComponent>("TKoConnector");
  builder.Event("OnTrigger", &TKoConnector::OnTrigger)
      .Bool("Enabled", &TKoConnector::Enabled, &TKoConnector::SetEnabled, true)
      .Bool("AutoConvert", &TKoConnector::AutoConvert, &TKoConnector::SetAutoConvert, true)
      .Bool("AutoTrigger", &TKoConnector::AutoTrigger, &TKoConnector::SetAutoTrigger, true)
      .Bool("Synchronize", &TKoConnector::Synchronize, &TKoConnector::SetSynchronize, true)
      .Integer("Speed", &TKoConnector::Speed, &TKoConnector::SetSpeed, TKoConnector::MaxSpeed)
      .Enum("TriggerMode", &TKoConnector::TriggerMode, &TKoConnector::SetTriggerMode, KoTriggerModeNames, tmNone)
      .Integer("TriggerLevel", &TKoConnector::TriggerLevel, &TKoConnector::SetTriggerLevel, 0)
      .Bool("RefreshOnStop", &TKoConnector::RefreshOnStop, &TKoConnector::SetRefreshOnStop, true)
      .Bool("RealTime", &TKoConnector::RealTime, &TKoConnector::SetRealTime, true)
      // No default: always written.
      .Bool("EnterIdle", &TKoConnector::EnterIdle, &TKoConnector::SetEnterIdle);
  TKoDSPComponent::PublishInput(builder);
  // Displays are published as component references, one per slot; the spectrums go through the
  // index-checked accessors.
  TKoDSPComponent::PublishOutput(builder)
      .Component("Level1", &TKoConnector::Level1, &TKoConnector::SetLevel1)
      .Component("Level2", &TKoConnector::Level2, &TKoConnector::SetLevel2)
      .Component("Meter1", GetSlot<TKoConnector::slMeter1>, PutSlot<TKoConnector::slMeter1>)
      .Component("Meter2", GetSlot<TKoConnector::slMeter2>, PutSlot<TKoConnector::slMeter2>)
      .Component("Oscope1", GetSlot<TKoConnector::slOscope1>, PutSlot<TKoConnector::slOscope1>)
      .Component("Oscope2", GetSlot<TKoConnector::slOscope2>, PutSlot<TKoConnector::slOscope2>)
      .Component("Light1", GetSlot<TKoConnector::slLight1>, PutSlot<TKoConnector::slLight1>)
      .Component("Light2", GetSlot<TKoConnector::slLight2>, PutSlot<TKoConnector::slLight2>)
      .Component("Spectrum1", GetSpectrum<0>, PutSpectrum<0>)
      .Component("Spectrum2", GetSpectrum<1>, PutSpectrum<1>)
      .Component("Spectrum3", GetSpectrum<2>, PutSpectrum<2>)
      .Component("Spectrum4", GetSpectrum<3>, PutSpectrum<3>)
      .Component("Spectrogram1", GetSlot<TKoConnector::slSpectrogram1>, PutSlot<TKoConnector::slSpectrogram1>)
      .Component("Spectrogram2", GetSlot<TKoConnector::slSpectrogram2>, PutSlot<TKoConnector::slSpectrogram2>);
  return true;
}();

} // namespace
