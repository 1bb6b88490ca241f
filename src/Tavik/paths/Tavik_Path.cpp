/*
 * Builds, slices, compares and prints paths, each held as a vector of shared pointers to immutable
 * components. The static makers start from an empty path and call the matching append operation,
 * which changes that path in place and returns it. The slicing operations give new paths that
 * share the component objects but own their vector, so appending to one leaves the other alone.
 * Comparison rests on hasPrefix, and text is joined component by component in _path.
 */
#include "Tavik_Path.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_PathComponentType.h"
#include "Tavik_PathErrors.h"
#include "Tavik_Value.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVoid.h"

namespace Tavik {

const std::string Path::Component = "Tavik.Path";

namespace {} // namespace

// The private Token lets std::make_shared reach this public constructor while keeping callers
// outside the class on make, which does the null check and the copy.
PathComponent::PathComponent(Token, PathComponentType type, std::shared_ptr<const Value> value)
    : type(type), value(std::move(value)) {}

std::shared_ptr<PathComponent> PathComponent::make(PathComponentType type,
                                                   const std::shared_ptr<const Value> &value) {
  // description, sameComponent and componentText dereference the value without a test, so null has
  // to be stopped here.
  if (!value) {
    throw ContainerErrors::unexpectedNullValue("Tavik.PathComponent", "make");
  }
  return std::make_shared<PathComponent>(Token(), type, Value::copy(value));
}

std::string PathComponent::description() const {
  return "{type: " + StringHelper::str(type) + ", value: " + value->description() + "}";
}

Path::Path(Token, Components components) : _components(std::move(components)) {}

std::shared_ptr<Path> Path::make() { return std::make_shared<Path>(Token(), Components()); }
// The temporary pointer from make() may die at the end of the statement, because unwrap returns
// another owner of the same path. The other makers rely on this too.
std::shared_ptr<Path> Path::makeUnwrap() { return make()->unwrap(); }
std::shared_ptr<Path> Path::makeIndex(uint64_t index) { return make()->index(index); }
std::shared_ptr<Path> Path::makeKey(const std::string &name) { return make()->key(name); }
std::shared_ptr<Path> Path::makeKey(const std::shared_ptr<const Value> &value) { return make()->key(value); }
std::shared_ptr<Path> Path::makePosition(const UUId &position) { return make()->position(position); }
std::shared_ptr<Path> Path::makeField(const std::string &name) { return make()->field(name); }
std::shared_ptr<Path> Path::makeEntry(const std::shared_ptr<const Value> &value) {
  return make()->entry(value);
}
std::shared_ptr<Path> Path::makeElement(uint64_t index) { return make()->element(index); }

std::shared_ptr<Path> Path::unwrap() {
  _components.push_back(PathComponent::make(PathComponentType::Unwrap, ValueVoid::Instance()));
  return shared_from_this();
}

std::shared_ptr<Path> Path::index(uint64_t index) {
  _components.push_back(PathComponent::make(PathComponentType::Index, ValueUInt64::make(index)));
  return shared_from_this();
}

std::shared_ptr<Path> Path::key(const std::string &name) {
  _components.push_back(PathComponent::make(PathComponentType::Key, ValueString::make(name)));
  return shared_from_this();
}

std::shared_ptr<Path> Path::key(const std::shared_ptr<const Value> &value) {
  // The component is built before push_back runs, so a null value raises and leaves the path as it
  // was.
  _components.push_back(PathComponent::make(PathComponentType::Key, value));
  return shared_from_this();
}

std::shared_ptr<Path> Path::position(const UUId &position) {
  _components.push_back(PathComponent::make(PathComponentType::Position, ValueUUId::make(position)));
  return shared_from_this();
}

std::shared_ptr<Path> Path::field(const std::string &name) {
  _components.push_back(PathComponent::make(PathComponentType::Field, ValueString::make(name)));
  return shared_from_this();
}

std::shared_ptr<Path> Path::entry(const std::shared_ptr<const Value> &value) {
  _components.push_back(PathComponent::make(PathComponentType::Entry, value));
  return shared_from_this();
}

std::shared_ptr<Path> Path::element(uint64_t index) {
  _components.push_back(PathComponent::make(PathComponentType::Element, ValueUInt64::make(index)));
  return shared_from_this();
}

std::shared_ptr<Path> Path::path(const std::shared_ptr<const Path> &other) {
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(Component, "path");
  }
  // A snapshot first: other may be this very path.
  Components appended = other->_components;
  // The range must come from the snapshot, since vector::insert does not allow iterators into the
  // vector it is growing.
  _components.insert(_components.end(), appended.begin(), appended.end());
  return shared_from_this();
}

// Copies the pointers, not the components; sharing them is harmless because their members are
// const.
std::shared_ptr<Path> Path::copy() const { return std::make_shared<Path>(Token(), _components); }

std::shared_ptr<Path> Path::parent() const {
  if (isRoot()) {
    throw PathErrors::unexpectedRootPath(Component, "parent");
  }
  return toComponent(_components.size() - 1);
}

std::vector<std::shared_ptr<Path>> Path::ancestors() const {
  std::vector<std::shared_ptr<Path>> result;
  result.reserve(_components.size() + 1);
  // The test compares before it decrements, so the body sees one less than the tested number. With
  // two components, count starts at 3 and the body runs with 2, 1 and 0, the last giving the root
  // path; an unsigned count >= 0 test would never end.
  for (uint64_t count = _components.size() + 1; count-- > 0;) {
    result.push_back(toComponent(count));
  }
  return result;
}

std::shared_ptr<Path> Path::lastComponent() const {
  if (isRoot()) {
    return make();
  }
  return std::make_shared<Path>(Token(), Components{_components.back()});
}

// The reference points into the component itself, so it stays valid only as long as some path or
// pointer keeps that component alive.
const std::shared_ptr<const Value> &Path::lastComponentValue() const {
  if (isRoot()) {
    throw PathErrors::unexpectedRootPath(Component, "lastComponentValue");
  }
  return _components.back()->value;
}

std::shared_ptr<Path> Path::fromComponent(uint64_t index) const {
  // Unlike toComponent, the bound itself is refused: with three components, index 2 gives the last
  // one and index 3 raises. On the root path even index 0 raises.
  if (index >= _components.size()) {
    throw PathErrors::invalidPathIndex(Component, "fromComponent", index);
  }
  return std::make_shared<Path>(Token(), Components(_components.begin() + index, _components.end()));
}

std::shared_ptr<Path> Path::toComponent(uint64_t count) const {
  if (count > _components.size()) {
    throw PathErrors::invalidPathIndex(Component, "toComponent", count);
  }
  return std::make_shared<Path>(Token(), Components(_components.begin(), _components.begin() + count));
}

namespace {

// Paths cut from one another often hold the same component object, and the address test then
// spares a value comparison. The kinds must match as well, so Index 0 and Element 0 differ
// although both carry the same number.
bool sameComponent(const PathComponent &a, const PathComponent &b) {
  return &a == &b || (a.type == b.type && a.value->equal(b.value));
}

} // namespace

// The test is symmetric: it does not tell which path is the longer one, and the root path agrees
// with every path. A caller that needs a true prefix must compare the lengths too.
bool Path::hasPrefix(const std::shared_ptr<const Path> &other) const {
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(Component, "hasPrefix");
  }
  const uint64_t n = std::min(_components.size(), other->_components.size());
  for (uint64_t i = 0; i < n; ++i) {
    if (!sameComponent(*_components[i], *other->_components[i])) {
      return false;
    }
  }
  return true;
}

bool Path::equals(const std::shared_ptr<const Path> &other) const {
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(Component, "equals");
  }
  // Equal lengths make hasPrefix cover every component of both paths; comparing them first also
  // skips the walk when they differ.
  return _components.size() == other->_components.size() && hasPrefix(other);
}

bool Path::isRegular() const {
  for (const auto &component : _components) {
    if (component->type == PathComponentType::Entry || component->type == PathComponentType::Element) {
      return false;
    }
  }
  return true;
}

// The first Entry alone decides. It must be followed at once by Index 0, the key's place in the
// (key, value) tuple: Entry, Index 0, Field gives true, while Entry, Index 1 or a final Entry
// gives false.
bool Path::isEntryKeyPath() const {
  for (uint64_t i = 0; i < _components.size(); ++i) {
    if (_components[i]->type != PathComponentType::Entry) {
      continue;
    }
    if (i + 1 == _components.size()) {
      return false;
    }
    const PathComponent &next = *_components[i + 1];
    if (next.type != PathComponentType::Index) {
      return false;
    }
    auto index = std::dynamic_pointer_cast<const ValueUInt64>(next.value);
    // The cast gives null when the Index carries something other than a uint64, and the answer is
    // then false.
    return index && index->value == 0;
  }
  return false;
}

bool Path::isElementPath() const {
  for (const auto &component : _components) {
    if (component->type == PathComponentType::Element) {
      return true;
    }
  }
  return false;
}

namespace {

std::string componentText(const PathComponent &component) {
  switch (component.type) {
  case PathComponentType::Unwrap: return "!";
  case PathComponentType::Index: return "[" + component.value->representation() + "]";
  case PathComponentType::Key: return "[" + component.value->representation() + "]";
  case PathComponentType::Position: {
    // PathComponent::make does not check that the value suits the kind, so a failed cast falls
    // back to the value's own representation. Field does the same.
    auto position = std::dynamic_pointer_cast<const ValueUUId>(component.value);
    return "[" + (position ? position->value.curlyBracedGuidString() : component.value->representation()) +
           "]";
  }
  case PathComponentType::Field: {
    auto name = std::dynamic_pointer_cast<const ValueString>(component.value);
    return "." + (name ? name->value : component.value->representation());
  }
  case PathComponentType::Entry: return "[" + component.value->representation() + "].entry";
  case PathComponentType::Element: return ".element[" + component.value->representation() + "]";
  }
  // Reached only by a number outside the enumeration.
  return "";
}

} // namespace

std::string Path::_path(uint64_t count) const {
  std::string text;
  // A count above the length is cut to the whole path instead of raising, unlike in toComponent.
  for (uint64_t i = 0; i < count && i < _components.size(); ++i) {
    text += componentText(*_components[i]);
  }
  return text;
}

std::string Path::representation() const { return isRoot() ? "." : _path(_components.size()); }

} // namespace Tavik
