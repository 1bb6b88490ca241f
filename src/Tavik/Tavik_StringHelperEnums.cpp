/*
 * Turns enumeration values into printable names by using the number of the value as an index into
 * a table. Each str overload holds its own table and leaves the bounds check to name, so the order
 * of a table must follow the numbers of its enumeration, from 0 and without gaps.
 */
#include "Tavik_StringHelperEnums.h"

#include <cstddef>

namespace Tavik::StringHelper {

namespace {

template <size_t N> std::string name(const char *const (&names)[N], int64_t value) {
  // The sign is tested first, because a negative number cast to uint64_t would become a huge one.
  return value >= 0 && static_cast<uint64_t>(value) < N ? std::string(names[value]) : std::string("???");
}

} // namespace

std::string str(PathComponentType value) {
  static const char *const names[] = {"Unwrap", "Index", "Key", "Position", "Field", "Entry", "Element"};
  return name(names, static_cast<uint32_t>(value));
}

std::string str(CommitType value) {
  static const char *const names[] = {"Mutations", "Disable", "Enable", "Merge"};
  return name(names, static_cast<int32_t>(value));
}

std::string str(KQMTypeReferenceDomain value) {
  static const char *const names[] = {"Any",        "Primitive",   "Concept",  "Club",
                                      "AnyConcept", "Enumeration", "Structure"};
  return name(names, static_cast<uint8_t>(value));
}

std::string str(KQMLiteralDomain value) {
  static const char *const names[] = {"None",   "Boolean", "Integer", "Float",
                                      "Double", "String",  "UUId",    "EnumerationCase"};
  return name(names, static_cast<uint8_t>(value));
}

std::string str(DatabaseTransactionMode value) {
  static const char *const names[] = {"Deferred", "Immediate", "Exclusive"};
  return name(names, static_cast<uint8_t>(value));
}

std::string str(ValueOpcodeType value) {
  // Ten names, for the numbers 0 to 9; a new opcode needs its name at the matching place, or later
  // ones shift.
  static const char *const names[] = {"Document_Set",  "Document_Update", "Set_Union",  "Set_Subtract",
                                      "Map_Union",     "Map_Subtract",    "Map_Update", "XArray_Insert",
                                      "XArray_Update", "XArray_Remove"};
  return name(names, static_cast<uint8_t>(value));
}

std::string str(CommitSynchronizer::Mode value) {
  static const char *const names[] = {"Fetch", "Push", "Sync"};
  return name(names, static_cast<uint8_t>(value));
}

std::string str(DocumentNode::Type value) {
  static const char *const names[] = {"Primitive", "Vec",     "Mat",         "Tuple",     "Optional",
                                      "Vector",    "Set",     "Map",         "MapEntry",  "XArray",
                                      "Any",       "Variant", "Enumeration", "Structure", "Key"};
  return name(names, static_cast<uint32_t>(value));
}

} // namespace Tavik::StringHelper
