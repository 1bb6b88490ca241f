#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Tavik {

class Value;

// The element store behind a ValueVector. A store trusts its caller: it
// checks no index, no null and no type; the vector checks everything before
// it calls. extend is only asked between two stores of the same kind. A store
// held const gives its elements for reading only (at, and the element objects
// of a plain store), one held to change gives them to change: the store of a
// vector that is a stored default, read through a structure that shares it,
// hands nothing out to be changed.
class ValueVectorStoring {
public:
  virtual ~ValueVectorStoring() = default;

  virtual std::shared_ptr<ValueVectorStoring> copy() const = 0;
  virtual void set(uint64_t index, const std::shared_ptr<Value> &value) = 0;
  virtual std::shared_ptr<const Value> at(uint64_t index) const = 0;
  virtual std::shared_ptr<Value> at(uint64_t index) = 0;
  virtual void append(const std::shared_ptr<Value> &value) = 0;
  virtual void insert(uint64_t index, const std::shared_ptr<Value> &value) = 0;
  // A plain store shares the other's elements, so the other is one held to
  // change.
  virtual void extend(const std::shared_ptr<ValueVectorStoring> &other) = 0;
  virtual std::shared_ptr<Value> pop(uint64_t index) = 0;
  virtual void clear() = 0;
  virtual void resize(uint64_t size) = 0;
  virtual std::optional<uint64_t> index(const std::shared_ptr<Value const> &value) const = 0;
  virtual bool empty() const = 0;
  virtual uint64_t size() const = 0;
  virtual void reserve(uint64_t count) = 0;
  virtual uint64_t capacity() const = 0;
  virtual void shrink_to_fit() = 0;
  virtual void exchange(uint64_t i, uint64_t j) = 0;
};

} // namespace Tavik
