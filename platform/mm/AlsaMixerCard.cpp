/*
 * Exposes an ALSA card's playback-volume elements as TAlsaElement objects and reports their
 * changes to one handler. ALSA element callbacks queue changes in FChanges under the card's lock,
 * either when Refresh is called or on a watching thread that polls the mixer's descriptors plus an
 * eventfd. The queue is swapped out under the lock and delivered after the lock is released. Once
 * the card has failed or an element is removed, element queries return fallback values and make no
 * ALSA call.
 */
#include "platform/mm/AlsaMixerCard.h"

#include "platform/mm/SoundSystemMessages.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The element's channel for a mixer channel: mono, or front left and right.
snd_mixer_selem_channel_id_t ChannelId(snd_mixer_elem_t* elem, std::int32_t channel) {
  // A mono element has one channel whatever is asked; otherwise channel 0 is front left and any
  // other channel is front right.
  if (snd_mixer_selem_is_playback_mono(elem)) return SND_MIXER_SCHN_MONO;
  return channel == 0 ? SND_MIXER_SCHN_FRONT_LEFT : SND_MIXER_SCHN_FRONT_RIGHT;
}

std::string CardName(int cardIndex) {
  char* name = nullptr;
  // The name ALSA returns is allocated for the caller, so it is copied and then freed; on failure
  // the card is named by its index.
  if (snd_card_get_name(cardIndex, &name) < 0 || name == nullptr) return "card " + std::to_string(cardIndex);
  std::string result = name;
  std::free(name);
  return result;
}

} // namespace

// ---- Elements --------------------------------------------------------------

class TAlsaMixerCard::TElement : public TAlsaElement {
public:
  // A nonzero index is appended, so a second "PCM" element at index 1 is named "PCM,1".
  TElement(TAlsaMixerCard& card, snd_mixer_elem_t* elem) : FCard(card), FElem(elem) {
    FName = snd_mixer_selem_get_name(elem);
    if (const unsigned index = snd_mixer_selem_get_index(elem); index > 0)
      FName += "," + std::to_string(index);
  }

  TAlsaMixerCard& Card() { return FCard; }
  // The element was removed from the card; the card's lock is held.
  void Gone() { FElem = nullptr; }

  std::string Name() override { return FName; }

  std::int32_t Channels() override {
    // Stereo only when the element is not mono and has a front-right channel; 1 is also the
    // fallback once the element is gone.
    return Query(1, [](snd_mixer_elem_t* e) {
      const bool stereo = !snd_mixer_selem_is_playback_mono(e) &&
                          snd_mixer_selem_has_playback_channel(e, SND_MIXER_SCHN_FRONT_RIGHT);
      return stereo ? 2 : 1;
    });
  }
  bool VolumeJoined() override {
    return Query(true,
                 [](snd_mixer_elem_t* e) { return snd_mixer_selem_has_playback_volume_joined(e) != 0; });
  }
  bool HasSwitch() override {
    return Query(false, [](snd_mixer_elem_t* e) { return snd_mixer_selem_has_playback_switch(e) != 0; });
  }
  bool SwitchJoined() override {
    return Query(true,
                 [](snd_mixer_elem_t* e) { return snd_mixer_selem_has_playback_switch_joined(e) != 0; });
  }
  bool VolumeRange(long& minimum, long& maximum) override {
    return Query(false, [&](snd_mixer_elem_t* e) {
      return snd_mixer_selem_get_playback_volume_range(e, &minimum, &maximum) >= 0;
    });
  }
  bool GetVolume(std::int32_t channel, long& value) override {
    return Query(false, [&](snd_mixer_elem_t* e) {
      return snd_mixer_selem_get_playback_volume(e, ChannelId(e, channel), &value) >= 0;
    });
  }
  bool SetVolume(std::int32_t channel, long value) override {
    return Query(false, [&](snd_mixer_elem_t* e) {
      // With a joined volume, one setting moves every channel, and the requested channel is not
      // used.
      if (snd_mixer_selem_has_playback_volume_joined(e))
        return snd_mixer_selem_set_playback_volume_all(e, value) >= 0;
      return snd_mixer_selem_set_playback_volume(e, ChannelId(e, channel), value) >= 0;
    });
  }
  bool GetSwitch(std::int32_t channel, bool& on) override {
    return Query(false, [&](snd_mixer_elem_t* e) {
      int value = 1;
      if (snd_mixer_selem_get_playback_switch(e, ChannelId(e, channel), &value) < 0) return false;
      on = value != 0;
      return true;
    });
  }
  bool SetSwitch(std::int32_t channel, bool on) override {
    return Query(false, [&](snd_mixer_elem_t* e) {
      if (snd_mixer_selem_has_playback_switch_joined(e))
        return snd_mixer_selem_set_playback_switch_all(e, on ? 1 : 0) >= 0;
      return snd_mixer_selem_set_playback_switch(e, ChannelId(e, channel), on ? 1 : 0) >= 0;
    });
  }

private:
  // Runs an ALSA call under the card's lock; fallback once the element is gone.
  template <typename TResult, typename TCall>
  TResult Query(TResult fallback, TCall call) {
    std::lock_guard lock(FCard.FLock);
    // The fallback also applies after the card has failed, so no ALSA call reaches a mixer whose
    // events have failed.
    if (FElem == nullptr || FCard.FFailed) return fallback;
    return call(FElem);
  }

  TAlsaMixerCard& FCard;
  snd_mixer_elem_t* FElem;
  std::string FName;
};

// ---- Card ------------------------------------------------------------------

std::vector<std::unique_ptr<TAlsaMixerCard>> TAlsaMixerCard::OpenAll() {
  // One line for the whole look at the cards.
  const TSoundSystemMessageScope messages;
  std::vector<std::unique_ptr<TAlsaMixerCard>> cards;
  int cardIndex = -1;
  // snd_card_next starting from -1 yields the first card and sets -1 after the last; a card that
  // fails to open or has no volume element is skipped.
  while (snd_card_next(&cardIndex) == 0 && cardIndex >= 0)
    if (auto card = Open(cardIndex)) cards.push_back(std::move(card));
  return cards;
}

std::unique_ptr<TAlsaMixerCard> TAlsaMixerCard::Open(int cardIndex) {
  const TSoundSystemMessageScope messages;
  const std::string device = "hw:" + std::to_string(cardIndex);
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
  snd_hctl_t* hctl = nullptr;
  // Non-blocking, so taking in events never waits for the next one.
  if (snd_mixer_attach(mixer, device.c_str()) < 0 || snd_mixer_get_hctl(mixer, device.c_str(), &hctl) < 0 ||
      snd_hctl_nonblock(hctl, 1) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  std::unique_ptr<TAlsaMixerCard> card(new TAlsaMixerCard(mixer, CardName(cardIndex)));
  card->AddElements();
  // A card with no playback-volume element is dropped; the unique_ptr runs the destructor, which
  // closes the mixer.
  if (card->FElements.empty()) return nullptr;
  return card;
}

TAlsaMixerCard::TAlsaMixerCard(snd_mixer_t* mixer, std::string name)
    : FMixer(mixer), FName(std::move(name)) {}

TAlsaMixerCard::~TAlsaMixerCard() {
  // The watching thread is stopped first, because it uses the mixer and the lock; callbacks are
  // then cleared so no later event reaches the TElement objects, which are freed with the card.
  StopWatching();
  std::lock_guard lock(FLock);
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(FMixer); e != nullptr; e = snd_mixer_elem_next(e))
    snd_mixer_elem_set_callback(e, nullptr);
  snd_mixer_close(FMixer);
}

void TAlsaMixerCard::AddElements() {
  std::lock_guard lock(FLock);
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(FMixer); e != nullptr; e = snd_mixer_elem_next(e)) {
    // Only active elements with a playback volume are kept; each gets its TElement as callback
    // data, which ElementEvent reads back.
    if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_playback_volume(e)) continue;
    FElements.push_back(std::make_unique<TElement>(*this, e));
    snd_mixer_elem_set_callback_private(e, FElements.back().get());
    snd_mixer_elem_set_callback(e, &TAlsaMixerCard::ElementEvent);
  }
}

std::string TAlsaMixerCard::Name() { return FName; }

std::vector<TAlsaElement*> TAlsaMixerCard::VolumeElements() {
  std::vector<TAlsaElement*> elements;
  for (const auto& e : FElements) elements.push_back(e.get());
  return elements;
}

void TAlsaMixerCard::SetChangeHandler(TChangeHandler handler) { FHandler = std::move(handler); }

// Called by ALSA inside snd_mixer_handle_events, with the card's lock held.
int TAlsaMixerCard::ElementEvent(snd_mixer_elem_t* elem, unsigned int mask) {
  auto* element = static_cast<TElement*>(snd_mixer_elem_get_callback_private(elem));
  if (element == nullptr) return 0;
  TAlsaMixerCard& card = element->Card();
  // In ALSA the remove mask has every bit set, so it is tested for equality before the value test,
  // which it would also match. A removal cuts off the element and is reported as an info change.
  if (mask == SND_CTL_EVENT_MASK_REMOVE) {
    element->Gone();
    card.FChanges.emplace_back(element, true);
  } else if (mask & (SND_CTL_EVENT_MASK_VALUE | SND_CTL_EVENT_MASK_INFO)) {
    card.FChanges.emplace_back(element, (mask & SND_CTL_EVENT_MASK_INFO) != 0);
  }
  return 0;
}

void TAlsaMixerCard::HandleEvents() {
  if (FFailed) return;
  // If reading events fails, the card is marked failed; Fail queues an info change for every
  // element, so holders read again and get the fallback values.
  if (snd_mixer_handle_events(FMixer) < 0) Fail();
}

void TAlsaMixerCard::Fail() {
  FFailed = true;
  for (const auto& e : FElements) FChanges.emplace_back(e.get(), true);
}

void TAlsaMixerCard::Deliver(std::vector<TChange>& changes) {
  // The changes are cleared even when no handler is set, so they do not pile up.
  if (FHandler)
    for (const auto& [element, infoChanged] : changes) FHandler(*element, infoChanged);
  changes.clear();
}

void TAlsaMixerCard::Refresh() {
  std::vector<TChange> changes;
  {
    std::lock_guard lock(FLock);
    HandleEvents();
    changes.swap(FChanges);
  }
  Deliver(changes);
}

void TAlsaMixerCard::Watch(bool on) {
  if (!on) {
    StopWatching();
    return;
  }
  if (FThread.joinable()) return;
  // The eventfd lets StopWatching wake a poll that otherwise waits with no timeout.
  FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWakeFd < 0) return; // changes then reach the holders only when they read
  FStop = false;
  FThread = std::thread([this, fd = FWakeFd] { Run(fd); });
}

void TAlsaMixerCard::StopWatching() {
  if (!FThread.joinable()) return;
  FStop = true;
  const std::uint64_t one = 1;
  // Writing 1 makes the eventfd readable and wakes poll; FStop is set first, so the thread returns
  // instead of polling again.
  [[maybe_unused]] const auto written = write(FWakeFd, &one, sizeof(one));
  FThread.join();
  close(FWakeFd);
  FWakeFd = -1;
}

void TAlsaMixerCard::Run(int wakeFd) {
  // Slot 0 holds the wake eventfd, and the mixer's descriptors follow from slot 1.
  std::vector<pollfd> fds(1);
  {
    std::lock_guard lock(FLock);
    const int count = snd_mixer_poll_descriptors_count(FMixer);
    if (count <= 0 || FFailed) return;
    fds.resize(static_cast<std::size_t>(count) + 1);
    if (snd_mixer_poll_descriptors(FMixer, fds.data() + 1, static_cast<unsigned>(count)) < 0) return;
  }
  fds[0] = pollfd{wakeFd, POLLIN, 0};
  std::vector<TChange> changes;
  while (!FStop) {
    // An interrupted poll is retried; any other poll error ends the thread without marking the
    // card failed.
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (FStop) return;
    bool stop = false;
    {
      std::lock_guard lock(FLock);
      unsigned short revents = 0;
      if (snd_mixer_poll_descriptors_revents(FMixer, fds.data() + 1, static_cast<unsigned>(fds.size() - 1),
                                             &revents) < 0 ||
          (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        // The card is gone: nothing more will come, and polling on would spin.
        Fail();
        stop = true;
      } else if (revents & POLLIN) {
        HandleEvents();
        stop = FFailed;
      }
      // The queue is swapped out every round, even when only the wake fd fired, and delivered
      // outside the lock as in Refresh.
      changes.swap(FChanges);
    }
    Deliver(changes);
    if (stop) return;
  }
}
