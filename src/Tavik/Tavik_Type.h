#pragma once

#include "Tavik_NameSpace.h"
#include "Tavik_TypeCode.h"
#include "Tavik_UUId.h"

#include <string>

namespace Tavik {

// Abstract base of every type object. A type is immutable once built (a club's
// member set is the one exception, and it touches neither the id nor the
// texts), so any number of threads may read it. Types have no equality of
// their own: they are compared by type code and runtime id.
class Type {
public:
  Type(TypeCode typeCode, const UUId &runtimeId) : typeCode(typeCode), runtimeId(runtimeId) {}
  virtual ~Type();

  Type(const Type &) = delete;
  Type &operator=(const Type &) = delete;

  // The text with every named type qualified as seen from outside all namespaces.
  virtual std::string representation() const = 0;
  // The same text as written inside nameSpace, where its own names stand bare.
  virtual std::string representationIn(const NameSpace &nameSpace) const = 0;
  virtual std::string description() const = 0;
  virtual std::string descriptionIn(const NameSpace &nameSpace) const = 0;

  const TypeCode typeCode;
  // Derived from the content, so equal content gives equal ids in every process.
  const UUId runtimeId;
};

} // namespace Tavik
