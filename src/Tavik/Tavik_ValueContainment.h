#pragma once

#include <memory>
#include <string>

namespace Tavik {

class Type;
class Value;

// Whether a value holds another, at any depth: through the members of tuples
// and structures, the elements of vectors, sets and position-addressed
// arrays, the keys and values of maps and the contents of boxes. Containers
// refuse to store a value that holds them, since their texts, hashes, order
// and copies would never end. Subtrees whose types cannot hold the target's
// type are not walked.
namespace ValueContainment {

// True when a value of type can hold, at some depth, a value of type target.
bool mayHold(const Type &type, const Type &target);

// True when value is target or holds it.
bool reaches(const Value &value, const Value &target);

// Raises ContainerErrors::containsItself(component, context) when value is
// container or holds it.
void check(const std::string &component, const std::string &context, const Value *container,
           const Value &value);

// The same for any shared pointer to a value, without copying the pointer.
template <class V>
void check(const std::string &component, const std::string &context, const Value *container,
           const std::shared_ptr<V> &value) {
  check(component, context, container, *value);
}

} // namespace ValueContainment
} // namespace Tavik
