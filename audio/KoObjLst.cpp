/*
 * Keeps a case-insensitive registry of streamable classes and a shared claim count per object, and
 * builds TObjectList on both. Each entry of an owning list adds one claim on its object. Removal
 * paths drop claims, but only FreeItem deletes an object, and only once its last claim is gone.
 * Items are streamed by class name: WriteObject looks up the writer in the registry, ReadObject
 * the factory and the reader. Change notices pass through Changing and Changed, which the update
 * count silences inside a BeginUpdate bracket.
 */
#include "audio/KoObjLst.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"

#include <array>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

constexpr std::array<char, 4> ObjectMagic{'O', 'B', 'J', '\0'};

struct TTextLess {
  // CompareText orders names without regard to case, so "tobjectlist" finds an entry registered as
  // "TObjectList".
  bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
};

// The registry lives from the first registration (or lookup) to the end of
// the program, so that classes may register from static initialisers.
class TRegistry {
public:
  void Add(KoObjLst::TRegisterRec rec) {
    const std::lock_guard lock(FLock);
    const std::string name = rec.ClassName;
    // emplace leaves the map unchanged when the name, in any case, is already present, so the
    // first registration wins.
    FEntries.emplace(name, std::move(rec));
  }

  bool Find(const std::string& name, KoObjLst::TRegisterRec& rec) {
    const std::lock_guard lock(FLock);
    const auto it = FEntries.find(name);
    if (it == FEntries.end()) return false;
    // The record is copied out under the lock, so the caller can use it after the lock is
    // released.
    rec = it->second;
    return true;
  }

private:
  std::mutex FLock;
  std::map<std::string, KoObjLst::TRegisterRec, TTextLess> FEntries;
};

TRegistry& Registry() {
  // A function-local static is built on its first call, so registrations from static initialisers
  // in other files can run in any order.
  static TRegistry registry;
  return registry;
}

// How many entries of owning lists hold each object; the entry that brings
// its count to 0 through FreeItem frees it.
class TClaims {
public:
  void Claim(const TObject* item) {
    const std::lock_guard lock(FLock);
    ++FCounts[item];
  }

  // True when that was the last claim.
  bool LetGo(const TObject* item) {
    const std::lock_guard lock(FLock);
    const auto it = FCounts.find(item);
    // An item never claimed counts as having had its last claim, so FreeItem frees it.
    if (it == FCounts.end()) return true;
    // Example: two owning lists hold X, so its count is 2; the first LetGo leaves 1 and returns
    // false, the second erases the entry and returns true.
    if (--it->second > 0) return false;
    FCounts.erase(it);
    return true;
  }

private:
  std::mutex FLock;
  std::unordered_map<const TObject*, std::int32_t> FCounts;
};

TClaims& Claims() {
  static TClaims claims;
  return claims;
}

std::uint8_t ReadByte(TStream& stream) {
  std::uint8_t b = 0;
  stream.ReadBuffer(&b, 1);
  return b;
}

void WriteByte(TStream& stream, std::uint8_t b) { stream.WriteBuffer(&b, 1); }

std::int16_t ReadInt16(TStream& stream) {
  std::array<std::uint8_t, 2> bytes{};
  stream.ReadBuffer(bytes.data(), 2);
  // Little-endian: the bytes 0x00, 0x80 give -32768, and 0xFF, 0x7F give 32767.
  return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

void WriteInt16(TStream& stream, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(u & 0xFF),
                                          static_cast<std::uint8_t>(u >> 8)};
  stream.WriteBuffer(bytes.data(), 2);
}

const bool registered = [] {
  RegisterClassInfo<TObjectList, TKoObject>("TObjectList");
  return true;
}();

} // namespace

// ---- Registry ------------------------------------------------------------------------

void KoObjLst::RegisterObjectClass(const std::string& className, TObjectFactory factory,
                                   TObjectReadProc readProc, TObjectWriteProc writeProc) {
  Registry().Add({className, std::move(factory), std::move(readProc), std::move(writeProc)});
}

void KoObjLst::WriteObject(const TObject* object, TStream& stream) {
  if (object == nullptr) throw EClassNotFound("Nil Source Class!");
  std::string name = object->ClassName();
  // Cutting the name to 63 characters keeps its length within the single length byte; the cut name
  // is both looked up and written.
  if (name.size() > MaxClassNameLength) name.resize(MaxClassNameLength);
  TRegisterRec rec;
  if (!Registry().Find(name, rec))
    throw EClassNotFound(Format("Source Class <%s> not registered", name.c_str()));
  WriteByte(stream, static_cast<std::uint8_t>(name.size()));
  stream.WriteBuffer(name.data(), static_cast<std::int32_t>(name.size()));
  // A class without a write procedure is stored as its name alone.
  if (rec.WriteProc) rec.WriteProc(*object, stream);
}

std::unique_ptr<TObject> KoObjLst::ReadObject(TStream& stream) {
  std::string name(ReadByte(stream), '\0');
  if (!name.empty()) stream.ReadBuffer(name.data(), static_cast<std::int32_t>(name.size()));
  TRegisterRec rec;
  if (!Registry().Find(name, rec) || !rec.Factory)
    throw EClassNotFound(Format("Class <%s> not registered", name.c_str()));
  // unique_ptr owns the new object from here, so the object is freed if the read procedure throws.
  std::unique_ptr<TObject> object(rec.Factory());
  if (rec.ReadProc) rec.ReadProc(*object, stream);
  return object;
}

// ---- TObjectList ---------------------------------------------------------------------

TObjectList::~TObjectList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  FreeAll();
  Clear();
}

void TObjectList::Claim(TObject* item) const {
  // Claims are counted only for owning lists; an entry in a non-owning list does not keep an
  // object alive.
  if (FOwnsObjects && item != nullptr) Claims().Claim(item);
}

void TObjectList::LetGo(TObject* item) const {
  if (FOwnsObjects && item != nullptr) Claims().LetGo(item);
}

void TObjectList::LetGoFrom(std::int32_t index) const {
  for (std::int32_t i = index; i < Count(); ++i) LetGo(At(i));
}

void TObjectList::SetOwnsObjects(bool value) {
  if (value == FOwnsObjects) return;
  // Claims are dropped while FOwnsObjects is still true and taken after it becomes true, because
  // Claim and LetGo do nothing for a non-owning list.
  if (!value) LetGoFrom(0);
  FOwnsObjects = value;
  if (value)
    for (std::int32_t i = 0; i < Count(); ++i) Claim(At(i));
}

void TObjectList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TObjectList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TObjectList::SetUpdateState(bool updating) {
  // On the first BeginUpdate, SetUpdating(true) runs before the count rises, so Changing sees 0
  // and OnChanging fires; at the outermost EndUpdate the count is back to 0 when Changed runs.
  if (updating)
    Changing();
  else
    Changed();
}

void TObjectList::FreeItem(TObject* item) {
  if (!FOwnsObjects || item == nullptr) return;
  // Deletes only when this entry held the last claim among all owning lists.
  if (Claims().LetGo(item)) delete item;
}

TObject* TObjectList::Get(std::int32_t index) const {
  CheckIndex(index);
  return At(index);
}

void TObjectList::Put(std::int32_t index, TObject* item) {
  CheckIndex(index);
  Claim(item);
  LetGo(At(index));
  At(index) = item;
}

std::int32_t TObjectList::Add(TObject* item) {
  const std::int32_t index = Count();
  Insert(index, item);
  return index;
}

void TObjectList::Insert(std::int32_t index, TObject* item) {
  if (index < 0 || index > Count()) Fail(index);
  // The stream counts items in 16 bits: a 32768th item would wrap.
  if (Count() >= MaxListSize - 1) Fail(Count());
  Changing();
  InsertRecord(index, item);
  Claim(item);
  Changed();
}

void TObjectList::Delete(std::int32_t index) {
  CheckIndex(index);
  // The item is fetched before its entry is removed so it can be freed after the entry is gone.
  TObject* item = At(index);
  Changing();
  RemoveRecord(index);
  FreeItem(item);
  Changed();
}

void TObjectList::Pack() {
  // Walking backwards keeps the unvisited indexes stable: [nil, A, nil] deletes index 2, keeps 1
  // and deletes 0, leaving [A], and each Delete sends its own pair of notices.
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (At(i) == nullptr) Delete(i);
}

std::int32_t TObjectList::IndexOf(const TObject* item) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (At(i) == item) return i;
  return -1;
}

void TObjectList::Clear() {
  // An empty list returns without any notice.
  if (Count() == 0) return;
  Changing();
  // Claims are dropped, but no object is freed.
  LetGoFrom(0);
  RemoveAll();
  Changed();
}

void TObjectList::FreeAll() {
  // Each entry is emptied before its item goes, so that nothing (not even a
  // handler of the change notices) finds a freed object in the list.
  for (std::int32_t i = 0; i < Count(); ++i) {
    TObject* item = At(i);
    At(i) = nullptr;
    FreeItem(item);
  }
  // Clear then only drops claims on nil entries, which Claim and LetGo ignore, and empties the
  // list.
  Clear();
}

void TObjectList::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TObjectList*>(source);
  if (other == nullptr) {
    TKoRecordList::Assign(source);
    return;
  }
  // The bracket turns the n Add calls into one OnChanging and one OnChange.
  TKoUpdateScope update(*this);
  // Counted first: a list assigned to itself doubles once.
  const std::int32_t n = other->Count();
  // Each Add claims the shared item again, so an object held by both lists is freed only after
  // both let go of it.
  for (std::int32_t i = 0; i < n; ++i) Add(other->Get(i));
}

void TObjectList::SetCount(std::int32_t value) {
  // Shrinking drops the claims of the cut entries without freeing them.
  if (value >= 0 && value < Count()) LetGoFrom(value);
  TKoRecordList::SetCount(value);
}

void TObjectList::ReadData(TStream& stream) {
  TKoUpdateScope update(*this);
  std::array<char, 4> magic{};
  stream.ReadBuffer(magic.data(), static_cast<std::int32_t>(magic.size()));
  // The magic is checked before FreeAll, so a wrong stream leaves the list's items untouched.
  if (magic != ObjectMagic) throw EStreamError("Invalid Object stream");
  FreeAll();
  SetOwnsObjects(ReadByte(stream) != 0);
  // A count that reads as negative (the bytes 0xFF, 0xFF give -1) reads no items and leaves the
  // capacity alone.
  const std::int16_t count = ReadInt16(stream);
  if (Capacity() - Count() < count) SetCapacity(Count() + count);
  for (std::int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TObject> object = KoObjLst::ReadObject(stream);
    Add(object.get());
    // Whether the list owns it or not, the object is now the list's to give.
    object.release();
  }
}

void TObjectList::WriteData(TStream& stream) {
  stream.WriteBuffer(ObjectMagic.data(), static_cast<std::int32_t>(ObjectMagic.size()));
  WriteByte(stream, FOwnsObjects ? 1 : 0);
  // Count stays below 32768, so the cast keeps its value.
  WriteInt16(stream, static_cast<std::int16_t>(Count()));
  // A nil entry makes WriteObject raise "Nil Source Class!".
  for (std::int32_t i = 0; i < Count(); ++i) KoObjLst::WriteObject(At(i), stream);
}

void TObjectList::DefineProperties(TFiler& filer) {
  TKoRecordList::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "ObjectContainer", [this](TStream& stream) { ReadData(stream); },
      [this](TStream& stream) { WriteData(stream); }, Count() >= 1);
}
