/*
 * Builds, checks, prints and orders values that pair an enumeration type with a case. The make
 * overloads that take a name, an index or nothing first find a case through the type, then all end
 * in the overload that takes a case object, where the value is created. The constructor fixes the
 * hash from the same two parts that equal and compare read, the type's runtime id and the case's
 * name, so values that are equal also hash alike.
 */
#include "Tavik_ValueEnumeration.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_ValueHelper.h"

#include <functional>

namespace Tavik {

const std::string ValueEnumeration::Component = "Tavik.ValueEnumeration";

namespace {

const std::string MakeContext = "Tavik.EnumerationCase.make";

// Returns its argument by reference, so callers can look up a case on the result in the same
// expression with null already refused.
const std::shared_ptr<TypeEnumeration> &checkedEnumeration(const std::shared_ptr<TypeEnumeration> &type) {
  if (!type) {
    throw ContainerErrors::unexpectedNullValue(ValueEnumeration::Component, "make");
  }
  return type;
}

} // namespace

// The parameters have been moved from by the time the hash is computed, so this-> is needed to
// reach the members. That also relies on both members being declared before _hash, as members
// initialise in declaration order.
ValueEnumeration::ValueEnumeration(Token, std::shared_ptr<TypeEnumeration> typeEnumeration,
                                   std::shared_ptr<TypeEnumerationCase> enumerationCase)
    : Value(TypeCode::Enumeration), typeEnumeration(std::move(typeEnumeration)),
      enumerationCase(std::move(enumerationCase)),
      _hash(this->typeEnumeration->runtimeId.hash() ^
            std::hash<std::string>()(this->enumerationCase->name())) {}

std::shared_ptr<ValueEnumeration>
ValueEnumeration::make(const std::shared_ptr<TypeEnumeration> &type,
                       const std::shared_ptr<TypeEnumerationCase> &enumerationCase) {
  if (!enumerationCase) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<ValueEnumeration>(Token(), checkedEnumeration(type), enumerationCase);
}

std::shared_ptr<ValueEnumeration> ValueEnumeration::make(const std::shared_ptr<TypeEnumeration> &type,
                                                         const std::string &name) {
  // The type is checked here because the lookup runs before the called overload can test it.
  return make(type, checkedEnumeration(type)->check(MakeContext, name));
}

std::shared_ptr<ValueEnumeration> ValueEnumeration::make(const std::shared_ptr<TypeEnumeration> &type,
                                                         uint8_t index) {
  return make(type, checkedEnumeration(type)->check(MakeContext, index));
}

std::shared_ptr<ValueEnumeration> ValueEnumeration::make(const std::shared_ptr<TypeEnumeration> &type) {
  return make(type, checkedEnumeration(type)->cases().at(0));
}

std::shared_ptr<ValueEnumeration> ValueEnumeration::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueEnumeration>(value, TypeCode::Enumeration, Component, Lexicon::Enumeration);
}

std::shared_ptr<ValueEnumeration const> ValueEnumeration::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueEnumeration>(value, TypeCode::Enumeration, Component, Lexicon::Enumeration);
}

std::shared_ptr<Type> ValueEnumeration::type() const { return typeEnumeration; }

void ValueEnumeration::checkType(const std::string &component, const std::string &context,
                                 Type *expected) const {
  // Compares code and runtime id, so another type object with the same id is accepted; the case
  // plays no part.
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

std::string ValueEnumeration::representation() const { return "." + enumerationCase->name(); }

std::string ValueEnumeration::description() const {
  return StringHelper::typed(representation(), typeEnumeration->representation());
}

std::string ValueEnumeration::descriptionIn(const NameSpace &nameSpace) const {
  return StringHelper::typed(representation(), typeEnumeration->representationIn(nameSpace));
}

bool ValueEnumeration::equal(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::equalPrelude(this, other, Component)) {
    return *decided;
  }
  const auto &that = static_cast<const ValueEnumeration &>(*other);
  return enumerationCase->name() == that.enumerationCase->name() &&
         typeEnumeration->runtimeId == that.typeEnumeration->runtimeId;
}

int ValueEnumeration::compare(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::comparePrelude(this, other, Component)) {
    return *decided;
  }
  const auto &that = static_cast<const ValueEnumeration &>(*other);
  int byType = typeEnumeration->runtimeId.compare(that.typeEnumeration->runtimeId);
  // 1 means equal on this scale, so any other answer for the types is final and names count only
  // within one runtime id.
  if (byType != 1) {
    return byType;
  }
  int c = enumerationCase->name().compare(that.enumerationCase->name());
  // Maps the sign of the string comparison to 0, 1 or 2: "east" against "west" is negative and
  // becomes 0, below.
  return c < 0 ? 0 : (c == 0 ? 1 : 2);
}

} // namespace Tavik
