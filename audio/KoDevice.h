#pragma once
// The common base of the library's device components: one device of one
// kind of the platform's multimedia devices, chosen by number, with its
// capabilities, opened and closed through virtual operations, and observers
// told when the choice changes. Also turns multimedia results into
// exceptions.
//
// Every notice sent to observers here and in the mixer model is a TObject*
// passed as the observer's void* data; receivers look at its class.
//
// GUI thread only.

#include "audio/KoObj.h"
#include "audio/KoObsrv.h"
#include "audio/KoPropEd.h"
#include "platform/mm/MMSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Persistent.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// Carries the multimedia result code.
class EKoMCIError : public Exception {
public:
  EKoMCIError(std::string message, MMRESULT errorCode)
      : Exception(std::move(message)), FErrorCode(errorCode) {}
  MMRESULT ErrorCode() const noexcept { return FErrorCode; }

private:
  MMRESULT FErrorCode;
};

TUNEBARN_DECLARE_EXCEPTION(EKoDeviceError, Exception);

// The kinds of multimedia device; the ordinal indexes every per-kind table.
enum TKoDeviceKind : std::uint8_t { dkMidiIn, dkMidiOut, dkWaveIn, dkWaveOut, dkAux, dkMixer };

// The platform's text for a result, or "MMSystem error: %d" when it has none.
std::string KoMMErrorText(MMRESULT result);
// Raises EKoMCIError unless result is 0 or one of passing.
void KoMMCheck(MMRESULT result, std::initializer_list<MMRESULT> passing = {});

// The mixer number a mixer device id names. There is no mixer mapper: the
// mapper's id names the mixer that the wave mapper plays through, so that a
// layout copying "DeviceID = MapperId" from a player still finds a mixer.
std::uint32_t KoMixerNumber(TKoDeviceId id);

// The head that every kind's capability record shares.
class TKoDeviceCaps : public TPersistent {
public:
  std::uint16_t ManufacturerId() const { return FManufacturerId; }
  std::uint16_t ProductId() const { return FProductId; }
  std::uint8_t VerMajor() const { return static_cast<std::uint8_t>(FDriverVersion >> 8); }
  std::uint8_t VerMinor() const { return static_cast<std::uint8_t>(FDriverVersion); }
  const std::string& ProductName() const { return FProductName; }
  // The whole driver version as the platform gave it; the mixer matches
  // target lines against it.
  std::uint32_t DriverVersion() const { return FDriverVersion; }

private:
  friend class TKoCustomAudioDevice;

  std::uint16_t FManufacturerId = 0;
  std::uint16_t FProductId = 0;
  std::uint32_t FDriverVersion = 0;
  std::string FProductName;
};

// The notice observers get when a device's choice changes.
class TKoDeviceChange : public TObject {};

class TKoCustomAudioDevice : public TKoNonVisualComponent {
public:
  // A wave-out device with id 0.
  explicit TKoCustomAudioDevice(TComponent* owner);
  ~TKoCustomAudioDevice() override;

  void Loaded() override;

  TKoDeviceKind DeviceKind() const { return FDeviceKind; }
  // The number of devices of the kind.
  std::int32_t DeviceCount() const;
  // There is a device and the id is not InvalidId.
  bool IsValid() const;
  TKoDeviceCaps* DeviceCaps() { return &FDeviceCaps; }
  // Whether the kind's mapper answers.
  bool Mapper() const;

  // While a layout is read only the value is kept; it takes effect in Loaded.
  bool Active() const;
  void SetActive(bool value);
  TKoDeviceId DeviceId() const { return FDeviceId; }
  // Raises EKoDeviceError for an id outside the devices (MapperId and
  // InvalidId always pass); an open device is reopened on the new one.
  void SetDeviceId(TKoDeviceId value);

  // The number of the mixer this device plays through; InvalidId when it has
  // none.
  TKoDeviceId MixerId() const;

  void AddObserver(TKoObserver* observer) { FObservable.AddObserver(observer); }
  void RemoveObserver(TKoObserver* observer) { FObservable.RemoveObserver(observer); }

  TNotifyEvent OnChange;

protected:
  // Descendants choose their kind; a change closes and selects device 0.
  void SetDeviceKind(TKoDeviceKind value);
  bool Opened() const { return FOpened; }
  // Stores the id without the checks and notices of SetDeviceId.
  void StoreDeviceId(TKoDeviceId value) { FDeviceId = value; }

  virtual void Open();
  virtual void Close();
  // Refreshes the capabilities, then Changed.
  virtual void DeviceChanged();
  // A TKoDeviceChange to the observers, then OnChange.
  virtual void Changed();

private:
  void RefreshCaps();

  bool FOpened = false;
  TKoDeviceKind FDeviceKind = dkWaveOut;
  TKoDeviceId FDeviceId = 0;
  TKoDeviceCaps FDeviceCaps;
  TKoObservable FObservable;
  bool FStreamedActive = false;
};
