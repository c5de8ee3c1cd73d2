#include "platform/rtl/ComponentLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Logs the removal notices it hears, by the name of the component going.
class TListener : public TComponent {
public:
  TListener(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), FLog(log) {
    SetName(name);
  }
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove) FLog.push_back(Name() + " hears " + component->Name() + " go");
  }

private:
  std::vector<std::string>& FLog;
};

// A component with one link, reacting to its removal as components do.
class THolder : public TListener {
public:
  using TListener::TListener;
  TComponentLink<TListener> Target{this};
  std::int32_t Cleared = 0;

  void Notification(TComponent* component, TOperation operation) override {
    TListener::Notification(component, operation);
    if (Target.Removed(component, operation)) ++Cleared;
  }
};

TEST(ComponentLink, FreeingTheTargetClearsTheLinkOnce) {
  std::vector<std::string> log;
  THolder holder(nullptr, "Holder", log);
  auto* target = new TListener(nullptr, "Target", log);
  EXPECT_TRUE(holder.Target.Set(target));
  EXPECT_FALSE(holder.Target.Set(target));
  EXPECT_EQ(holder.Target.Get(), target);

  delete target;
  EXPECT_EQ(holder.Target.Get(), nullptr);
  EXPECT_EQ(holder.Cleared, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"Holder hears Target go"}));
}

TEST(ComponentLink, FreeingTheHolderFirstLeavesTheTargetNothingToCall) {
  std::vector<std::string> log;
  auto target = std::make_unique<TListener>(nullptr, "Target", log);
  auto* holder = new THolder(nullptr, "Holder", log);
  holder->Target.Set(target.get());
  delete holder;
  EXPECT_EQ(log, (std::vector<std::string>{"Target hears Holder go"}));
  // Had the target kept the freed holder among its listeners, it would call
  // into it here (and the sanitizer builds would say so).
  target.reset();
  EXPECT_EQ(log.size(), 1u);
}

TEST(ComponentLink, RelinkingUnhooksTheOldTarget) {
  std::vector<std::string> log;
  THolder holder(nullptr, "Holder", log);
  auto* first = new TListener(nullptr, "First", log);
  auto* second = new TListener(nullptr, "Second", log);
  holder.Target.Set(first);
  holder.Target.Set(second);

  delete first;
  EXPECT_EQ(holder.Target.Get(), second);
  EXPECT_EQ(holder.Cleared, 0);
  EXPECT_EQ(log, std::vector<std::string>{});

  holder.Target.Set(nullptr);
  delete second;
  EXPECT_EQ(holder.Cleared, 0);
  EXPECT_EQ(log, std::vector<std::string>{});
}

TEST(ComponentLink, RemovalNoticesOfOtherComponentsLeaveTheLink) {
  // The holder and an unrelated component share an owner, so the holder
  // hears of the other going through it.
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* holder = new THolder(&owner, "Holder", log);
  auto target = std::make_unique<TListener>(nullptr, "Target", log);
  holder->Target.Set(target.get());
  delete new TListener(&owner, "Other", log);
  EXPECT_EQ(holder->Target.Get(), target.get());
  EXPECT_FALSE(holder->Target.Removed(target.get(), opInsert));
  EXPECT_EQ(holder->Target.Get(), target.get());

  // A target taken out of the shared owner is gone for the holder as well.
  owner.InsertComponent(target.get());
  owner.RemoveComponent(target.get());
  EXPECT_EQ(holder->Target.Get(), nullptr);
  EXPECT_EQ(holder->Cleared, 1);
}

} // namespace
