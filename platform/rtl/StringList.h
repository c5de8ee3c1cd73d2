#pragma once
// A list of UTF-8 lines, each with an optional non-owning object pointer;
// optionally kept sorted, with "Name=Value" lines and text-file loading and
// saving. Sorting, Find, IndexOf and the duplicate test all use one compare:
// CompareText, or CompareStr when CaseSensitive is set.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TStream;
class TStringList;

enum TDuplicates : std::uint8_t { dupIgnore, dupAccept, dupError };

// < 0, 0 or > 0 as the line at index1 sorts before, with or after the one at index2.
using TStringListSortCompare =
    std::function<std::int32_t(TStringList& list, std::int32_t index1, std::int32_t index2)>;

class TStringList {
public:
  TStringList() = default;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // Index errors raise EListError "List index out of bounds (N)".
  const std::string& operator[](std::int32_t index) const { return Strings(index); }
  const std::string& Strings(std::int32_t index) const;
  void SetString(std::int32_t index, std::string s); // not on a sorted list
  void* Objects(std::int32_t index) const;
  void SetObject(std::int32_t index, void* object);

  // On a sorted list the line goes to its place; an equal line already there
  // is kept (dupIgnore: its index is returned), raises (dupError) or the new
  // one follows it (dupAccept).
  std::int32_t Add(std::string s);
  std::int32_t AddObject(std::string s, void* object);
  void AddStrings(const TStringList& strings);
  // Replaces the lines and objects with the source's; this list's Sorted,
  // Duplicates and CaseSensitive rules apply.
  void Assign(const TStringList& source);
  void Insert(std::int32_t index, std::string s); // not on a sorted list
  void Delete(std::int32_t index);
  void Clear();
  void Exchange(std::int32_t index1, std::int32_t index2); // not on a sorted list
  void Move(std::int32_t curIndex, std::int32_t newIndex);  // not on a sorted list

  std::int32_t IndexOf(std::string_view s) const;
  // Binary search (the list must be sorted): true when s is there; index is
  // its first occurrence or where it would be inserted.
  bool Find(std::string_view s, std::int32_t& index) const;
  void Sort();
  // Sorts an unsorted list with the given compare; a sorted list stays as it is.
  void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);

  // "Name=Value" lines: the name is the text before the first "=".
  std::string Names(std::int32_t index) const;
  std::int32_t IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  // Adds or replaces the line; an empty value deletes it.
  void SetValue(std::string_view name, std::string_view value);

  // Every line followed by CR LF.
  std::string Text() const;
  // Lines end at CR, LF or CR LF; a final break adds no empty line.
  void SetText(std::string_view text);
  // Reads from the stream's position to its end; a UTF-8 byte-order mark is dropped.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  void SaveToStream(TStream& stream) const;
  // Replaces the file as one step: a crash or failure leaves the old file intact.
  void SaveToFile(const std::string& fileName) const;

  // OnChanging/OnChange fire around every change, or once around a whole
  // BeginUpdate/EndUpdate bracket.
  void BeginUpdate();
  void EndUpdate();
  std::function<void()> OnChange;
  std::function<void()> OnChanging;
  // Inside OnChange: true when the change added one line at the end and
  // touched nothing else, so a view of the lines can add just that one.
  bool ChangeAppendedLine() const { return FChangeAppendedLine; }

private:
  struct TItem {
    std::string Text;
    void* Object = nullptr;
  };

  int CompareStrings(std::string_view a, std::string_view b) const;
  void CheckIndex(std::int32_t index) const;
  void CheckUnsorted() const;
  void Changing();
  void Changed(bool appendedLine = false);
  template <typename Body>
  void WithUpdate(Body&& body);
  std::int32_t UpperBound(std::string_view s) const;
  void InsertItem(std::int32_t index, TItem item);
  void AddItems(std::vector<TItem> items);
  void MergeSorted(std::vector<TItem> items);
  void SortItems();

  std::vector<TItem> FItems;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  std::int32_t FUpdateCount = 0;
  bool FChangeAppendedLine = false;
};
