#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

// What a field's default holds in place: its stored default's footprint, or
// its type's.
uint64_t fieldFootprint(const TypeStructureField &field);

// The default of a field as a structure's make gives it: a copy of its stored
// default, so that no two structures share it, or its type's default.
std::shared_ptr<Value> fieldDefault(const TypeStructureField &field);

} // namespace ValueDefaults
} // namespace Tavik
