/*
 * Keeps a two-way link between observers and observables: an observer points back to the single
 * observable it is attached to, and that observable's vector holds it. AddObserver, RemoveObserver
 * and both destructors update both sides together, so neither side is left pointing at the other
 * after a detach. Lock counts on either side stop notifications without detaching anything.
 */
#include "audio/KoObsrv.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

TKoObserver::~TKoObserver() {
  if (FObservable) FObservable->RemoveObserver(this);
}

void TKoObserver::Update(void* data) {
  if (FLockCount == 0 && OnNotify) OnNotify(this, data);
}

void TKoObserver::Unlock() {
  if (FLockCount > 0) --FLockCount;
}

TKoObservable::~TKoObservable() {
  // Only the back-pointers are cleared. RemoveObserver is not used here, so no search runs, and an
  // observer that outlives this observable finds nullptr and does not call back into it.
  while (!FObservers.empty()) {
    FObservers.back()->FObservable = nullptr;
    FObservers.pop_back();
  }
}

void TKoObservable::AddObserver(TKoObserver* observer) {
  if (observer == nullptr) return;
  // Detaching first keeps an observer in at most one list. Adding an observer to the observable it
  // is already on removes it and appends it again, so it moves to the end and is notified first.
  if (observer->FObservable) observer->FObservable->RemoveObserver(observer);
  FObservers.push_back(observer);
  observer->FObservable = this;
}

void TKoObservable::RemoveObserver(TKoObserver* observer) {
  // The back-pointer test makes removing a stranger a no-op, even when the observer is attached
  // elsewhere.
  if (observer == nullptr || observer->FObservable != this) return;
  const auto it = std::find(FObservers.begin(), FObservers.end(), observer);
  if (it != FObservers.end()) FObservers.erase(it);
  observer->FObservable = nullptr;
}

void TKoObservable::Notify(void* data) {
  if (FLockCount != 0) return;
  // An observer may detach itself or others: walk down and re-check the bound.
  for (std::size_t i = FObservers.size(); i > 0; --i) {
    if (i > FObservers.size()) continue;
    FObservers[i - 1]->Update(data);
  }
}

void TKoObservable::Unlock() {
  if (FLockCount > 0) --FLockCount;
}

TKoObserver* TKoObservable::Observers(std::int32_t index) const {
  if (index < 0 || index >= ObserverCount()) throw EListError(Format(SListIndexError, index));
  return FObservers[static_cast<std::size_t>(index)];
}
