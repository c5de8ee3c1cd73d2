#pragma once
// A slider bound to one mixer control: it shows the control's value as its
// position, writes the position back when the user moves it, and follows
// changes made elsewhere through an observer on the control.

#include "audio/KoMixer.h"
#include "audio/KoObsrv.h"
#include "controls/KoDisplay.h"
#include "controls/KoSlider.h"
#include "platform/rtl/ComponentLink.h"

#include <cstdint>
#include <memory>

TUNEBARN_DECLARE_EXCEPTION(EKoMixerControlsError, Exception);

// Ties a slider to its control: control-change notices call OnChange,
// control-id-change notices OnControlIdChange; a locked link hears nothing.
class TKoControlLink : public TKoObserver {
public:
  TKoCustomMixerControl* Control() const { return FControl; }
  // Moves the link from the old control's observers to the new one's.
  void SetControl(TKoCustomMixerControl* value);
  // Forgets a control that is going away without calling into it.
  void Forget();
  void Update(void* data) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnControlIdChange;

private:
  TKoCustomMixerControl* FControl = nullptr;
};

// The range a slider maps: the control's values and the number of steps
// between them (0: the control names none).
struct TKoControlRange {
  std::int64_t MinValue = 0;
  std::int64_t MaxValue = 0;
  std::int32_t Steps = 0;
};

// Whole slider units in span mixer units at step units each: the quotient
// rounded to six decimals before truncating, so that a quotient that falls
// a hair below a whole number keeps the top value.
std::int32_t MixerStepCount(std::int64_t span, long double step);

class TKoCustomMixerSlider : public TKoCustomSlider {
public:
  explicit TKoCustomMixerSlider(TComponent* owner);
  ~TKoCustomMixerSlider() override;

  TKoCustomMixerControl* Control() const { return FLink->Control(); }
  // Only faders, numbers, sliders and times: else EKoMixerControlsError
  // "Invalid control class". nullptr unlinks and disables the slider.
  void SetControl(TKoCustomMixerControl* value);
  TKoChannel Channel() const { return FChannel; }
  void SetChannel(TKoChannel value);
  TKoItemIndex Item() const { return FItem; }
  void SetItem(TKoItemIndex value);
  // The user's wish; the control is enabled when this holds and the mixer
  // control is usable (TControl::Enabled tells the result).
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);

  // Mixer units per slider unit.
  long double Step() const { return FStep; }
  bool Usable();
  void UpdateControl();
  TKoControlLink* Link() const { return FLink.get(); }

  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

protected:
  void Change() override;
  // The control's range; a seam for tests.
  virtual TKoControlRange ControlRange();

private:
  void UpdateRange();
  void UpdatePosition();
  std::int32_t ChannelArg() const;
  std::int64_t ReadValue();
  void WriteValue(std::int64_t value);

  std::unique_ptr<TKoControlLink> FLink;
  TComponentLink<TKoCustomMixerControl> FControlRef{this};
  long double FStep = 1.0L;
  TKoChannel FChannel = chBoth;
  TKoItemIndex FItem = NoItem;
  bool FEnabled = true;
};

class TKoMixerSlider : public TKoCustomMixerSlider {
public:
  using TKoCustomMixerSlider::TKoCustomMixerSlider;
};
