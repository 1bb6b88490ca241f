#pragma once

#include "Tavik_TypeCode.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueVectorStoring.h"

#include <atomic>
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
  std::shared_ptr<Value> at(uint64_t index) const override;
  void append(const std::shared_ptr<Value> &value) override;
  // Takes the element over, for callers done with their pointer.
  void append(std::shared_ptr<Value> &&value) {
    if (_adopted) [[unlikely]]
      _change();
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

  const std::vector<std::shared_ptr<Value>> &elements() const {
    _settle();
    return _elements;
  }

  // Takes count numbers of the numeric element kind code, each width bytes in
  // host order, into an empty store. They stay as given until an element is
  // asked for: then each becomes its scalar value at once (under a lock, as
  // several readers may ask together), and the store answers from then on as
  // if those values had been appended one by one. So a vector made from a
  // buffer costs a copy of its bytes until its elements are used.
  void adoptNumbers(TypeCode code, const void *numbers, uint64_t count, std::size_t width);
  // The adopted numbers (their kind and bytes) while no change has been made
  // since, or null: a writer may read them as they are. Making the values
  // keeps them; a change drops them.
  const void *adoptedNumbers(TypeCode &code) const;

private:
  struct Adopted;
  void _settle() const {
    if (_unsettled.load(std::memory_order_acquire)) [[unlikely]]
      _settleNow();
  }
  void _settleNow() const;
  // Before a change: the values made, the numbers dropped.
  void _change();

  std::shared_ptr<TypeVector> _type;
  mutable std::vector<std::shared_ptr<Value>> _elements;
  mutable std::unique_ptr<Adopted> _adopted;
  uint64_t _adoptedCount = 0;
  mutable std::atomic<bool> _unsettled{false};
};

} // namespace Tavik
