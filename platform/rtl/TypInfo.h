#pragma once
// The class registry and the published properties of each class: what a
// layout may set on an object, how to get and set it, its default and
// whether it is stored. A class registers once, in its own source file:
//
//   namespace {
//   const bool registered = [] {
//     RegisterClassInfo<TKoBevel, TKoObject>("TKoBevel")
//         .Enum("BevelInner", &TKoBevel::BevelInner, &TKoBevel::SetBevelInner, BevelCutNames)
//         .Integer("BevelInnerWidth", &TKoBevel::BevelInnerWidth, &TKoBevel::SetBevelInnerWidth, 1)
//         .Color("BorderColor", &TKoBevel::BorderColor, &TKoBevel::SetBorderColor);
//     return true;
//   }();
//   }
//
// Getters and setters are member functions (of the class or a base) or
// callables taking the object; a setter of nullptr makes the property read
// only. A property given no default is always written; with a default it is
// written only when its value differs. Stored(...) applies to the property
// declared just before it. A class's properties include its ancestors'; a
// redeclared name replaces the ancestor's entry in place.

#include "platform/rtl/Colors.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Persistent.h"

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

class TStringList;

TUNEBARN_DECLARE_EXCEPTION(EFilerError, EStreamError);

enum TPropKind : std::uint8_t {
  pkInteger,
  pkEnumeration,
  pkSet,
  pkBoolean,
  pkFloat,
  pkString,
  pkColor,
  pkComponent,
  pkPersistent,
  pkEvent,
  pkStrings
};

enum TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended };

// Identifiers of an enumeration by ordinal, e.g.
//   inline constexpr const char* BevelCutNames[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
using TIdentNames = std::span<const char* const>;

// ---- Named integer constants -------------------------------------------------

struct TIntConst {
  const char* Name;
  std::int64_t Value;
};

// Names values of the integer type typeName; layouts use the names instead of
// the numbers (colour names go under "TColor"). Registering a type again adds
// to its table.
void RegisterIntegerConsts(std::string_view typeName, std::initializer_list<TIntConst> consts);
// Name lookups compare without regard to case; the first name of a value wins.
bool IdentToInt(std::string_view typeName, std::string_view ident, std::int64_t& value);
bool IntToIdent(std::string_view typeName, std::int64_t value, std::string& ident);

// ---- Property and method descriptors ----------------------------------------

struct TPropInfo {
  std::string Name;
  TPropKind Kind = pkInteger;
  // pkInteger, pkColor: the type whose constant names stand for values.
  std::string TypeName;
  // pkEnumeration, pkSet: the identifiers by ordinal.
  std::vector<std::string> Idents;
  // pkInteger, pkColor: the range of the C++ type behind the property.
  std::int64_t MinValue = 0;
  std::int64_t MaxValue = 0;
  TFloatType FloatType = ftDouble;
  // pkComponent: the class a referenced component must have; pkPersistent:
  // the declared class of the sub-object.
  std::type_index ClassType = typeid(void);
  // pkEvent: the std::function type of the event.
  std::type_index EventType = typeid(void);

  // Defaults by kind; none set means "always written".
  std::optional<std::int64_t> OrdDefault;
  std::optional<long double> FloatDefault;
  std::optional<std::string> StrDefault;

  // Accessors; only those of the property's kind are set, and the setter is
  // empty for a read-only property. Ordinal values are integers, enumeration
  // ordinals, set masks, 0/1 for Booleans and colours.
  std::function<std::int64_t(TPersistent&)> GetOrd;
  std::function<void(TPersistent&, std::int64_t)> SetOrd;
  std::function<long double(TPersistent&)> GetFloat;
  std::function<void(TPersistent&, long double)> SetFloat;
  std::function<std::string(TPersistent&)> GetStr;
  std::function<void(TPersistent&, const std::string&)> SetStr;
  std::function<TComponent*(TPersistent&)> GetComponent;
  // Raises EPropertyError for a component not of ClassType.
  std::function<void(TPersistent&, TComponent*)> SetComponent;
  std::function<TPersistent*(TPersistent&)> GetObject;
  std::function<TStringList*(TPersistent&)> GetStrings;
  std::function<bool(TPersistent&)> EventAssigned;
  // Takes a std::any holding a handler of EventType; an empty std::any clears.
  std::function<void(TPersistent&, const std::any&)> SetEvent;
  // Empty means stored.
  std::function<bool(TPersistent&)> Stored;

  bool ReadOnly() const;
  bool IsStored(TPersistent& instance) const { return !Stored || Stored(instance); }
};

// A handler method of a root class (a form) that layouts bind to events.
struct TMethodInfo {
  std::string Name;
  // The std::function type the handler fits, e.g. typeid(TNotifyEvent).
  std::type_index Signature = typeid(void);
  // A std::any holding that std::function, bound to the given root.
  std::function<std::any(TPersistent& root)> Bind;
};

using TComponentFactory = TComponent* (*)(TComponent* owner);

class TClassInfo {
public:
  TClassInfo(std::string name, std::type_index type, std::optional<std::type_index> parentType,
             TComponentFactory factory, bool (*isInstance)(const TObject*));

  const std::string& Name() const { return FName; }
  std::type_index Type() const { return FType; }
  // nullptr for a class without parent; raises EClassNotFound when the parent
  // class was never registered.
  const TClassInfo* Parent() const;
  // Creates a component of this class; nullptr for classes that cannot be
  // created by name (not components, abstract, or without an owner constructor).
  TComponentFactory Factory() const { return FFactory; }
  bool IsInstance(const TObject* object) const { return object && FIsInstance(object); }
  // True for this class and its registered ancestors.
  bool InheritsFrom(std::string_view className) const;

  // The published properties, ancestors' first.
  std::vector<const TPropInfo*> Properties() const;
  const TPropInfo* FindProperty(std::string_view name) const;
  // Handler methods of this class and its ancestors.
  const TMethodInfo* FindMethod(std::string_view name) const;

  // The class's own declarations, filled by TClassBuilder.
  std::deque<TPropInfo>& OwnProperties() { return FProperties; }
  std::deque<TMethodInfo>& OwnMethods() { return FMethods; }

private:
  std::string FName;
  std::type_index FType;
  std::optional<std::type_index> FParentType;
  TComponentFactory FFactory;
  bool (*FIsInstance)(const TObject*);
  std::deque<TPropInfo> FProperties;
  std::deque<TMethodInfo> FMethods;
};

// ---- The registry ---------------------------------------------------------------

// Registers a class; a second class under the same name (without regard to
// case) raises EFilerError "A class named X already exists".
TClassInfo& RegisterClass(std::unique_ptr<TClassInfo> info);
// nullptr when no class has that name.
const TClassInfo* GetClass(std::string_view name);
// Raises EClassNotFound "Class X not found".
const TClassInfo& FindClass(std::string_view name);
// The registration of exactly this C++ type, or nullptr.
const TClassInfo* ClassInfoOf(std::type_index type);
// The registration of the object's class, or of its most derived registered
// ancestor when its own class is not registered; nullptr when none.
const TClassInfo* ClassInfoOfInstance(const TObject& instance);
// The registered name of a C++ type, else its C++ class name.
std::string ClassNameOf(std::type_index type);

// The published properties of an object's class (see ClassInfoOfInstance),
// ancestors first.
std::vector<const TPropInfo*> GetPropList(const TPersistent& instance);
const TPropInfo* GetPropInfo(const TPersistent& instance, std::string_view name);

// ---- Declaring classes -----------------------------------------------------------

namespace typinfo_detail {

template <class T, class G>
using TPropValue = std::remove_cvref_t<std::invoke_result_t<G, T&>>;

template <class T>
T& As(TPersistent& instance) {
  if (auto* t = dynamic_cast<T*>(&instance)) return *t;
  throw EPropertyError("A " + instance.ClassName() + " has no properties of " + ClassNameOf(typeid(T)));
}

template <class V>
inline constexpr bool IsOrdinalInteger = std::is_integral_v<V> && !std::is_same_v<V, bool> &&
                                         (std::is_signed_v<V> ? sizeof(V) <= 8 : sizeof(V) <= 4);

template <class V>
struct IsStdFunction : std::false_type {};
template <class R, class... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

} // namespace typinfo_detail

template <class T>
class TClassBuilder {
public:
  explicit TClassBuilder(TClassInfo& info) : FInfo(info) {}

  template <class G, class S, class V = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& Integer(std::string name, G getter, S setter,
                         std::type_identity_t<std::optional<V>> def = std::nullopt) {
    AddInteger<V>(std::move(name), pkInteger, "", getter, setter, def);
    return *this;
  }

  // An integer whose values may be named by the constants registered for typeName.
  template <class G, class S, class V = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& IntConsts(std::string name, std::string typeName, G getter, S setter,
                           std::type_identity_t<std::optional<V>> def = std::nullopt) {
    AddInteger<V>(std::move(name), pkInteger, std::move(typeName), getter, setter, def);
    return *this;
  }

  template <class G, class S, class V = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& Color(std::string name, G getter, S setter,
                       std::type_identity_t<std::optional<V>> def = std::nullopt) {
    static_assert(sizeof(V) == 4, "a colour is a 32-bit value");
    AddInteger<V>(std::move(name), pkColor, "TColor", getter, setter, def);
    return *this;
  }

  template <class G, class S, class V = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& Enum(std::string name, G getter, S setter, TIdentNames names,
                      std::type_identity_t<std::optional<V>> def = std::nullopt) {
    static_assert(std::is_enum_v<V>, "Enum needs an enumeration type");
    TPropInfo& p = Add(std::move(name), pkEnumeration);
    p.Idents.assign(names.begin(), names.end());
    p.GetOrd = [getter](TPersistent& o) {
      return static_cast<std::int64_t>(std::invoke(getter, typinfo_detail::As<T>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetOrd = [setter](TPersistent& o, std::int64_t v) {
        std::invoke(setter, typinfo_detail::As<T>(o), static_cast<V>(v));
      };
    if (def) p.OrdDefault = static_cast<std::int64_t>(*def);
    return *this;
  }

  // V is a TSet<E>; names are the identifiers of E.
  template <class G, class S, class V = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& Set(std::string name, G getter, S setter, TIdentNames names,
                     std::type_identity_t<std::optional<V>> def = std::nullopt) {
    TPropInfo& p = Add(std::move(name), pkSet);
    p.Idents.assign(names.begin(), names.end());
    p.GetOrd = [getter](TPersistent& o) {
      return static_cast<std::int64_t>(std::invoke(getter, typinfo_detail::As<T>(o)).Mask());
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetOrd = [setter](TPersistent& o, std::int64_t v) {
        std::invoke(setter, typinfo_detail::As<T>(o), V::FromMask(static_cast<std::uint64_t>(v)));
      };
    if (def) p.OrdDefault = static_cast<std::int64_t>(def->Mask());
    return *this;
  }

  template <class G, class S>
  TClassBuilder& Bool(std::string name, G getter, S setter, std::optional<bool> def = std::nullopt) {
    static_assert(std::is_same_v<typinfo_detail::TPropValue<T, G>, bool>, "Bool needs a bool getter");
    TPropInfo& p = Add(std::move(name), pkBoolean);
    p.GetOrd = [getter](TPersistent& o) -> std::int64_t {
      return std::invoke(getter, typinfo_detail::As<T>(o)) ? 1 : 0;
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetOrd = [setter](TPersistent& o, std::int64_t v) {
        std::invoke(setter, typinfo_detail::As<T>(o), v != 0);
      };
    if (def) p.OrdDefault = *def ? 1 : 0;
    return *this;
  }

  template <class G, class S, class V = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& Float(std::string name, G getter, S setter,
                       std::type_identity_t<std::optional<V>> def = std::nullopt) {
    static_assert(std::is_floating_point_v<V>, "Float needs a floating-point getter");
    TPropInfo& p = Add(std::move(name), pkFloat);
    p.FloatType = std::is_same_v<V, float> ? ftSingle : std::is_same_v<V, double> ? ftDouble : ftExtended;
    p.GetFloat = [getter](TPersistent& o) {
      return static_cast<long double>(std::invoke(getter, typinfo_detail::As<T>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetFloat = [setter](TPersistent& o, long double v) {
        std::invoke(setter, typinfo_detail::As<T>(o), static_cast<V>(v));
      };
    if (def) p.FloatDefault = static_cast<long double>(*def);
    return *this;
  }

  template <class G, class S>
  TClassBuilder& String(std::string name, G getter, S setter, std::optional<std::string> def = std::nullopt) {
    static_assert(std::is_convertible_v<typinfo_detail::TPropValue<T, G>, std::string>,
                  "String needs a string getter");
    TPropInfo& p = Add(std::move(name), pkString);
    p.GetStr = [getter](TPersistent& o) {
      return std::string(std::invoke(getter, typinfo_detail::As<T>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetStr = [setter](TPersistent& o, const std::string& v) {
        std::invoke(setter, typinfo_detail::As<T>(o), v);
      };
    p.StrDefault = std::move(def);
    return *this;
  }

  // A link to another component (not owned); written by the component's name.
  template <class G, class S, class V = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& Component(std::string name, G getter, S setter) {
    using Target = std::remove_pointer_t<V>;
    static_assert(std::is_pointer_v<V> && std::is_base_of_v<TComponent, Target>,
                  "Component needs a getter returning a component pointer");
    TPropInfo& p = Add(std::move(name), pkComponent);
    p.ClassType = typeid(Target);
    p.GetComponent = [getter](TPersistent& o) -> TComponent* {
      return std::invoke(getter, typinfo_detail::As<T>(o));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetComponent = [setter](TPersistent& o, TComponent* c) {
        auto* target = dynamic_cast<Target*>(c);
        if (c && !target) throw EPropertyError(c->Name() + " is not a " + ClassNameOf(typeid(Target)));
        std::invoke(setter, typinfo_detail::As<T>(o), target);
      };
    return *this;
  }

  // An owned sub-object whose own properties are written as "Name.Prop".
  template <class G, class V = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& Persistent(std::string name, G getter) {
    static_assert(std::is_pointer_v<V> && std::is_base_of_v<TPersistent, std::remove_pointer_t<V>>,
                  "Persistent needs a getter returning a TPersistent pointer");
    TPropInfo& p = Add(std::move(name), pkPersistent);
    p.ClassType = typeid(std::remove_pointer_t<V>);
    p.GetObject = [getter](TPersistent& o) -> TPersistent* {
      return std::invoke(getter, typinfo_detail::As<T>(o));
    };
    return *this;
  }

  // An owned string list, written as "Name.Strings = ( ... )" when not empty.
  template <class G>
  TClassBuilder& Strings(std::string name, G getter) {
    static_assert(std::is_same_v<typinfo_detail::TPropValue<T, G>, TStringList*>,
                  "Strings needs a getter returning TStringList*");
    TPropInfo& p = Add(std::move(name), pkStrings);
    p.GetStrings = [getter](TPersistent& o) { return std::invoke(getter, typinfo_detail::As<T>(o)); };
    return *this;
  }

  // An event held in a public std::function member (of the class or a base).
  template <class C, class E>
  TClassBuilder& Event(std::string name, E C::*member) {
    static_assert(std::is_base_of_v<C, T> && typinfo_detail::IsStdFunction<E>::value,
                  "Event needs a std::function member");
    return Event(
        std::move(name), [member](T& t) -> const E& { return t.*member; },
        [member](T& t, E e) { t.*member = std::move(e); });
  }

  // An event behind a getter and a setter.
  template <class G, class S, class E = typinfo_detail::TPropValue<T, G>>
  TClassBuilder& Event(std::string name, G getter, S setter) {
    static_assert(typinfo_detail::IsStdFunction<E>::value, "an event is a std::function");
    TPropInfo& p = Add(std::move(name), pkEvent);
    p.EventType = typeid(E);
    p.EventAssigned = [getter](TPersistent& o) {
      return static_cast<bool>(std::invoke(getter, typinfo_detail::As<T>(o)));
    };
    p.SetEvent = [setter](TPersistent& o, const std::any& handler) {
      std::invoke(setter, typinfo_detail::As<T>(o), handler.has_value() ? std::any_cast<E>(handler) : E{});
    };
    return *this;
  }

  // A handler that layouts may bind to events by name (on a root class).
  template <class C, class R, class... A>
  TClassBuilder& Method(std::string name, R (C::*method)(A...)) {
    return AddMethod<R, A...>(std::move(name), method);
  }
  template <class C, class R, class... A>
  TClassBuilder& Method(std::string name, R (C::*method)(A...) const) {
    return AddMethod<R, A...>(std::move(name), method);
  }

  // Whether the property declared last is written: a constant or a predicate
  // over the object.
  TClassBuilder& Stored(bool stored) {
    Last().Stored = [stored](TPersistent&) { return stored; };
    return *this;
  }
  template <class P>
  TClassBuilder& Stored(P predicate) {
    Last().Stored = [predicate](TPersistent& o) {
      return static_cast<bool>(std::invoke(predicate, typinfo_detail::As<T>(o)));
    };
    return *this;
  }

  TClassInfo& Info() { return FInfo; }

private:
  TPropInfo& Add(std::string name, TPropKind kind) {
    TPropInfo& p = FInfo.OwnProperties().emplace_back();
    p.Name = std::move(name);
    p.Kind = kind;
    return p;
  }

  TPropInfo& Last() {
    if (FInfo.OwnProperties().empty())
      throw EPropertyError("Stored needs a property of " + FInfo.Name() + " declared before it");
    return FInfo.OwnProperties().back();
  }

  template <class V, class G, class S>
  void AddInteger(std::string name, TPropKind kind, std::string typeName, G getter, S setter,
                  const std::optional<V>& def) {
    static_assert(typinfo_detail::IsOrdinalInteger<V>, "an integer property needs an integer getter");
    TPropInfo& p = Add(std::move(name), kind);
    p.TypeName = std::move(typeName);
    p.MinValue = static_cast<std::int64_t>(std::numeric_limits<V>::min());
    p.MaxValue = static_cast<std::int64_t>(std::numeric_limits<V>::max());
    p.GetOrd = [getter](TPersistent& o) {
      return static_cast<std::int64_t>(std::invoke(getter, typinfo_detail::As<T>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetOrd = [setter](TPersistent& o, std::int64_t v) {
        std::invoke(setter, typinfo_detail::As<T>(o), static_cast<V>(v));
      };
    if (def) p.OrdDefault = static_cast<std::int64_t>(*def);
  }

  template <class R, class... A, class M>
  TClassBuilder& AddMethod(std::string name, M method) {
    using E = std::function<R(A...)>;
    TMethodInfo& m = FInfo.OwnMethods().emplace_back();
    m.Name = std::move(name);
    m.Signature = typeid(E);
    m.Bind = [method](TPersistent& root) -> std::any {
      T* self = &typinfo_detail::As<T>(root);
      return std::any(
          E([self, method](A... args) -> R { return (self->*method)(std::forward<A>(args)...); }));
    };
    return *this;
  }

  TClassInfo& FInfo;
};

template <class T, class Parent>
std::unique_ptr<TClassInfo> MakeClassInfo(std::string name) {
  static_assert(std::is_base_of_v<TPersistent, T>, "registered classes derive from TPersistent");
  std::optional<std::type_index> parentType;
  if constexpr (!std::is_void_v<Parent>) {
    static_assert(std::is_base_of_v<Parent, T> && !std::is_same_v<Parent, T>,
                  "the parent must be a base of the class");
    parentType = typeid(Parent);
  }
  TComponentFactory factory = nullptr;
  if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                std::is_constructible_v<T, TComponent*>)
    factory = [](TComponent* owner) -> TComponent* { return new T(owner); };
  return std::make_unique<TClassInfo>(std::move(name), typeid(T), parentType, factory,
                                      [](const TObject* o) { return dynamic_cast<const T*>(o) != nullptr; });
}

// Registers T under name with Parent as the registered ancestor whose
// properties it inherits, and returns a builder for its declarations.
template <class T, class Parent>
TClassBuilder<T> RegisterClassInfo(std::string name) {
  return TClassBuilder<T>(RegisterClass(MakeClassInfo<T, Parent>(std::move(name))));
}
