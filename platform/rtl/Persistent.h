#pragma once
// The root of the object model: TObject with its class name, TPersistent
// (assignment between objects and the hook for binary layout data) and the
// filer interface through which an object declares that data.

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

class TComponent;
class TFiler;
class TStream;

class TObject {
public:
  virtual ~TObject() = default;
  // The registered name of the object's class; an unregistered class answers
  // its C++ class name without namespaces.
  virtual std::string ClassName() const;
  // True when the object is of the named registered class or derives from
  // it, or when the name is its own class name (compared without case).
  bool InheritsFrom(std::string_view className) const;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
  // Copies source into this object; the default hands over to
  // source->AssignTo(this) and so raises EAssignError unless one side knows
  // the other.
  virtual void Assign(TPersistent* source);

  // The name of the handler a layout bound to the event property eventName,
  // "" when none; kept so that a written layout names the same handler.
  std::string BoundHandler(std::string_view eventName) const;
  // An empty handler name forgets the binding.
  void SetBoundHandler(std::string_view eventName, std::string handlerName);

protected:
  // Raises EAssignError "Cannot assign a X to a Y" (X is "nil" for no source).
  virtual void AssignTo(TPersistent* dest);
  // Declares data stored beside the published properties (binary blobs).
  virtual void DefineProperties(TFiler& filer);

private:
  friend class TFiler;
  std::vector<std::pair<std::string, std::string>> FBoundHandlers;
};

// What a layout reader or writer offers to TPersistent::DefineProperties.
// The reader calls readData when the layout holds the named data; the writer
// calls writeData when hasData is true. Both get a stream positioned at 0.
class TFiler {
public:
  using TStreamProc = std::function<void(TStream& stream)>;

  explicit TFiler(TComponent* root) : FRoot(root) {}
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;
  virtual ~TFiler() = default;

  virtual void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                                    const TStreamProc& writeData, bool hasData) = 0;
  // The component whose layout is being read or written.
  TComponent* Root() const { return FRoot; }

protected:
  // Lets a reader or writer ask an object for its defined properties.
  void DefinePropertiesOf(TPersistent& instance) { instance.DefineProperties(*this); }

private:
  TComponent* FRoot;
};

// The C++ name of a type without namespaces ("TKoBevel"); the fallback for
// classes that are not registered.
std::string CppClassName(std::type_index type);
