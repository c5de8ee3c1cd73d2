/*
 * Implements ownership and free notification between components. An owner keeps its owned
 * components in FComponents and frees them when it is destroyed; each component points back
 * through FOwner and takes itself out of its owner's list as it dies. FreeNotification links two
 * components in both FFreeNotifies lists, so either destructor can unlink and tell the other.
 * Notification fans out through NotifyOwned to the whole owned tree, and Destroying and
 * SetDesigning push their state flags down that same tree.
 */
#include "platform/rtl/Component.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace {

// Only ASCII letters count; the test does not depend on the locale.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Removes only the first match and ignores an item that is absent.
void EraseOne(std::vector<TComponent*>& list, TComponent* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

} // namespace

bool IsValidIdent(std::string_view name) {
  return !name.empty() && IsIdentStart(name[0]) && std::all_of(name.begin(), name.end(), IsIdentChar);
}

TComponent::TComponent(TComponent* owner) {
  // The owner and its components are told opInsert while only the TComponent part of this object
  // exists, so virtual calls on it reach TComponent's versions.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // The whole subtree is marked csDestroying before any notice goes out.
  Destroying();
  // Each listener is unlinked before it is told, so a handler that does not
  // call the inherited Notification cannot keep the loop going.
  while (!FFreeNotifies.empty()) {
    TComponent* listener = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // The pop removed the listener from this list; this line removes this component from the
    // listener's list, so neither side keeps a dangling pointer.
    EraseOne(listener->FFreeNotifies, this);
    listener->Notification(this, opRemove);
  }
  // Each child's destructor calls RemoveComponent on this component, so this one is told opRemove
  // for every child while only its TComponent part is left.
  DestroyComponents();
  // This sends opRemove to the owner and, through it, to the owner's other components.
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::ValidateName(const std::string& newName) const {
  if (!newName.empty() && !IsValidIdent(newName))
    throw EComponentError("'" + newName + "' is not a valid component name");
  // Empty names are never checked for clashes, so any number of unnamed components can share an
  // owner.
  if (!FOwner || newName.empty()) return;
  // A change of case only is no clash with itself.
  const TComponent* other = FOwner->FindComponent(newName);
  if (other && other != this) throw EComponentError("A component named " + newName + " already exists");
}

void TComponent::SetName(const std::string& value) {
  // The comparison is exact, so a change of case alone still passes through ValidateName.
  if (value == FName) return;
  ValidateName(value);
  FName = value;
}

TComponent* TComponent::Components(std::int32_t index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(Format(SListIndexError, index));
  return FComponents[static_cast<std::size_t>(index)];
}

std::int32_t TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto& list = FOwner->FComponents;
  // FOwner is set only while this component is in the owner's list, so the search finds it.
  return static_cast<std::int32_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  // Inserting a component into the owner it already has does nothing.
  if (!component || component->FOwner == this) return;
  // An ownership cycle would free a component twice.
  for (const TComponent* o = this; o; o = o->FOwner)
    if (o == component) throw EComponentError("A component cannot own itself or its owner");
  // The name is checked before the component leaves its old owner, so a throw leaves it where it
  // was.
  if (!component->FName.empty() && FindComponent(component->FName))
    throw EComponentError("A component named " + component->FName + " already exists");
  // Detaching sends opRemove through the old owner before opInsert is sent here.
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  FComponents.push_back(component);
  component->FOwner = this;
  // A component that joins an owner being designed takes csDesigning for its whole subtree.
  if (FComponentState.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->FOwner != this) return;
  // The notice is sent while the component is still in the list, so it receives its own opRemove
  // as well.
  Notification(component, opRemove);
  EraseOne(FComponents, component);
  component->FOwner = nullptr;
}

// Components are freed last first, and each freed one sends opRemove through this owner.
void TComponent::DestroyComponents() {
  // Each component removes itself from the list when it is freed.
  while (!FComponents.empty()) delete FComponents.back();
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  // Both lists are always changed together, so finding component here means the pair is already
  // linked both ways.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) != FFreeNotifies.end()) return;
  FFreeNotifies.push_back(component);
  component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  EraseOne(FFreeNotifies, component);
  EraseOne(component->FFreeNotifies, this);
}

void TComponent::NotifyOwned(TComponent* component, TOperation operation) {
  // A handler may free components: walk down and re-check the bound.
  for (std::size_t i = FComponents.size(); i > 0; --i) {
    // A handler may have freed several components. If the list shrinks from 3 to 1 at i = 3, then
    // i = 2 is skipped and i = 1 is still visited.
    if (i > FComponents.size()) continue;
    FComponents[i - 1]->Notification(component, operation);
  }
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // Dropping the link first means a component that is going away is not told about again later.
  if (operation == opRemove) RemoveFreeNotification(component);
  NotifyOwned(component, operation);
}

void TComponent::Destroying() {
  // The guard stops this and its subtree from being marked again once destruction has begun.
  if (FComponentState.Contains(csDestroying)) return;
  Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::Loaded() { Exclude(csLoading); }

void TComponent::SetParentComponent(TComponent*) {}

TComponent* TComponent::GetParentComponent() const { return nullptr; }

bool TComponent::HasParent() const { return false; }

void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}

void TComponent::SetDesignPos(std::int32_t left, std::int32_t top) {
  // Each value is truncated to 16 bits; left -1 and top 2 give 0x0002FFFF, which DesignLeft and
  // DesignTop read back as -1 and 2.
  const auto bits = static_cast<std::uint32_t>(static_cast<std::uint16_t>(left)) |
                    (static_cast<std::uint32_t>(static_cast<std::uint16_t>(top)) << 16);
  FDesignInfo = static_cast<std::int32_t>(bits);
}

void TComponent::SetDesigning(bool value) {
  if (value) Include(csDesigning);
  else Exclude(csDesigning);
  // Recurses through the whole owned subtree.
  for (TComponent* c : FComponents) c->SetDesigning(value);
}
