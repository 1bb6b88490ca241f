#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_PathComponentType.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Type;
class Value;

// One immutable step of a path: its kind and the value it carries (the shared
// void value for Unwrap, a uint64 for Index and Element, a uuid for Position,
// a string for Field, the map key for Key and Entry). Components are shared
// between paths.
class PathComponent {
  struct Token {
    explicit Token() = default;
  };

public:
  PathComponent(Token, PathComponentType type, std::shared_ptr<const Value> value);

  // Keeps Value::copy of value, so later changes of the caller's value never
  // reach the component. value must not be null.
  static std::shared_ptr<PathComponent> make(PathComponentType type,
                                             const std::shared_ptr<const Value> &value);

  // {type: <kind name>, value: <value description>}
  std::string description() const;

  const PathComponentType type;
  const std::shared_ptr<const Value> value;
};

// An address inside a value: an ordered list of components, each one step
// down from the value reached so far; no component addresses the value
// itself (the root path, text "."). A path without Entry and Element
// components is regular: it names a place that set can assign; the others
// name set elements and map keys, which only patch can rebuild.
//
// Always owned by a shared pointer: the append operations return the path
// itself for chaining. Only they change a path; a path handed out as
// shared_ptr<const Path> is not changed any more. No locks.
class Path : public std::enable_shared_from_this<Path> {
  struct Token {
    explicit Token() = default;
  };

public:
  using Components = std::vector<std::shared_ptr<PathComponent>>;

  // What entryKeyInfo finds: the path of the map, the path inside the key of
  // the entry, and the key (null when the path has no Entry).
  struct EntryKeyInfo {
    std::shared_ptr<Path> mapPath;
    std::shared_ptr<Path> keyPath;
    std::shared_ptr<const Value> key;
  };

  // What elementInfo finds: the path of the set, the path inside the element
  // and the element's rank (0 when the path has no Element).
  struct ElementInfo {
    std::shared_ptr<Path> setPath;
    std::shared_ptr<Path> elementPath;
    uint64_t index = 0;
  };

  Path(Token, Components components);

  static std::shared_ptr<Path> make();
  static std::shared_ptr<Path> makeUnwrap();
  static std::shared_ptr<Path> makeIndex(uint64_t index);
  static std::shared_ptr<Path> makeKey(const std::string &name);
  static std::shared_ptr<Path> makeKey(const std::shared_ptr<const Value> &value);
  static std::shared_ptr<Path> makePosition(const UUId &position);
  static std::shared_ptr<Path> makeField(const std::string &name);
  static std::shared_ptr<Path> makeEntry(const std::shared_ptr<const Value> &value);
  static std::shared_ptr<Path> makeElement(uint64_t index);

  // Each appends one component and returns this path.
  std::shared_ptr<Path> unwrap();
  std::shared_ptr<Path> index(uint64_t index);
  std::shared_ptr<Path> key(const std::string &name);
  std::shared_ptr<Path> key(const std::shared_ptr<const Value> &value);
  std::shared_ptr<Path> position(const UUId &position);
  std::shared_ptr<Path> field(const std::string &name);
  std::shared_ptr<Path> entry(const std::shared_ptr<const Value> &value);
  std::shared_ptr<Path> element(uint64_t index);
  // Appends the components of other (shared); other may be this path, which
  // then ends up doubled.
  std::shared_ptr<Path> path(const std::shared_ptr<const Path> &other);

  bool isRoot() const { return _components.empty(); }
  const Components &components() const { return _components; }
  std::shared_ptr<Path> copy() const;
  // Raises unexpectedRootPath ("parent") for the root path.
  std::shared_ptr<Path> parent() const;
  // This path first, the root path last.
  std::vector<std::shared_ptr<Path>> ancestors() const;
  // A root path for the root path.
  std::shared_ptr<Path> lastComponent() const;
  // Raises unexpectedRootPath ("lastComponentValue") for the root path.
  const std::shared_ptr<const Value> &lastComponentValue() const;
  // The components from index on; index must be below the count
  // (invalidPathIndex "fromComponent").
  std::shared_ptr<Path> fromComponent(uint64_t index) const;
  // The first count components; count may equal the count
  // (invalidPathIndex "toComponent" above it).
  std::shared_ptr<Path> toComponent(uint64_t count) const;
  // True when the paths agree over the shorter of the two lengths.
  bool hasPrefix(const std::shared_ptr<const Path> &other) const;
  bool equals(const std::shared_ptr<const Path> &other) const;
  bool isRegular() const;
  bool isEntryKeyPath() const;
  bool isElementPath() const;
  std::string representation() const;
  // The text of the first count components, "" for none.
  std::string _path(uint64_t count) const;

  // Navigation. Every error names the component "Tavik.Path" and the
  // operation; a null value or type raises ContainerErrors::unexpectedNullValue.
  //
  // The sub-value at this path: the container's own stored object, except
  // that a set element is reached as a copy and an Entry step as a new
  // (key copy, stored value) tuple. The caller may change it: a structure
  // field on the way that shares its stored default gets its own copy
  // first (ValueStructure::at).
  std::shared_ptr<Value> at(const std::shared_ptr<Value> &value) const;
  // The same sub-value for reading only: it may be a stored default shared
  // with the registry, and the walk writes nothing into value on its way.
  std::shared_ptr<const Value> read(const std::shared_ptr<Value> &value) const;
  // The sub-value at this path as a live part of value, for callers that
  // change it in place: a path that steps into a set, whose elements at
  // reaches only as copies, raises unsupportedType (name) with the set's type
  // instead of handing out a copy that changes nothing.
  std::shared_ptr<Value> atStored(const std::shared_ptr<Value> &value, const std::string &name) const;
  // Assigns newValue at this regular, non-root path; changes nothing when it
  // raises. A path that steps into a set before its last component raises
  // unsupportedType ("set") with the set's type.
  void set(const std::shared_ptr<Value> &value, const std::shared_ptr<Value> &newValue) const;
  // Rebuilds the map key or set element named by this irregular path; the map
  // or set is left as it was when a step fails.
  void patch(const std::shared_ptr<Value> &value, const std::shared_ptr<Value> &newValue) const;
  // The type of the place this path names inside value.
  std::shared_ptr<Type> type(const std::shared_ptr<Value> &value) const;
  // The type reached by walking this path over type, or null when the walk
  // meets an any or variant type. Errors carry name as the operation.
  std::shared_ptr<Type> checkType(const std::string &name, const std::shared_ptr<Type> &type) const;
  // checkType for a change made in place at this path: a path that steps
  // through a set raises unsupportedType (name) with the set's type, as
  // atStored and set do on a value, since a set's elements are only copies.
  // beyondBox, when given, tells whether the walk stopped at an any or
  // variant with steps left beyond it, whose types only the value knows
  // (storedSetOnTheWay then answers for them).
  std::shared_ptr<Type> checkStoredType(const std::string &name, const std::shared_ptr<Type> &type,
                                        bool *beyondBox = nullptr) const;
  // The set that this path steps through when walked over type as far as it
  // fits, or null: the one refusal of a change whose path is otherwise left
  // untested. beyondBox as for checkStoredType.
  std::shared_ptr<Type> setOnTheWay(const std::shared_ptr<Type> &type, bool *beyondBox = nullptr) const;
  // The type of the set that a change in place at this path meets as the
  // container of one of its steps, walking value as atStored and set do, or
  // null; the walk ends quietly where the path does not fit value.
  std::shared_ptr<Type> storedSetOnTheWay(const std::shared_ptr<Value> &value) const;
  // Whether at(value) can follow this path without raising and reach a
  // stored value; false for every path into a set.
  bool isApplicable(const std::shared_ptr<Value> &value) const;
  // Element becomes Index, Entry becomes Key, and the Index after an Entry
  // is dropped.
  std::shared_ptr<Path> regularized() const;
  EntryKeyInfo entryKeyInfo() const;
  ElementInfo elementInfo() const;

private:
  std::shared_ptr<Type> _checkType(const std::string &name, const std::shared_ptr<Type> &type, bool inPlace,
                                   bool *beyondBox) const;
  // What a walk hands back: a value to read, one the caller may change
  // (set elements as copies), or a live part changed in place.
  enum class Reach { Read, HandOut, InPlace };
  std::shared_ptr<Value> _step(const std::string &name, const std::shared_ptr<Value> &value, uint64_t i,
                               Reach reach) const;
  std::shared_ptr<Value> _resolve(const std::string &name, const std::shared_ptr<Value> &value,
                                  uint64_t count, Reach reach) const;
  void _patch(const std::shared_ptr<Value> &value, const std::shared_ptr<Value> &newValue) const;

  Components _components;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
