#pragma once
// A reference from one component (the holder) to another (the target) that
// never dangles: setting it hooks the free notices both ways and unhooks
// the previous target, and the holder's Notification clears it when the
// target goes. A member of the holder:
//
//   TComponentLink<TImageList> FImages{this};
//   void SetImages(TImageList* value) { FImages.Set(value); }
//   void Notification(TComponent* c, TOperation op) override {
//     TBase::Notification(c, op);
//     if (FImages.Removed(c, op)) ...react...;
//   }
//
// Free notices are one per pair of components: a holder that links the same
// target through two members loses the notices when it unlinks one of them.

#include "platform/rtl/Component.h"

template <class T>
class TComponentLink {
public:
  explicit TComponentLink(TComponent* holder) : FHolder(holder) {}
  TComponentLink(const TComponentLink&) = delete;
  TComponentLink& operator=(const TComponentLink&) = delete;

  T* Get() const { return FTarget; }
  operator T*() const { return FTarget; }
  T* operator->() const { return FTarget; }

  // Links to target (nullptr unlinks); false when it already was the target.
  bool Set(T* target) {
    if (target == FTarget) return false;
    if (FTarget != nullptr) static_cast<TComponent*>(FTarget)->RemoveFreeNotification(FHolder);
    FTarget = target;
    if (FTarget != nullptr) static_cast<TComponent*>(FTarget)->FreeNotification(FHolder);
    return true;
  }

  // For the holder's Notification: clears the link when component, its
  // target, is being removed, and then answers true. The target may be half
  // destroyed by then: compare it, never call into it.
  bool Removed(const TComponent* component, TOperation operation) {
    if (operation != opRemove || FTarget == nullptr || component != static_cast<TComponent*>(FTarget))
      return false;
    FTarget = nullptr;
    return true;
  }

private:
  TComponent* const FHolder;
  T* FTarget = nullptr;
};
