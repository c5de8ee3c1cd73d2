/*
 * Gives every object a class name and a class test that ignores case, a default Assign and
 * AssignTo pair that raises EAssignError, and a per-object list that maps event names to handler
 * names.
 */
#include "platform/rtl/Persistent.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

std::string CppClassName(std::type_index type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  // Falls back to the raw type name when demangling fails. Example: "ns::TFoo<ns::TBar>" cuts at
  // '<', the last "::" before it is found, and the result is "TFoo<ns::TBar>".
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Drop the scopes in front of the class name, not those inside template arguments.
  const std::size_t end = std::min(name.find('<'), name.size());
  const std::size_t scope = name.rfind("::", end);
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

std::string TObject::ClassName() const { return ClassNameOf(typeid(*this)); }

bool TObject::InheritsFrom(std::string_view className) const {
  // A registry lookup follows only when the names differ; an unregistered name gives false.
  if (SameText(ClassName(), className)) return true;
  const TClassInfo* info = GetClass(className);
  return info && info->IsInstance(this);
}

void TPersistent::Assign(TPersistent* source) {
  if (source) source->AssignTo(this);
  else throw EAssignError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) {
  throw EAssignError("Cannot assign a " + ClassName() + " to a " + (dest ? dest->ClassName() : "nil"));
}

void TPersistent::DefineProperties(TFiler&) {}

std::string TPersistent::BoundHandler(std::string_view eventName) const {
  for (const auto& [event, handler] : FBoundHandlers)
    if (SameText(event, eventName)) return handler;
  return {};
}

void TPersistent::SetBoundHandler(std::string_view eventName, std::string handlerName) {
  const auto it = std::find_if(FBoundHandlers.begin(), FBoundHandlers.end(),
                               [&](const auto& entry) { return SameText(entry.first, eventName); });
  // Names match without case, so "OnClick" and "onclick" share one entry, and the first spelling
  // stored is kept.
  if (handlerName.empty()) {
    if (it != FBoundHandlers.end()) FBoundHandlers.erase(it);
  } else if (it != FBoundHandlers.end()) {
    it->second = std::move(handlerName);
  } else {
    FBoundHandlers.emplace_back(std::string(eventName), std::move(handlerName));
  }
}
