/*
 * Compares two versions of a document value and returns opcodes that describe the change from the
 * first to the second. diff chooses by the kind of the old value: sets, maps and structures are
 * compared by their parts, and anything else is replaced whole. diffStructure sends set and map
 * fields to the same helpers that serve the root, and may call itself for nested structures with a
 * longer path. All of them append to one list whose order is the replay order, with removals ahead
 * of additions for each container.
 */
#include "Tavik_ValueOpcodeHelper.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Path.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_Value.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueWalkLevel.h"

namespace Tavik {

const std::string ValueOpcodeHelper::Component = "Tavik.ValueOpcodeHelper";

namespace {} // namespace

ValueOpcodes ValueOpcodeHelper::diff(const ValueOpcodeKey &key, const std::shared_ptr<const Value> &from,
                                     const std::shared_ptr<const Value> &to, bool recursive) {
  if (!from || !to) {
    throw ContainerErrors::unexpectedNullValue(Component, "diff");
  }
  ValueOpcodes opcodes;
  if (from->equal(to)) {
    return opcodes;
  }
  const std::shared_ptr<const Path> root = Path::make();
  switch (from->typeCode()) {
  case TypeCode::Set:
  case TypeCode::Map:
  case TypeCode::Structure:
    // Element-wise opcodes only make sense between values of one type.
    to->checkType(Component, "diff", from->type().get());
    break;
  default: break;
  }
  switch (from->typeCode()) {
  case TypeCode::Set: diffSet(key, root, ValueSet::cast(from), ValueSet::cast(to), opcodes); break;
  case TypeCode::Map: diffMap(key, root, ValueMap::cast(from), ValueMap::cast(to), opcodes); break;
  // recursive matters only below this level: the root structure is compared field by field either
  // way.
  case TypeCode::Structure:
    diffStructure(key, root, ValueStructure::cast(from), ValueStructure::cast(to), recursive, opcodes);
    break;
  // This goes through make, which copies, because to still belongs to the caller.
  default: opcodes.push_back(ValueOpcodeDocumentSet::make(key, to)); break;
  }
  return opcodes;
}

// For from {1, 2, 3} and to {2, 3, 4} this gives a subtract of {1}, then a union of {4}. The path
// is copied for each opcode because the constructor, unlike make, stores what it gets.
void ValueOpcodeHelper::diffSet(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                                const std::shared_ptr<const ValueSet> &from,
                                const std::shared_ptr<const ValueSet> &to, ValueOpcodes &opcodes) {
  // The differences are new sets owned by nobody else (sharing their
  // elements, as every set copy does): the opcodes take them as they are.
  std::shared_ptr<ValueSet> removed = from->difference(to);
  if (!removed->empty()) {
    opcodes.push_back(std::make_shared<ValueOpcodeSetSubtract>(ValueOpcodeSetSubtract::Token(), key,
                                                               path->copy(), removed));
  }
  std::shared_ptr<ValueSet> added = to->difference(from);
  if (!added->empty()) {
    opcodes.push_back(
        std::make_shared<ValueOpcodeSetUnion>(ValueOpcodeSetUnion::Token(), key, path->copy(), added));
  }
}

void ValueOpcodeHelper::diffMap(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                                const std::shared_ptr<const ValueMap> &from,
                                const std::shared_ptr<const ValueMap> &to, ValueOpcodes &opcodes) {
  const auto mapType = TypeMap::cast(from->type());
  auto removed = ValueSet::make(mapType->keysType);
  auto changed = ValueMap::make(mapType);
  bool addedOrCommon = false;
  // One walk over both key orders: keys only in from are removed, keys only
  // in to are added, common keys with different values are replaced.
  const ValueMap::Entries &a = from->entries();
  const ValueMap::Entries &b = to->entries();
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() || j != b.end()) {
    // 0 means the key in from comes first or to is used up, 2 means the reverse, and any other
    // result means equal keys. The end tests come first so that no end iterator is dereferenced.
    // For from {1: a, 2: b} and to {2: c, 3: d}, key 1 is removed, key 2 differs and key 3 is
    // added, leaving removed {1} and changed {2: c, 3: d}. Both maps must iterate in the order
    // that compare defines.
    const int order = i == a.end() ? 2 : j == b.end() ? 0 : i->first->compare(j->first);
    if (order == 0) {
      removed->add(i->first);
      ++i;
    } else if (order == 2) {
      addedOrCommon = true;
      changed->set(j->first, Value::copy(j->second));
      ++j;
    } else {
      addedOrCommon = true;
      if (!i->second->equal(j->second)) {
        changed->set(j->first, Value::copy(j->second));
      }
      ++i;
      ++j;
    }
  }
  if (removed->empty() && changed->empty() && from->equal(to)) {
    return;
  }
  // Both operands were built here for the opcodes alone, their values already
  // copied: the opcodes take them without a second copy.
  if (!removed->empty()) {
    opcodes.push_back(std::make_shared<ValueOpcodeMapSubtract>(ValueOpcodeMapSubtract::Token(), key,
                                                               path->copy(), removed));
  }
  if (addedOrCommon) {
    opcodes.push_back(
        std::make_shared<ValueOpcodeMapUnion>(ValueOpcodeMapUnion::Token(), key, path->copy(), changed));
  }
}

void ValueOpcodeHelper::diffStructure(const ValueOpcodeKey &key, const std::shared_ptr<const Path> &path,
                                      const std::shared_ptr<const ValueStructure> &from,
                                      const std::shared_ptr<const ValueStructure> &to, bool recursive,
                                      ValueOpcodes &opcodes) {
  const ValueWalkLevel level(Component, "diff");
  // One field index is used on both sides, so from and to must have the same structure type.
  for (const auto &field : TypeStructure::cast(from->type())->fields()) {
    // Read, not changed: a stored default stays shared.
    const std::shared_ptr<const Value> &a = from->values()[field->index()];
    const std::shared_ptr<const Value> &b = to->values()[field->index()];
    if (a->equal(b)) {
      continue;
    }
    // The path is copied before it is extended, so path itself still names the enclosing structure
    // when the next field is handled.
    const std::shared_ptr<const Path> fieldPath = path->copy()->field(field->name());
    switch (field->type()->typeCode) {
    case TypeCode::Structure:
      // If only city differs inside a field address, the recursive form records one update at
      // address.city; the other form records the whole new address at address.
      if (recursive) {
        diffStructure(key, fieldPath, ValueStructure::cast(a), ValueStructure::cast(b), true, opcodes);
      } else {
        opcodes.push_back(ValueOpcodeDocumentUpdate::make(key, fieldPath, b));
      }
      break;
    case TypeCode::Map: diffMap(key, fieldPath, ValueMap::cast(a), ValueMap::cast(b), opcodes); break;
    case TypeCode::Set: diffSet(key, fieldPath, ValueSet::cast(a), ValueSet::cast(b), opcodes); break;
    default: opcodes.push_back(ValueOpcodeDocumentUpdate::make(key, fieldPath, b)); break;
    }
  }
}

} // namespace Tavik
