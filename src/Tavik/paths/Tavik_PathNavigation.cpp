// Path applied to values and types: at, set, patch, type, checkType,
// isApplicable, and the operations on irregular paths.
#include "Tavik_Path.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_PathErrors.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

namespace Tavik {

namespace {

// Walks a path component by component over a live value or over a type, to reach, replace or
// describe what lies at its end. The value walks share one step function, and a reach argument
// decides whether a set may be crossed and whether a structure field gets its own copy. The type
// walks look at types alone and stop at any and variant, whose content the type does not tell.
// Regular paths are written by setting on the parent container, while irregular ones, which
// address a map key or a set element, are written by taking the old key or element out and adding
// the new one. The last functions turn irregular paths into regular ones or split them into their
// parts.
uint64_t indexOf(const PathComponent &component) { return ValueUInt64::cast(component.value)->value; }
UUId positionOf(const PathComponent &component) { return ValueUUId::cast(component.value)->value; }
std::string nameOf(const PathComponent &component) { return ValueString::cast(component.value)->value; }

// An unchecked cast: the caller must have matched the type code first, as the switches below do.
template <class T> std::shared_ptr<T> pathValueAs(const std::shared_ptr<Value> &value) {
  return std::static_pointer_cast<T>(value);
}

// Two distinct type objects count as the same when both type code and runtime id agree, so a key
// type built elsewhere still matches. Two nulls are equal, and one null is not.
bool sameTypePointer(const std::shared_ptr<Type> &a, const std::shared_ptr<Type> &b) {
  return a == b || (a && b && a->typeCode == b->typeCode && a->runtimeId == b->runtimeId);
}

// The public walks call this before their first step, because _step asks the value for its type
// code without testing the pointer. The name is that of the public call, so the error points at
// what the caller used.
void checkValue(const std::shared_ptr<Value> &value, const std::string &name) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Path::Component, name);
  }
}

bool isIrregular(PathComponentType type) {
  return type == PathComponentType::Entry || type == PathComponentType::Element;
}

} // namespace

// Applies the first count components, each to the result of the one before. With count equal to
// the path length it gives the target; set and type pass one less to stop at the parent, so for
// field a, index 2 they get the value of a. A count of 0 gives the value itself.
std::shared_ptr<Value> Path::_resolve(const std::string &name, const std::shared_ptr<Value> &value,
                                      uint64_t count, Reach reach) const {
  std::shared_ptr<Value> current = value;
  for (uint64_t i = 0; i < count; ++i) {
    current = _step(name, current, i, reach);
  }
  return current;
}

// Takes one step: the type code of the container decides which component kind is legal, and a
// mismatch is raised with the path up to i. The name only serves the errors, so they carry the
// public operation that began the walk.
std::shared_ptr<Value> Path::_step(const std::string &name, const std::shared_ptr<Value> &value, uint64_t i,
                                   Reach reach) const {
  std::shared_ptr<Value> current = value;
  const auto &component = _components[i];
  auto expect = [&](PathComponentType expected) {
    if (component->type != expected) {
      throw PathErrors::unexpectedComponentType(Component, name, component, expected, _path(i));
    }
  };
  switch (current->typeCode()) {
  case TypeCode::Vec:
    expect(PathComponentType::Index);
    current = pathValueAs<ValueVec>(current)->at(indexOf(*component));
    break;
  case TypeCode::Mat:
    expect(PathComponentType::Index);
    current = pathValueAs<ValueMat>(current)->at(indexOf(*component));
    break;
  case TypeCode::Tuple:
    expect(PathComponentType::Index);
    current = pathValueAs<ValueTuple>(current)->at(indexOf(*component));
    break;
  case TypeCode::Optional:
    expect(PathComponentType::Unwrap);
    current = pathValueAs<ValueOptional>(current)->unwrap();
    break;
  case TypeCode::Vector:
    expect(PathComponentType::Index);
    current = pathValueAs<ValueVector>(current)->at(indexOf(*component));
    break;
  case TypeCode::Set:
    // A set element is only ever reached as a copy: a caller that changes
    // what it reaches would change nothing.
    if (reach == Reach::InPlace) {
      throw PathErrors::unsupportedType(Component, name, current->type());
    }
    // Both element and index components address a set by number; the check through expect only
    // runs to refuse the remaining kinds.
    if (component->type != PathComponentType::Element) {
      expect(PathComponentType::Index);
    }
    current = Value::copy(pathValueAs<ValueSet>(current)->at(indexOf(*component)));
    break;
  case TypeCode::Map:
    // An entry component yields the entry rather than the mapped value, so that a following index
    // can pick the key out of it. A key component goes straight to the mapped value.
    if (component->type == PathComponentType::Entry) {
      current = pathValueAs<ValueMap>(current)->entry(component->value);
    } else {
      expect(PathComponentType::Key);
      current = pathValueAs<ValueMap>(current)->at(component->value);
    }
    break;
  case TypeCode::XArray: {
    expect(PathComponentType::Position);
    const UUId position = positionOf(*component);
    current = pathValueAs<ValueXArray>(current)->at(position);
    // A null element must end the walk here, since the next step would dereference it for its type
    // code.
    if (!current) {
      throw ContainerErrors::noElementAtPosition(Component, name, position);
    }
    break;
  }
  case TypeCode::Any:
    expect(PathComponentType::Unwrap);
    current = pathValueAs<ValueAny>(current)->unwrap();
    break;
  case TypeCode::Variant:
    expect(PathComponentType::Unwrap);
    current = pathValueAs<ValueVariant>(current)->unwrap();
    break;
  case TypeCode::Structure: {
    expect(PathComponentType::Field);
    // A reader leaves a shared stored default shared (what a read walk
    // reaches is handed out const, or only looked at); every other walk may
    // change what it reaches, so the field gets its own copy first.
    const auto structure = pathValueAs<ValueStructure>(current);
    current = reach == Reach::Read ? std::const_pointer_cast<Value>(structure->read(nameOf(*component)))
                                   : structure->at(nameOf(*component));
    break;
  }
  default: throw PathErrors::unsupportedType(Component, name, current->type());
  }
  return current;
}

// Finds the first set that the path goes through in this value and returns its type. The test
// comes before the step, so a set that is itself the target is not reported: field s alone gives
// null, field s, element 0 gives the type of s. It walks with Reach::Read, so looking does not
// detach shared defaults.
std::shared_ptr<Type> Path::storedSetOnTheWay(const std::shared_ptr<Value> &value) const {
  std::shared_ptr<Value> current = value;
  for (uint64_t i = 0; current && i < _components.size(); ++i) {
    if (current->typeCode() == TypeCode::Set) {
      return current->type();
    }
    try {
      current = _step("storedSetOnTheWay", current, i, Reach::Read);
    } catch (const Error &) {
      // A path that does not fit the value has no set to report, so the error becomes the same
      // null answer as finding none.
      return nullptr;
    }
  }
  return nullptr;
}

// A root path gives back the value itself. Past a set the result belongs to a copy, so changing it
// leaves the set as it was. The walk is not a pure read: a structure field on a shared default
// gets its own copy on the way.
std::shared_ptr<Value> Path::at(const std::shared_ptr<Value> &value) const {
  checkValue(value, "at");
  return _resolve("at", value, _components.size(), Reach::HandOut);
}

// Same walk as at, and its errors also say "at", but shared defaults stay shared. That is why the
// result is const: a change through it could reach others that use the same default.
std::shared_ptr<const Value> Path::read(const std::shared_ptr<Value> &value) const {
  checkValue(value, "at");
  return _resolve("at", value, _components.size(), Reach::Read);
}

// For callers that change the result in place. Stepping through a set is refused, because the
// change would land in a copy and be lost; a set as the target itself is fine, which _patch relies
// on.
std::shared_ptr<Value> Path::atStored(const std::shared_ptr<Value> &value, const std::string &name) const {
  checkValue(value, name);
  return _resolve(name, value, _components.size(), Reach::InPlace);
}

// Resolves the parent of the target and lets that container store the new value under the last
// component. A root path has no parent and is refused.
void Path::set(const std::shared_ptr<Value> &value, const std::shared_ptr<Value> &newValue) const {
  if (isRoot()) {
    throw PathErrors::unexpectedRootPath(Component, "set");
  }
  if (!isRegular()) {
    throw PathErrors::isNotRegular(Component, "set", *this);
  }
  checkValue(value, "set");
  checkValue(newValue, "set");
  const uint64_t last = _components.size() - 1;
  // InPlace makes the parent the stored object itself; with a copy the assignment below would
  // succeed and change nothing the caller holds.
  std::shared_ptr<Value> parent = _resolve("set", value, last, Reach::InPlace);
  const auto &component = _components[last];
  auto expect = [&](PathComponentType expected) {
    if (component->type != expected) {
      throw PathErrors::unexpectedComponentType(Component, "set", component, expected, _path(last));
    }
  };
  switch (parent->typeCode()) {
  case TypeCode::Vec:
    expect(PathComponentType::Index);
    pathValueAs<ValueVec>(parent)->set(indexOf(*component), newValue);
    return;
  case TypeCode::Mat:
    expect(PathComponentType::Index);
    pathValueAs<ValueMat>(parent)->set(indexOf(*component), newValue);
    return;
  case TypeCode::Tuple:
    expect(PathComponentType::Index);
    pathValueAs<ValueTuple>(parent)->set(indexOf(*component), newValue);
    return;
  case TypeCode::Optional: pathValueAs<ValueOptional>(parent)->wrap(newValue); return;
  case TypeCode::Vector:
    expect(PathComponentType::Index);
    pathValueAs<ValueVector>(parent)->set(indexOf(*component), newValue);
    return;
  case TypeCode::Map:
    expect(PathComponentType::Key);
    pathValueAs<ValueMap>(parent)->set(component->value, newValue);
    return;
  case TypeCode::XArray:
    expect(PathComponentType::Position);
    pathValueAs<ValueXArray>(parent)->set(positionOf(*component), newValue);
    return;
  case TypeCode::Any:
    expect(PathComponentType::Unwrap);
    pathValueAs<ValueAny>(parent)->wrap(newValue);
    return;
  case TypeCode::Variant:
    expect(PathComponentType::Unwrap);
    pathValueAs<ValueVariant>(parent)->wrap(newValue);
    return;
  case TypeCode::Structure:
    expect(PathComponentType::Field);
    pathValueAs<ValueStructure>(parent)->set(nameOf(*component), newValue);
    return;
  // A parent that is a set ends up here too: its elements are replaced through patch with an
  // element component, not by index.
  default: throw PathErrors::unsupportedType(Component, "set", parent->type());
  }
}

// Only irregular paths are taken here; regular ones belong to set. The test sits in this entry
// point and not in _patch, because _patch calls itself with the rest of a path, which may well be
// regular.
void Path::patch(const std::shared_ptr<Value> &value, const std::shared_ptr<Value> &newValue) const {
  if (isRegular()) {
    throw PathErrors::isRegular(Component, "patch", *this);
  }
  checkValue(value, "patch");
  checkValue(newValue, "patch");
  _patch(value, newValue);
}

// Splits the path at its first irregular component, changes a copy of the key or element found
// there, and puts the result in place of the old one. The recursion handles further irregular
// components inside that key or element.
void Path::_patch(const std::shared_ptr<Value> &value, const std::shared_ptr<Value> &newValue) const {
  uint64_t i = 0;
  while (i < _components.size() && !isIrregular(_components[i]->type)) {
    ++i;
  }
  // Nothing irregular is left, so this is the plain tail of a recursion and set can finish the
  // work on the copy.
  if (i == _components.size()) {
    set(value, newValue);
    return;
  }
  const auto &component = _components[i];
  // The container is changed in place, so the way to it must not pass
  // through a set element, which would be a copy.
  std::shared_ptr<Value> container = toComponent(i)->atStored(value, "patch");
  // With field s, element 1, field a, i is 1: the container is the set in s, element 1 is copied,
  // and the tail field a is patched in that copy. Without a tail the new value itself becomes the
  // element.
  if (component->type == PathComponentType::Element) {
    auto set = ValueSet::cast(container);
    const std::shared_ptr<const Value> element = set->at(indexOf(*component));
    std::shared_ptr<Value> replacement = newValue;
    if (i + 1 < _components.size()) {
      replacement = Value::copy(element);
      fromComponent(i + 1)->_patch(replacement, newValue);
    }
    // Every check of add before the element goes, so a refusal keeps the set.
    replacement->checkType(Component, "patch", TypeSet::cast(set->type())->elementType.get());
    ValueContainment::check(Component, "patch", set.get(), replacement);
    // The element was held by its own pointer since it was looked up, so it stays alive through
    // its removal.
    set->remove(element);
    set->add(replacement);
    return;
  }
  auto map = ValueMap::cast(container);
  const std::shared_ptr<const Value> &key = component->value;
  // The mapped value must be fetched while the old key is still in the map; it is stored again
  // under the new key below.
  std::shared_ptr<Value> stored = map->at(key);
  std::shared_ptr<Value> newKey = newValue;
  // The entry component and the index after it lead to the key, so the path inside the key starts
  // two further on. For entry k, index 0, field a, i is 0 and the key path is field a; for entry
  // k, index 0 alone, 0 + 2 equals the length and the new value is the whole key.
  if (i + 2 != _components.size()) {
    std::shared_ptr<Path> keyPath = fromComponent(i + 2);
    // The key belongs to this path's component, so the change goes to a copy and the path keeps
    // addressing the old key.
    newKey = Value::copy(key);
    keyPath->_patch(newKey, newValue);
  }
  // Both checks come before the discard, so a refused key leaves the old entry in the map.
  newKey->checkType(Component, "patch", TypeMap::cast(map->type())->keyType.get());
  ValueContainment::check(Component, "patch", map.get(), newKey);
  map->discard(key);
  map->set(newKey, stored);
}

// Gives the declared type of the place the path names, not the type of what is stored there now.
// Only the parent is resolved on the value; the last step is answered from the parent's type, so
// the target itself is not fetched. A root path has no parent and is refused.
std::shared_ptr<Type> Path::type(const std::shared_ptr<Value> &value) const {
  if (isRoot()) {
    throw PathErrors::unexpectedRootPath(Component, "type");
  }
  checkValue(value, "type");
  const uint64_t last = _components.size() - 1;
  std::shared_ptr<Value> parent = _resolve("type", value, last, Reach::Read);
  const auto &component = _components[last];
  auto expect = [&](PathComponentType expected) {
    if (component->type != expected) {
      throw PathErrors::unexpectedComponentType(Component, "type", component, expected, _path(last));
    }
  };
  switch (parent->typeCode()) {
  case TypeCode::Vec: expect(PathComponentType::Index); return TypeVec::cast(parent->type())->elementType;
  case TypeCode::Mat: expect(PathComponentType::Index); return TypeMat::cast(parent->type())->elementType;
  case TypeCode::Vector:
    expect(PathComponentType::Index);
    return TypeVector::cast(parent->type())->elementType;
  case TypeCode::Tuple: {
    expect(PathComponentType::Index);
    auto tuple = TypeTuple::cast(parent->type());
    const uint64_t index = indexOf(*component);
    // Tuple types differ by position and are looked up in a plain list, so the index needs this
    // bound. The vec, mat and vector cases give one element type for every index and do not
    // compare it with a size.
    if (index >= tuple->types.size()) {
      throw PathErrors::indexOutOfRange(Component, "type", "Tuple", index, _path(last));
    }
    return tuple->types[index];
  }
  case TypeCode::Optional: return TypeOptional::cast(parent->type())->elementType;
  case TypeCode::Set:
    if (component->type != PathComponentType::Element) {
      expect(PathComponentType::Index);
    }
    return TypeSet::cast(parent->type())->elementType;
  case TypeCode::Map:
    if (component->type != PathComponentType::Entry) {
      expect(PathComponentType::Key);
    }
    return TypeMap::cast(parent->type())->elementType;
  case TypeCode::XArray:
    expect(PathComponentType::Position);
    return TypeXArray::cast(parent->type())->elementType;
  // The answer for a box is the box's own type, as it tells what may be put there: any for an any,
  // the whole variant type for a variant.
  case TypeCode::Any: expect(PathComponentType::Unwrap); return TypeAny::Instance();
  case TypeCode::Variant: expect(PathComponentType::Unwrap); return parent->type();
  case TypeCode::Structure:
    expect(PathComponentType::Field);
    return TypeStructure::cast(parent->type())->check(nameOf(*component))->type();
  default: throw PathErrors::unsupportedType(Component, "type", parent->type());
  }
}

// Follows the path through types without a value, and lets it pass through sets. A null result
// means that the path entered an any or variant, where types can tell no more; a path that does
// not fit throws.
std::shared_ptr<Type> Path::checkType(const std::string &name, const std::shared_ptr<Type> &type) const {
  return _checkType(name, type, false, nullptr);
}

// The stricter form for paths whose target will be changed in place: it refuses to step through a
// set, matching what atStored does on values. beyondBox may be null.
std::shared_ptr<Type> Path::checkStoredType(const std::string &name, const std::shared_ptr<Type> &type,
                                            bool *beyondBox) const {
  return _checkType(name, type, true, beyondBox);
}

// Replaces t by the type one level down for each component, and returns the last one; a root path
// returns the given type. Sizes that are part of a type, those of vec, mat and tuple, bound the
// index here, while vector, map and xarray carry no such bound and only the component kind is
// checked.
std::shared_ptr<Type> Path::_checkType(const std::string &name, const std::shared_ptr<Type> &type,
                                       bool inPlace, bool *beyondBox) const {
  if (!type) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  if (beyondBox) {
    *beyondBox = false;
  }
  std::shared_ptr<Type> t = type;
  for (uint64_t i = 0; i < _components.size(); ++i) {
    const auto &component = _components[i];
    auto expect = [&](PathComponentType expected) {
      if (component->type != expected) {
        throw PathErrors::unexpectedComponentType(Component, name, component, expected, _path(i));
      }
    };
    auto checkIndex = [&](const char *typeName, uint64_t size) {
      expect(PathComponentType::Index);
      const uint64_t index = indexOf(*component);
      if (index >= size) {
        throw PathErrors::indexOutOfRange(Component, name, typeName, index, _path(i));
      }
      return index;
    };
    switch (t->typeCode) {
    case TypeCode::Vec: {
      auto vec = TypeVec::cast(t);
      checkIndex("Vec", vec->size);
      t = vec->elementType;
      break;
    }
    case TypeCode::Mat: {
      auto mat = TypeMat::cast(t);
      checkIndex("Mat", mat->size());
      t = mat->elementType;
      break;
    }
    case TypeCode::Tuple: {
      auto tuple = TypeTuple::cast(t);
      // checkIndex runs before the lookup and throws on an index past the end, so the subscript
      // stays in range.
      t = tuple->types[checkIndex("Tuple", tuple->types.size())];
      break;
    }
    case TypeCode::Optional:
      expect(PathComponentType::Unwrap);
      t = TypeOptional::cast(t)->elementType;
      break;
    case TypeCode::Vector:
      expect(PathComponentType::Index);
      t = TypeVector::cast(t)->elementType;
      break;
    case TypeCode::Set:
      if (inPlace) {
        throw PathErrors::unsupportedType(Component, name, t);
      }
      if (component->type != PathComponentType::Element) {
        expect(PathComponentType::Index);
      }
      t = TypeSet::cast(t)->elementType;
      break;
    case TypeCode::Map:
      if (component->type != PathComponentType::Entry) {
        expect(PathComponentType::Key);
      }
      t = TypeMap::cast(t)->elementType;
      break;
    case TypeCode::XArray:
      expect(PathComponentType::Position);
      t = TypeXArray::cast(t)->elementType;
      break;
    case TypeCode::Any:
    case TypeCode::Variant:
      // Tells the caller whether part of the path remains unchecked behind the box. For unwrap
      // alone, 0 + 1 < 1 is false; for unwrap, field a, 0 + 1 < 2 is true, and field a can only be
      // checked against a value.
      if (beyondBox) {
        *beyondBox = i + 1 < _components.size();
      }
      return nullptr;
    case TypeCode::Structure:
      expect(PathComponentType::Field);
      t = TypeStructure::cast(t)->check(nameOf(*component))->type();
      break;
    default: throw PathErrors::unsupportedType(Component, name, t);
    }
  }
  return t;
}

// The type counterpart of storedSetOnTheWay: returns the type of the first set that a component
// steps into, or null. It does not raise path errors for a misfit but answers null, so null covers
// three cases: no set on the way, a path that does not fit, and a box that hides the rest.
// beyondBox singles out the last when components remain.
std::shared_ptr<Type> Path::setOnTheWay(const std::shared_ptr<Type> &type, bool *beyondBox) const {
  if (beyondBox) {
    *beyondBox = false;
  }
  std::shared_ptr<Type> t = type;
  for (uint64_t i = 0; i < _components.size(); ++i) {
    const auto &component = _components[i];
    const PathComponentType kind = component->type;
    // A null type is handled like any: nothing is known beyond it, so the walk stops there with
    // null.
    switch (t ? t->typeCode : TypeCode::Any) {
    case TypeCode::Set: return t;
    case TypeCode::Any:
    case TypeCode::Variant:
      if (beyondBox) {
        *beyondBox = i + 1 < _components.size();
      }
      return nullptr;
    case TypeCode::Vec:
    case TypeCode::Mat:
    case TypeCode::Vector:
      if (kind != PathComponentType::Index) {
        return nullptr;
      }
      t = t->typeCode == TypeCode::Vec   ? TypeVec::cast(t)->elementType
          : t->typeCode == TypeCode::Mat ? TypeMat::cast(t)->elementType
                                         : TypeVector::cast(t)->elementType;
      break;
    case TypeCode::Tuple: {
      // A dynamic cast turns a component value of another type into null, which the test below
      // answers with null instead of an error.
      auto index = std::dynamic_pointer_cast<const ValueUInt64>(component->value);
      const auto &types = TypeTuple::cast(t)->types;
      if (kind != PathComponentType::Index || !index || index->value >= types.size()) {
        return nullptr;
      }
      t = types[index->value];
      break;
    }
    case TypeCode::Optional:
      if (kind != PathComponentType::Unwrap) {
        return nullptr;
      }
      t = TypeOptional::cast(t)->elementType;
      break;
    case TypeCode::Map:
      if (kind != PathComponentType::Key && kind != PathComponentType::Entry) {
        return nullptr;
      }
      t = TypeMap::cast(t)->elementType;
      break;
    case TypeCode::XArray:
      if (kind != PathComponentType::Position) {
        return nullptr;
      }
      t = TypeXArray::cast(t)->elementType;
      break;
    case TypeCode::Structure: {
      auto name = std::dynamic_pointer_cast<const ValueString>(component->value);
      auto field = name ? TypeStructure::cast(t)->query(name->value) : nullptr;
      if (kind != PathComponentType::Field || !field) {
        return nullptr;
      }
      t = field->type();
      break;
    }
    default: return nullptr;
    }
  }
  // The whole path was followed without stepping into a set. A set reached by the last component
  // also ends here, as it is the target and not on the way.
  return nullptr;
}

// Tests each component against the live value before stepping, so that a misfit gives false where
// at would throw. Only a null value raises an error. A root path applies to any value.
bool Path::isApplicable(const std::shared_ptr<Value> &value) const {
  checkValue(value, "isApplicable");
  std::shared_ptr<Value> current = value;
  for (uint64_t i = 0; i < _components.size(); ++i) {
    const PathComponent &component = *_components[i];
    // Gives no number when the component is of another kind or does not hold a uint64; each
    // indexed case below takes that as not applicable.
    auto index = [&]() -> std::optional<uint64_t> {
      if (component.type != PathComponentType::Index) {
        return std::nullopt;
      }
      auto number = std::dynamic_pointer_cast<const ValueUInt64>(component.value);
      return number ? std::optional<uint64_t>(number->value) : std::nullopt;
    };
    switch (current->typeCode()) {
    case TypeCode::Vec: {
      auto vec = pathValueAs<ValueVec>(current);
      auto n = index();
      if (!n || !vec->isAValidIndex(*n)) {
        return false;
      }
      current = vec->at(*n);
      break;
    }
    case TypeCode::Mat: {
      auto mat = pathValueAs<ValueMat>(current);
      auto n = index();
      if (!n || !mat->isAValidIndex(*n)) {
        return false;
      }
      current = mat->at(*n);
      break;
    }
    case TypeCode::Tuple: {
      auto tuple = pathValueAs<ValueTuple>(current);
      auto n = index();
      if (!n || !tuple->isAValidIndex(*n)) {
        return false;
      }
      current = tuple->at(*n);
      break;
    }
    case TypeCode::Vector: {
      auto vector = pathValueAs<ValueVector>(current);
      auto n = index();
      if (!n || !vector->isAValidIndex(*n)) {
        return false;
      }
      current = vector->at(*n);
      break;
    }
    case TypeCode::Optional: {
      auto optional = pathValueAs<ValueOptional>(current);
      if (component.type != PathComponentType::Unwrap || optional->isNil()) {
        return false;
      }
      current = optional->unwrap();
      break;
    }
    case TypeCode::Map: {
      auto map = pathValueAs<ValueMap>(current);
      // The key's type is compared first, so contains is only asked about keys of the map's own
      // key type.
      if (!sameTypePointer(component.value->type(), TypeMap::cast(map->type())->keyType) ||
          !map->contains(component.value)) {
        return false;
      }
      if (component.type == PathComponentType::Entry) {
        current = map->entry(component.value);
      } else if (component.type == PathComponentType::Key) {
        current = map->at(component.value);
      } else {
        return false;
      }
      break;
    }
    case TypeCode::XArray: {
      auto xarray = pathValueAs<ValueXArray>(current);
      auto position = std::dynamic_pointer_cast<const ValueUUId>(component.value);
      if (component.type != PathComponentType::Position || !position ||
          !xarray->hasPosition(position->value)) {
        return false;
      }
      current = xarray->at(position->value);
      // The position exists but holds no element. The path still applies if it ends here, as the
      // place itself is there; with a further component there is nothing to step into. For
      // position p alone 0 + 1 equals 1 and the answer is true.
      if (!current) {
        return i + 1 == _components.size();
      }
      break;
    }
    case TypeCode::Any: {
      auto any = pathValueAs<ValueAny>(current);
      if (component.type != PathComponentType::Unwrap || any->isNil()) {
        return false;
      }
      current = any->unwrap();
      break;
    }
    case TypeCode::Variant:
      if (component.type != PathComponentType::Unwrap) {
        return false;
      }
      current = pathValueAs<ValueVariant>(current)->unwrap();
      break;
    case TypeCode::Structure: {
      auto structure = pathValueAs<ValueStructure>(current);
      auto name = std::dynamic_pointer_cast<const ValueString>(component.value);
      if (component.type != PathComponentType::Field || !name ||
          !TypeStructure::cast(structure->type())->query(name->value)) {
        return false;
      }
      // Only looked at: a shared stored default stays shared.
      current = std::const_pointer_cast<Value>(structure->read(name->value));
      break;
    }
    default: return false;
    }
  }
  return true;
}

// Builds a new path in which element becomes index and entry becomes key; the other components are
// shared with this path.
std::shared_ptr<Path> Path::regularized() const {
  Components components;
  components.reserve(_components.size());
  for (uint64_t i = 0; i < _components.size(); ++i) {
    const auto &component = _components[i];
    switch (component->type) {
    case PathComponentType::Element:
      components.push_back(PathComponent::make(PathComponentType::Index, component->value));
      break;
    case PathComponentType::Entry:
      components.push_back(PathComponent::make(PathComponentType::Key, component->value));
      // The index after an entry chooses a part of that entry, and a key component already leads
      // to the mapped value, so the index is dropped. Entry k, index 1, field a becomes key k,
      // field a. An entry at the end of the path becomes a key alone.
      if (i + 1 < _components.size()) {
        if (_components[i + 1]->type != PathComponentType::Index) {
          throw PathErrors::unexpectedComponentType(Component, "regularized", _components[i + 1],
                                                    PathComponentType::Index, _path(i + 1));
        }
        ++i;
      }
      break;
    default: components.push_back(component);
    }
  }
  return std::make_shared<Path>(Token(), std::move(components));
}

// Splits a path into a map key into the way to the map, the key, and the way inside the key. Field
// m, entry k, index 0, field a gives field m, then k, then field a.
Path::EntryKeyInfo Path::entryKeyInfo() const {
  if (isRegular()) {
    throw PathErrors::isRegular(Component, "entryKeyInfo", *this);
  }
  EntryKeyInfo info{make(), make(), nullptr};
  for (uint64_t i = 0; i < _components.size(); ++i) {
    const auto &component = _components[i];
    if (component->type == PathComponentType::Entry) {
      info.key = component->value;
      if (i + 1 < _components.size()) {
        const auto &next = _components[i + 1];
        if (next->type != PathComponentType::Index) {
          throw PathErrors::unexpectedComponentType(Component, "entryKeyInfo", next, PathComponentType::Index,
                                                    _path(i + 1));
        }
        // Index 0 of an entry is its key; another index leads elsewhere, and the path is not one
        // into a key.
        if (indexOf(*next) != 0) {
          throw PathErrors::notAnEntryKeyPath(Component, "entryKeyInfo", _path(i + 1));
        }
        ++i;
      }
    } else if (info.key) {
      info.keyPath->_components.push_back(component);
    } else {
      info.mapPath->_components.push_back(component);
    }
  }
  return info;
}

// Splits the path at its first element component. Field s, element 2, field a gives field s, 2 and
// field a; an empty element path means the whole element. Later element components stay in the
// element path. If the path is irregular only through an entry, all of it goes to the set path and
// the index stays 0.
Path::ElementInfo Path::elementInfo() const {
  if (isRegular()) {
    throw PathErrors::isRegular(Component, "elementInfo", *this);
  }
  ElementInfo info{make(), make(), 0};
  uint64_t i = 0;
  while (i < _components.size() && _components[i]->type != PathComponentType::Element) {
    info.setPath->_components.push_back(_components[i++]);
  }
  if (i < _components.size()) {
    info.index = indexOf(*_components[i++]);
  }
  while (i < _components.size()) {
    info.elementPath->_components.push_back(_components[i++]);
  }
  return info;
}

} // namespace Tavik
