#pragma once
// Components: named objects owned by another component and freed with it.
// Links between components never own; a component that keeps a pointer to
// another calls FreeNotification on it and clears the pointer when it gets
// Notification(that, opRemove).
//
// The notices of a component's destruction are sent from TComponent's
// destructor, when the parts of the dying component's own class are already
// gone: a Notification handler may compare the pointer it gets but must not
// call into that component. A class whose own Notification must see its
// owned components go calls DestroyComponents() in its destructor.

#include "platform/rtl/Persistent.h"
#include "platform/rtl/TSet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum TOperation : std::uint8_t { opInsert, opRemove };

enum TComponentStateItem : std::uint8_t {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups
};
using TComponentState = TSet<TComponentStateItem>;

using TGetChildProc = std::function<void(TComponent* child)>;

class TComponent : public TPersistent {
public:
  // Inserts the new component into owner (when given).
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // A valid identifier or empty, unique among the owner's components without
  // regard to case; raises EComponentError otherwise.
  virtual void SetName(const std::string& value);
  std::int32_t Tag() const { return FTag; }
  void SetTag(std::int32_t value) { FTag = value; }

  // Where a component without a place of its own (no published Left, say a
  // non-visual one) sits on its form while the form is designed: Left in
  // the low and Top in the high 16 bits, each signed. Layouts read and
  // write it as that component's Left and Top.
  std::int32_t DesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(std::int32_t value) { FDesignInfo = value; }
  std::int32_t DesignLeft() const { return static_cast<std::int16_t>(FDesignInfo & 0xFFFF); }
  std::int32_t DesignTop() const { return static_cast<std::int16_t>(static_cast<std::uint32_t>(FDesignInfo) >> 16); }
  void SetDesignPos(std::int32_t left, std::int32_t top);

  // The owned components, in the order they were inserted.
  std::int32_t ComponentCount() const { return static_cast<std::int32_t>(FComponents.size()); }
  // Raises EListError for an index out of range.
  TComponent* Components(std::int32_t index) const;
  // The index of this component in its owner's list, -1 without owner.
  std::int32_t ComponentIndex() const;
  // The owned component with that name (without regard to case), or nullptr.
  TComponent* FindComponent(std::string_view name) const;
  // Takes component over from its previous owner; its name must be unique here.
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees the owned components, last first.
  void DestroyComponents();

  // Asks for Notification(component, opRemove) when component is destroyed,
  // and tells component the same of this one.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  // Told to the owner and, through it, to every owned component when a
  // component is inserted into or removed from the owner, and to the free
  // notification listeners of a component being destroyed. Overrides call
  // the inherited one, which passes the notice on to the owned components.
  virtual void Notification(TComponent* component, TOperation operation);

  TComponentState ComponentState() const { return FComponentState; }
  // Marks this component and its owned components as being destroyed.
  void Destroying();
  // Called once a layout has been read and its references fixed up; clears
  // csLoading.
  virtual void Loaded();

  // For components that sit inside another one (controls in their parent).
  // A layout reader passes the enclosing object to SetParentComponent; a
  // layout writer asks GetChildren for the components to write inside this
  // one (the root itself also writes its owned components without parent).
  virtual void SetParentComponent(TComponent* parent);
  virtual TComponent* GetParentComponent() const;
  virtual bool HasParent() const;
  virtual void GetChildren(const TGetChildProc& proc, TComponent* root);

protected:
  // Sets or clears csDesigning here and in every owned component.
  virtual void SetDesigning(bool value);

private:
  friend class TLayoutReader;
  friend class TLayoutWriter;

  void Include(TComponentStateItem item) { FComponentState.Include(item); }
  void Exclude(TComponentStateItem item) { FComponentState.Exclude(item); }
  void ValidateName(const std::string& newName) const;
  // Sends a notice to every owned component, coping with the list changing.
  void NotifyOwned(TComponent* component, TOperation operation);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::int32_t FTag = 0;
  std::int32_t FDesignInfo = 0;
  TComponentState FComponentState;
  std::vector<TComponent*> FComponents;
  // Components linked by FreeNotification, in either direction.
  std::vector<TComponent*> FFreeNotifies;
};

// True for a name made of ASCII letters, digits and '_' not starting with a digit.
bool IsValidIdent(std::string_view name);
