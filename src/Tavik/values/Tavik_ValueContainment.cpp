#include "Tavik_ValueContainment.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Type.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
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

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tavik::ValueContainment {

namespace {

// Memoised per call: a type shared by many members is looked at once.
// Kinds whose values hold no other value that could change.
bool isLeaf(TypeCode code) {
  return TypeHelper::isPrimitive(code) || code == TypeCode::Vec || code == TypeCode::Mat ||
         code == TypeCode::Enumeration || code == TypeCode::Key || TypeHelper::isAbstraction(code);
}

// The member types of a kind that holds other values, in the order the walk
// below looks at them.
void containmentMembers(const Type &type, std::vector<const Type *> &members) {
  auto each = [&](const std::vector<std::shared_ptr<Type>> &types) {
    for (const auto &t : types)
      members.push_back(t.get());
  };
  switch (type.typeCode) {
  case TypeCode::Optional:
    members.push_back(static_cast<const TypeOptional &>(type).elementType.get());
    break;
  case TypeCode::Vector: members.push_back(static_cast<const TypeVector &>(type).elementType.get()); break;
  case TypeCode::Set: members.push_back(static_cast<const TypeSet &>(type).elementType.get()); break;
  case TypeCode::XArray: members.push_back(static_cast<const TypeXArray &>(type).elementType.get()); break;
  case TypeCode::Map: {
    const auto &map = static_cast<const TypeMap &>(type);
    members.push_back(map.keyType.get());
    members.push_back(map.elementType.get());
    break;
  }
  case TypeCode::Tuple: each(static_cast<const TypeTuple &>(type).types); break;
  case TypeCode::Variant: each(static_cast<const TypeVariant &>(type).types); break;
  case TypeCode::Structure:
    for (const auto &field : static_cast<const TypeStructure &>(type).fields())
      members.push_back(field->type().get());
    break;
  default: break;
  }
}

// With an explicit stack: the fields of a structure may be structures in
// turn, as far as the registry goes. Each frame is a type and the next
// member to look at; a member not yet answered is pushed, and looked at
// again once its answer is known.
bool mayHoldIn(const Type &type, const Type &target, std::unordered_map<const Type *, bool> &seen) {
  auto known = [&](const Type &t) -> std::optional<bool> {
    if (TypeHelper::sameType(t, target))
      return true;
    if (isLeaf(t.typeCode))
      return false;
    if (t.typeCode == TypeCode::Any)
      return true;
    if (auto it = seen.find(&t); it != seen.end())
      return it->second;
    return std::nullopt;
  };
  if (auto answer = known(type))
    return *answer;
  struct Frame {
    const Type *type;
    std::vector<const Type *> members;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto push = [&](const Type &t) {
    seen[&t] = false; // types do not nest into themselves; this only guards the walk
    stack.push_back({&t, {}, 0});
    containmentMembers(t, stack.back().members);
  };
  push(type);
  while (!stack.empty()) {
    Frame &frame = stack.back();
    bool found = false;
    const Type *unanswered = nullptr;
    for (; frame.next < frame.members.size(); ++frame.next) {
      const Type &member = *frame.members[frame.next];
      auto answer = known(member);
      if (!answer) {
        unanswered = &member;
        break;
      }
      if (*answer) {
        found = true;
        break;
      }
    }
    if (unanswered) {
      push(*unanswered);
      continue;
    }
    seen[frame.type] = found;
    stack.pop_back();
  }
  return seen[&type];
}

// The member types of a kind that holds other values, one after the other,
// until f answers true; Any holds every kind.
template <class F> bool anyMember(const Type &type, F &&f) {
  auto each = [&](const std::vector<std::shared_ptr<Type>> &types) {
    for (const auto &t : types)
      if (f(*t))
        return true;
    return false;
  };
  switch (type.typeCode) {
  case TypeCode::Any: return true;
  case TypeCode::Optional: return f(*static_cast<const TypeOptional &>(type).elementType);
  case TypeCode::Vector: return f(*static_cast<const TypeVector &>(type).elementType);
  case TypeCode::Set: return f(*static_cast<const TypeSet &>(type).elementType);
  case TypeCode::XArray: return f(*static_cast<const TypeXArray &>(type).elementType);
  case TypeCode::Map: {
    const auto &map = static_cast<const TypeMap &>(type);
    return f(*map.keyType) || f(*map.elementType);
  }
  case TypeCode::Tuple: return each(static_cast<const TypeTuple &>(type).types);
  case TypeCode::Variant: return each(static_cast<const TypeVariant &>(type).types);
  case TypeCode::Structure:
    for (const auto &field : static_cast<const TypeStructure &>(type).fields())
      if (f(*field->type()))
        return true;
    return false;
  default: return false;
  }
}

// The answer for types at most levels deep, without the memo (and so without
// allocating): most element types are leaves or records of leaves. Nothing
// when the type is deeper.
std::optional<bool> mayHoldShallow(const Type &type, const Type &target, int levels) {
  if (TypeHelper::sameType(type, target))
    return true;
  if (isLeaf(type.typeCode))
    return false;
  if (levels == 0)
    return std::nullopt;
  bool deeper = false;
  bool found = anyMember(type, [&](const Type &member) {
    auto answer = mayHoldShallow(member, target, levels - 1);
    if (!answer) {
      deeper = true;
      return true;
    }
    return *answer;
  });
  if (deeper)
    return std::nullopt;
  return found;
}

} // namespace

bool mayHold(const Type &type, const Type &target) {
  if (auto answer = mayHoldShallow(type, target, 2))
    return *answer;
  std::unordered_map<const Type *, bool> seen;
  return mayHoldIn(type, target, seen);
}

namespace {

// The walk of reaches; without once, a value met on several paths is walked
// on each of them, as the audit's reference does.
bool walkReaches(const Value &value, const Value &target, bool once) {
  if (&value == &target)
    return true;
  if (!holdsValues(value.code()))
    return false;
  auto targetType = target.type();
  std::unordered_map<const Type *, bool> seen;
  std::unordered_set<const Value *> visited;
  // An explicit stack: values may nest deeper than the call stack allows.
  std::vector<const Value *> pending{&value};
  if (once)
    visited.insert(&value);
  bool found = false;
  // Only values that may hold others are walked: the target is one of them.
  auto visit = [&](const Value *child) {
    if (child == &target)
      found = true;
    else if (holdsValues(child->code()) && (!once || visited.insert(child).second))
      pending.push_back(child);
  };
  auto push = [&](const std::shared_ptr<Value const> &child, const Type &childType) {
    if (child && mayHoldIn(childType, *targetType, seen))
      visit(child.get());
  };
  while (!pending.empty() && !found) {
    const Value *current = pending.back();
    pending.pop_back();
    switch (current->code()) {
    case TypeCode::Optional: {
      const auto &box = static_cast<const ValueOptional &>(*current);
      if (!box.isNil())
        push(box.unwrap(), *box.typeOptional()->elementType);
      break;
    }
    case TypeCode::Any: {
      const auto &box = static_cast<const ValueAny &>(*current);
      if (!box.isNil())
        visit(box.unwrap().get());
      break;
    }
    case TypeCode::Variant: {
      const auto &held = static_cast<const ValueVariant &>(*current).unwrap();
      if (held)
        push(held, *held->type());
      break;
    }
    case TypeCode::Tuple: {
      const auto &tuple = static_cast<const ValueTuple &>(*current);
      const auto &types = std::static_pointer_cast<TypeTuple>(tuple.type())->types;
      for (size_t i = 0; i < tuple.members().size() && i < types.size() && !found; ++i)
        push(tuple.members()[i], *types[i]);
      break;
    }
    case TypeCode::Structure: {
      const auto &structure = static_cast<const ValueStructure &>(*current);
      const auto &fields = structure.typeStructure()->fields();
      for (size_t i = 0; i < structure.values().size() && i < fields.size() && !found; ++i)
        push(structure.values()[i], *fields[i]->type());
      break;
    }
    case TypeCode::Vector: {
      const auto &vector = static_cast<const ValueVector &>(*current);
      const auto &elementType = *std::static_pointer_cast<TypeVector>(vector.type())->elementType;
      // A packed store holds sized elements only, and those hold no container;
      // nor do the numbers a plain store keeps.
      if (vector.isPackSized() || vector.numbers() || !mayHoldIn(elementType, *targetType, seen))
        break;
      const auto &store = static_cast<const ValueVectorStoreGeneric &>(*vector.store());
      for (const auto &element : store.elements()) {
        visit(element.get());
        if (found)
          break;
      }
      break;
    }
    case TypeCode::Set: {
      const auto &set = static_cast<const ValueSet &>(*current);
      if (mayHoldIn(*std::static_pointer_cast<TypeSet>(set.type())->elementType, *targetType, seen))
        for (const auto &element : set.elements()) {
          visit(element.get());
          if (found)
            break;
        }
      break;
    }
    case TypeCode::Map: {
      const auto &map = static_cast<const ValueMap &>(*current);
      auto type = std::static_pointer_cast<TypeMap>(map.type());
      bool keys = mayHoldIn(*type->keyType, *targetType, seen);
      bool values = mayHoldIn(*type->elementType, *targetType, seen);
      if (keys || values)
        for (const auto &[key, element] : map.entries()) {
          if (keys)
            visit(key.get());
          if (values)
            visit(element.get());
          if (found)
            break;
        }
      break;
    }
    case TypeCode::XArray: {
      const auto &array = static_cast<const ValueXArray &>(*current);
      if (mayHoldIn(*std::static_pointer_cast<TypeXArray>(array.type())->elementType, *targetType, seen))
        for (const auto &entry : array.elements()) {
          visit(entry.second.get());
          if (found)
            break;
        }
      break;
    }
    default: break;
    }
  }
  return found;
}

thread_local Audit *valueContainmentAudit = nullptr;

} // namespace

bool reaches(const Value &value, const Value &target) { return walkReaches(value, target, true); }

void checkHolding(const std::string &component, const std::string &context, const Value *container,
                  const Value &value) {
  if (&value == container)
    throw ContainerErrors::containsItself(component, context);
  // Nothing reaches a container that no container holds.
  const bool walk = container->isHeld();
  bool holds = walk && mayHold(*value.type(), *container->type()) && reaches(value, *container);
  if (Audit *audit = Audit::current()) {
    const bool reference = walkReaches(value, *container, false);
    audit->count(walk, reference != holds);
    holds = reference;
  }
  if (holds)
    throw ContainerErrors::containsItself(component, context);
}

Audit::Audit() noexcept : _outer(valueContainmentAudit) { valueContainmentAudit = this; }

Audit::~Audit() { valueContainmentAudit = _outer; }

Audit *Audit::current() noexcept { return valueContainmentAudit; }

void Audit::count(bool walked, bool mismatch) noexcept {
  for (Audit *audit = this; audit; audit = audit->_outer) {
    ++audit->_checks;
    audit->_walks += walked ? 1 : 0;
    audit->_mismatches += mismatch ? 1 : 0;
  }
}

namespace {

thread_local std::vector<std::shared_ptr<void const>> *valueContainmentTeardown = nullptr;

} // namespace

// The outermost teardown destroys each child at once, as it is taken, and
// then drops what that child handed over, so that its list holds only the
// grandchildren of one child at a time and a child whose members hold
// nothing costs no trip through the list. The call stack stays as deep as two
// destructors, whatever the depth of the value.
void Teardown::_take(std::shared_ptr<void const> &&child) noexcept {
  std::shared_ptr<void const> taken(std::move(child));
  if (!_pending) {
    if (valueContainmentTeardown) {
      _pending = valueContainmentTeardown;
    } else {
      _pending = &_own;
      valueContainmentTeardown = &_own;
    }
  }
  if (_pending == &_own) {
    taken.reset();
    _drain();
    return;
  }
  try {
    _pending->push_back(std::move(taken));
  } catch (...) {
    // Out of memory: this child is destroyed here, the old way.
  }
}

void Teardown::_drain() noexcept {
  // Each drop may append the children of what it destroys.
  while (!_own.empty()) {
    std::shared_ptr<void const> child = std::move(_own.back());
    _own.pop_back();
    // The next two children's blocks are fetched while this one is dropped:
    // a value made in one block has its counts just ahead of itself.
    if (!_own.empty()) {
      const char *next = static_cast<const char *>(_own.back().get());
      __builtin_prefetch(next - sizeof(void *));
      __builtin_prefetch(next + sizeof(void *));
      if (_own.size() > 1)
        __builtin_prefetch(static_cast<const char *>(_own[_own.size() - 2].get()) - sizeof(void *));
    }
    child.reset();
  }
}

Teardown::~Teardown() {
  if (_pending != &_own)
    return;
  _drain();
  valueContainmentTeardown = nullptr;
}

} // namespace Tavik::ValueContainment
