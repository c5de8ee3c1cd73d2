/*
 * Maps a mixer control's value range onto whole slider positions and keeps the two in step.
 * UpdateRange derives FStep (mixer units per slider unit) and the slider's 0..N range from the
 * control. UpdatePosition reads the control's value and turns it into a position. Change turns a
 * position the user chose back into a value and writes it. A TKoControlLink observer calls
 * UpdateControl when the control reports a change or a new id, and each read and write runs with
 * the link locked so that notices arriving meanwhile are dropped. FControlRef reports the
 * control's removal through Notification.
 */
#include "controls/KoMixSld.h"

#include "platform/rtl/TypInfo.h"

#include <cmath>

namespace {

// Holds a link locked for a scope.
class TLinkLock {
public:
  // Locking in the constructor and unlocking in the destructor keeps the pair matched even when
  // the guarded code throws.
  explicit TLinkLock(TKoControlLink& link) : FLink(link) { FLink.Lock(); }
  ~TLinkLock() { FLink.Unlock(); }
  TLinkLock(const TLinkLock&) = delete;
  TLinkLock& operator=(const TLinkLock&) = delete;

private:
  TKoControlLink& FLink;
};

// The classes SetControl accepts; any other class makes it throw.
bool SliderClass(TKoControlClass c) { return c == ccFader || c == ccNumber || c == ccSlider || c == ccTime; }

} // namespace

// ---- TKoControlLink ---------------------------------------------------------------------

void TKoControlLink::SetControl(TKoCustomMixerControl* value) {
  // Relinking the same control would remove and re-add the observer for nothing.
  if (value == FControl) return;
  // Detach first, so the old control stops calling Update on this link.
  if (FControl != nullptr) FControl->RemoveObserver(this);
  FControl = value;
  if (FControl != nullptr) FControl->AddObserver(this);
}

void TKoControlLink::Forget() {
  // Uses the observer base's Observable() rather than FControl, then clears FControl.
  if (Observable() != nullptr) Observable()->RemoveObserver(this);
  FControl = nullptr;
}

void TKoControlLink::Update(void* data) {
  // Notices arriving during the slider's own locked reads and writes are ignored; the notice's
  // dynamic type picks the event.
  if (IsLocked() || data == nullptr) return;
  auto* notice = static_cast<TObject*>(data);
  if (dynamic_cast<TKoControlChange*>(notice) != nullptr) {
    if (OnChange) OnChange(this);
  } else if (dynamic_cast<TKoControlIdChange*>(notice) != nullptr) {
    if (OnControlIdChange) OnControlIdChange(this);
  }
}

// ---- Step count -------------------------------------------------------------------------

std::int32_t MixerStepCount(std::int64_t span, long double step) {
  // A zero step would divide by zero; one step is reported instead.
  if (step == 0) return 1;
  // Example: a quotient of 2.9999999 becomes 3.000000 and truncates to 3, where plain truncation
  // would give 2.
  const long double quotient = std::round(static_cast<long double>(span) / step * 1e6L) / 1e6L;
  return static_cast<std::int32_t>(std::trunc(quotient));
}

// ---- TKoCustomMixerSlider -------------------------------------------------------------------

TKoCustomMixerSlider::TKoCustomMixerSlider(TComponent* owner)
    : TKoCustomSlider(owner), FLink(std::make_unique<TKoControlLink>()) {
  // Both kinds of notice refresh range and position.
  FLink->OnChange = [this](TObject*) { UpdateControl(); };
  FLink->OnControlIdChange = [this](TObject*) { UpdateControl(); };
  // Calls the base directly, so FEnabled (the user's wish) stays true.
  TControl::SetEnabled(false); // until a mixer control is linked
}

// Takes the link off the control's observers before FLink is destroyed.
TKoCustomMixerSlider::~TKoCustomMixerSlider() { FLink->SetControl(nullptr); }

void TKoCustomMixerSlider::SetControl(TKoCustomMixerControl* value) {
  if (value == nullptr) {
    // Unlinking: nothing to check, nothing to ask a removal notice of.
    FLink->SetControl(nullptr);
    FControlRef.Set(nullptr);
    UpdateControl();
    return;
  }
  // Throws before anything is changed, so the previous link stays in place.
  if (!SliderClass(value->ControlClass())) throw EKoMixerControlsError("Invalid control class");
  if (value == FLink->Control()) return;
  FLink->SetControl(value);
  FControlRef.Set(value);
  UpdateControl();
}

void TKoCustomMixerSlider::SetChannel(TKoChannel value) {
  if (value == FChannel) return;
  FChannel = value;
  UpdateControl();
}

void TKoCustomMixerSlider::SetItem(TKoItemIndex value) {
  if (value == FItem) return;
  FItem = value;
  UpdateControl();
}

void TKoCustomMixerSlider::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateControl();
}

void TKoCustomMixerSlider::Loaded() {
  TKoCustomSlider::Loaded();
  UpdateControl();
}

void TKoCustomMixerSlider::Notification(TComponent* component, TOperation operation) {
  TKoCustomSlider::Notification(component, operation);
  // Only when the removed component is the linked control; the link is cleared through Forget, not
  // SetControl.
  if (FControlRef.Removed(component, operation)) {
    FLink->Forget();
    UpdateControl();
  }
}

// For a multiple control with MultipleItems 4, items 0..3 are usable and 4 is not; a single
// control needs FItem == NoItem.
bool TKoCustomMixerSlider::Usable() {
  TKoCustomMixerControl* control = FLink->Control();
  if (control == nullptr || !control->IsValid()) return false;
  const TKoControlInfo* info = control->ControlInfo();
  if (!info->Flags().Contains(cfMultiple)) {
    if (FItem != NoItem) return false;
  } else if (FItem < 0 || FItem >= info->MultipleItems()) {
    return false;
  }
  return !info->Flags().Contains(cfDisabled);
}

// Needs a linked control; UpdateRange calls it only when Usable held.
TKoControlRange TKoCustomMixerSlider::ControlRange() {
  const TKoControlInfo* info = FLink->Control()->ControlInfo();
  return {info->MinValue(), info->MaxValue(), info->Steps()};
}

void TKoCustomMixerSlider::UpdateControl() {
  // While loading, properties arrive one by one; Loaded runs this once afterwards.
  if (Loading()) return;
  UpdateRange();
  UpdatePosition();
}

void TKoCustomMixerSlider::UpdateRange() {
  if (ComponentState().Contains(csDestroying)) return;
  if (FLink->Control() == nullptr) {
    TControl::SetEnabled(false);
    return;
  }
  const bool on = FEnabled && Usable();
  TControl::SetEnabled(on);
  // SetMinValue and SetMaxValue may move the position and call Change; while the link is locked,
  // Change writes nothing back.
  TLinkLock lock(*FLink);
  if (on) {
    const TKoControlRange range = ControlRange();
    // Example: min 0, max 65535, Steps 0 gives 32 steps, FStep 2047.96875, and MixerStepCount
    // returns 32.
    const std::int32_t steps = range.Steps == 0 ? 32 : range.Steps;
    FStep = static_cast<long double>(range.MaxValue - range.MinValue) / steps;
    SetMinValue(0);
    // FStep is 0 only when MaxValue equals MinValue; the slider then gets 0..1.
    SetMaxValue(FStep == 0 ? 1 : MixerStepCount(range.MaxValue - range.MinValue, FStep));
  } else {
    // A disabled slider gets 0..2, and UpdatePosition puts it at the middle, 1.
    SetMinValue(0);
    SetMaxValue(2);
    FStep = 1.0L;
  }
}

void TKoCustomMixerSlider::UpdatePosition() {
  if (ComponentState().Contains(csDestroying)) return;
  TLinkLock lock(*FLink);
  // Example: min -10, FStep 2, value 3 gives offset 13, and 6.5 is passed to RoundEven.
  if (Usable() && FStep != 0 && MaxValue() > MinValue() && FEnabled) {
    const long double offset = static_cast<long double>(ReadValue() - ControlRange().MinValue);
    SetPosition(RoundEven(offset / FStep));
  } else {
    // The middle of the range, e.g. 1 for 0..2.
    SetPosition(std::max(MinValue(), (MinValue() + MaxValue()) / 2));
  }
}

// chLeft 0, chRight 1, and any other channel, such as chBoth, KoAllChannels.
std::int32_t TKoCustomMixerSlider::ChannelArg() const {
  switch (FChannel) {
    case chLeft: return 0;
    case chRight: return 1;
    default: return KoAllChannels;
  }
}

// Faders and times count in unsigned units, the rest signed.
std::int64_t TKoCustomMixerSlider::ReadValue() {
  TKoCustomMixerControl* control = FLink->Control();
  const TKoControlClass c = control->ControlClass();
  if (c == ccFader || c == ccTime) return control->GetUnsignedValue(ChannelArg(), FItem);
  return control->GetSignedValue(ChannelArg(), FItem);
}

void TKoCustomMixerSlider::WriteValue(std::int64_t value) {
  TKoCustomMixerControl* control = FLink->Control();
  const TKoControlClass c = control->ControlClass();
  // A negative value is written as 0 on the unsigned path, e.g. -5 becomes 0; the signed path
  // narrows to 32 bits.
  if (c == ccFader || c == ccTime)
    control->SetUnsignedValue(ChannelArg(), FItem, static_cast<std::uint32_t>(std::max<std::int64_t>(value, 0)));
  else
    control->SetSignedValue(ChannelArg(), FItem, static_cast<std::int32_t>(value));
}

// The slider's own write is not heard back while the link is locked; the
// posted echo that arrives later reads the value just written.
void TKoCustomMixerSlider::Change() {
  if (FLink && !FLink->IsLocked()) {
    TKoCustomMixerControl* control = FLink->Control();
    // On a control flagged disabled, Usable is false, so UpdatePosition moves the slider back to
    // the middle.
    if (control != nullptr && control->IsValid() && control->ControlInfo()->Flags().Contains(cfDisabled)) {
      UpdatePosition();
    } else if (control != nullptr && Usable()) {
      // Locked so that the change notice caused by this write is dropped.
      TLinkLock lock(*FLink);
      // Example: position 6, FStep 2, min -10 gives 2.
      const long double value = static_cast<long double>(Position()) * FStep + ControlRange().MinValue;
      WriteValue(RoundEven(value));
    }
  }
  // The base Change runs in every case, including while the link is locked.
  TKoCustomSlider::Change();
}

// ---- Registration -----------------------------------------------------------------------

namespace {

// Runs at static initialization; the defaults are chBoth, NoItem and true.
const bool registered = [] {
  using M = TKoCustomMixerSlider;
  RegisterClassInfo<M, TKoCustomSlider>("TKoCustomMixerSlider");
  RegisterClassInfo<TKoMixerSlider, M>("TKoMixerSlider")
      .Component("Control", &M::Control, &M::SetControl)
      .Enum("Channel", &M::Channel, &M::SetChannel, KoChannelNames, chBoth)
      .Integer("Item", &M::Item, &M::SetItem, NoItem)
      .Bool("Enabled", &M::Enabled, &M::SetEnabled, true);
  return true;
}();

} // namespace
