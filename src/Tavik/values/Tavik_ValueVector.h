#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"
#include "Tavik_ValueVectorStoreSized.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tavik {

class StreamCodecInstancing;
class TypeVector;
class ValueVectorNumbers;
class ValueVectorStoreGeneric;
class ValueVectorStoring;

// The value of a vector type (code 21): a sequence of elements of the element
// type, by zero-based index. The vector makes every check (component
// "Tavik.ValueVector"), in the order of each operation, before its store
// changes; the store keeps the elements. A packed vector (isPackSized) keeps
// them encoded and hands out a new object on every read; a generic one hands
// out the stored objects themselves, except one that keeps numbers (numbers(),
// a vector made from a buffer), which makes each element value as it is read
// and answers everything else from the numbers (ValueVectorNumbers). A vector
// held const gives its elements for reading only (at, front, back): a vector
// that is a stored default, read through a structure that shares it, hands
// nothing out to be changed.
class ValueVector final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueVector(Token, std::shared_ptr<TypeVector> type, std::shared_ptr<ValueVectorStoring> store);
  ValueVector(Token, std::shared_ptr<TypeVector> type, std::shared_ptr<ValueVectorStoreSized> store);

  // Packed when pack is set and the element type is sized with a non-zero
  // encoded size under the codec; generic (and the codec unused) otherwise.
  static std::shared_ptr<ValueVector> make(const std::shared_ptr<TypeVector> &type, bool pack,
                                           const std::shared_ptr<StreamCodecInstancing> &codec);
  // A packed vector whose shape the caller has from ValueVectorStoreSized::
  // shapeOf(the element type, codec) (not null): as make with pack set,
  // without looking the shape up again.
  static std::shared_ptr<ValueVector> make(const std::shared_ptr<TypeVector> &type,
                                           const std::shared_ptr<StreamCodecInstancing> &codec,
                                           std::shared_ptr<const ValueVectorStoreSized::Shape> shape);
  static std::shared_ptr<ValueVector> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueVector const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override;
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  // Same type and store kind; a generic store copies its elements again.
  std::shared_ptr<ValueVector> copy() const;
  bool isPackSized() const;
  // The store of a vector held const, for reading only.
  std::shared_ptr<const ValueVectorStoring> store() const;
  const std::shared_ptr<ValueVectorStoring> &store();
  // The store when the vector is packed, else null; without a call, for
  // writers that copy a packed vector's bytes.
  const ValueVectorStoreSized *packedStore() const { return _sized; }
  // The numbers a plain vector of a numeric kind keeps in place of element
  // objects (one made from a buffer), else null: readers of every element
  // (writers, walks, comparisons) read them as they are.
  const ValueVectorNumbers *numbers() const;

  // Inline for an element of a packed vector in range; everything else, the
  // refusals included, goes out of line.
  std::shared_ptr<const Value> at(uint64_t index) const {
    if (_sized && index < _sized->size())
      return _sized->at(index);
    return _at(index);
  }
  std::shared_ptr<Value> at(uint64_t index) {
    if (_sized && index < _sized->size())
      return _sized->at(index);
    return _at(index);
  }
  void set(uint64_t index, const std::shared_ptr<Value> &value);
  // Inline for a scalar of a packed vector's kind, which passes every check.
  void append(const std::shared_ptr<Value> &value) {
    if (_sized && value && _sized->appendScalar(*value))
      return;
    _appendChecked(value);
  }
  // Plain numbers in bulk, without a value object per element: N is one of
  // int8_t ... uint64_t, float and double. appendNumbers does what append of
  // the number value of each of the count numbers does, in order, and
  // readNumbers sets numbers[k] to what the number value cast from
  // at(first + k) holds, for k from 0 to count - 1, refusals included; a
  // packed vector of N's kind copies the numbers in one piece. The numbers
  // lie outside the vector's own bytes.
  template <class N> void appendNumbers(const N *numbers, uint64_t count) {
    if (_sized && _sized->appendNumbers(numbers, count))
      return;
    _appendNumbersChecked(numbers, count);
  }
  template <class N> void readNumbers(uint64_t first, uint64_t count, N *numbers) const {
    uint64_t done = 0;
    if (_sized && first <= _sized->size() && count <= _sized->size() - first)
      done = _sized->readNumbers(first, count, numbers);
    if (done < count)
      _readNumbers(first + done, count - done, numbers + done);
  }
  // An index equal to the size appends.
  void insert(uint64_t index, const std::shared_ptr<Value> &value);
  // The other vector must have the same type; extending with itself doubles.
  // A generic store shares other's elements, so other is one held to change.
  void extend(const std::shared_ptr<ValueVector> &other);
  // The same from a vector held const: what this vector would share with it
  // (element objects of a kind that can change) is copied, so that nothing
  // changed through this vector reaches other.
  void extend(const std::shared_ptr<ValueVector const> &other);
  void extend(std::nullptr_t) { extend(std::shared_ptr<ValueVector const>()); }
  std::shared_ptr<Value> pop(uint64_t index);
  void remove(const std::shared_ptr<Value const> &value);
  std::optional<uint64_t> index(const std::shared_ptr<Value const> &value) const;
  uint64_t count(const std::shared_ptr<Value const> &value) const;
  std::shared_ptr<const Value> front() const;
  std::shared_ptr<const Value> back() const;
  std::shared_ptr<Value> front();
  std::shared_ptr<Value> back();
  void exchange(uint64_t i, uint64_t j);
  void clear();
  // Growing adds defaults, which hold in all no more than one default may
  // (ValueDefaults::MaxBytes), else TypeErrors::defaultTooLarge (context
  // "resize") before any is made. A size, or a reserved count, whose memory
  // cannot be had raises ContainerErrors::sizePastMemory and changes nothing.
  void resize(uint64_t size);
  void reserve(uint64_t count);
  void shrink_to_fit();
  uint64_t size() const;
  bool empty() const;
  uint64_t capacity() const;
  bool isAValidIndex(uint64_t index) const;
  bool isAValidIndexForInsertion(uint64_t index) const;

private:
  void _checkEmpty(const std::string &context) const;
  static void _checkIndex(const std::string &context, uint64_t index, uint64_t size);
  static void _checkIndexForInsertion(const std::string &context, uint64_t index, uint64_t size);
  static bool _isAValidIndexForInsertion(uint64_t index, uint64_t size) { return index <= size; }
  // Null, then the element type; answers whether the value may hold other
  // values, whose containment is then checked.
  bool _checkElementType(const std::string &context, const std::shared_ptr<Value> &value) const;
  // Out of line, so that the common paths of at, set, pop and append stay
  // small: the refusal of an index not below the size (empty first), and
  // append with every check.
  [[gnu::cold]] void _refuseIndex(const char *context, uint64_t index, uint64_t size) const;
  std::shared_ptr<Value> _at(uint64_t index) const;
  void _appendChecked(const std::shared_ptr<Value> &value);
  // Through a value object, for every vector; defined for the plain number
  // types only.
  template <class N> void _appendNumbersChecked(const N *numbers, uint64_t count);
  template <class N> void _readNumbers(uint64_t first, uint64_t count, N *numbers) const;
  std::string _text(bool withDescription, const NameSpace *nameSpace) const;

  std::shared_ptr<TypeVector> _type;
  std::shared_ptr<ValueVectorStoring> _store;
  // The store when it is packed, else null: the hot operations reach it
  // without a virtual call.
  ValueVectorStoreSized *_sized;
  // The store when it is plain, else null.
  ValueVectorStoreGeneric *_generic;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
