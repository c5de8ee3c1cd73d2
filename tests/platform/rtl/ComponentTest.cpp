/*
 * Tests the component model: ownership, insert and remove notices, free notifications across
 * owners, name rules, LayoutPart lookup, design state, Assign fallbacks and class names from the
 * registry. The helper classes write each notice into a vector that the test owns, so each
 * expectation compares a whole sequence of events. TLinker keeps a link in a set order: it drops
 * the old target's free notification, stores the new pointer, then asks the new target for one. It
 * clears the field when it hears that its target is being removed. Registration runs at static
 * initialization, before any test body.
 */
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records every notice and its own destruction in a shared log.
class TLogged : public TComponent {
public:
  // FLog refers to the test's own vector, so that vector must outlive every TLogged writing into
  // it, including those its owner frees.
  TLogged(TComponent* owner, std::string name, std::vector<std::string>& log) : TComponent(owner), FLog(log) {
    SetName(name);
  }
  // The derived destructor runs before the base one detaches the component, so Owner() is still
  // set here. The suffix tells apart a component freed by its owner's destruction from one deleted
  // on its own.
  ~TLogged() override {
    FLog.push_back(
        "free " + Name() +
        (Owner() && Owner()->ComponentState().Contains(csDestroying) ? " (owner destroying)" : ""));
  }
  // Logging happens before the base handler runs. On an insert notice the newcomer's name is still
  // empty, which is why the expected log shows bare "+" entries.
  void Notification(TComponent* component, TOperation operation) override {
    FLog.push_back(Name() + (operation == opInsert ? " +" : " -") + component->Name());
    TComponent::Notification(component, operation);
  }

private:
  std::vector<std::string>& FLog;
};

// Keeps a link to another component the way every linking component does.
class TLinker : public TComponent {
public:
  using TComponent::TComponent;
  TComponent* Target() const { return FTarget; }
  // The early return skips the unhook and rehook pair when the target is unchanged. The old target
  // must stop notifying this linker before the field moves on; otherwise deleting the old target
  // later would still reach this linker.
  void SetTarget(TComponent* value) {
    if (value == FTarget) return;
    if (FTarget) FTarget->RemoveFreeNotification(this);
    FTarget = value;
    if (FTarget) FTarget->FreeNotification(this);
  }
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // Only the removal of the current target clears the field. Removal notices for other
    // components, such as siblings under the same owner, leave the link as it is.
    if (operation == opRemove && component == FTarget) FTarget = nullptr;
  }

private:
  TComponent* FTarget = nullptr;
};

// Exposes the protected SetDesigning so a test can switch design state on a root.
class TDesignable : public TComponent {
public:
  using TComponent::SetDesigning;
  using TComponent::TComponent;
};

class TColourA : public TPersistent {};
class TColourB : public TPersistent {};
// Knows how to copy itself into a TColourB.
class TColourC : public TPersistent {
public:
  bool FCopied = false;

protected:
  // Only TColourB destinations are handled here. Every other destination goes to the base, which
  // the Persistent test expects to throw EAssignError naming both classes.
  void AssignTo(TPersistent* dest) override {
    if (dynamic_cast<TColourB*>(dest)) FCopied = true;
    else TPersistent::AssignTo(dest);
  }
};

class TRegisteredPart : public TComponent {
public:
  using TComponent::TComponent;
};
// This class has no registry entry of its own. Its ClassName falls back to the C++ type, while
// InheritsFrom still reaches its parent's registered name.
class TUnregisteredPart : public TRegisteredPart {
public:
  using TRegisteredPart::TRegisteredPart;
};

// The registered name differs from the C++ name, so the tests can tell which of the two ClassName
// returned.
const bool registered = [] {
  RegisterClassInfo<TRegisteredPart, TComponent>("TRegisteredPartName");
  return true;
}();

} // namespace

TEST(Component, OwnerFreesItsComponentsLastFirstWithRemovalNotices) {
  std::vector<std::string> log;
  auto owner = std::make_unique<TLogged>(nullptr, "Owner", log);
  new TLogged(owner.get(), "A", log);
  new TLogged(owner.get(), "B", log);
  // A newcomer is inserted before its own constructor names it; the owner
  // and the components already there hear of it.
  EXPECT_EQ(log, (std::vector<std::string>{"Owner +", "Owner +", "A +"}));
  // Components are indexed in insertion order: A at 0, B at 1. The owner has no owner itself, so
  // its own index is -1.
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(1)->Name(), "B");
  EXPECT_EQ(owner->Components(1)->ComponentIndex(), 1);
  EXPECT_EQ(owner->ComponentIndex(), -1);
  // Both ends out of range throw EListError rather than returning null.
  EXPECT_THROW(owner->Components(2), EListError);
  EXPECT_THROW(owner->Components(-1), EListError);

  log.clear();
  // The owner's own destructor line comes first, since it runs before the base destructor frees
  // the owned components in reverse order of insertion.
  owner.reset();
  // B goes first and A hears of it; then A.
  EXPECT_EQ(log, (std::vector<std::string>{"free Owner", "free B (owner destroying)", "A -B",
                                           "free A (owner destroying)"}));
}

TEST(Component, FreedComponentLeavesItsOwnerAndOthersHear) {
  std::vector<std::string> log;
  TLogged owner(nullptr, "Owner", log);
  auto* a = new TLogged(&owner, "A", log);
  new TLogged(&owner, "B", log);
  log.clear();
  // Deleting an owned component detaches it from its owner. The owner and each remaining sibling
  // then get a removal notice, in that order.
  delete a;
  EXPECT_EQ(log, (std::vector<std::string>{"free A", "Owner -A", "B -A"}));
  ASSERT_EQ(owner.ComponentCount(), 1);
  // FindComponent ignores case, so "b" finds B. It returns null once a name has left the owner.
  EXPECT_EQ(owner.FindComponent("b")->Name(), "B");
  EXPECT_EQ(owner.FindComponent("A"), nullptr);
}

TEST(Component, FreeNotificationClearsLinkInEitherOrderOfDestruction) {
  // Owners differ, so only the free notification can tell the linker.
  for (bool sameOwner : {false, true}) {
    TComponent formA(nullptr);
    TComponent formB(nullptr);
    auto* linker = new TLinker(&formA);
    auto* target = new TComponent(sameOwner ? &formA : &formB);
    linker->SetTarget(target);
    delete target;
    EXPECT_EQ(linker->Target(), nullptr) << "same owner: " << sameOwner;

    // The other way round: the target must forget the freed linker.
    auto* target2 = new TComponent(&formB);
    linker->SetTarget(target2);
    // The linker dies first here. target2 must already have dropped it from its list, or deleting
    // target2 next would notify freed memory.
    delete linker;
    delete target2;

    // An unlinked component no longer hears of the target's end.
    auto* linker3 = new TLinker(&formA);
    auto* target3 = new TComponent(&formB);
    linker3->SetTarget(target3);
    // Clearing the link and then pointing it elsewhere removes the linker from target3's list.
    // target3's deletion must therefore leave the link to other untouched.
    linker3->SetTarget(nullptr);
    auto* other = new TComponent(&formB);
    linker3->SetTarget(other);
    delete target3;
    EXPECT_EQ(linker3->Target(), other);
  }
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwnerWithoutRegardToCase) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("Player_1");
  auto* b = new TComponent(&owner);

  // A null message marks a name that must be accepted. Otherwise SetName must throw
  // EComponentError with exactly that text. The cases cover an empty name, a case-only clash with
  // a sibling, a leading digit, a space, a dot and a non-ASCII letter.
  struct Case {
    const char* name;
    const char* message; // nullptr: accepted
  } cases[] = {
      {"_x9", nullptr},
      {"", nullptr},
      {"PLAYER_1", "A component named PLAYER_1 already exists"},
      {"1abc", "'1abc' is not a valid component name"},
      {"a b", "'a b' is not a valid component name"},
      {"Käse", "'Käse' is not a valid component name"},
      {"a.b", "'a.b' is not a valid component name"},
  };
  for (const Case& c : cases) {
    if (!c.message) {
      EXPECT_NO_THROW(b->SetName(c.name)) << c.name;
      EXPECT_EQ(b->Name(), c.name);
      continue;
    }
    try {
      b->SetName(c.name);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  a->SetName("PLAYER_1"); // its own name in other case
  EXPECT_EQ(owner.FindComponent("player_1"), a);

  // A named component cannot join an owner that already has the name.
  TComponent other(nullptr);
  auto* c = new TComponent(&other);
  c->SetName("player_1");
  // The clash is found before the move, so the component stays with its old owner.
  EXPECT_THROW(owner.InsertComponent(c), EComponentError);
  EXPECT_EQ(c->Owner(), &other);
  c->SetName("Moved");
  // After the rename the insert moves the component, which empties the old owner's list.
  owner.InsertComponent(c);
  EXPECT_EQ(c->Owner(), &owner);
  EXPECT_EQ(other.ComponentCount(), 0);
  // Nor can an ownership cycle form.
  EXPECT_THROW(c->InsertComponent(&owner), EComponentError);
  EXPECT_THROW(c->InsertComponent(c), EComponentError);
}

TEST(Component, LayoutPartFindsTheNamedComponentOfItsClassOrNamesWhatIsMissing) {
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* player = new TLogged(&owner, "Player", log);
  new TComponent(&owner);
  // The lookup ignores case in the name and also checks the class. A plain TComponent request
  // accepts a TLogged, since the check follows inheritance.
  EXPECT_EQ(LayoutPart<TLogged>(owner, "player"), player);
  EXPECT_NE(LayoutPart<TComponent>(owner, "Player"), nullptr);
  for (const char* name : {"Timer", ""}) {
    try {
      LayoutPart<TLogged>(owner, name);
      ADD_FAILURE() << "no error for " << name;
    } catch (const EComponentError& e) {
      // The message must contain "lacks " followed by the requested name, including the empty
      // name.
      EXPECT_NE(e.Message().find(std::string("lacks ") + name), std::string::npos) << e.Message();
    }
  }
  // A component of that name but another class is no part either.
  new TComponent(&owner);
  // The second unnamed component lands at index 2, after Player and the first unnamed one.
  owner.Components(2)->SetName("Clock");
  EXPECT_THROW(LayoutPart<TLogged>(owner, "Clock"), EComponentError);
}

TEST(Component, DesigningReachesOwnedComponentsAndNewcomers) {
  TDesignable root(nullptr);
  auto* child = new TDesignable(&root);
  auto* grandChild = new TComponent(child);
  // Design state spreads two levels down from the root, and components created afterwards inherit
  // it. Clearing it reaches all of them again.
  root.SetDesigning(true);
  EXPECT_TRUE(grandChild->ComponentState().Contains(csDesigning));
  auto* late = new TComponent(&root);
  EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
  root.SetDesigning(false);
  EXPECT_FALSE(child->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(late->ComponentState().Contains(csDesigning));
}

TEST(Persistent, AssignWithoutSupportNamesBothClasses) {
  TColourA a;
  TColourB b;
  TColourC c;
  struct Case {
    TPersistent* dest;
    TPersistent* source;
    const char* message;
  } cases[] = {
      {&b, &a, "Cannot assign a TColourA to a TColourB"},
      {&a, &b, "Cannot assign a TColourB to a TColourA"},
      {&b, nullptr, "Cannot assign a nil to a TColourB"},
      {&a, &c, "Cannot assign a TColourC to a TColourA"},
  };
  // For the null source the expected message says "nil" in place of a class name.
  for (const Case& k : cases) {
    try {
      k.dest->Assign(k.source);
      ADD_FAILURE() << k.message;
    } catch (const EAssignError& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
  }
  // When the destination cannot take the source, Assign turns to the source's AssignTo. This lets
  // a TColourC fill a TColourB that knows nothing of it.
  b.Assign(&c);
  EXPECT_TRUE(c.FCopied);
}

TEST(Persistent, ClassNameComesFromTheRegistryElseTheCppName) {
  TComponent owner(nullptr);
  TRegisteredPart registeredPart(nullptr);
  TUnregisteredPart unregisteredPart(nullptr);
  EXPECT_EQ(registeredPart.ClassName(), "TRegisteredPartName");
  EXPECT_EQ(unregisteredPart.ClassName(), "TUnregisteredPart");
  EXPECT_EQ(owner.ClassName(), "TComponent");
  // InheritsFrom ignores case and walks registered names up through TComponent to TPersistent.
  EXPECT_TRUE(unregisteredPart.InheritsFrom("tregisteredpartname"));
  EXPECT_TRUE(unregisteredPart.InheritsFrom("TComponent"));
  EXPECT_TRUE(unregisteredPart.InheritsFrom("TPersistent"));
  EXPECT_FALSE(owner.InheritsFrom("TRegisteredPartName"));
  // Unregistered classes still have their ancestors' published properties.
  EXPECT_NE(GetPropInfo(unregisteredPart, "Tag"), nullptr);
}
