#pragma once
// The mixer model: three non-visual components that a layout wires
// together. TKoMixerDevice is one mixer, opened with a hidden window so that
// the platform's change notices arrive; TKoAudioLine is one line of it,
// found by line id, by component type, by the device it plays to, or among
// the sources of another (destination) line; TKoMixerControl is one control
// of a line, found by id or by type, whose values can be read and written.
//
// Changes travel by observers, each notice a TObject* in the void* data:
// the device tells its lines (TKoLineChange, TKoControlChange,
// TKoDeviceChange), a line its controls (the same, and TKoLineIdChange when
// it was resolved anew), a control its own observers (TKoControlChange, and
// TKoControlIdChange when it was resolved anew).
//
// Value arrays hold max(1, items) x channels 32-bit values, item by item:
// the element of (channel, item) is item * channels + channel. Item -1
// (NoItem) is the first item. Channel KoAllChannels reads the larger value
// of all channels and writes every channel; a channel past the last one
// selects the last (a uniform control has one value for all channels).
//
// GUI thread only; the notices arrive there through the hidden window.

#include "audio/KoDevice.h"
#include "platform/mm/Mixer.h"
#include "platform/rtl/ComponentLink.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/TSet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoMixerDeviceError, EKoDeviceError);
TUNEBARN_DECLARE_EXCEPTION(EKoMixerControlError, Exception);
TUNEBARN_DECLARE_EXCEPTION(EKoMixerServiceError, Exception);

// Ids of lines and controls and indexes of items; -1 has a name that layouts
// store instead of the number.
using TKoLineId = std::int32_t;
using TKoControlId = std::int32_t;
using TKoItemIndex = std::int32_t;
inline constexpr TKoLineId badLineId = -1;
inline constexpr TKoControlId badControlId = -1;
inline constexpr TKoItemIndex NoItem = -1;
inline constexpr const char* KoLineIdTypeName = "TKoLineId";
inline constexpr const char* KoControlIdTypeName = "TKoControlId";
inline constexpr const char* KoItemIndexTypeName = "TKoItemIndex";

// Registers "badLineId", "badControlId" and "NoItem" for layouts; idempotent.
void RegisterMixerIdents();

// The channel argument that stands for every channel.
inline constexpr std::int32_t KoAllChannels = -1;

enum TKoComponentType : std::uint8_t {
  ctDstDigital,
  ctDstHeadPhones,
  ctDstLine,
  ctDstMonitor,
  ctDstSpeakers,
  ctDstTelephone,
  ctDstUndefined,
  ctDstVoiceIn,
  ctDstWaveIn,
  ctSrcAnalog,
  ctSrcAux,
  ctSrcCD,
  ctSrcDigital,
  ctSrcLine,
  ctSrcMicrophone,
  ctSrcPCSpeaker,
  ctSrcSynthesizer,
  ctSrcTelephone,
  ctSrcUndefined,
  ctSrcWaveOut
};

enum TKoControlType : std::uint8_t {
  ctCustom,
  ctBass,
  ctEqualizer,
  ctFader,
  ctTreble,
  ctVolume,
  ctMixer,
  ctMultipleSelect,
  ctMux,
  ctSingleSelect,
  ctBooleanMeter,
  ctPeakMeter,
  ctSignerMeter,
  ctUnsignedMeter,
  ctDecibels,
  ctPercent,
  ctSigned,
  ctUnsigned,
  ctPan,
  ctQSoundPan,
  ctSlider,
  ctBoolean,
  ctButton,
  ctLoudness,
  ctMono,
  ctMute,
  ctOnOff,
  ctStereoEnh,
  ctMicroTime,
  ctMilliTime
};

enum TKoControlClass : std::uint8_t {
  ccCustom,
  ccFader,
  ccList,
  ccMeter,
  ccNumber,
  ccSlider,
  ccSwitch,
  ccTime
};

enum TKoLineFlag : std::uint8_t { cfActive, cfDisconnected, cfSource };
using TKoLineFlags = TSet<TKoLineFlag>;
enum TKoControlFlag : std::uint8_t { cfDisabled, cfMultiple, cfUniform };
using TKoControlFlags = TSet<TKoControlFlag>;

// ---- Service tables: the platform's values of the same meaning ----------------

DWORD KoComponentTypeToAPI(TKoComponentType type);
// Raises EKoMixerServiceError "Undefined API component type".
TKoComponentType KoComponentTypeFromAPI(DWORD apiType);
// The line target type of a device kind.
DWORD KoTargetTypeOf(TKoDeviceKind kind);
DWORD KoControlTypeToAPI(TKoControlType type);
// A type not in the table is ctCustom.
TKoControlType KoControlTypeFromAPI(DWORD apiType);
// The class of a platform control type (its top four bits); raises
// EKoMixerServiceError "Undefined API control class".
TKoControlClass KoControlClassFromAPI(DWORD apiType);
TKoControlClass KoControlClassOf(TKoControlType type);
TKoLineFlags KoLineFlagsFromAPI(DWORD apiFlags);
TKoControlFlags KoControlFlagsFromAPI(DWORD apiFlags);

// ---- Notices -------------------------------------------------------------------

class TKoMixerChange : public TKoObject {};

class TKoLineChange : public TKoMixerChange {
public:
  explicit TKoLineChange(TKoLineId lineId) : FLineId(lineId) {}
  TKoLineId LineId() const { return FLineId; }

private:
  TKoLineId FLineId;
};

class TKoControlChange : public TKoMixerChange {
public:
  TKoControlChange(TKoLineId lineId, TKoControlId controlId) : FLineId(lineId), FControlId(controlId) {}
  TKoLineId LineId() const { return FLineId; }
  TKoControlId ControlId() const { return FControlId; }

private:
  TKoLineId FLineId;
  TKoControlId FControlId;
};

// A line or control was resolved anew (its id may have changed).
class TKoLineIdChange : public TKoMixerChange {};
class TKoControlIdChange : public TKoMixerChange {};

using TKoLineChangeEvent = std::function<void(TObject* Sender, TKoLineId LineId)>;
using TKoControlChangeEvent = std::function<void(TObject* Sender, TKoLineId LineId, TKoControlId CtlId)>;

// ---- Line and control descriptions ---------------------------------------------

class TKoLineInfo : public TPersistent {
public:
  TKoLineFlags Flags() const { return FFlags; }
  std::int32_t Channels() const { return FChannels; }
  std::int32_t Connections() const { return FConnections; }
  std::int32_t Controls() const { return FControls; }
  const std::string& ShortName() const { return FShortName; }
  const std::string& Name() const { return FName; }

private:
  friend class TKoAudioLine;
  void Take(const MIXERLINE& line);
  void Clear();

  TKoLineFlags FFlags;
  std::int32_t FChannels = 0;
  std::int32_t FConnections = 0;
  std::int32_t FControls = 0;
  std::string FShortName;
  std::string FName;
};

class TKoControlInfo : public TPersistent {
public:
  TKoControlFlags Flags() const { return FFlags; }
  std::int32_t MultipleItems() const { return FMultipleItems; }
  const std::string& ShortName() const { return FShortName; }
  const std::string& Name() const { return FName; }
  // Signed or unsigned as the control's units say.
  std::int64_t MinValue() const { return FMinValue; }
  std::int64_t MaxValue() const { return FMaxValue; }
  std::int32_t Steps() const { return FSteps; }

private:
  friend class TKoCustomMixerControl;
  void Take(const MIXERCONTROL& control);
  void Clear();

  TKoControlFlags FFlags;
  std::int32_t FMultipleItems = 0;
  std::string FShortName;
  std::string FName;
  std::int64_t FMinValue = 0;
  std::int64_t FMaxValue = 0;
  std::int32_t FSteps = 0;
};

// ---- The mixer device -------------------------------------------------------------

class TKoMixerDevice : public TKoCustomAudioDevice {
public:
  explicit TKoMixerDevice(TComponent* owner);
  ~TKoMixerDevice() override;

  void Notification(TComponent* component, TOperation operation) override;

  // The device whose mixer this is; DeviceId follows it. Raises
  // EKoMixerDeviceError "Mixer can't reference mixer" for a mixer.
  TKoCustomAudioDevice* Device() const { return FDevice; }
  void SetDevice(TKoCustomAudioDevice* value);
  // The mixer's destination lines; 0 when not valid.
  std::int32_t Destinations() const;
  // The open handle, nullptr while closed.
  HMIXER Handle() const { return FHandle; }

  // Line queries (MIXER_GETLINEINFOF_*): false when there is no such line;
  // other failures raise EKoMCIError.
  bool GetLineInfo(MIXERLINE& line, DWORD query);
  // One control by id (with the line that owns it) or by type: false when
  // there is none.
  bool GetControlById(TKoControlId controlId, MIXERCONTROL& control, TKoLineId& lineId);
  bool GetControlByType(TKoLineId lineId, DWORD apiType, MIXERCONTROL& control);
  // Failures raise EKoMCIError.
  void GetControlDetails(MIXERCONTROLDETAILS& details);
  void SetControlDetails(MIXERCONTROLDETAILS& details);

  void AddLineObserver(TKoObserver* observer) { FLines.AddObserver(observer); }
  void RemoveLineObserver(TKoObserver* observer) { FLines.RemoveObserver(observer); }

  TKoLineChangeEvent OnLineChange;
  TKoControlChangeEvent OnControlChange;

protected:
  // Raises EKoMixerDeviceError "Device not valid" without a valid device.
  void Open() override;
  void Close() override;
  // Also tells the lines.
  void Changed() override;
  virtual void LineChange(TKoLineId lineId);
  virtual void ControlChange(TKoControlId controlId);

private:
  struct TMixerObject {
    HMIXEROBJ Object;
    DWORD Flag;
  };
  // The open handle, else the device's mixer number.
  TMixerObject MixerObject();
  bool OneControl(MIXERLINECONTROLS& request, MIXERCONTROL& control, DWORD query);
  void WndProc(TMessage& message);
  // Closes, takes the mixer of Device over and opens again when it was open.
  void Rebuild();
  void DetachDevice();

  TComponentLink<TKoCustomAudioDevice> FDevice{this};
  TKoObserver FDeviceObserver;
  TKoObservable FLines;
  HMIXER FHandle = nullptr;
  HWND FWindow = 0;
};

// ---- Lines ------------------------------------------------------------------------

enum TKoLineSelection : std::uint8_t { lsLineId, lsComponentType, lsTarget };

class TKoAudioLine : public TKoNonVisualComponent {
public:
  explicit TKoAudioLine(TComponent* owner);
  ~TKoAudioLine() override;

  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  TKoMixerDevice* Mixer() const { return FMixer; }
  void SetMixer(TKoMixerDevice* value);
  // The line found; badLineId when none.
  TKoLineId LineId() const { return FLineId; }
  // The line id asked for by SetLineId.
  TKoLineId RequestedLineId() const { return FRequestedLineId; }
  // Each of these selects how the line is found.
  void SetLineId(TKoLineId value);
  TKoComponentType ComponentType() const { return FComponentType; }
  void SetComponentType(TKoComponentType value);
  TKoCustomAudioDevice* Target() const { return FTarget; }
  // Raises EKoMixerDeviceError "Can't target to mixer" for a mixer.
  void SetTarget(TKoCustomAudioDevice* value);
  TKoLineSelection Selection() const { return FSelection; }
  // A destination line on the same mixer makes this line one of its
  // sources. Raises EKoMixerDeviceError "DestLine should be TKoAudioLine"
  // for another component and "DestLine can't lead back to this line" for a
  // chain of destination lines that would come back here.
  TKoAudioLine* DestLine() const { return FDestLine; }
  void SetDestLine(TComponent* value);
  TKoLineInfo* LineInfo() { return &FLineInfo; }
  // The index of a destination line among the mixer's destinations; -1 for
  // a source line or when nothing was found.
  std::int32_t DestinationIndex() const { return FDestination; }
  // The mixer is valid and the line was found.
  bool IsValid() const;

  // Observers of the line: its controls and whoever else wants the notices.
  void AddObserver(TKoObserver* observer) { FControls.AddObserver(observer); }
  void RemoveObserver(TKoObserver* observer) { FControls.RemoveObserver(observer); }

  TNotifyEvent OnChange;
  TKoControlChangeEvent OnControlChange;

protected:
  // Finds the line anew (not while loading), then Changed.
  virtual void Resolve();
  // A TKoLineIdChange to the observers.
  virtual void Changed();

private:
  bool FindBySelection(MIXERLINE& line);
  bool FindSource(MIXERLINE& line);
  void TakeLine(const MIXERLINE& line);
  void Refresh();
  void MixerNotice(void* data);
  bool LeadsHere(const TKoAudioLine* line) const;

  TKoLineId FLineId = badLineId;
  TKoLineId FRequestedLineId = badLineId;
  TKoLineSelection FSelection = lsLineId;
  TComponentLink<TKoMixerDevice> FMixer{this};
  TKoComponentType FComponentType = ctDstDigital;
  TComponentLink<TKoCustomAudioDevice> FTarget{this};
  TComponentLink<TKoAudioLine> FDestLine{this};
  TKoLineInfo FLineInfo;
  std::int32_t FDestination = -1;
  TKoObserver FMixerObserver;
  TKoObserver FTargetObserver;
  TKoObserver FDestLineObserver;
  TKoObservable FControls;
};

// ---- Controls ------------------------------------------------------------------------

enum TKoControlSelection : std::uint8_t { ksControlId, ksControlType };

class TKoCustomMixerControl : public TKoNonVisualComponent {
public:
  explicit TKoCustomMixerControl(TComponent* owner);
  ~TKoCustomMixerControl() override;

  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  TKoAudioLine* AudioLine() const { return FAudioLine; }
  void SetAudioLine(TKoAudioLine* value);
  // The control found; badControlId when none.
  TKoControlId ControlId() const { return FControlId; }
  TKoControlId RequestedControlId() const { return FRequestedControlId; }
  // Each of these selects how the control is found.
  void SetControlId(TKoControlId value);
  TKoControlType ControlType() const { return FControlType; }
  void SetControlType(TKoControlType value);
  TKoControlSelection Selection() const { return FSelection; }
  TKoControlClass ControlClass() const { return FControlClass; }
  TKoControlInfo* ControlInfo() { return &FControlInfo; }

  // Value operations on a control that is not valid raise
  // EKoMixerControlError "Control not valid" ("Mixer required for this
  // operation" when the line has no mixer); platform failures raise EKoMCIError.
  // The whole value array (see the top of this file).
  virtual std::vector<bool> GetBooleanValues();
  virtual void SetBooleanValues(const std::vector<bool>& values);
  virtual std::vector<std::uint32_t> GetUnsignedValues();
  virtual void SetUnsignedValues(const std::vector<std::uint32_t>& values);
  virtual std::vector<std::int32_t> GetSignedValues();
  virtual void SetSignedValues(const std::vector<std::int32_t>& values);

  bool IsValid() const;
  // 1 for a uniform control, else the line's channels.
  std::int32_t Channels() const;
  std::int32_t Items() const { return FControlInfo.MultipleItems(); }

  // One value by channel and item; an item other than NoItem outside the
  // control's items raises EKoMixerControlError "Item index out of range".
  virtual std::int32_t GetSignedValue(std::int32_t channel, TKoItemIndex item);
  virtual void SetSignedValue(std::int32_t channel, TKoItemIndex item, std::int32_t value);
  virtual std::uint32_t GetUnsignedValue(std::int32_t channel, TKoItemIndex item);
  virtual void SetUnsignedValue(std::int32_t channel, TKoItemIndex item, std::uint32_t value);
  virtual bool GetBooleanValue(std::int32_t channel, TKoItemIndex item);
  virtual void SetBooleanValue(std::int32_t channel, TKoItemIndex item, bool value);

  void AddObserver(TKoObserver* observer) { FObservable.AddObserver(observer); }
  void RemoveObserver(TKoObserver* observer) { FObservable.RemoveObserver(observer); }

  TNotifyEvent OnChange;

protected:
  // Finds the control anew; while loading only derives ControlClass.
  virtual void Resolve();
  // Whether a control found may be this one; every control passes here.
  virtual bool AcceptControl(const MIXERCONTROL& control);
  // A TKoControlChange to the observers, then OnChange.
  virtual void Changed();

private:
  bool Find(MIXERCONTROL& control);
  void LineNotice(void* data);
  void CheckOperation(TKoItemIndex item) const;
  std::size_t ElementCount() const;
  // The elements a channel and item select.
  std::vector<std::size_t> Selected(std::int32_t channel, TKoItemIndex item) const;
  std::vector<std::int32_t> ReadValues();
  void WriteValues(std::vector<std::int32_t>& values);
  template <class T, class TFrom>
  T ReadOne(std::int32_t channel, TKoItemIndex item, TFrom from);
  void WriteOne(std::int32_t channel, TKoItemIndex item, std::int32_t value);
  template <class T, class TTo>
  void WriteAll(const std::vector<T>& values, TTo to);
  template <class T, class TFrom>
  std::vector<T> ReadAll(TFrom from);

  TComponentLink<TKoAudioLine> FAudioLine{this};
  TKoControlId FControlId = badControlId;
  TKoControlId FRequestedControlId = badControlId;
  TKoControlType FControlType = ctCustom;
  TKoControlClass FControlClass = ccCustom;
  TKoControlSelection FSelection = ksControlId;
  TKoControlInfo FControlInfo;
  TKoObserver FLineObserver;
  TKoObservable FObservable;
};

// Publishes ControlType.
class TKoMixerControl : public TKoCustomMixerControl {
public:
  using TKoCustomMixerControl::TKoCustomMixerControl;
};
