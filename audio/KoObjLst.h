#pragma once
// An owning list of objects that stores itself in a layout as the binary
// property "ObjectContainer", and the registry of streamable classes through
// which each item is written by its class name and created again on reading.
//
// The stream (little-endian): "OBJ" and a zero byte, the OwnsObjects byte,
// the item count (signed 16-bit), then per item a length byte (at most 63),
// the class name and the bytes the class's write procedure produces.

#include "audio/KoRecList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/TypInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

class TStream;

namespace KoObjLst {

// Class names are stored with at most this many characters.
inline constexpr std::size_t MaxClassNameLength = 63;

using TObjectFactory = std::function<TObject*()>;
using TObjectReadProc = std::function<void(TObject& object, TStream& stream)>;
using TObjectWriteProc = std::function<void(const TObject& object, TStream& stream)>;

struct TRegisterRec {
  std::string ClassName;
  TObjectFactory Factory;
  TObjectReadProc ReadProc;
  TObjectWriteProc WriteProc;
};

// Adds an entry under className; names compare without regard to case and a
// name already registered keeps its first entry.
void RegisterObjectClass(const std::string& className, TObjectFactory factory, TObjectReadProc readProc,
                         TObjectWriteProc writeProc);

// Registers T under its class name, created with its plain constructor; the
// procedures take the object as a T (readProc(T&, TStream&),
// writeProc(const T&, TStream&)).
template <class T, class R, class W>
void RegisterObjectClass(R readProc, W writeProc) {
  const auto as = [](auto& object) -> auto& {
    using Target = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(object)>>, const T, T>;
    if (auto* t = dynamic_cast<Target*>(&object)) return *t;
    throw EClassNotFound("Source Class <" + object.ClassName() + "> not registered");
  };
  RegisterObjectClass(
      ClassNameOf(typeid(T)), [] { return new T(); },
      [readProc, as](TObject& object, TStream& stream) { readProc(as(object), stream); },
      [writeProc, as](const TObject& object, TStream& stream) { writeProc(as(object), stream); });
}

// Writes the length byte, the class name (cut to 63 characters) and the
// object's bytes. Raises EClassNotFound "Nil Source Class!" for nil, and
// "Source Class <NAME> not registered" when the cut name has no entry.
void WriteObject(const TObject* object, TStream& stream);
// Reads a length byte and a class name, creates an object of that class and
// lets its read procedure fill it. Raises EClassNotFound "Class <NAME> not
// registered" for an unknown name.
std::unique_ptr<TObject> ReadObject(TStream& stream);

} // namespace KoObjLst

// Count and Capacity stay within 0..32767, as the stream counts items in 16
// bits: a 32768th item calls Error. OnChanging fires before and OnChange after
// each change, or once around a BeginUpdate/EndUpdate bracket, with the list
// as sender.
//
// Ownership: several owning lists may hold the same object (Assign shares
// items, it does not copy them). An owning list frees an item when it lets
// go of it through FreeItem (Delete, FreeAll, destruction) and no other
// entry of an owning list still holds it, so each object is freed once, by
// the last owning list that lets it go. Clear, Put and SetCount let items
// go without freeing them.
class TObjectList : public TKoRecordList<TObject*, 32768> {
public:
  TObjectList() = default;
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;
  // Clears the events first, so that a dying list tells no one, then frees
  // its items (see FreeAll).
  ~TObjectList() override;

  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value);

  // An index outside 0..Count-1 calls Error.
  virtual TObject* Get(std::int32_t index) const;
  virtual void Put(std::int32_t index, TObject* item);
  TObject* Items(std::int32_t index) const { return Get(index); }

  // Insert at Count; returns the index.
  virtual std::int32_t Add(TObject* item);
  // index 0..Count, else Error.
  virtual void Insert(std::int32_t index, TObject* item);
  // Removes the item (items behind it move down), then frees it when the
  // list owns it; a handler of OnChanging still finds it whole.
  void Delete(std::int32_t index);
  // Removes the nil items, from the last to the first.
  void Pack();
  // The first index holding item, else -1.
  virtual std::int32_t IndexOf(const TObject* item) const;
  // When not empty: count 0, capacity 0; the items are not freed.
  virtual void Clear();
  // FreeItem on every item, then Clear.
  virtual void FreeAll();
  // Another object list: appends its items (shared, not copied) in one
  // change; anything else goes to the inherited assign.
  void Assign(TPersistent* source) override;
  // A negative count or one above 32767 calls Error; new entries are nil.
  void SetCount(std::int32_t value);

  // The "ObjectContainer" data. Reading frees the items first and raises
  // EStreamError "Invalid Object stream" for a wrong magic; a failed read
  // leaves the items read so far.
  virtual void ReadData(TStream& stream);
  virtual void WriteData(TStream& stream);

  TNotifyEvent OnChanging;

protected:
  // Declares "ObjectContainer", stored when the list has an item.
  void DefineProperties(TFiler& filer) override;
  // OnChange (OnChanging) when no update is under way.
  virtual void Changed();
  virtual void Changing();
  // True: Changing; False: Changed.
  virtual void SetUpdateState(bool updating);
  void SetUpdating(bool updating) override { SetUpdateState(updating); }
  // Lets go of item, which the caller has taken out of the list (or is about
  // to clear): an owning list frees it unless another owning list's entry
  // still holds it. An override calls the inherited one.
  virtual void FreeItem(TObject* item);

private:
  // Count an item in or out of the owning entries (no-ops for a list that
  // does not own, and for nil).
  void Claim(TObject* item) const;
  void LetGo(TObject* item) const;
  void LetGoFrom(std::int32_t index) const;

  bool FOwnsObjects = true;
};
