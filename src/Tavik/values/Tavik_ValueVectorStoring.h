#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace Tavik {

class Value;

// The element store behind a ValueVector. A store trusts its caller: it
// checks no index, no null and no type; the vector checks everything before
// it calls. extend is only asked between two stores of the same kind.
class ValueVectorStoring {
public:
  virtual ~ValueVectorStoring() = default;

  virtual std::shared_ptr<ValueVectorStoring> copy() const = 0;
  virtual void set(uint64_t index, const std::shared_ptr<Value> &value) = 0;
  virtual std::shared_ptr<Value> at(uint64_t index) const = 0;
  virtual void append(const std::shared_ptr<Value> &value) = 0;
  virtual void insert(uint64_t index, const std::shared_ptr<Value> &value) = 0;
  virtual void extend(const std::shared_ptr<ValueVectorStoring const> &other) = 0;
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
