/*
 * Visits a value and what it holds, using a stack of its own instead of recursion. The lambda
 * reach visits a value and, if its kind can hold others, puts it on pending; the loop takes
 * holders off and passes their contents back to reach. Both collections keep raw pointers, so
 * visit must not release or change anything the walk has still to read.
 */
#include "Tavik_ValueWalk.h"

#include "Tavik_Value.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreGeneric.h"
#include "Tavik_ValueXArray.h"

#include <unordered_set>
#include <vector>

namespace Tavik::ValueWalk {

void forEach(const Value &value, const std::function<void(const Value &)> &visit) {
  std::unordered_set<const Value *> visited;
  std::vector<const Value *> pending;
  // Values that hold nothing are visited at once; the others wait on the stack.
  auto reach = [&](const Value *child) {
    if (!child) {
      return;
    }
    if (!ValueContainment::holdsValues(child->code())) {
      // insert answers false for a holder already met, so one that a tuple holds twice is visited
      // and opened once, and a cycle could not keep the loop running.
      visit(*child);
    } else if (visited.insert(child).second) {
      visit(*child);
      pending.push_back(child);
    }
  };
  reach(&value);
  while (!pending.empty()) {
    // Copies the pointer out before the pop, because reach may push and so move the stack's
    // storage.
    const Value *current = pending.back();
    pending.pop_back();
    switch (current->code()) {
    case TypeCode::Optional: {
      const auto &box = static_cast<const ValueOptional &>(*current);
      if (!box.isNil()) {
        reach(box.unwrap().get());
      }
      break;
    }
    case TypeCode::Any: {
      const auto &box = static_cast<const ValueAny &>(*current);
      if (!box.isNil()) {
        reach(box.unwrap().get());
      }
      break;
    }
    case TypeCode::Variant: reach(static_cast<const ValueVariant &>(*current).unwrap().get()); break;
    case TypeCode::Tuple:
      for (const auto &member : static_cast<const ValueTuple &>(*current).members()) {
        reach(member.get());
      }
      break;
    case TypeCode::Structure:
      for (const auto &member : static_cast<const ValueStructure &>(*current).values()) {
        reach(member.get());
      }
      break;
    case TypeCode::Vector: {
      const auto &vector = static_cast<const ValueVector &>(*current);
      // Packed numbers, and numbers a plain store keeps in place of element
      // objects, hold nothing a walk looks for.
      if (!vector.isPackSized() && !vector.numbers()) {
        // The unchecked cast rests on the two tests above: only a store of element objects may get
        // here.
        const auto &store = static_cast<const ValueVectorStoreGeneric &>(*vector.store());
        for (const auto &element : store.elements()) {
          reach(element.get());
        }
      }
      break;
    }
    case TypeCode::Set:
      for (const auto &element : static_cast<const ValueSet &>(*current).elements()) {
        reach(element.get());
      }
      break;
    case TypeCode::Map:
      for (const auto &[key, element] : static_cast<const ValueMap &>(*current).entries()) {
        reach(key.get());
        reach(element.get());
      }
      break;
    case TypeCode::XArray:
      for (const auto &entry : static_cast<const ValueXArray &>(*current).elements()) {
        reach(entry.second.get());
      }
      break;
    // A holder kind without a case is visited but not opened, so a new kind of container needs its
    // own case.
    default: break;
    }
  }
}

} // namespace Tavik::ValueWalk
