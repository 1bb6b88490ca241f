/*
 * Counts the values within a value that take no byte, in a 64-bit figure that stops at its maximum
 * instead of wrapping. freeOf gives the figure that a type fixes by itself, and holdsCounts tells
 * whether its values can hold more through container items or an Any. tally starts with the root's
 * figure, then walks the value and adds, for the containers it reaches, the item count times the
 * item type's figure. Both questions about types try a bounded recursion first and fall back on a
 * walk with the memos _free and _holds.
 */
#include "Tavik_ValueZeroSize.h"

#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePartsHelper.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreGeneric.h"
#include "Tavik_ValueXArray.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Tavik {

namespace {

// The parts of a type that freeOf sums: members, fields, and an optional's
// or a variant's content.
template <class F> void forFreeParts(const Type &type, F &&f) { TypePartsHelper::forParts(type, true, f); }

// Must agree with forFreeParts on which types have parts: quickFree and freeOf take a type without
// them for a leaf and look no further.
bool hasFreeParts(const Type &type) { return TypePartsHelper::hasParts(type, true); }

// The parts whose values a value of the type holds: those of forFreeParts and
// the item types of containers.
template <class F> void forHeldParts(const Type &type, F &&f) {
  switch (type.typeCode) {
  case TypeCode::Vector: f(static_cast<const TypeVector &>(type).elementType); break;
  case TypeCode::Set: f(static_cast<const TypeSet &>(type).elementType); break;
  case TypeCode::XArray: f(static_cast<const TypeXArray &>(type).elementType); break;
  case TypeCode::Map:
    f(static_cast<const TypeMap &>(type).keyType);
    f(static_cast<const TypeMap &>(type).elementType);
    break;
  default: forFreeParts(type, f);
  }
}

bool hasHeldParts(const Type &type) {
  switch (type.typeCode) {
  case TypeCode::Vector:
  case TypeCode::Set:
  case TypeCode::XArray:
  case TypeCode::Map: return true;
  default: return hasFreeParts(type);
  }
}

using Free = ValueZeroSize::Free;

// A container that comes here as a leaf gives 0: the number of its items is known from the value
// alone, and tally adds them. A Vec of size 0 gives one value of no byte, a Vec of size 3 gives
// none.
Free freeOfLeaf(const Type &leaf) {
  const bool empty = leaf.typeCode == TypeCode::Void ||
                     (leaf.typeCode == TypeCode::Vec && static_cast<const TypeVec &>(leaf).size == 0) ||
                     (leaf.typeCode == TypeCode::Mat && static_cast<const TypeMat &>(leaf).size() == 0);
  return {empty ? 1u : 0u, empty};
}

// The free values of a node from those of its parts, added one by one.
class FreeFold {
public:
  // Only a tuple or a structure can take no byte as a whole, and does so until a part that takes
  // one is added; an optional or a variant starts at false and stays there.
  explicit FreeFold(const Type &node)
      : _variant(node.typeCode == TypeCode::Variant), _free{0, node.typeCode == TypeCode::Tuple ||
                                                                   node.typeCode == TypeCode::Structure} {}
  void add(const Free &part) {
    // A variant holds one of its contents at a time, so the largest figure counts; the parts of
    // other kinds add up.
    _free.values = _variant ? std::max(_free.values, part.values)
                            : StreamReadingHelper::saturatingAdd(_free.values, part.values);
    _free.takesNoByte = _free.takesNoByte && part.takesNoByte;
  }
  Free result() const {
    Free free = _free;
    // The record itself is one more value of no byte: a tuple of two Voids gives 1 + 1 + 1 = 3, a
    // tuple of a Void and a Bool gives 1.
    if (free.takesNoByte)
      free.values = StreamReadingHelper::saturatingAdd(free.values, 1);
    return free;
  }

private:
  bool _variant;
  Free _free;
};

// Most types are small: they are worked out by a short recursion that
// allocates nothing, within QuickDepth levels and QuickNodes nodes; larger
// ones go to the walk with a memo.
constexpr unsigned QuickDepth = 8;
constexpr unsigned QuickNodes = 64;

// nodes is one budget shared by the whole recursion, which keeps a type whose parts recur in many
// places from multiplying the work; leaves are tested first and use none of it. Empty means not
// worked out, unlike a figure of 0. From depth 8, eight nested nodes are worked out and a ninth
// gives up.
std::optional<Free> quickFree(const Type &type, unsigned depth, unsigned &nodes) {
  if (!hasFreeParts(type)) {
    return freeOfLeaf(type);
  }
  if (depth == 0 || nodes == 0) {
    return std::nullopt;
  }
  --nodes;
  FreeFold fold(type);
  bool known = true;
  forFreeParts(type, [&](const std::shared_ptr<Type> &part) {
    if (!known)
      return;
    if (auto free = quickFree(*part, depth - 1, nodes))
      fold.add(*free);
    else
      known = false;
  });
  return known ? std::optional<Free>(fold.result()) : std::nullopt;
}

// The kinds that always take a byte and hold nothing.
bool plainLeaf(TypeCode code) {
  // Rests on the order of the TypeCode enumerators: a kind added between Bool and Blob would count
  // as plain.
  return (code >= TypeCode::Bool && code <= TypeCode::Blob) || code == TypeCode::Enumeration ||
         code == TypeCode::Key;
}

// A plain kind, or a tuple or structure of at least one of them: a record
// without members or fields takes no byte, and so is no plain record.
bool plainRecord(const Type &type) {
  if (plainLeaf(type.typeCode)) {
    return true;
  }
  if (type.typeCode != TypeCode::Tuple && type.typeCode != TypeCode::Structure) {
    return false;
  }
  bool plain = true;
  bool any = false;
  forFreeParts(type, [&](const std::shared_ptr<Type> &part) {
    any = true;
    plain = plain && plainLeaf(part->typeCode);
  });
  return plain && any;
}

// The common data, a record of plain kinds or a container of such records,
// which makes no value of no byte: known at a glance.
bool plainData(const Type &type) {
  // True makes tally return 0 at once, so it must be certain; false merely sends tally the full
  // way, as for a tuple within a tuple, since plainRecord looks one level down.
  switch (type.typeCode) {
  case TypeCode::Vector: return plainRecord(*static_cast<const TypeVector &>(type).elementType);
  case TypeCode::Set: return plainRecord(*static_cast<const TypeSet &>(type).elementType);
  case TypeCode::XArray: return plainRecord(*static_cast<const TypeXArray &>(type).elementType);
  case TypeCode::Map: {
    const auto &map = static_cast<const TypeMap &>(type);
    return plainRecord(*map.keyType) && plainRecord(*map.elementType);
  }
  default: return plainRecord(type);
  }
}

} // namespace

ValueZeroSize::Free ValueZeroSize::freeOf(const std::shared_ptr<Type> &type) {
  unsigned nodes = QuickNodes;
  if (auto free = quickFree(*type, QuickDepth, nodes)) {
    return *free;
  }
  return TypePartsHelper::walk<Free>(
      type, _free, [](const Type &t, auto &&f) { forFreeParts(t, f); }, hasFreeParts,
      [](const std::shared_ptr<Type> &leaf) { return freeOfLeaf(*leaf); },
      [](const Type &node, const std::vector<Free> &parts) {
        FreeFold fold(node);
        for (const Free &part : parts)
          fold.add(part);
        return fold.result();
      });
}

// Whether the items themselves add to the tally: true for a vector of Void, false for a vector of
// Bool. A vector of vectors of Void is false too, the inner vector's type having the figure 0;
// holdsCounts finds that one through its parts.
bool ValueZeroSize::itemsCount(const Type &container) {
  switch (container.typeCode) {
  case TypeCode::Vector: return freeOf(static_cast<const TypeVector &>(container).elementType).values > 0;
  case TypeCode::Set: return freeOf(static_cast<const TypeSet &>(container).elementType).values > 0;
  case TypeCode::XArray: return freeOf(static_cast<const TypeXArray &>(container).elementType).values > 0;
  case TypeCode::Map: return freeOf(static_cast<const TypeMap &>(container).itemType).values > 0;
  default: return false;
  }
}

// Answers true, false or, out of budget, empty. An Any is the one leaf that answers true, since
// what it holds shows only in the value.
std::optional<bool> ValueZeroSize::quickHolds(const Type &type, unsigned depth, unsigned &nodes) {
  if (!hasHeldParts(type)) {
    return type.typeCode == TypeCode::Any;
  }
  if (depth == 0 || nodes == 0) {
    return std::nullopt;
  }
  --nodes;
  if (itemsCount(type)) {
    return true;
  }
  std::optional<bool> holds = false;
  forHeldParts(type, [&](const std::shared_ptr<Type> &part) {
    // Goes on only while the answer is a known false. An unknown part ends the search even if a
    // later one would be true, and holdsCounts then turns to the full walk.
    if (holds && !*holds)
      holds = quickHolds(*part, depth - 1, nodes);
  });
  return holds;
}

bool ValueZeroSize::holdsCounts(const std::shared_ptr<Type> &type) {
  unsigned nodes = QuickNodes;
  if (auto holds = quickHolds(*type, QuickDepth, nodes)) {
    return *holds;
  }
  // A container counts when its items make values of no byte; every other
  // kind when one of its parts holds counts.
  return TypePartsHelper::walk<bool>(
      type, _holds, [](const Type &t, auto &&f) { forHeldParts(t, f); }, hasHeldParts,
      [](const std::shared_ptr<Type> &leaf) { return leaf->typeCode == TypeCode::Any; },
      [&](const Type &node, const std::vector<bool> &parts) {
        return itemsCount(node) || std::find(parts.begin(), parts.end(), true) != parts.end();
      });
}

uint64_t ValueZeroSize::tally(const Value &root) {
  const std::shared_ptr<Type> rootType = root.type();
  if (plainData(*rootType)) {
    return 0;
  }
  // A value pushed below has its own figure in the total already, through its holder's type or an
  // add, so the loop looks for what containers and Anys add beyond that. As this figure comes from
  // the type, an empty optional counts like a filled one.
  uint64_t total = freeOf(rootType).values;
  if (!holdsCounts(rootType)) {
    return total;
  }
  const auto add = [&total](uint64_t count, uint64_t weight) {
    uint64_t product = 0;
    total = __builtin_mul_overflow(count, weight, &product)
                ? UINT64_MAX
                : StreamReadingHelper::saturatingAdd(total, product);
  };
  // Values stay alive through root, except the elements a vector makes on
  // demand, which only vectors of sized elements do: those hold no counts.
  std::vector<const Value *> pending{&root};
  // Passes over nulls and over whole subtrees whose type holds no counts, so that large plain data
  // inside is not walked.
  const auto visit = [&](const auto &value, const std::shared_ptr<Type> &type) {
    if (value && holdsCounts(type))
      pending.push_back(value.get());
  };
  while (!pending.empty()) {
    const Value &value = *pending.back();
    pending.pop_back();
    switch (value.typeCode()) {
    case TypeCode::Vector: {
      const auto &vector = static_cast<const ValueVector &>(value);
      const auto &elementType = static_cast<const TypeVector &>(*vector.type()).elementType;
      add(vector.size(), freeOf(elementType).values);
      // The size was enough for the count above; elements are opened only for counts nested in
      // them, and only in a generic store whose numbers() is false.
      if (auto *generic = dynamic_cast<const ValueVectorStoreGeneric *>(vector.store().get());
          generic && !generic->numbers() && holdsCounts(elementType))
        for (const auto &element : generic->elements())
          visit(element, elementType);
      break;
    }
    case TypeCode::Set: {
      const auto &set = static_cast<const ValueSet &>(value);
      const auto &elementType = static_cast<const TypeSet &>(*set.type()).elementType;
      add(set.size(), freeOf(elementType).values);
      if (holdsCounts(elementType))
        for (const auto &element : set.elements())
          visit(std::const_pointer_cast<Value>(element), elementType);
      break;
    }
    case TypeCode::Map: {
      const auto &map = static_cast<const ValueMap &>(value);
      const auto &type = static_cast<const TypeMap &>(*map.type());
      // One weight per entry, from itemType; the keys and elements visited below add no figure of
      // their own.
      add(map.entries().size(), freeOf(type.itemType).values);
      const bool keys = holdsCounts(type.keyType);
      const bool elements = holdsCounts(type.elementType);
      if (keys || elements)
        for (const auto &[key, element] : map.entries()) {
          if (keys)
            visit(std::const_pointer_cast<Value>(key), type.keyType);
          if (elements)
            visit(element, type.elementType);
        }
      break;
    }
    case TypeCode::XArray: {
      const auto &array = static_cast<const ValueXArray &>(value);
      const auto &elementType = static_cast<const TypeXArray &>(*array.type()).elementType;
      const auto &elements = array.elements();
      // The size is the number of values held, not of positions listed: three positions of which
      // one holds nothing count 2, while a value at a disabled position still counts.
      add(elements.size(), freeOf(elementType).values);
      if (holdsCounts(elementType))
        for (const auto &[position, element] : elements)
          visit(element, elementType);
      break;
    }
    case TypeCode::Any: {
      const auto &any = static_cast<const ValueAny &>(value);
      if (!any.isNil()) {
        const auto held = any.unwrap();
        const auto heldType = held->type();
        // The type Any has the figure 0 whatever it holds, so the held value's own figure is added
        // here.
        add(1, freeOf(heldType).values);
        visit(held, heldType);
      }
      break;
    }
    case TypeCode::Optional: {
      const auto &optional = static_cast<const ValueOptional &>(value);
      // Nothing is added: the optional's type has covered the content's figure, and the visit
      // serves to reach containers and Anys within it.
      if (!optional.isNil())
        visit(optional.unwrap(), static_cast<const TypeOptional &>(*optional.type()).elementType);
      break;
    }
    case TypeCode::Variant: {
      const auto &held = static_cast<const ValueVariant &>(value).unwrap();
      if (held)
        visit(held, held->type());
      break;
    }
    case TypeCode::Tuple: {
      const auto &tuple = static_cast<const ValueTuple &>(value);
      const auto &types = static_cast<const TypeTuple &>(*tuple.type()).types;
      const auto &members = tuple.members();
      // Pushed from last to first, so that the first member is popped first; the sum does not
      // depend on it. The test comes before the decrement, which lets the unsigned index end after
      // 0.
      for (std::size_t i = members.size(); i-- > 0;)
        if (i < types.size())
          visit(members[i], types[i]);
      break;
    }
    case TypeCode::Structure: {
      const auto &structure = static_cast<const ValueStructure &>(value);
      const auto &fields = structure.typeStructure()->fields();
      const auto values = structure.values();
      for (std::size_t i = values.size(); i-- > 0;)
        if (i < fields.size())
          visit(values[i], fields[i]->type());
      break;
    }
    default: break;
    }
  }
  return total;
}

} // namespace Tavik
