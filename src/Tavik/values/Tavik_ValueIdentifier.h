/*
 * Wraps the raw blob, commit and uuid identifiers as values, stamping all three from one class
 * body so that their interfaces stay identical. The constructor is public because std::make_shared
 * has to call it, but it asks for a Token that only the class itself can name, and the explicit
 * Token constructor keeps a bare {} from standing in for one. Callers therefore come in through
 * make() or Invalid(). The payload sits in a public const member that is read directly and cannot
 * be assigned after construction. The overrides answer the Value interface, so code that holds a
 * plain Value can check, hash, order and print an identifier.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_UUId.h"
#include "Tavik_Value.h"

#include <memory>
#include <string>

namespace Tavik {

// The identifier values blob_id, commit_id and uuid, immutable. Invalid() is
// the shared all-zero id; make() of a blob or commit id makes a new all-zero
// one, make() of a uuid a new random one.
#define TAVIK_DECLARE_VALUE_IDENTIFIER(ClassName, Payload, Code)                                             \
  class ClassName final : public Value {                                                                     \
    struct Token {                                                                                           \
      explicit Token() = default;                                                                            \
    };                                                                                                       \
                                                                                                             \
  public:                                                                                                    \
    ClassName(Token, const Payload &value) : Value(TypeCode::Code), value(value) {}                          \
                                                                                                             \
    static std::shared_ptr<ClassName> make(const Payload &value);                                            \
    static std::shared_ptr<ClassName> make();                                                                \
    static std::shared_ptr<ClassName> Invalid();                                                             \
    static std::shared_ptr<ClassName> cast(const std::shared_ptr<Value> &value);                             \
    static std::shared_ptr<ClassName const> cast(const std::shared_ptr<Value const> &value);                 \
                                                                                                             \
    TypeCode typeCode() const override { return TypeCode::Code; }                                            \
    std::shared_ptr<Type> type() const override;                                                             \
    void checkType(const std::string &component, const std::string &context, Type *expected) const override; \
    std::string representation() const override;                                                             \
    std::string description() const override;                                                                \
    std::string descriptionIn(const NameSpace &nameSpace) const override;                                    \
    std::size_t hash() const override;                                                                       \
    bool equal(const std::shared_ptr<Value const> &other) const override;                                    \
    int compare(const std::shared_ptr<Value const> &other) const override;                                   \
                                                                                                             \
    const Payload value;                                                                                     \
  };

// The arguments are the class name, the raw identifier type to store and the TypeCode enumerator
// to report. The last two are spelled alike but used apart: in ValueBlobId, BlobId is the type of
// the member value, while TypeCode::BlobId goes to the Value base and comes back from typeCode().
// A further identifier needs its own line here, an enumerator, and definitions for the functions
// that the macro only declares.
TAVIK_DECLARE_VALUE_IDENTIFIER(ValueBlobId, BlobId, BlobId)
TAVIK_DECLARE_VALUE_IDENTIFIER(ValueCommitId, CommitId, CommitId)
TAVIK_DECLARE_VALUE_IDENTIFIER(ValueUUId, UUId, UUId)

#undef TAVIK_DECLARE_VALUE_IDENTIFIER

} // namespace Tavik
