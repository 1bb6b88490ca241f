/*
 * Gives blob values their construction, text forms, hash, equality and order. Comparisons first
 * let a ValueHelper prelude settle what it can and read the bytes only when it returns nothing.
 * The text forms show the size and not the content, so different blobs of equal size read the
 * same.
 */
#include "Tavik_ValueBlob.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueHelper.h"

#include <algorithm>
#include <cstring>

namespace Tavik {

const std::string ValueBlob::Component = "Tavik.ValueBlob";

namespace {} // namespace

std::shared_ptr<ValueBlob> ValueBlob::make(std::size_t size) {
  return std::make_shared<ValueBlob>(Token(), Blob(size));
}

std::shared_ptr<ValueBlob> ValueBlob::make(Blob value) {
  return std::make_shared<ValueBlob>(Token(), std::move(value));
}

std::shared_ptr<ValueBlob> ValueBlob::Empty() {
  static const std::shared_ptr<ValueBlob> value = make(std::size_t(0));
  return value;
}

std::shared_ptr<ValueBlob> ValueBlob::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueBlob>(value, TypeCode::Blob, Component, Lexicon::Blob);
}

std::shared_ptr<Type> ValueBlob::type() const { return TypeBlob::Instance(); }

void ValueBlob::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCode(this, component, context, expected);
}

std::string ValueBlob::representation() const { return "blob(" + std::to_string(value.size()) + ")"; }

std::string ValueBlob::description() const { return StringHelper::typed(representation(), Lexicon::Blob); }

std::string ValueBlob::descriptionIn(const NameSpace &) const { return description(); }

std::size_t ValueBlob::hash() const {
  return _hash.get([this] { return value.hash(); });
}

bool ValueBlob::equal(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::equalPrelude(this, other, Component)) {
    return *decided;
  }
  // The cast is unchecked, so the prelude must have decided for any other that is not a blob.
  return value == static_cast<const ValueBlob &>(*other).value;
}

int ValueBlob::compare(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::comparePrelude(this, other, Component)) {
    return *decided;
  }
  const Blob &bytes = static_cast<const ValueBlob &>(*other).value;
  std::size_t common = std::min(value.size(), bytes.size());
  // An empty blob's data() may be null, which memcmp must not be given even for length zero.
  int c = common == 0 ? 0 : std::memcmp(value.data(), bytes.data(), common);
  if (c != 0) {
    // The first differing byte decides, whatever the lengths: {1, 9} against {1, 2, 3} gives 2.
    return c < 0 ? 0 : 2;
  }
  // With equal prefixes the sizes decide: {1, 2} against {1, 2, 0} compares 2 with 3.
  return ValueHelper::order(value.size(), bytes.size());
}

} // namespace Tavik
