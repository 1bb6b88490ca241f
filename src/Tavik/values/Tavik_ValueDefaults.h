#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Type;
class TypeStructure;
class TypeStructureField;
class Value;

// The bound on what a default value may cost. A default is made without bytes
// to pay for it (a new value, a new document, a field that a decoder fills
// with its default), so a type of a few bytes could stand for gigabytes of
// zeros, and a chain of structures each holding the one before twice for
// exponentially many values. Types themselves are never refused for it: any
// type may be read, written and hashed. What is refused is making a default
// of more than MaxBytes bytes in place (Type::footprint), before anything is
// allocated, with TypeErrors::defaultTooLarge naming the type and its bytes.
namespace ValueDefaults {

// 512 MiB: four vecs of doubles of the largest size a type reader takes.
constexpr uint64_t MaxBytes = uint64_t(1) << 29;

// The bytes a value holds in place, counted as Type::footprint counts a
// default: at least Type::SlotBytes per value, a vec or mat its elements at
// their width, a packed vector its elements' bytes, a tuple or structure what
// its members hold. Walked once with an explicit stack.
uint64_t footprint(const Value &value);

// Raises TypeErrors::defaultTooLarge when the default of type would hold
// more than MaxBytes in place.
void check(const Type &type, const std::string &component, const std::string &operation);

// The same for defaults holding bytes in all, made for type (the structure
// whose missing fields they fill, the vector they resize).
void checkBytes(const Type &type, uint64_t bytes, const std::string &component, const std::string &operation);

// Whether a stored default may be shared as it is by every structure that
// leaves its field out, read by many threads at once: it holds, at no depth,
// a set or a position array, whose reads (by index, in order) move a cursor
// and fill orders, places and counts kept inside them. Walks the value.
bool shareable(const Value &value);

// What a field's default holds in place: a stored default that is shared,
// not made (ValueStructure), only its slot; a stored default copied for each
// structure what it holds (TypeStructureField::defaultFootprint); else its
// type's footprint.
uint64_t fieldFootprint(const TypeStructureField &field);

// A default of a field that its holder owns and may change: a copy of its
// stored default, or its type's default. (A structure that leaves the field
// out shares the stored default instead where the field allows it,
// TypeStructureField::defaultShared, and copies it only when a caller takes
// it to change: ValueStructure::at.)
std::shared_ptr<Value> fieldDefault(const TypeStructureField &field);

// What the default of type holds beyond the slot that holds it: what a
// caller who asks for a count of such defaults gets without asking.
uint64_t beyondSlot(const Type &type);

// Whether value is the default of type (Value::create) bit for bit, as their
// binary forms would tell: -0.0 is not 0.0, a NaN is no number's default, and
// a mat's default is the identity (zeros are not).
// Worked out without making the default: a vec or mat by its bytes, a tuple,
// structure or variant by its members, an empty collection at once; a type
// whose default is past MaxBytes has none to compare with.
bool isTypeDefault(const std::shared_ptr<const Value> &value, const std::shared_ptr<Type> &type);

// Whether value equals the default of type as values compare (equal): -0.0
// is 0.0, and a NaN is still no number's default. Worked out as isTypeDefault.
bool equalsTypeDefault(const std::shared_ptr<const Value> &value, const std::shared_ptr<Type> &type);

// The defaults that one call makes without bytes to pay for them (a decode,
// a conversion, a resize, a model made into a registry), bound together: each
// is taken before it is made, and what they hold in place in all stays within
// MaxBytes, as one default would. One object per call, on its thread.
class Budget {
public:
  // Takes bytes held by defaults about to be made for type; past MaxBytes in
  // all, raises TypeErrors::defaultTooLarge with the call's total, and takes
  // nothing.
  void take(const Type &type, uint64_t bytes, const std::string &component, const std::string &operation) {
    take(type, 1, bytes, component, operation);
  }
  // The same for count defaults of type holding bytes in all; the error
  // names the call's total and the defaults that passed the limit.
  void take(const Type &type, uint64_t count, uint64_t bytes, const std::string &component,
            const std::string &operation);
  // Takes what the defaults of the fields of type that values leaves empty
  // (one value per field, in order) hold, as take does.
  void takeMissing(const TypeStructure &type, const std::vector<std::shared_ptr<Value>> &values,
                   const std::string &component, const std::string &operation);
  // What the defaults taken so far hold.
  uint64_t spent() const { return _spent; }
  // Back to what an earlier spent() answered: the defaults taken since are
  // not made after all (an attempt that failed dropped them).
  void rewind(uint64_t spent) { _spent = spent < _spent ? spent : _spent; }

private:
  uint64_t _spent = 0;
};

} // namespace ValueDefaults
} // namespace Tavik
