/*
 * Tests for TKoObservable and TKoObserver: notification order (newest attached first), nested lock
 * counts on both sides, moving an observer between observables, detaching inside a notification,
 * and destruction in either order. The Observers helper owns the observers and logs "name:data"
 * for each notification, with a "?" when the sender passed is not the observer itself. The data
 * pointer handed to Notify must point to a std::string whenever a logging observer is attached.
 */
#include "audio/KoObsrv.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Observers that note their name and the data into one log.
struct Observers {
  // Shared log, in call order, of every notification the helper's observers receive.
  std::vector<std::string> Log;
  // Owns the observers so that references returned by Make stay valid while the vector grows.
  std::vector<std::unique_ptr<TKoObserver>> Items;

  TKoObserver& Make(const std::string& name) {
    auto& o = Items.emplace_back(std::make_unique<TKoObserver>());
    // Captures the raw pointer so the handler can check that the sender passed is the observer
    // being notified.
    o->OnNotify = [this, name, raw = o.get()](TObject* sender, void* data) {
      Log.push_back(name + (sender == raw ? "" : "?") + ":" + *static_cast<std::string*>(data));
    };
    return *o;
  }
};

} // namespace

// Attached first, second, third, but notified third, second, first. Two Locks and one Unlock leave
// the observer locked, so lock calls nest.
TEST(TKoObservable, NotifiesTheLastAttachedFirstAndSkipsLocked) {
  Observers obs;
  TKoObservable subject;
  TKoObserver& first = obs.Make("first");
  TKoObserver& second = obs.Make("second");
  TKoObserver& third = obs.Make("third");
  for (TKoObserver* o : {&first, &second, &third}) subject.AddObserver(o);
  std::string data = "x";
  subject.Notify(&data);
  EXPECT_EQ(obs.Log, (std::vector<std::string>{"third:x", "second:x", "first:x"}));

  obs.Log.clear();
  second.Lock();
  second.Lock();
  second.Unlock();
  EXPECT_TRUE(second.IsLocked());
  subject.Notify(&data);
  EXPECT_EQ(obs.Log, (std::vector<std::string>{"third:x", "first:x"}));

  // An extra Unlock must not leave it locked after the next pair.
  second.Unlock();
  second.Unlock();
  second.Lock();
  second.Unlock();
  EXPECT_FALSE(second.IsLocked());

  obs.Log.clear();
  // Locking the subject silences every observer. The same floor at zero applies to its count, so
  // the later pair leaves all three notified again.
  subject.Lock();
  subject.Notify(&data);
  EXPECT_TRUE(obs.Log.empty());
  subject.Unlock();
  subject.Unlock();
  subject.Lock();
  subject.Unlock();
  subject.Notify(&data);
  EXPECT_EQ(obs.Log.size(), 3u);
}

// A null observer is ignored. Adding an observer to a second observable takes it off the first.
// Adding one that is already attached moves it to the end of the list. RemoveObserver on the wrong
// observable does nothing, and an index outside 0..count-1 raises EListError.
TEST(TKoObservable, AddingMovesAnObserverAndRemovingNeedsItsOwnObservable) {
  Observers obs;
  TKoObservable one, two;
  TKoObserver& a = obs.Make("a");
  TKoObserver& b = obs.Make("b");
  one.AddObserver(nullptr);
  one.AddObserver(&a);
  one.AddObserver(&b);
  two.AddObserver(&a);
  EXPECT_EQ(a.Observable(), &two);
  EXPECT_EQ(one.ObserverCount(), 1);
  EXPECT_EQ(one.Observers(0), &b);
  EXPECT_EQ(two.ObserverCount(), 1);

  // Adding again moves it to the end.
  two.AddObserver(&b);
  two.AddObserver(&a);
  EXPECT_EQ(two.Observers(0), &b);
  EXPECT_EQ(two.Observers(1), &a);
  EXPECT_EQ(two.ObserverCount(), 2);

  one.RemoveObserver(&a); // attached elsewhere: ignored
  EXPECT_EQ(a.Observable(), &two);
  two.RemoveObserver(&a);
  EXPECT_EQ(a.Observable(), nullptr);
  EXPECT_EQ(two.ObserverCount(), 1);
  EXPECT_THROW(two.Observers(1), EListError);
  EXPECT_THROW(two.Observers(-1), EListError);
}

// Freeing an observer takes it out of its subject's list. Freeing the subject clears each
// observer's Observable(), so b's destructor has nothing left to detach from.
TEST(TKoObservable, EitherSideMayGoFirst) {
  auto subject = std::make_unique<TKoObservable>();
  auto a = std::make_unique<TKoObserver>();
  auto b = std::make_unique<TKoObserver>();
  subject->AddObserver(a.get());
  subject->AddObserver(b.get());
  a.reset();
  EXPECT_EQ(subject->ObserverCount(), 1);
  EXPECT_EQ(subject->Observers(0), b.get());
  subject.reset();
  EXPECT_EQ(b->Observable(), nullptr);
  b.reset(); // must not reach the freed observable
}

// Notification runs newest first, so c runs, then removes itself and b. b is never called, a still
// is, and only a stays attached.
TEST(TKoObservable, ObserversMayDetachDuringNotify) {
  TKoObservable subject;
  std::vector<std::string> log;
  TKoObserver a, b, c;
  a.OnNotify = [&](TObject*, void*) { log.push_back("a"); };
  // c removes itself and the one below it.
  b.OnNotify = [&](TObject*, void*) { log.push_back("b"); };
  c.OnNotify = [&](TObject*, void*) {
    log.push_back("c");
    subject.RemoveObserver(&c);
    subject.RemoveObserver(&b);
  };
  for (TKoObserver* o : {&a, &b, &c}) subject.AddObserver(o);
  subject.Notify(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(subject.ObserverCount(), 1);
}
