#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Type;

// Whether a value holds another, at any depth: through the members of tuples
// and structures, the elements of vectors, sets and position-addressed
// arrays, the keys and values of maps and the contents of boxes. Containers
// refuse to store a value that holds them, since their texts, hashes, order
// and copies would never end. Subtrees whose types cannot hold the target's
// type are not walked.
//
// Only a container that is itself held can be reached from another value, so
// every place where a value goes into a container's storage marks it held
// (hold), and check walks the value stored only when the container is held.
// The walk visits every value once, so a value that holds another many times
// costs its size, not the number of its paths.
namespace ValueContainment {

// The kinds whose values hold other values: tuple, optional, vector, set,
// map, xarray, any, variant and structure.
inline bool holdsValues(TypeCode code) noexcept {
  return (code >= TypeCode::Tuple && code <= TypeCode::Variant) || code == TypeCode::Structure;
}

// Marks a value that goes into a container's storage as held. Values of the
// kinds that hold nothing (among them the shared immutable constants) are
// left untouched.
inline void hold(const Value &value) noexcept {
  if (holdsValues(value.code()))
    value.markHeld();
}
template <class V> void hold(const std::shared_ptr<V> &value) noexcept {
  if (value)
    hold(*value);
}

// True when a value of type can hold, at some depth, a value of type target.
bool mayHold(const Type &type, const Type &target);

// True when value is target or holds it; every value is walked at most once.
bool reaches(const Value &value, const Value &target);

// The check below of a value of a kind that holds others, out of line.
void checkHolding(const std::string &component, const std::string &context, const Value *container,
                  const Value &value);

// Raises ContainerErrors::containsItself(component, context) when value is
// container or holds it. Marks nothing: the store that follows does. A value
// of a kind that holds nothing passes at once.
inline void check(const std::string &component, const std::string &context, const Value *container,
                  const Value &value) {
  if (holdsValues(value.code()))
    checkHolding(component, context, container, value);
}

// The same for any shared pointer to a value, without copying the pointer.
template <class V>
void check(const std::string &component, const std::string &context, const Value *container,
           const std::shared_ptr<V> &value) {
  check(component, context, container, *value);
}

// A test aid. While an audit lives on a thread, every check made on that
// thread also walks the whole value without the marks and without the
// visited set, as the rule states it, and counts the checks where that
// answer differs from the one the marks give; the full walk's answer is the
// one enforced. Audits nest; each counts the checks made while it lives.
class Audit {
public:
  Audit() noexcept;
  ~Audit();
  Audit(const Audit &) = delete;
  Audit &operator=(const Audit &) = delete;

  // The checks of values that may hold others, made while this audit lived.
  uint64_t checks() const noexcept { return _checks; }
  // Of those, the checks that walked the value because the container was held.
  uint64_t walks() const noexcept { return _walks; }
  // Of those, the checks whose answer the marks got wrong.
  uint64_t mismatches() const noexcept { return _mismatches; }

  // The innermost audit of this thread, or null (for check).
  static Audit *current() noexcept;
  void count(bool walked, bool mismatch) noexcept;

private:
  Audit *_outer;
  uint64_t _checks = 0;
  uint64_t _walks = 0;
  uint64_t _mismatches = 0;
};

// Deep values are destroyed without recursion. The destructor of a value
// that holds others hands its children to a teardown with take; the first
// teardown of a thread to take a child becomes the outermost one: it drops
// each child as it takes it, and the child's own destructor hands its
// children to the outermost teardown's list, which is dropped one by one
// before the next child is taken. So the call stack stays as deep as two
// destructors whatever the depth of the value. A child of a kind that holds nothing is left in place: its
// destruction does not recurse. Types that reach others without bound (the
// fields of a structure, whose types may be structures in turn) hand their
// parts over the same way, with takeShared, to the same list: a chain of
// values and types of any length is dropped on a small stack.
class Teardown {
public:
  Teardown() noexcept = default;
  ~Teardown();
  Teardown(const Teardown &) = delete;
  Teardown &operator=(const Teardown &) = delete;

  // Moves the child out when it is a value that holds others.
  template <class V> void take(std::shared_ptr<V> &child) noexcept {
    if (child && holdsValues(child->code()))
      _take(std::shared_ptr<void const>(std::move(child)));
  }
  // Moves any shared part out, whatever it holds.
  template <class T> void takeShared(std::shared_ptr<T> &part) noexcept {
    if (part)
      _take(std::shared_ptr<void const>(std::move(part)));
  }

private:
  void _take(std::shared_ptr<void const> &&child) noexcept;
  // Drops the outermost teardown's list, and what each drop adds to it.
  void _drain() noexcept;

  // The list that the children go to, once one was taken: this teardown's
  // own when it is the outermost.
  std::vector<std::shared_ptr<void const>> *_pending = nullptr;
  std::vector<std::shared_ptr<void const>> _own;
};

} // namespace ValueContainment
} // namespace Tavik
