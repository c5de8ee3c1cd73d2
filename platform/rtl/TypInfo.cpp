/*
 * Keeps one registry of class descriptions and named integer constants, built on first use and
 * guarded by one recursive mutex, and implements the TClassInfo lookups on top of it. Registering
 * stores each description under its name, compared without regard to case, and under its C++ type.
 * A lookup by instance uses the exact type when it is registered. Otherwise it scans every class,
 * keeps the deepest one the object belongs to, and caches that answer per dynamic type. Parents
 * are resolved through the registry by type at each step, so every walk up a chain asks the
 * registry again.
 */
#include "platform/rtl/TypInfo.h"

#include "platform/rtl/StrUtils.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Consts keeps registration order, so IntToIdent returns the first name registered for a value.
struct TIntConstTable {
  std::string TypeName;
  std::vector<std::pair<std::string, std::int64_t>> Consts;
};

// Classes register from static initialisers of many units, so the registry
// is created on first use and guarded for late registrations.
class TClassRegistry {
public:
  // Seeds the root classes so other units can name them as parents; Tag gets default 0, so it is
  // written only when non-zero.
  TClassRegistry() {
    Insert(MakeClassInfo<TPersistent, void>("TPersistent"));
    TClassBuilder<TComponent>(Insert(MakeClassInfo<TComponent, TPersistent>("TComponent")))
        .Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0);
  }

  // The duplicate check is a linear, case-insensitive scan. The returned reference stays valid
  // because the unique_ptr keeps the TClassInfo at a fixed address.
  TClassInfo& Insert(std::unique_ptr<TClassInfo> info) {
    std::lock_guard lock(FMutex);
    for (const auto& c : FClasses)
      if (SameText(c->Name(), info->Name()))
        throw EFilerError("A class named " + info->Name() + " already exists");
    TClassInfo& result = *info;
    FByType.emplace(info->Type(), &result);
    // A new class can be a deeper match than a cached answer, including a cached nullptr, so the
    // whole cache is dropped.
    FNearest.clear();
    FClasses.push_back(std::move(info));
    return result;
  }

  const TClassInfo* ByName(std::string_view name) {
    std::lock_guard lock(FMutex);
    for (const auto& c : FClasses)
      if (SameText(c->Name(), name)) return c.get();
    return nullptr;
  }

  const TClassInfo* ByType(std::type_index type) {
    std::lock_guard lock(FMutex);
    const auto it = FByType.find(type);
    return it == FByType.end() ? nullptr : it->second;
  }

  // The registration of the object's class or, for a class that is not
  // registered itself, of its most derived registered ancestor.
  const TClassInfo* Nearest(const TObject& object) {
    // typeid on a reference to a polymorphic object yields its dynamic type, which is the key for
    // both maps.
    const std::type_index type = typeid(object);
    std::lock_guard lock(FMutex);
    if (const auto it = FByType.find(type); it != FByType.end()) return it->second;
    if (const auto it = FNearest.find(type); it != FNearest.end()) return it->second;
    const TClassInfo* best = nullptr;
    std::size_t bestDepth = 0;
    for (const auto& c : FClasses) {
      if (!c->IsInstance(&object)) continue;
      std::size_t depth = 0;
      // Depth counts the class itself: TPersistent is 1 and TComponent is 2. Parent() locks the
      // same mutex again from this thread, and may raise EClassNotFound, in which case nothing is
      // cached.
      for (const TClassInfo* a = c.get(); a; a = a->Parent()) ++depth;
      // Strictly greater, so among equally deep matches the earliest registered one wins.
      if (depth > bestDepth) {
        best = c.get();
        bestDepth = depth;
      }
    }
    // A miss is cached as nullptr too, until the next Insert clears the cache.
    FNearest[type] = best;
    return best;
  }

  void AddConsts(std::string_view typeName, std::initializer_list<TIntConst> consts) {
    std::lock_guard lock(FMutex);
    TIntConstTable* table = FindTable(typeName);
    // A deque, so FindTable's pointers to existing tables survive this append.
    if (!table) table = &FConstTables.emplace_back(TIntConstTable{std::string(typeName), {}});
    // Registering a type again appends; a name given twice keeps its first value for IdentToInt.
    for (const TIntConst& c : consts) table->Consts.emplace_back(c.Name, c.Value);
  }

  bool IdentToInt(std::string_view typeName, std::string_view ident, std::int64_t& value) {
    std::lock_guard lock(FMutex);
    if (const TIntConstTable* table = FindTable(typeName))
      for (const auto& [name, v] : table->Consts)
        if (SameText(name, ident)) {
          value = v;
          return true;
        }
    return false;
  }

  bool IntToIdent(std::string_view typeName, std::int64_t value, std::string& ident) {
    std::lock_guard lock(FMutex);
    if (const TIntConstTable* table = FindTable(typeName))
      for (const auto& [name, v] : table->Consts)
        if (v == value) {
          ident = name;
          return true;
        }
    return false;
  }

private:
  TIntConstTable* FindTable(std::string_view typeName) {
    for (TIntConstTable& t : FConstTables)
      if (SameText(t.TypeName, typeName)) return &t;
    return nullptr;
  }

  // Recursive: resolving a parent while searching asks the registry again.
  std::recursive_mutex FMutex;
  std::vector<std::unique_ptr<TClassInfo>> FClasses;
  std::unordered_map<std::type_index, TClassInfo*> FByType;
  std::unordered_map<std::type_index, const TClassInfo*> FNearest;
  std::deque<TIntConstTable> FConstTables;
};

TClassRegistry& Registry() {
  static TClassRegistry registry;
  return registry;
}

} // namespace

void RegisterIntegerConsts(std::string_view typeName, std::initializer_list<TIntConst> consts) {
  Registry().AddConsts(typeName, consts);
}

bool IdentToInt(std::string_view typeName, std::string_view ident, std::int64_t& value) {
  // An empty type name answers false without consulting any table.
  return !typeName.empty() && Registry().IdentToInt(typeName, ident, value);
}

bool IntToIdent(std::string_view typeName, std::int64_t value, std::string& ident) {
  return !typeName.empty() && Registry().IntToIdent(typeName, value, ident);
}

bool TPropInfo::ReadOnly() const {
  switch (Kind) {
    // Ordinal kinds (integer, enumeration, set, Boolean and colour) fall to the default case and
    // are read only when SetOrd is empty.
    case pkFloat: return !SetFloat;
    case pkString: return !SetStr;
    case pkComponent: return !SetComponent;
    case pkEvent: return !SetEvent;
    // Sub-objects and string lists are changed in place.
    case pkPersistent:
    case pkStrings: return false;
    default: return !SetOrd;
  }
}

TClassInfo::TClassInfo(std::string name, std::type_index type, std::optional<std::type_index> parentType,
                       TComponentFactory factory, bool (*isInstance)(const TObject*))
    : FName(std::move(name)), FType(type), FParentType(parentType), FFactory(factory),
      FIsInstance(isInstance) {}

const TClassInfo* TClassInfo::Parent() const {
  // Any chain walk (InheritsFrom, Properties, FindProperty, FindMethod) can therefore raise
  // EClassNotFound when an ancestor is unregistered.
  if (!FParentType) return nullptr;
  // Parents are looked up late: units register in no particular order.
  const TClassInfo* parent = Registry().ByType(*FParentType);
  if (!parent) throw EClassNotFound("Class " + CppClassName(*FParentType) + " not found");
  return parent;
}

bool TClassInfo::InheritsFrom(std::string_view className) const {
  for (const TClassInfo* c = this; c; c = c->Parent())
    if (SameText(c->FName, className)) return true;
  return false;
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->Parent()) chain.push_back(c);
  std::vector<const TPropInfo*> result;
  // Walks from the root ancestor down. If a class redeclares an ancestor's "Tag", the ancestor's
  // slot is overwritten, so the property keeps its ancestor's position but uses the derived
  // descriptor.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& p : (*it)->FProperties) {
      auto same = std::find_if(result.begin(), result.end(),
                               [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
      if (same != result.end()) *same = &p;
      else result.push_back(&p);
    }
  }
  return result;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  // Searches the most derived class first, so a redeclared property wins, in agreement with
  // Properties.
  for (const TClassInfo* c = this; c; c = c->Parent())
    for (const TPropInfo& p : c->FProperties)
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->Parent())
    for (const TMethodInfo& m : c->FMethods)
      if (SameText(m.Name, name)) return &m;
  return nullptr;
}

TClassInfo& RegisterClass(std::unique_ptr<TClassInfo> info) { return Registry().Insert(std::move(info)); }

const TClassInfo* GetClass(std::string_view name) { return Registry().ByName(name); }

const TClassInfo& FindClass(std::string_view name) {
  if (const TClassInfo* info = GetClass(name)) return *info;
  throw EClassNotFound("Class " + std::string(name) + " not found");
}

const TClassInfo* ClassInfoOf(std::type_index type) { return Registry().ByType(type); }

std::string ClassNameOf(std::type_index type) {
  const TClassInfo* info = ClassInfoOf(type);
  // Falls back to the C++ name, so an unregistered type still gets a readable name in error
  // messages.
  return info ? info->Name() : CppClassName(type);
}

const TClassInfo* ClassInfoOfInstance(const TObject& instance) { return Registry().Nearest(instance); }

std::vector<const TPropInfo*> GetPropList(const TPersistent& instance) {
  const TClassInfo* info = ClassInfoOfInstance(instance);
  // Yields an empty list when the object has no registered class or registered ancestor.
  return info ? info->Properties() : std::vector<const TPropInfo*>{};
}

const TPropInfo* GetPropInfo(const TPersistent& instance, std::string_view name) {
  const TClassInfo* info = ClassInfoOfInstance(instance);
  return info ? info->FindProperty(name) : nullptr;
}
