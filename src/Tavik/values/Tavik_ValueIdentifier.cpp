/*
 * Defines the three identifier value classes from one macro, so that they differ in little beyond
 * the payload class, the type object and the word in their errors and descriptions. Casts check a
 * value's code before converting it, and checkType compares codes alone, without runtime ids.
 * Equality and order go through the shared preludes first and reach the payloads only when both
 * operands have the same code, which the downcast there depends on; hashing goes straight to the
 * payload. The make functions without arguments stand outside the macro, as their payloads do not
 * all come about the same way.
 */
#include "Tavik_ValueIdentifier.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueHelper.h"

namespace Tavik {

namespace {

// These overloads let the macro print any payload through one call, idText(value), with the
// payload's class choosing the form: hexString for the first two, uuidString for the last. A
// further payload class needs its own overload before the macro can be used with it.
std::string idText(const BlobId &id) { return id.hexString(); }
std::string idText(const CommitId &id) { return id.hexString(); }
std::string idText(const UUId &id) { return id.uuidString(); }

} // namespace

// Word is substituted after both TypeCode:: and Lexicon::, so the name has to exist in each.
// Invalid() builds its value on the first call and returns that same object afterwards, even when
// threads race to be first, while make gives a new object per call. compare passes the payload's
// answer through unchanged, so Payload::compare must use the prelude's scale of 0 below, 1 equal
// and 2 above; on a scale of -1, 0 and 1, equal payloads would read as below. descriptionIn
// ignores the name space, as the word it prints is fixed.
#define TAVIK_DEFINE_VALUE_IDENTIFIER(ClassName, Payload, TypeClass, Word)                                   \
  namespace {                                                                                                \
  const std::string ClassName##Component = "Tavik." #ClassName;                                              \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::make(const Payload &value) {                                         \
    return std::make_shared<ClassName>(Token(), value);                                                      \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::Invalid() {                                                          \
    static const std::shared_ptr<ClassName> value = make(Payload());                                         \
    return value;                                                                                            \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<ClassName> ClassName::cast(const std::shared_ptr<Value> &value) {                          \
    return ValueHelper::cast<ClassName>(value, TypeCode::Word, ClassName##Component, Lexicon::Word);         \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<ClassName const> ClassName::cast(const std::shared_ptr<Value const> &value) {              \
    return ValueHelper::cast<ClassName>(value, TypeCode::Word, ClassName##Component, Lexicon::Word);         \
  }                                                                                                          \
                                                                                                             \
  std::shared_ptr<Type> ClassName::type() const { return TypeClass::Instance(); }                            \
                                                                                                             \
  void ClassName::checkType(const std::string &component, const std::string &context, Type *expected)        \
      const {                                                                                                \
    ValueHelper::checkCode(this, component, context, expected);                                              \
  }                                                                                                          \
                                                                                                             \
  std::string ClassName::representation() const { return idText(value); }                                    \
                                                                                                             \
  std::string ClassName::description() const {                                                               \
    return StringHelper::typed(representation(), Lexicon::Word);                                             \
  }                                                                                                          \
                                                                                                             \
  std::string ClassName::descriptionIn(const NameSpace &) const { return description(); }                    \
                                                                                                             \
  std::size_t ClassName::hash() const { return value.hash(); }                                               \
                                                                                                             \
  bool ClassName::equal(const std::shared_ptr<Value const> &other) const {                                   \
    if (auto decided = ValueHelper::equalPrelude(this, other, ClassName##Component)) {                       \
      return *decided;                                                                                       \
    }                                                                                                        \
    return value == static_cast<const ClassName &>(*other).value;                                            \
  }                                                                                                          \
                                                                                                             \
  int ClassName::compare(const std::shared_ptr<Value const> &other) const {                                  \
    if (auto decided = ValueHelper::comparePrelude(this, other, ClassName##Component)) {                     \
      return *decided;                                                                                       \
    }                                                                                                        \
    return value.compare(static_cast<const ClassName &>(*other).value);                                      \
  }

// The first expansion, for example, uses TypeCode::BlobId and Lexicon::BlobId, and its errors name
// the component "Tavik.ValueBlobId". ClassName##Component gives each class its own string
// variable; with one shared name the three expansions would clash in this file.
TAVIK_DEFINE_VALUE_IDENTIFIER(ValueBlobId, BlobId, TypeBlobId, BlobId)
TAVIK_DEFINE_VALUE_IDENTIFIER(ValueCommitId, CommitId, TypeCommitId, CommitId)
TAVIK_DEFINE_VALUE_IDENTIFIER(ValueUUId, UUId, TypeUUId, UUId)

#undef TAVIK_DEFINE_VALUE_IDENTIFIER

std::shared_ptr<ValueBlobId> ValueBlobId::make() { return make(BlobId()); }
// The payload is default-constructed like that of Invalid(), but each call makes a new object, so
// compare results with equal and not by pointer.
std::shared_ptr<ValueCommitId> ValueCommitId::make() { return make(CommitId()); }
// Takes its payload from UUId::create() and not from the default constructor that Invalid() uses,
// so the two calls are not interchangeable.
std::shared_ptr<ValueUUId> ValueUUId::make() { return make(UUId::create()); }

} // namespace Tavik
