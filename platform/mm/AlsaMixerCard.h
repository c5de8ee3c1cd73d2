#pragma once
// The simple mixer of one ALSA card ("hw:N"): its playback elements with a
// volume, and the watching for changes made by other programs. Every ALSA
// call on the card holds the card's lock; changes are taken in by Refresh
// or, while watched, by a thread that waits on the card's poll descriptors.

#include "platform/mm/AlsaMixerDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct _snd_mixer;
struct _snd_mixer_elem;

class TAlsaMixerCard : public TAlsaCard {
public:
  // The cards that have a playback volume, in card order.
  static std::vector<std::unique_ptr<TAlsaMixerCard>> OpenAll();
  // nullptr when the card has no simple mixer with a playback volume.
  static std::unique_ptr<TAlsaMixerCard> Open(int cardIndex);
  ~TAlsaMixerCard() override;

  std::string Name() override;
  std::vector<TAlsaElement*> VolumeElements() override;
  void Refresh() override;
  void SetChangeHandler(TChangeHandler handler) override;
  void Watch(bool on) override;

private:
  class TElement;
  using TChange = std::pair<TElement*, bool>;

  TAlsaMixerCard(_snd_mixer* mixer, std::string name);
  void AddElements();
  static int ElementEvent(_snd_mixer_elem* elem, unsigned int mask);
  // Takes in pending events; the card's lock is held.
  void HandleEvents();
  // Marks the card gone: every element call fails from now on.
  void Fail();
  void Deliver(std::vector<TChange>& changes);
  void Run(int wakeFd);
  void StopWatching();

  std::mutex FLock;
  _snd_mixer* FMixer;
  const std::string FName;
  std::vector<std::unique_ptr<TElement>> FElements;
  std::vector<TChange> FChanges; // gathered by ElementEvent, delivered without the lock
  bool FFailed = false;
  TChangeHandler FHandler;

  std::thread FThread;
  int FWakeFd = -1;
  std::atomic<bool> FStop{false};
};
