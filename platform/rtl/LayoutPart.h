#pragma once
// The components a form's code needs from its layout, found by name: a
// layout that lacks one (or has it of another class) fails at once, with
// the name, rather than at the first use of a null pointer.

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"

#include <string>

// The component named name that owner owns, as a T; raises EComponentError
// when there is none of that name and class.
template <class T>
T* LayoutPart(const TComponent& owner, const char* name) {
  auto* part = dynamic_cast<T*>(owner.FindComponent(name));
  if (part == nullptr) throw EComponentError("The layout of " + owner.ClassName() + " lacks " + name);
  return part;
}
