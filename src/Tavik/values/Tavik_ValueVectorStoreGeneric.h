#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_TypeCode.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueVectorNumbers.h"
#include "Tavik_ValueVectorStoring.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Tavik {

class TypeVector;

// The store of every vector that is not packed: the element objects
// themselves, shared with whoever handed them in or reads them out.
class ValueVectorStoreGeneric final : public ValueVectorStoring {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueVectorStoreGeneric(Token, std::shared_ptr<TypeVector> type);
  ~ValueVectorStoreGeneric() override;

  static std::shared_ptr<ValueVectorStoreGeneric> make(const std::shared_ptr<TypeVector> &type);

  // Value::copy of each element: mutable elements deep-copied, immutable shared.
  std::shared_ptr<ValueVectorStoring> copy() const override;
  void set(uint64_t index, const std::shared_ptr<Value> &value) override;
  std::shared_ptr<const Value> at(uint64_t index) const override;
  std::shared_ptr<Value> at(uint64_t index) override;
  void append(const std::shared_ptr<Value> &value) override;
  // Takes the element over, for callers done with their pointer.
  void append(std::shared_ptr<Value> &&value) {
    if (_numbers) [[unlikely]]
      return _numbers->append(value);
    ValueContainment::hold(value);
    _elements.push_back(std::move(value));
  }
  void insert(uint64_t index, const std::shared_ptr<Value> &value) override;
  // Shares the other's element objects; extending with itself doubles.
  void extend(const std::shared_ptr<ValueVectorStoring> &other) override;
  std::shared_ptr<Value> pop(uint64_t index) override;
  void clear() override;
  // New slots share one default when it is immutable, else get one each.
  void resize(uint64_t size) override;
  // The first element that equals value.
  std::optional<uint64_t> index(const std::shared_ptr<Value const> &value) const override;
  bool empty() const override;
  uint64_t size() const override;
  void reserve(uint64_t count) override;
  uint64_t capacity() const override;
  void shrink_to_fit() override;
  void exchange(uint64_t i, uint64_t j) override;

  // The element objects, for reading only; only while the store keeps no
  // numbers (numbers() null), else a panic.
  const std::vector<std::shared_ptr<const Value>> &elements() const;

  // Takes count numbers of the numeric element kind code, each width bytes in
  // host order, into an empty store, which keeps them as numbers from then
  // on (ValueVectorNumbers): no element value is made until one is asked for,
  // and then only that one. So a vector made from a buffer costs a copy of
  // its bytes, whatever is done with it.
  void adoptNumbers(TypeCode code, const void *numbers, uint64_t count, std::size_t width);
  // The numbers the store keeps in place of element objects, or null.
  const ValueVectorNumbers *numbers() const { return _numbers.get(); }
  ValueVectorNumbers *numbers() { return _numbers.get(); }

private:
  std::shared_ptr<TypeVector> _type;
  // Held const, as the store held const gives them; at() and pop() of the
  // store held to change give them back to change.
  std::vector<std::shared_ptr<const Value>> _elements;
  // Set, the store keeps its elements here and _elements stays empty. An
  // empty store that is extended by one keeping numbers keeps numbers too.
  std::unique_ptr<ValueVectorNumbers> _numbers;
};

} // namespace Tavik
