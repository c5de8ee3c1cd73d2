#pragma once
// Observers: an observable tells each attached observer of a change, the
// last attached first. Either side may be destroyed first; the other is
// detached.

#include "platform/rtl/Persistent.h"

#include <cstdint>
#include <functional>
#include <vector>

class TKoObservable;

using TKoObserverNotifyEvent = std::function<void(TObject* Sender, void* Data)>;

class TKoObserver : public TObject {
public:
  TKoObserver() = default;
  // Detaches from the observable.
  ~TKoObserver() override;
  TKoObserver(const TKoObserver&) = delete;
  TKoObserver& operator=(const TKoObserver&) = delete;

  // OnNotify, unless locked.
  virtual void Update(void* data);

  void Lock() { ++FLockCount; }
  // An Unlock without a matching Lock is ignored, so that it cannot leave
  // the observer locked after the next Lock/Unlock pair.
  void Unlock();
  bool IsLocked() const { return FLockCount != 0; }

  // nullptr when not attached.
  TKoObservable* Observable() const { return FObservable; }

  TKoObserverNotifyEvent OnNotify;

private:
  friend class TKoObservable;

  TKoObservable* FObservable = nullptr;
  std::int32_t FLockCount = 0;
};

class TKoObservable : public TObject {
public:
  TKoObservable() = default;
  // Detaches the observers, the last first.
  ~TKoObservable() override;
  TKoObservable(const TKoObservable&) = delete;
  TKoObservable& operator=(const TKoObservable&) = delete;

  // Moves observer here from whichever observable it is attached to and
  // appends it; nil is ignored.
  void AddObserver(TKoObserver* observer);
  // Only an observer attached here is removed.
  void RemoveObserver(TKoObserver* observer);
  // Update(data) of every observer, the last first, unless locked. An
  // observer may detach itself or others meanwhile.
  void Notify(void* data);

  void Lock() { ++FLockCount; }
  // An Unlock without a matching Lock is ignored.
  void Unlock();
  bool IsLocked() const { return FLockCount != 0; }

  std::int32_t ObserverCount() const { return static_cast<std::int32_t>(FObservers.size()); }
  // Raises EListError for an index out of range.
  TKoObserver* Observers(std::int32_t index) const;

private:
  std::vector<TKoObserver*> FObservers;
  std::int32_t FLockCount = 0;
};
