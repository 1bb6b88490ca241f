#pragma once

#include "Tavik_ValueContainment.h"
#include "Tavik_ValueVectorStoring.h"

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
  std::shared_ptr<Value> at(uint64_t index) const override;
  void append(const std::shared_ptr<Value> &value) override;
  // Takes the element over, for callers done with their pointer.
  void append(std::shared_ptr<Value> &&value) {
    ValueContainment::hold(value);
    _elements.push_back(std::move(value));
  }
  void insert(uint64_t index, const std::shared_ptr<Value> &value) override;
  // Shares the other's element objects; extending with itself doubles.
  void extend(const std::shared_ptr<ValueVectorStoring const> &other) override;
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

  const std::vector<std::shared_ptr<Value>> &elements() const { return _elements; }

private:
  std::shared_ptr<TypeVector> _type;
  std::vector<std::shared_ptr<Value>> _elements;
};

} // namespace Tavik
