/*
 * Builds immutable string values and gives them their text forms, hash and order. Construction
 * goes through make, which rejects text holding a NUL before anything is allocated, so the other
 * methods can rely on the stored bytes. Comparisons let a ValueHelper prelude decide first and
 * look at the bytes only when it leaves the answer open.
 */
#include "Tavik_ValueString.h"

#include "Tavik_Lexicon.h"
#include "Tavik_SmallObjectPool.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueHelper.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace Tavik {

const std::string ValueString::Component = "Tavik.ValueString";

namespace {} // namespace

void ValueString::_refuseNul() { throw ContainerErrors::unexpectedNulCharacter(Component, "make"); }

std::shared_ptr<ValueString> ValueString::make(std::string value) {
  if (StreamBytes::textLength(value) != value.size()) {
    _refuseNul();
  }
  // The constructor is public because allocate_shared must reach it; the private Token still keeps
  // outside code from calling it.
  return std::allocate_shared<ValueString>(SmallObjectPool::Allocator<ValueString>(), Token(),
                                           std::move(value));
}

std::shared_ptr<ValueString> ValueString::Empty() {
  static const std::shared_ptr<ValueString> value = make(std::string());
  return value;
}

std::shared_ptr<ValueString> ValueString::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueString>(value, TypeCode::String, Component, Lexicon::String);
}

std::shared_ptr<ValueString const> ValueString::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueString>(value, TypeCode::String, Component, Lexicon::String);
}

std::shared_ptr<Type> ValueString::type() const { return TypeString::Instance(); }

void ValueString::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCode(this, component, context, expected);
}

std::string ValueString::representation() const { return "'" + value + "'"; }

std::string ValueString::description() const {
  return StringHelper::typed(representation(), Lexicon::String);
}

std::string ValueString::descriptionIn(const NameSpace &) const { return description(); }

std::size_t ValueString::hash() const {
  // The text is const, so a cached hash cannot go stale.
  return _hash.get([this] { return std::hash<std::string>()(value); });
}

bool ValueString::equal(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::equalPrelude(this, other, Component)) {
    return *decided;
  }
  // The cast is unchecked: it relies on the prelude having answered for anything that is not a
  // string.
  return value == static_cast<const ValueString &>(*other).value;
}

int ValueString::compare(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::comparePrelude(this, other, Component)) {
    return *decided;
  }
  const std::string &text = static_cast<const ValueString &>(*other).value;
  std::size_t common = std::min(value.size(), text.size());
  int c = common == 0 ? 0 : std::memcmp(value.data(), text.data(), common);
  if (c != 0) {
    return c < 0 ? 0 : 2;
  }
  // Results are 0 for before, 1 for equal and 2 for after. "ab" against "abc" ties on two bytes,
  // so sizes 2 and 3 decide and give 0.
  return ValueHelper::order(value.size(), text.size());
}

} // namespace Tavik
