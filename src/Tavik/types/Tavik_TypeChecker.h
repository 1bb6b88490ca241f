#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"

#include <memory>
#include <string>

namespace Tavik {

// The identity test of two types where a value made elsewhere must have
// exactly the expected type: the same object, or the same type code and
// runtime id. Both pointers must be non-null.
class TypeChecker {
public:
  TypeChecker() = delete;

  // Raises TypeErrors::unexpectedType (code 110, "expected <expected>, got
  // <actual> [operation].") on a mismatch.
  template <class T, class U>
  static void check(const std::string &component, const std::string &operation,
                    const std::shared_ptr<T> &expected, const std::shared_ptr<U> &actual) {
    const Type *e = expected.get();
    const Type *a = actual.get();
    if (e == a || (e->typeCode == a->typeCode && e->runtimeId == a->runtimeId)) {
      return;
    }
    throw TypeErrors::unexpectedType(component, operation, std::shared_ptr<Type>(actual),
                                     std::shared_ptr<Type>(expected));
  }
};

} // namespace Tavik
