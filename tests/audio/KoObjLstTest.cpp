/*
 * Tests for TObjectList and the KoObjLst class registry. Each registered class supplies a factory,
 * a reader and a writer, and at static initialisation the `registered` lambda adds the test
 * classes so every test can stream them. The stream format checked here is "OBJ" and a zero byte,
 * an owns-flag byte and a 16-bit little-endian count. After that each item holds its class name
 * behind a length byte, then whatever its registered writer emits. The helpers Written, ReadInto
 * and Describe make up the round trip that most tests use. Further tests check layout persistence
 * through a published property, change events, growth, errors, the 32767-item limit and shared
 * ownership.
 */
#include "audio/KoObjLst.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace {

// Reads four raw bytes in host byte order, the same form WriteInt32 writes.
std::int32_t ReadInt32(TStream& stream) {
  std::int32_t v = 0;
  stream.ReadBuffer(&v, 4);
  return v;
}

void WriteInt32(TStream& stream, std::int32_t v) { stream.WriteBuffer(&v, 4); }

class TTestPoint : public TObject {
public:
  TTestPoint() = default;
  TTestPoint(std::int32_t x, std::int32_t y) : X(x), Y(y) {}
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

class TTestNote : public TObject {
public:
  TTestNote() = default;
  explicit TTestNote(std::string text) : Text(std::move(text)) {}
  std::string Text;
};

// Records its own destruction, so tests can tell which list freed what.
class TTracked : public TObject {
public:
  TTracked() = default;
  TTracked(std::vector<std::int32_t>* freed, std::int32_t id) : Freed(freed), Id(id) {}
  // A null Freed records nothing, so default-constructed objects made by the registry's factory
  // leave no trace.
  ~TTracked() override {
    if (Freed) Freed->push_back(Id);
  }
  std::vector<std::int32_t>* Freed = nullptr;
  std::int32_t Id = 0;
};

class TUnlisted : public TObject {};

// Names longer than the 63 characters a stream keeps; A is registered under
// its cut name, B only under its full name.
const std::string LongNameA = "TLongA" + std::string(64, 'a');
// Each name is 6 + 64 = 70 characters, longer than the 63 that are kept.
const std::string LongNameB = "TLongB" + std::string(64, 'b');

class TLongNamedA : public TObject {
public:
  std::string ClassName() const override { return LongNameA; }
};

class TLongNamedB : public TObject {
public:
  std::string ClassName() const override { return LongNameB; }
};

// A component that publishes an object list, for the layout round trip.
class TListHolder : public TComponent {
public:
  explicit TListHolder(TComponent* owner) : TComponent(owner) {}
  TObjectList* Items() { return &FItems; }

private:
  TObjectList FItems;
};

// Namespace-scope initialisation runs before the test runner, so every test sees these
// registrations. The bool itself is never read.
const bool registered = [] {
  KoObjLst::RegisterObjectClass<TTestPoint>(
      [](TTestPoint& p, TStream& s) {
        p.X = ReadInt32(s);
        p.Y = ReadInt32(s);
      },
      [](const TTestPoint& p, TStream& s) {
        WriteInt32(s, p.X);
        WriteInt32(s, p.Y);
      });
  KoObjLst::RegisterObjectClass<TTestNote>(
      [](TTestNote& n, TStream& s) {
        // A note is one length byte followed by that many text bytes, and an empty text reads no
        // further.
        std::uint8_t size = 0;
        s.ReadBuffer(&size, 1);
        n.Text.resize(size);
        if (size > 0) s.ReadBuffer(n.Text.data(), size);
      },
      [](const TTestNote& n, TStream& s) {
        const auto size = static_cast<std::uint8_t>(n.Text.size());
        s.WriteBuffer(&size, 1);
        s.WriteBuffer(n.Text.data(), size);
      });
  KoObjLst::RegisterObjectClass<TTracked>([](TTracked&, TStream&) {}, [](const TTracked&, TStream&) {});
  // Registered under the first MaxClassNameLength characters, which is the form a written name
  // takes.
  KoObjLst::RegisterObjectClass(
      LongNameA.substr(0, KoObjLst::MaxClassNameLength), [] { return new TLongNamedA(); },
      [](TObject&, TStream&) {}, [](const TObject&, TStream&) {});
  KoObjLst::RegisterObjectClass(
      LongNameB, [] { return new TLongNamedB(); }, [](TObject&, TStream&) {},
      [](const TObject&, TStream&) {});
  // Publishing Items is what makes the layout writer emit the "Items.ObjectContainer" property
  // checked below.
  RegisterClassInfo<TListHolder, TComponent>("TListHolder").Persistent("Items", &TListHolder::Items);
  return true;
}();

std::string Bytes(TMemoryStream& stream) {
  // Copies the whole stream content whatever the current position is.
  return {static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())};
}

std::string Written(TObjectList& list) {
  TMemoryStream stream;
  list.WriteData(stream);
  return Bytes(stream);
}

void ReadInto(TObjectList& list, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  // Rewinds because ReadData reads from the current position, which after the write is at the end.
  stream.SetPosition(0);
  list.ReadData(stream);
}

// "Name(values)" per item, to compare lists by class, order and content.
std::vector<std::string> Describe(const TObjectList& list) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const TObject* item = list.Get(i);
    if (item == nullptr)
      out.emplace_back("nil");
    else if (const auto* p = dynamic_cast<const TTestPoint*>(item))
      out.push_back("TTestPoint(" + std::to_string(p->X) + "," + std::to_string(p->Y) + ")");
    else if (const auto* n = dynamic_cast<const TTestNote*>(item))
      out.push_back("TTestNote(" + n->Text + ")");
    else
      out.push_back(item->ClassName());
  }
  return out;
}

struct TEventLog {
  std::vector<std::string> Events;
  void Attach(TObjectList& list) {
    list.OnChanging = [this](TObject*) { Events.push_back("changing"); };
    list.OnChange = [this](TObject*) { Events.push_back("change"); };
  }
};

// The explicit length keeps the trailing zero byte, which a plain C-string constructor would stop
// at.
const std::string Header = std::string("OBJ\0", 4);

} // namespace

// Runs once owning and once not owning, so the flag byte is seen as both 1 and 0.
TEST(TObjectList, StreamRoundTripKeepsClassesOrderAndOwnsFlag) {
  for (const bool owns : {true, false}) {
    SCOPED_TRACE(owns ? "owning" : "not owning");
    TObjectList source;
    source.SetOwnsObjects(owns);
    TTestPoint a(1, -2);
    TTestNote b("hi");
    // 70000 does not fit in 16 bits, so the full 32-bit value must survive.
    TTestPoint c(70000, 3);
    for (TObject* item : {static_cast<TObject*>(&a), static_cast<TObject*>(&b), static_cast<TObject*>(&c)})
      source.Add(item);
    const std::string bytes = Written(source);
    // Magic, flag, count 3, then the first item's name behind its length.
    EXPECT_EQ(bytes.substr(0, 18), Header + std::string(owns ? "\x01" : "\x00", 1) +
                                       std::string("\x03\x00", 2) + "\x0ATTestPoint");
    if (owns) source.SetOwnsObjects(false); // the items live on the stack

    TObjectList copy;
    // Set to the opposite value to show that reading replaces the flag with the stored one.
    copy.SetOwnsObjects(!owns);
    ReadInto(copy, bytes);
    EXPECT_EQ(copy.OwnsObjects(), owns);
    EXPECT_EQ(Describe(copy),
              (std::vector<std::string>{"TTestPoint(1,-2)", "TTestNote(hi)", "TTestPoint(70000,3)"}));
    // Writing the copy back gives the same bytes, so nothing is lost or reordered.
    EXPECT_EQ(Written(copy), bytes);
    // The factory allocated the read items on the heap, so they must be freed by an owning list
    // even when the stream said not owning.
    copy.SetOwnsObjects(true); // what was read is ours to free
  }
}

// Reading frees the owned item already in the list and reports a single changing/change pair for
// the whole replacement.
TEST(TObjectList, ReadingReplacesTheItemsInOneChange) {
  std::vector<std::int32_t> freed;
  TObjectList list;
  list.Add(new TTracked(&freed, 1));
  TObjectList source;
  source.Add(new TTestNote("x"));
  const std::string bytes = Written(source);
  TEventLog log;
  log.Attach(list);
  ReadInto(list, bytes);
  EXPECT_EQ(freed, std::vector<std::int32_t>{1});
  EXPECT_EQ(Describe(list), std::vector<std::string>{"TTestNote(x)"});
  EXPECT_EQ(log.Events, (std::vector<std::string>{"changing", "change"}));
}

// A read that hits an unknown class keeps the items read before it, and the list's update bracket
// is still closed afterwards.
TEST(TObjectList, AFailedReadKeepsWhatWasReadAndEndsItsUpdate) {
  TObjectList source;
  source.Add(new TTestPoint(5, 6));
  source.Add(new TTestNote("gone"));
  std::string bytes = Written(source);
  // Rename the second class to one nobody registered (same length).
  const std::size_t at = bytes.find("TTestNote");
  // Same length as "TTestNote", so the length byte before it still matches.
  bytes.replace(at, 9, "TNotThere");

  TObjectList list;
  TEventLog log;
  log.Attach(list);
  EXPECT_THROW(ReadInto(list, bytes), EClassNotFound);
  EXPECT_EQ(Describe(list), std::vector<std::string>{"TTestPoint(5,6)"});
  // The update bracket was closed: changes are reported again.
  log.Events.clear();
  // Events only fire again if the failed read closed its update bracket.
  list.Add(nullptr);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"changing", "change"}));
}

TEST(TObjectList, RegistryComparesNamesWithoutCaseAndKeepsTheFirstEntry) {
  // A second entry under the same name (other case) is ignored.
  KoObjLst::RegisterObjectClass(
      "TTESTPOINT", [] { return new TTestNote(); }, [](TObject&, TStream&) {},
      [](const TObject&, TStream&) {});
  TObjectList list;
  // The bytes are the magic, owns flag 1, count 1, a name of length 10 in lower case, and then the
  // point's X = 7 and Y = 8 as little-endian int32 values.
  ReadInto(list, Header + std::string("\x01\x01\x00", 3) + "\x0Attestpoint" +
                     std::string("\x07\x00\x00\x00\x08\x00\x00\x00", 8));
  // A TTestPoint comes back, not a TTestNote, so the later "TTESTPOINT" entry was ignored and the
  // lookup matched regardless of case.
  EXPECT_EQ(Describe(list), std::vector<std::string>{"TTestPoint(7,8)"});
}

// Whether the property is written depends on the current count. A list that held an item and lost
// it again also writes nothing.
TEST(TObjectList, EmptyListStoresNoObjectContainerInALayout) {
  TListHolder holder(nullptr);
  holder.SetName("Holder");
  EXPECT_EQ(WriteComponentResource(&holder).find("ObjectContainer"), std::string::npos);
  // Nor once its items are gone again.
  holder.Items()->Add(new TTestPoint(1, 1));
  holder.Items()->Delete(0);
  EXPECT_EQ(WriteComponentResource(&holder).find("ObjectContainer"), std::string::npos);
}

TEST(TObjectList, LayoutRoundTrip) {
  TListHolder holder(nullptr);
  holder.SetName("Holder");
  holder.Items()->Add(new TTestPoint(-1, 40));
  holder.Items()->Add(new TTestNote("layout"));
  const std::string text = WriteComponentResource(&holder);
  EXPECT_NE(text.find("Items.ObjectContainer = {"), std::string::npos) << text;
  // The layout text holds the stream as hex: "OBJ" and 0, owns 01, then 02 as the low byte of the
  // count.
  EXPECT_NE(text.find("4F424A0001020"), std::string::npos) << text; // "OBJ", 0, owns, count 2

  std::unique_ptr<TComponent> read(ReadComponent(text, nullptr));
  auto* copy = dynamic_cast<TListHolder*>(read.get());
  ASSERT_NE(copy, nullptr);
  // The stored owns flag of 1 comes back from the layout.
  EXPECT_TRUE(copy->Items()->OwnsObjects());
  EXPECT_EQ(Describe(*copy->Items()), (std::vector<std::string>{"TTestPoint(-1,40)", "TTestNote(layout)"}));
  // Writing the read component gives the identical text.
  EXPECT_EQ(WriteComponentResource(copy), text);
}

TEST(TObjectList, ClassNamesAreCutTo63Characters) {
  // Registered under its cut name: written with 63 characters, read back.
  TObjectList list;
  list.Add(new TLongNamedA());
  const std::string bytes = Written(list);
  // From byte 7, after magic, flag and count, there is the length 0x3F (63) and then the cut name,
  // with no data since the writer emits none.
  EXPECT_EQ(bytes.substr(7), std::string(1, '\x3F') + LongNameA.substr(0, 63));
  TObjectList copy;
  ReadInto(copy, bytes);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_NE(dynamic_cast<TLongNamedA*>(copy.Get(0)), nullptr);

  // Registered under its full name only: the cut name is not found.
  TLongNamedB b;
  TMemoryStream stream;
  try {
    KoObjLst::WriteObject(&b, stream);
    ADD_FAILURE() << "written";
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Source Class <" + LongNameB.substr(0, 63) + "> not registered");
  }
  // The name is checked before anything is written, so a failure leaves the stream empty.
  EXPECT_EQ(stream.Size(), 0);
}

TEST(TObjectList, GrowsBy4Then8Then16) {
  TObjectList list;
  std::vector<std::int32_t> capacities;
  for (std::int32_t i = 0; i < 17; ++i) {
    list.Add(nullptr);
    // Records each new capacity only once.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // Adds 1 to 4 give capacity 4, adds 5 to 8 give 8, adds 9 to 16 give 16, and the 17th gives 32.
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{4, 8, 16, 32}));
}

// Each case must throw an exception whose dynamic type is exactly the given class and whose
// message is the given text.
TEST(TObjectList, ErrorsCarryTheirClassAndText) {
  TUnlisted unlisted;
  TObjectList twoItems;
  twoItems.Add(nullptr);
  twoItems.Add(nullptr);
  struct TCase {
    const char* Name;
    std::function<void()> Action;
    std::type_index Type;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"nil object",
       [] {
         TMemoryStream s;
         KoObjLst::WriteObject(nullptr, s);
       },
       typeid(EClassNotFound), "Nil Source Class!"},
      {"unregistered object",
       [&] {
         TMemoryStream s;
         KoObjLst::WriteObject(&unlisted, s);
       },
       typeid(EClassNotFound), "Source Class <TUnlisted> not registered"},
      {"unregistered name in a stream",
       [] {
         TObjectList list;
         ReadInto(list, Header + std::string("\x01\x01\x00", 3) + "\x07TNobody");
       },
       typeid(EClassNotFound), "Class <TNobody> not registered"},
      {"wrong magic",
       [] {
         TObjectList list;
         // The fourth magic byte is 1 instead of 0.
         ReadInto(list, std::string("OBJ\x01\x01\x00\x00", 7));
       },
       typeid(EStreamError), "Invalid Object stream"},
      {"index past the end", [&] { twoItems.Get(2); }, typeid(EListError), "List index out of bounds (2)"},
      {"negative index", [&] { twoItems.Put(-1, nullptr); }, typeid(EListError),
       "List index out of bounds (-1)"},
      {"insert past the end", [&] { twoItems.Insert(3, nullptr); }, typeid(EListError),
       "List index out of bounds (3)"},
      {"delete past the end", [&] { twoItems.Delete(2); }, typeid(EListError),
       "List index out of bounds (2)"},
      {"capacity below the count", [&] { twoItems.SetCapacity(1); }, typeid(EListError),
       "List index out of bounds (1)"},
      {"negative count", [&] { twoItems.SetCount(-1); }, typeid(EListError), "List index out of bounds (-1)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Action();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(std::type_index(typeid(e)), c.Type);
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // None of the failing calls changed the list.
  EXPECT_EQ(twoItems.Count(), 2);
}

// 32767 is the largest count the signed 16-bit field holds, so every way of growing past it must
// raise EListError.
TEST(TObjectList, HoldsAtMost32767ItemsSoTheCountNeverWraps) {
  TTestPoint shared(9, 9);
  TObjectList list;
  list.SetOwnsObjects(false);
  for (std::int32_t i = 0; i < 32767; ++i) list.Add(&shared);
  // Growth stops at the limit instead of doubling to 32768.
  EXPECT_LE(list.Capacity(), 32767);
  EXPECT_THROW(list.Add(&shared), EListError);
  EXPECT_THROW(list.Insert(0, &shared), EListError);
  EXPECT_THROW(list.SetCount(32768), EListError);
  EXPECT_THROW(list.SetCapacity(32768), EListError);
  EXPECT_EQ(list.Count(), 32767);

  const std::string bytes = Written(list);
  // The count is stored as 0x7FFF, low byte first.
  EXPECT_EQ(bytes.substr(5, 2), std::string("\xFF\x7F", 2));
  TObjectList copy;
  ReadInto(copy, bytes);
  // The written list did not own, so the copy reads as not owning even though the 32767 points are
  // new heap objects.
  copy.SetOwnsObjects(true); // 32767 new points, stored as not owned
  EXPECT_EQ(copy.Count(), 32767);
  EXPECT_EQ(dynamic_cast<TTestPoint*>(copy.Get(32766))->X, 9);
}

// Delete calls OnChanging while the item is still at its index and not yet freed, then frees it,
// then calls OnChange with the count already lowered.
TEST(TObjectList, DeleteFreesTheItemOnlyAfterOnChanging) {
  std::vector<std::int32_t> freed;
  TObjectList list;
  list.Add(new TTracked(&freed, 1));
  list.Add(new TTracked(&freed, 2));
  std::vector<std::int32_t> seenInChanging;
  std::int32_t countInChange = -1;
  list.OnChanging = [&](TObject*) {
    // The item is still in the list and must still be whole.
    seenInChanging.push_back(static_cast<TTracked*>(list.Get(1))->Id);
    seenInChanging.push_back(static_cast<std::int32_t>(freed.size()));
  };
  list.OnChange = [&](TObject*) { countInChange = list.Count(); };
  list.Delete(1);
  EXPECT_EQ(seenInChanging, (std::vector<std::int32_t>{2, 0}));
  EXPECT_EQ(freed, std::vector<std::int32_t>{2});
  EXPECT_EQ(countInChange, 1);
}

// An owned object that several lists share is freed only when the last owning list lets go of it.
TEST(TObjectList, SharedItemsAreFreedOnceByTheLastOwningListToLetGo) {
  std::vector<std::int32_t> freed;
  {
    auto first = std::make_unique<TObjectList>();
    first->Add(new TTracked(&freed, 1));
    first->Add(new TTracked(&freed, 2));
    TObjectList second;
    second.Add(new TTracked(&freed, 3));
    TEventLog log;
    log.Attach(second);
    // Assign appends first's two items after second's own one, giving the order 3, 1, 2.
    second.Assign(first.get());
    // Appended, not replacing, in one change; the objects are shared.
    EXPECT_EQ(log.Events, (std::vector<std::string>{"changing", "change"}));
    ASSERT_EQ(second.Count(), 3);
    EXPECT_EQ(second.Get(1), first->Get(0));

    // Destroying first frees nothing, since second still holds both of its items.
    first.reset();
    EXPECT_TRUE(freed.empty());
    second.Delete(1); // item 1, no longer held by another list
    EXPECT_EQ(freed, std::vector<std::int32_t>{1});
  }
  // Destroying second frees the rest in list order: 3 first, then 2.
  EXPECT_EQ(freed, (std::vector<std::int32_t>{1, 3, 2}));
}

TEST(TObjectList, OwnershipFollowsEachEntry) {
  std::vector<std::int32_t> freed;
  auto* item = new TTracked(&freed, 7);
  TObjectList list;
  // The same object twice in one list: the second entry keeps it alive.
  list.Add(item);
  // Assigning the list to itself appends its own entries, so the item appears twice.
  list.Assign(&list);
  ASSERT_EQ(list.Count(), 2);
  // The remaining entry still holds the item, so it is not freed.
  list.Delete(0);
  EXPECT_TRUE(freed.empty());

  // A list that does not own shares without freeing, even when last.
  {
    TObjectList viewer;
    viewer.SetOwnsObjects(false);
    viewer.Assign(&list);
    list.SetOwnsObjects(false);
    // Neither list owns at this point, so FreeAll frees nothing.
    viewer.FreeAll();
    EXPECT_TRUE(freed.empty());
    list.SetOwnsObjects(true);
  }
  // Clear lets the item go without freeing it.
  list.Clear();
  EXPECT_TRUE(freed.empty());
  list.Add(item);
  // With one owning entry left, FreeAll frees the item exactly once.
  list.FreeAll();
  EXPECT_EQ(freed, std::vector<std::int32_t>{7});
}

TEST(TObjectList, PackRemovesNilItemsAndSetCountAddsThem) {
  TTestPoint a(1, 0), b(2, 0);
  TObjectList list;
  list.SetOwnsObjects(false);
  list.Add(&a);
  // Growing the count pads with nil entries.
  list.SetCount(2);
  list.Add(&b);
  list.Add(nullptr);
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"TTestPoint(1,0)", "nil", "TTestPoint(2,0)", "nil"}));
  EXPECT_EQ(list.IndexOf(&b), 2);
  // IndexOf finds the first match, here the padding nil at 1.
  EXPECT_EQ(list.IndexOf(nullptr), 1);
  // Pack removes every nil and keeps the order of the remaining items.
  list.Pack();
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"TTestPoint(1,0)", "TTestPoint(2,0)"}));
  EXPECT_EQ(list.IndexOf(&b), 1);
}
