#pragma once
// The mixer of one sound card: a destination, the speakers, whose volume
// (0..65535) and mute act on the card's main playback element ("Master",
// else "PCM", else the first element with a playback volume). The card's
// simple mixer is reached through TAlsaCard (the real one is in
// AlsaMixerCard.h), so the mapping can be checked without a card.

#include "platform/mm/MixerDevice.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One playback element of a card's simple mixer. Calls fail (false) once the
// element or its card is gone.
class TAlsaElement {
public:
  virtual ~TAlsaElement() = default;
  virtual std::string Name() = 0;
  // 1 for a mono element, else 2 (front left and right).
  virtual std::int32_t Channels() = 0;
  virtual bool VolumeJoined() = 0;
  virtual bool HasSwitch() = 0;
  virtual bool SwitchJoined() = 0;
  virtual bool VolumeRange(long& minimum, long& maximum) = 0;
  virtual bool GetVolume(std::int32_t channel, long& value) = 0;
  // A joined element takes the value on every channel.
  virtual bool SetVolume(std::int32_t channel, long value) = 0;
  // On means sound: the opposite of muted.
  virtual bool GetSwitch(std::int32_t channel, bool& on) = 0;
  virtual bool SetSwitch(std::int32_t channel, bool on) = 0;
};

// A card's simple mixer.
class TAlsaCard {
public:
  // Told that an element's value (infoChanged false) or its range or shape
  // (true) changed; on any thread, never inside a call of the card.
  using TChangeHandler = std::function<void(TAlsaElement& element, bool infoChanged)>;

  virtual ~TAlsaCard() = default;
  virtual std::string Name() = 0;
  // The playback elements with a volume, in the card's order; they live as
  // long as the card.
  virtual std::vector<TAlsaElement*> VolumeElements() = 0;
  // Takes in the changes made elsewhere since the last look.
  virtual void Refresh() = 0;
  // Set once, before the card is watched.
  virtual void SetChangeHandler(TChangeHandler handler) = 0;
  // While on, changes made elsewhere reach the handler as they happen.
  virtual void Watch(bool on) = 0;
};

// Maps the mixer's 0..65535 onto an element's volume range and back. A value
// written reads back as written for as long as the element holds what it
// was given, however coarse its range.
class TAlsaVolumeMap {
public:
  // A new range forgets what was written.
  void SetRange(long minimum, long maximum);
  // The element value for a mixer value, remembered for the channel.
  long ToAlsa(std::int32_t channel, std::int32_t value);
  std::int32_t ToMixer(std::int32_t channel, long alsaValue) const;

private:
  struct TWritten {
    bool Valid = false;
    std::int32_t Value = 0;
    long AlsaValue = 0;
  };
  long FMinimum = 0;
  long FMaximum = 0;
  std::array<TWritten, 2> FWritten;
};

class TAlsaMixerDevice : public TMixerDevice {
public:
  static constexpr DWORD kSpeakersLineId = 0;
  static constexpr DWORD kVolumeControlId = 0;
  static constexpr DWORD kMuteControlId = 1;

  // playsDefault: this card is the one our ALSA wave-out devices play to.
  TAlsaMixerDevice(std::unique_ptr<TAlsaCard> card, bool playsDefault);
  ~TAlsaMixerDevice() override;

  // The element the speakers line acts on: "Master", else "PCM", else the
  // first; nullptr for none.
  static TAlsaElement* MainElement(const std::vector<TAlsaElement*>& elements);

  std::string ProductName() override;
  std::vector<TMixerLineDesc> Lines() override;
  bool ControlsWaveOut(UINT waveOutId) override;
  MMRESULT GetValues(DWORD controlId, std::vector<std::int32_t>& values) override;
  MMRESULT SetValues(DWORD controlId, const std::vector<std::int32_t>& values) override;

protected:
  void Watch(bool on) override;

private:
  void Changed(TAlsaElement& element, bool infoChanged);
  std::int32_t VolumeChannels() const;
  std::int32_t SwitchChannels() const;
  // Reads the range into the map; false when the element is gone.
  bool UpdateRange();
  MMRESULT GetVolume(std::vector<std::int32_t>& values);
  MMRESULT SetVolume(const std::vector<std::int32_t>& values);
  MMRESULT GetMute(std::vector<std::int32_t>& values);
  MMRESULT SetMute(const std::vector<std::int32_t>& values);

  std::mutex FLock;
  std::unique_ptr<TAlsaCard> FCard;
  const bool FPlaysDefault;
  std::string FCardName;
  // The element's shape, taken once so that the lines stay the same.
  TAlsaElement* FElement = nullptr;
  std::string FElementName;
  std::int32_t FChannels = 1;
  bool FVolumeJoined = true;
  bool FHasSwitch = false;
  bool FSwitchJoined = true;
  TAlsaVolumeMap FMap;
};
