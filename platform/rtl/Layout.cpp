/*
 * Reads and writes the text layout of a component tree. TLayoutReader walks TLayoutLexer's tokens:
 * an "object" header, then property assignments and nested objects up to "end". Each value is
 * parsed into a TValue and applied through published property info, through a binary property the
 * object defines (found with TReadFiler) or as the design position. Component references are
 * resolved only after the whole tree is read, and then every loaded component gets Loaded; a
 * failure clears the loading flags and frees what the read created. TLayoutWriter writes stored,
 * non-default properties, binary data gathered by TWriteFiler and children in the syntax the
 * reader accepts.
 */
#include "platform/rtl/Layout.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/LayoutText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace {

// Real layouts nest a few levels; the limit keeps garbled input from
// exhausting the stack.
constexpr std::int32_t MaxNesting = 100;
// Bytes of binary data written on each line.
constexpr std::size_t BinaryBytesPerLine = 32;

// Runs a call into component code for the given layout line: its failures
// become EReadError naming the line (EClassNotFound stays what it is).
template <class F>
auto AtLine(std::int32_t line, F&& call) -> decltype(call()) {
  // Exceptions that are not Exception pass through unchanged.
  try {
    return call();
  } catch (const EClassNotFound& e) {
    // It is rethrown as EClassNotFound so callers can still catch it by type, with the line put in
    // front of the message.
    throw EClassNotFound("Layout line " + std::to_string(line) + ": " + e.Message());
  } catch (const Exception& e) {
    RaiseLayoutError(line, e.Message());
  }
}

enum TValueKind : std::uint8_t { vkInteger, vkFloat, vkString, vkIdent, vkSet, vkList, vkBinary };

struct TValue {
  TValueKind Kind = vkInteger;
  std::int64_t Int = 0;
  // For numbers Text still keeps the token's literal text, which FloatValue looks at.
  std::string Text;               // literal, decoded string, identifier or binary bytes
  std::vector<std::string> Items; // set identifiers or list strings
  std::int32_t Line = 1;
};

// Finds the binary property of that name among those an object defines.
class TReadFiler : public TFiler {
public:
  // FName is a view, so the name passed in must outlive the filer.
  TReadFiler(TComponent* root, std::string_view name) : TFiler(root), FName(name) {}

  void DefineBinaryProperty(const std::string& name, const TStreamProc& readData, const TStreamProc&,
                            bool) override {
    // Only the first definition whose name matches, without regard to case, is kept.
    if (!FFound && SameText(name, FName)) {
      FFound = true;
      FReadData = readData;
    }
  }

  // True when instance defines the property; then reader is its read callback.
  bool Find(TPersistent& instance, TStreamProc& reader) {
    // DefinePropertiesOf lets instance report its binary properties through DefineBinaryProperty
    // above. The callback may be empty even when the property is found.
    DefinePropertiesOf(instance);
    reader = FReadData;
    return FFound;
  }

private:
  std::string_view FName;
  bool FFound = false;
  TStreamProc FReadData;
};

// Collects the binary properties that have data, with that data.
class TWriteFiler : public TFiler {
public:
  using TFiler::TFiler;

  void DefineBinaryProperty(const std::string& name, const TStreamProc&, const TStreamProc& writeData,
                            bool hasData) override {
    // Properties without data or without a writer are left out of the layout.
    if (!hasData || !writeData) return;
    TMemoryStream stream;
    writeData(stream);
    FEntries.emplace_back(name, std::string(static_cast<const char*>(stream.Memory()),
                                            static_cast<std::size_t>(stream.Size())));
  }

  std::vector<std::pair<std::string, std::string>> Collect(TPersistent& instance) {
    DefinePropertiesOf(instance);
    // The entries are moved out, so each filer collects once.
    return std::move(FEntries);
  }

private:
  std::vector<std::pair<std::string, std::string>> FEntries;
};

} // namespace

class TLayoutReader {
public:
  TLayoutReader(std::string_view text, TComponent* owner) : FLexer(text), FOwner(owner) {}

  // The root is created with the reader's owner and returned to the caller. When the factory call
  // fails, FRootCreated stays false and nothing needs undoing.
  TComponent* ReadNew() {
    const THeader header = ReadHeader();
    const TComponentFactory factory = CreatableClass(header).Factory();
    FRoot = AtLine(header.Line, [&] { return factory(FOwner); });
    FRootCreated = true;
    Guarded([&] { ReadRoot(header); });
    return FRoot;
  }

  // This fills an existing root, whose class must be the header's, compared without regard to
  // case. Undo then frees only the children this read added.
  void ReadInto(TComponent* root) {
    FRoot = root;
    const THeader header = ReadHeader();
    if (!SameText(header.ClassName, root->ClassName()))
      RaiseLayoutError(header.Line, "Class " + header.ClassName + " does not match " + root->ClassName());
    Guarded([&] { ReadRoot(header); });
  }

private:
  struct THeader {
    std::string Name;
    std::string ClassName;
    std::int32_t Line = 1;
  };

  struct TFixup {
    TPersistent* Instance;
    const TPropInfo* Prop;
    std::string Name;
    std::int32_t Line;
  };

  const TLayoutToken& Token() const { return FLexer.Current(); }
  bool AtKeyword(std::string_view word) const {
    return Token().Kind == ltIdent && SameText(Token().Text, word);
  }
  bool AtSymbol(char symbol) const { return Token().Kind == ltSymbol && Token().Symbol == symbol; }
  [[noreturn]] void Expected(const std::string& what) const {
    RaiseLayoutError(Token().Line, what + " expected");
  }

  std::string ReadIdent(const char* what) {
    if (Token().Kind != ltIdent) Expected(what);
    std::string text = Token().Text;
    FLexer.Next();
    return text;
  }

  // Accepts "object Class" and "object Name: Class". After a colon, the first identifier was the
  // name; without one, Name stays empty.
  THeader ReadHeader() {
    THeader header;
    header.Line = Token().Line;
    if (!AtKeyword("object")) Expected("'object'");
    FLexer.Next();
    header.ClassName = ReadIdent("Class name");
    if (AtSymbol(':')) {
      FLexer.Next();
      header.Name = std::move(header.ClassName);
      header.ClassName = ReadIdent("Class name");
    }
    return header;
  }

  const TClassInfo& CreatableClass(const THeader& header) const {
    const TClassInfo& info =
        AtLine(header.Line, [&]() -> const TClassInfo& { return FindClass(header.ClassName); });
    // A class without a factory is known but cannot be made from a layout.
    if (!info.Factory()) RaiseLayoutError(header.Line, "Class " + info.Name() + " cannot be created");
    return info;
  }

  // Runs the read; on failure frees what it created and clears the loading state.
  template <class F>
  void Guarded(F&& read) {
    try {
      read();
    } catch (...) {
      // Undo runs for every exception, and then the same exception goes on to the caller.
      Undo();
      throw;
    }
  }

  void ReadRoot(const THeader& header) {
    BeginLoading(FRoot);
    AtLine(header.Line, [&] { FRoot->SetName(header.Name); });
    ReadBody(FRoot, 0);
    // After the root's "end", only the end of the text may follow.
    if (Token().Kind != ltEnd) RaiseLayoutError(Token().Line, "Text after the end of the layout");
    // References are resolved only once the whole tree exists, so a property may name a component
    // declared further down. Loaded then runs in reading order, root first.
    FixupReferences();
    for (TComponent* c : FLoaded) c->Loaded();
  }

  void BeginLoading(TComponent* component) {
    component->Include(csLoading);
    component->Include(csReading);
    FLoaded.push_back(component);
  }

  // Properties and child objects up to the block's "end".
  void ReadBody(TComponent* component, std::int32_t depth) {
    for (;;) {
      if (AtKeyword("end")) {
        FLexer.Next();
        // Leaving a block clears only csReading; csLoading is not touched here.
        component->Exclude(csReading);
        return;
      }
      if (AtKeyword("object")) ReadChild(component, depth + 1);
      else if (Token().Kind == ltIdent) ReadProperty(component);
      else if (Token().Kind == ltEnd) Expected("'end'");
      else Expected("Property name");
    }
  }

  void ReadChild(TComponent* parent, std::int32_t depth) {
    // The root's body is depth 0, so up to 100 levels of objects may nest below it, and the 101st
    // is refused.
    if (depth > MaxNesting) RaiseLayoutError(Token().Line, "Objects nested too deeply");
    const THeader header = ReadHeader();
    const TComponentFactory factory = CreatableClass(header).Factory();
    // Every child is owned by the root, whatever block it stands in; its parent is the component
    // of the enclosing block.
    TComponent* child = AtLine(header.Line, [&] { return factory(FRoot); });
    // The child is recorded right after it is created, so Undo can free it even when setting its
    // name or parent fails.
    FCreated.push_back(child);
    BeginLoading(child);
    AtLine(header.Line, [&] {
      child->SetName(header.Name);
      child->SetParentComponent(parent);
    });
    ReadBody(child, depth);
  }

  void ReadProperty(TComponent* component) {
    const std::int32_t line = Token().Line;
    const std::string name = ReadIdent("Property name");
    if (!AtSymbol('=')) Expected("'='");
    FLexer.Next();
    const TValue value = ReadValue();
    // The name may be a dotted path into sub-objects, which ApplyPath follows.
    ApplyPath(*component, component, name, line, value);
  }

  std::string ReadString() {
    std::string text = Token().Text;
    FLexer.Next();
    // Strings joined with "+" form one value: 'ab' + 'cd' gives "abcd".
    while (AtSymbol('+')) {
      FLexer.Next();
      if (Token().Kind != ltString) Expected("String");
      text += Token().Text;
      FLexer.Next();
    }
    return text;
  }

  TValue ReadValue() {
    TValue value;
    value.Line = Token().Line;
    // Text and Int are copied for every kind before the switch; a symbol token carries them on to
    // ReadCompoundValue.
    value.Text = Token().Text;
    value.Int = Token().Int;
    switch (Token().Kind) {
      case ltInteger: value.Kind = vkInteger; break;
      case ltFloat: value.Kind = vkFloat; break;
      case ltIdent: value.Kind = vkIdent; break;
      case ltBinary: value.Kind = vkBinary; break;
      case ltString:
        value.Kind = vkString;
        value.Text = ReadString();
        return value;
      case ltSymbol: return ReadCompoundValue(std::move(value));
      default: Expected("Property value");
    }
    // Simple tokens are consumed here; strings and compound values consume their own tokens.
    FLexer.Next();
    return value;
  }

  TValue ReadCompoundValue(TValue value) {
    const char symbol = Token().Symbol;
    FLexer.Next();
    if (symbol == '[') {
      value.Kind = vkSet;
      // "[]" is an empty set. A comma is required between items, so "[a b]" fails at b.
      while (!AtSymbol(']')) {
        if (!value.Items.empty()) {
          if (!AtSymbol(',')) Expected("','");
          FLexer.Next();
        }
        value.Items.push_back(ReadIdent("Identifier"));
      }
    } else if (symbol == '(') {
      // A list holds any number of strings, each of which may be joined with "+", and is closed by
      // ")".
      value.Kind = vkList;
      while (Token().Kind == ltString) value.Items.push_back(ReadString());
      if (!AtSymbol(')')) Expected("')'");
    } else if (symbol == '-' && AtKeyword("Inf")) {
      value.Kind = vkFloat;
      value.Text = "-Inf";
    } else {
      RaiseLayoutError(value.Line, "Property value expected");
    }
    // This consumes the closing "]" or ")", or the Inf.
    FLexer.Next();
    return value;
  }

  // Follows "Sub.Sub.Prop" from instance and applies the value at its end.
  void ApplyPath(TPersistent& instance, TComponent* component, std::string_view path, std::int32_t line,
                 const TValue& value) {
    // For "Font.Name", Font is looked up on instance, its object is taken, and the value goes to
    // that object's Name.
    TPersistent* target = &instance;
    for (;;) {
      const std::size_t dot = path.find('.');
      const std::string_view name = path.substr(0, dot);
      const TPropInfo* prop = AtLine(line, [&] { return GetPropInfo(*target, name); });
      // A last name with no published property may still be a binary property the object defines,
      // or Left or Top, but those only on the component itself.
      if (!prop && dot == std::string_view::npos && ReadDefined(*target, name, value)) return;
      if (!prop && dot == std::string_view::npos && target == component && ReadDesignPos(*component, name, value))
        return;
      // Only object and string-list properties can be walked through. Any other property before a
      // dot is reported as missing.
      if (!prop || (dot != std::string_view::npos && prop->Kind != pkPersistent && prop->Kind != pkStrings))
        RaiseLayoutError(line, "Property " + std::string(path) + " does not exist in " + target->ClassName());
      if (dot == std::string_view::npos) return ApplyValue(*target, *prop, component, value);
      path.remove_prefix(dot + 1);
      // A string-list property takes exactly one more step, "Strings", which ends the path:
      // "Items.Strings" works, and "Items.Count" fails.
      if (prop->Kind == pkStrings) {
        if (!SameText(path, "Strings"))
          RaiseLayoutError(line, "Property " + std::string(path) + " does not exist in TStrings");
        return ApplyStrings(*target, *prop, value);
      }
      target = AtLine(line, [&] { return prop->GetObject(*target); });
      if (!target) RaiseLayoutError(line, "Property " + prop->Name + " has no object");
    }
  }

  bool ReadDefined(TPersistent& instance, std::string_view name, const TValue& value) {
    TReadFiler filer(FRoot, name);
    TFiler::TStreamProc readData;
    if (!AtLine(value.Line, [&] { return filer.Find(instance, readData); })) return false;
    if (value.Kind != vkBinary) InvalidValue(value, name);
    // A defined property without a read callback accepts its data and drops it.
    if (!readData) return true;
    AtLine(value.Line, [&] {
      TMemoryStream stream;
      // The bytes go into a memory stream rewound to its start, so the callback reads from the
      // first byte.
      stream.WriteBuffer(value.Text.data(), static_cast<std::int32_t>(value.Text.size()));
      stream.SetPosition(0);
      readData(stream);
    });
    return true;
  }

  // Left and Top of a component that publishes no place of its own.
  static bool ReadDesignPos(TComponent& component, std::string_view name, const TValue& value) {
    // Left and Top each replace their own coordinate and keep the other, so "Left = 40" keeps the
    // current top. Values must be integers in the 16-bit signed range.
    const bool left = SameText(name, "Left");
    if (!left && !SameText(name, "Top")) return false;
    if (value.Kind != vkInteger || value.Int < INT16_MIN || value.Int > INT16_MAX) InvalidValue(value, name);
    const auto n = static_cast<std::int32_t>(value.Int);
    if (left) component.SetDesignPos(n, component.DesignTop());
    else component.SetDesignPos(component.DesignLeft(), n);
    return true;
  }

  [[noreturn]] static void InvalidValue(const TValue& value, std::string_view propName) {
    RaiseLayoutError(value.Line, "Invalid property value for " + std::string(propName));
  }

  // Returns the position of ident in the property's identifier list, compared without regard to
  // case. An unknown identifier is an invalid value.
  static std::int64_t IdentIndex(const TPropInfo& prop, const TValue& value, const std::string& ident) {
    for (std::size_t i = 0; i < prop.Idents.size(); ++i)
      if (SameText(prop.Idents[i], ident)) return static_cast<std::int64_t>(i);
    InvalidValue(value, prop.Name);
  }

  static std::int64_t OrdinalValue(const TPropInfo& prop, const TValue& value) {
    std::int64_t n = 0;
    switch (prop.Kind) {
      case pkInteger:
      case pkColor:
        // Integers and colors take a number, or an identifier that IdentToInt knows for the
        // property's type name. Either way the result must lie within MinValue and MaxValue.
        if (value.Kind == vkInteger) n = value.Int;
        else if (value.Kind != vkIdent || !IdentToInt(prop.TypeName, value.Text, n))
          InvalidValue(value, prop.Name);
        if (n < prop.MinValue || n > prop.MaxValue) InvalidValue(value, prop.Name);
        return n;
      case pkEnumeration:
        if (value.Kind != vkIdent) InvalidValue(value, prop.Name);
        return IdentIndex(prop, value, value.Text);
      case pkSet: {
        if (value.Kind != vkSet) InvalidValue(value, prop.Name);
        std::uint64_t mask = 0;
        for (const std::string& ident : value.Items) {
          // Each identifier sets the bit at its position. With identifiers a, b, c and d, "[b, d]"
          // sets bits 1 and 3, giving 10. Positions of 64 and above do not fit the mask.
          const std::int64_t bit = IdentIndex(prop, value, ident);
          if (bit >= 64) InvalidValue(value, prop.Name);
          mask |= std::uint64_t{1} << bit;
        }
        return static_cast<std::int64_t>(mask);
      }
      default:
        // Every other ordinal kind, booleans included, takes only True or False.
        if (value.Kind == vkIdent && SameText(value.Text, "True")) return 1;
        if (value.Kind == vkIdent && SameText(value.Text, "False")) return 0;
        InvalidValue(value, prop.Name);
    }
  }

  static long double FloatValue(const TPropInfo& prop, const TValue& value) {
    long double f = 0;
    // An integer whose text holds '$' takes the lexer's value instead of being parsed as text.
    if (value.Kind == vkInteger && value.Text.find('$') != std::string::npos)
      return static_cast<long double>(value.Int);
    const bool literal = value.Kind == vkInteger || value.Kind == vkFloat || value.Kind == vkIdent;
    // Otherwise the literal text, including an identifier, is parsed for the property's float
    // type.
    if (!literal || !ParseLayoutFloat(value.Text, prop.FloatType, f)) InvalidValue(value, prop.Name);
    return f;
  }

  void ApplyValue(TPersistent& target, const TPropInfo& prop, TComponent* component, const TValue& value) {
    if (prop.ReadOnly()) RaiseLayoutError(value.Line, "Property " + prop.Name + " is read-only");
    switch (prop.Kind) {
      case pkFloat: {
        const long double f = FloatValue(prop, value);
        return AtLine(value.Line, [&] { prop.SetFloat(target, f); });
      }
      case pkString:
        if (value.Kind != vkString) InvalidValue(value, prop.Name);
        return AtLine(value.Line, [&] { prop.SetStr(target, value.Text); });
      case pkComponent:
        if (value.Kind != vkIdent) InvalidValue(value, prop.Name);
        // nil clears the reference at once. Any other name waits for FixupReferences, and the
        // component is marked csFixups meanwhile.
        if (SameText(value.Text, "nil"))
          return AtLine(value.Line, [&] { prop.SetComponent(target, nullptr); });
        FFixups.push_back({&target, &prop, value.Text, value.Line});
        component->Include(csFixups);
        return;
      case pkEvent: return BindEvent(target, prop, value);
      case pkPersistent:
      // Object and string-list properties take values only through a dotted path.
      case pkStrings: InvalidValue(value, prop.Name);
      default: {
        const std::int64_t n = OrdinalValue(prop, value);
        return AtLine(value.Line, [&] { prop.SetOrd(target, n); });
      }
    }
  }

  void ApplyStrings(TPersistent& target, const TPropInfo& prop, const TValue& value) {
    if (value.Kind != vkList) InvalidValue(value, prop.Name);
    AtLine(value.Line, [&] {
      TStringList* list = prop.GetStrings(target);
      if (!list) throw EPropertyError("Property " + prop.Name + " has no string list");
      // The list's contents are replaced, and BeginUpdate is paired with EndUpdate even when Clear
      // or Add throws.
      list->BeginUpdate();
      try {
        list->Clear();
        for (const std::string& s : value.Items) list->Add(s);
      } catch (...) {
        list->EndUpdate();
        throw;
      }
      list->EndUpdate();
    });
  }

  void BindEvent(TPersistent& target, const TPropInfo& prop, const TValue& value) {
    if (value.Kind != vkIdent) InvalidValue(value, prop.Name);
    // Handlers are looked up among the methods of the root's class, whichever object holds the
    // event.
    const TClassInfo* rootClass = AtLine(value.Line, [&] { return ClassInfoOfInstance(*FRoot); });
    const TMethodInfo* method =
        rootClass ? AtLine(value.Line, [&] { return rootClass->FindMethod(value.Text); }) : nullptr;
    if (!method) RaiseLayoutError(value.Line, "Unknown handler " + value.Text);
    if (method->Signature != prop.EventType)
      RaiseLayoutError(value.Line, "Handler " + method->Name + " does not fit event " + prop.Name);
    AtLine(value.Line, [&] { prop.SetEvent(target, method->Bind(*FRoot)); });
    // The handler's name is kept on the target so the writer can write it back.
    target.SetBoundHandler(prop.Name, method->Name);
  }

  void FixupReferences() {
    for (const TFixup& f : FFixups) {
      // A name equal to the root's, compared without regard to case, means the root; otherwise the
      // root's FindComponent is asked.
      TComponent* found = SameText(f.Name, FRoot->Name()) ? FRoot : FRoot->FindComponent(f.Name);
      if (!found) RaiseLayoutError(f.Line, "Unknown component reference " + f.Name);
      AtLine(f.Line, [&] { f.Prop->SetComponent(*f.Instance, found); });
    }
    // csFixups is cleared on every loaded component only after all references are set.
    for (TComponent* c : FLoaded) c->Exclude(csFixups);
  }

  void Undo() {
    for (TComponent* c : FLoaded) {
      c->Exclude(csLoading);
      c->Exclude(csReading);
      c->Exclude(csFixups);
    }
    if (FRootCreated) {
      // A root this read created is deleted outright. Its children were created with it as their
      // owner.
      delete FRoot;
      return;
    }
    // Only components still in the root are freed: a component may have
    // freed another one while it was read.
    for (std::int32_t i = FRoot->ComponentCount(); i > 0; --i) {
      // The loop counts down from the end. When deleting one component removed others too, indexes
      // past the new count are skipped. Only components in FCreated are deleted, so the root's
      // earlier children stay.
      if (i > FRoot->ComponentCount()) continue;
      TComponent* c = FRoot->Components(i - 1);
      if (std::find(FCreated.begin(), FCreated.end(), c) != FCreated.end()) delete c;
    }
  }

  TLayoutLexer FLexer;
  TComponent* FOwner;
  TComponent* FRoot = nullptr;
  bool FRootCreated = false;
  std::vector<TComponent*> FLoaded;  // the root first, then in reading order
  std::vector<TComponent*> FCreated; // the children this read created
  // References waiting for the whole tree, in reading order.
  std::vector<TFixup> FFixups;
};

class TLayoutWriter {
public:
  explicit TLayoutWriter(TComponent* root) : FRoot(root) {}

  std::string Write() {
    WriteComponent(FRoot, 0);
    // The output is moved out, so a writer writes once.
    return std::move(FOut);
  }

private:
  void Line(std::int32_t indent, std::string_view text) {
    // Two spaces for each level of nesting.
    FOut.append(static_cast<std::size_t>(indent) * 2, ' ');
    FOut.append(text);
    FOut += '\n';
  }

  void WriteComponent(TComponent* component, std::int32_t indent) {
    // A component already written is skipped, so one reached both as a parentless component of the
    // root and through GetChildren appears once.
    if (!FWritten.insert(component).second) return;
    component->Include(csWriting);
    try {
      const std::string& name = component->Name();
      // An empty name gives "object Class", and any other gives "object Name: Class", which
      // ReadHeader reads back.
      Line(indent, "object " + (name.empty() ? "" : name + ": ") + component->ClassName());
      WriteProperties(*component, "", indent + 1);
      WriteDesignPos(*component, indent + 1);
      const auto writeChild = [&](TComponent* child) { WriteComponent(child, indent + 1); };
      // The root first writes the components it owns that have no parent; then each component
      // writes the children GetChildren reports.
      if (component == FRoot)
        for (std::int32_t i = 0; i < component->ComponentCount(); ++i)
          if (!component->Components(i)->HasParent()) writeChild(component->Components(i));
      component->GetChildren(writeChild, FRoot);
      Line(indent, "end");
    } catch (...) {
      // csWriting is cleared whether or not the write succeeds.
      component->Exclude(csWriting);
      throw;
    }
    component->Exclude(csWriting);
  }

  void WriteDesignPos(TComponent& component, std::int32_t indent) {
    // A design position is written only when the component has one (DesignInfo not 0) and
    // publishes neither Left nor Top. Published Left and Top are written as ordinary properties
    // instead, which matches ReadDesignPos.
    if (component.DesignInfo() == 0 || GetPropInfo(component, "Left") || GetPropInfo(component, "Top")) return;
    Line(indent, "Left = " + std::to_string(component.DesignLeft()));
    Line(indent, "Top = " + std::to_string(component.DesignTop()));
  }

  void WriteProperties(TPersistent& instance, const std::string& prefix, std::int32_t indent) {
    for (const TPropInfo* prop : GetPropList(instance))
      if (prop->IsStored(instance)) WriteProperty(instance, *prop, prefix + prop->Name, indent);
    TWriteFiler filer(FRoot);
    for (const auto& [name, data] : filer.Collect(instance)) {
      // Empty data is written as "{}". Otherwise "{" ends the line, and the formatted bytes follow
      // one level deeper, 32 bytes a line, with "}" after the last byte.
      if (data.empty()) {
        Line(indent, prefix + name + " = {}");
        continue;
      }
      Line(indent, prefix + name + " = {");
      const std::string lineBreak = "\n" + std::string(static_cast<std::size_t>(indent + 1) * 2, ' ');
      Line(indent + 1, FormatLayoutBinary(data, BinaryBytesPerLine, lineBreak) + "}");
    }
  }

  void WriteProperty(TPersistent& instance, const TPropInfo& prop, const std::string& name,
                     std::int32_t indent) {
    if (prop.Kind == pkPersistent) {
      // A sub-object's properties are written flat, with its name as a prefix; a null object
      // writes nothing.
      if (TPersistent* sub = prop.GetObject(instance)) WriteProperties(*sub, name + ".", indent);
    } else if (prop.Kind == pkStrings) {
      WriteStrings(prop.GetStrings(instance), name, indent);
    } else if (!prop.ReadOnly()) {
      // Read-only values are not written, since the reader refuses them.
      if (const std::optional<std::string> text = ValueText(instance, prop))
        Line(indent, name + " = " + *text);
    }
  }

  void WriteStrings(const TStringList* list, const std::string& name, std::int32_t indent) {
    // A null or empty list writes nothing. For items a and b, "X.Strings = (" is followed by the
    // two quoted items on their own lines, the last one ending in ")".
    if (!list || list->Count() == 0) return;
    Line(indent, name + ".Strings = (");
    for (std::int32_t i = 0; i < list->Count(); ++i)
      Line(indent + 1, QuoteLayoutString(list->Strings(i)) + (i + 1 == list->Count() ? ")" : ""));
  }

  static std::string Ident(const TPropInfo& prop, std::int64_t ordinal) {
    // An ordinal without an identifier cannot be written, so the write fails with EWriteError.
    if (ordinal < 0 || static_cast<std::uint64_t>(ordinal) >= prop.Idents.size())
      throw EWriteError("Property " + prop.Name + " has no identifier for " + std::to_string(ordinal));
    return prop.Idents[static_cast<std::size_t>(ordinal)];
  }

  static std::string SetText(const TPropInfo& prop, std::uint64_t mask) {
    std::string text;
    // Bits are listed from 0 upward. For identifiers a, b, c and d, mask 10 gives "[b, d]", and 0
    // gives "[]".
    for (std::int64_t bit = 0; bit < 64; ++bit) {
      if ((mask & (std::uint64_t{1} << bit)) == 0) continue;
      text += (text.empty() ? "" : ", ") + Ident(prop, bit);
    }
    return "[" + text + "]";
  }

  // The value's text, or nothing when the property is not to be written.
  std::optional<std::string> ValueText(TPersistent& instance, const TPropInfo& prop) const {
    switch (prop.Kind) {
      case pkFloat: {
        const long double f = prop.GetFloat(instance);
        // A value equal to the property's default is left out, so reading leaves that property as
        // it is.
        if (prop.FloatDefault && f == *prop.FloatDefault) return std::nullopt;
        return FormatLayoutFloat(f, prop.FloatType);
      }
      case pkString: {
        std::string s = prop.GetStr(instance);
        if (prop.StrDefault && s == *prop.StrDefault) return std::nullopt;
        return QuoteLayoutString(s);
      }
      case pkComponent: {
        const std::string name = ReferenceName(prop.GetComponent(instance));
        if (name.empty()) return std::nullopt;
        return name;
      }
      case pkEvent: {
        std::string handler = instance.BoundHandler(prop.Name);
        // An event is written only when it is assigned and its handler name is known.
        if (handler.empty() || !prop.EventAssigned(instance)) return std::nullopt;
        return handler;
      }
      default: break;
    }
    const std::int64_t n = prop.GetOrd(instance);
    if (prop.OrdDefault && n == *prop.OrdDefault) return std::nullopt;
    switch (prop.Kind) {
      case pkEnumeration: return Ident(prop, n);
      case pkSet: return SetText(prop, static_cast<std::uint64_t>(n));
      case pkBoolean: return std::string(n ? "True" : "False");
      default: {
        std::string ident;
        // Integers and colors are written by identifier when IntToIdent knows one for the type
        // name, and otherwise in decimal.
        if (IntToIdent(prop.TypeName, n, ident)) return ident;
        return std::to_string(n);
      }
    }
  }

  // Links are written by name: to the root or a component it owns.
  std::string ReferenceName(const TComponent* component) const {
    if (!component) return {};
    // Only the root and the components it owns are named, which are the names FixupReferences
    // resolves.
    if (component == FRoot || component->Owner() == FRoot) return component->Name();
    return {};
  }

  TComponent* FRoot;
  std::string FOut;
  std::set<const TComponent*> FWritten;
};

void ReadComponentResource(TComponent* root, std::string_view text) {
  // A null root is refused before any reading.
  if (!root) throw EReadError("No component to read the layout into");
  TLayoutReader(text, root->Owner()).ReadInto(root);
}

TComponent* ReadComponent(std::string_view text, TComponent* owner) {
  // The new root belongs to owner, and a failed read deletes it.
  return TLayoutReader(text, owner).ReadNew();
}

std::string WriteComponentResource(TComponent* root) {
  if (!root) throw EWriteError("No component to write");
  return TLayoutWriter(root).Write();
}
