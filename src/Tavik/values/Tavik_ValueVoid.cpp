/*
 * Keeps one shared void value and answers for it from constants or from the void type. Instance
 * makes the object on first use, and cast accepts that object alone. A null argument to cast,
 * equal or compare raises unexpectedNullValue, which names Component and the operation.
 */
#include "Tavik_ValueVoid.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueHelper.h"

namespace Tavik {

const std::string ValueVoid::Component = "Tavik.ValueVoid";

namespace {} // namespace

std::shared_ptr<ValueVoid> ValueVoid::Instance() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const std::shared_ptr<ValueVoid> value = std::make_shared<ValueVoid>(Token());
  return value;
}

std::shared_ptr<ValueVoid> ValueVoid::cast(const std::shared_ptr<Value> &value) {
  if (!value) {
    throw ContainerErrors::unexpectedNullValue(Component, "cast");
  }
  // Compares pointers, not contents. The null test has to come first, since the error asks value
  // for its type.
  if (value != Instance()) {
    throw TypeErrors::unexpectedType(Component, "cast", value->type(), Lexicon::Void);
  }
  return Instance();
}

std::shared_ptr<Type> ValueVoid::type() const { return TypeVoid::Instance(); }

void ValueVoid::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCode(this, component, context, expected);
}

std::string ValueVoid::representation() const { return Lexicon::Void; }

std::string ValueVoid::description() const { return Lexicon::Void; }

std::string ValueVoid::descriptionIn(const NameSpace &) const { return Lexicon::Void; }

std::size_t ValueVoid::hash() const { return TypeVoid::Instance()->runtimeId.hash(); }

bool ValueVoid::equal(const std::shared_ptr<Value const> &other) const {
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(Component, ValueHelper::equalContext());
  }
  // Goes by type code, where cast goes by identity.
  return other->typeCode() == TypeCode::Void;
}

int ValueVoid::compare(const std::shared_ptr<Value const> &other) const {
  if (!other) {
    throw ContainerErrors::unexpectedNullValue(Component, ValueHelper::compareContext());
  }
  return other.get() == Instance().get() ? 1 : 0;
}

} // namespace Tavik
