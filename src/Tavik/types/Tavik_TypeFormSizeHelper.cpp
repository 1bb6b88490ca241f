/*
 * Measures how many bytes a type's written form takes without writing it. The size is the type's
 * own bytes plus the stored sizes of its members, which are settled first, and the sum stays in
 * the type, one slot per form. The caller supplies the own sizes, as binarySize does, and check
 * turns a size past the limit into an error.
 */
#include "Tavik_TypeFormSizeHelper.h"

#include "Tavik_StreamReadingHelper.h"
#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeMembersFirstHelper.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

#include <cstddef>
#include <vector>

namespace Tavik {

namespace {

// The member types whose forms stand inside a type's form, null ones left out.
template <class Visit> void forEachFormMember(const Type &type, Visit &&visit) {
  const auto one = [&](const std::shared_ptr<Type> &member) {
    if (member) {
      visit(*member);
    }
  };
  switch (type.typeCode) {
  case TypeCode::Vec: one(static_cast<const TypeVec &>(type).elementType); return;
  case TypeCode::Mat: one(static_cast<const TypeMat &>(type).elementType); return;
  case TypeCode::Optional: one(static_cast<const TypeOptional &>(type).elementType); return;
  case TypeCode::Vector: one(static_cast<const TypeVector &>(type).elementType); return;
  case TypeCode::Set: one(static_cast<const TypeSet &>(type).elementType); return;
  case TypeCode::XArray: one(static_cast<const TypeXArray &>(type).elementType); return;
  case TypeCode::Key: one(static_cast<const TypeKey &>(type).elementType); return;
  case TypeCode::Map:
    one(static_cast<const TypeMap &>(type).keyType);
    one(static_cast<const TypeMap &>(type).elementType);
    return;
  case TypeCode::Tuple:
    for (const auto &member : static_cast<const TypeTuple &>(type).types) {
      one(member);
    }
    return;
  case TypeCode::Variant:
    for (const auto &member : static_cast<const TypeVariant &>(type).types) {
      one(member);
    }
    return;
  // Structures, enumerations, concepts and clubs end the walk here; the binary form names them by
  // runtime id. A new kind that holds other types needs a case above, or its form is counted too
  // small.
  default: return;
  }
}

// The code byte, then the counts, sizes and runtime ids that TypeWriter
// writes beside the member types.
uint64_t binaryOwnSize(const Type &type) {
  // Must stay in step with TypeWriter. A vec of a primitive takes 1 + 8 for itself and 1 for its
  // element, 10 in all.
  constexpr uint64_t Code = 1, Number = 8, Id = 16;
  switch (type.typeCode) {
  case TypeCode::Vec:
  case TypeCode::Tuple:
  case TypeCode::Variant: return Code + Number;
  case TypeCode::Mat: return Code + 2 * Number;
  case TypeCode::Enumeration:
  case TypeCode::Structure:
  case TypeCode::Concept:
  case TypeCode::Club: return Code + Id;
  default: return Code;
  }
}

} // namespace

uint64_t TypeFormSizeHelper::size(const Type &type, Form form, OwnSize own) {
  const auto index = static_cast<std::size_t>(form);
  // Relaxed order is enough: the number stands alone, and threads that race here store the same
  // one.
  const auto known = [index](const Type &t) { return t._formSizes[index].load(std::memory_order_relaxed); };
  if (const uint64_t size = known(type)) {
    return size;
  }
  TypeMembersFirstHelper::settle(
      type, known, [](const Type &t, const auto &f) { forEachFormMember(t, f); },
      [&](const Type &t) {
        // A member that occurs twice counts twice: with V at 10, tuple<V, V> is 9 + 10 + 10 = 29.
        // Saturating keeps an overflowing sum from wrapping to a small one that check would
        // accept.
        uint64_t total = own(t);
        forEachFormMember(
            t, [&](const Type &member) { total = StreamReadingHelper::saturatingAdd(total, known(member)); });
        // Every form writes something for every type; 0 stays "not known".
        t._formSizes[index].store(total != 0 ? total : 1, std::memory_order_relaxed);
      });
  return known(type);
}

uint64_t TypeFormSizeHelper::binarySize(const Type &type) { return size(type, Form::Binary, binaryOwnSize); }

void TypeFormSizeHelper::check(const Type &type, Form form, uint64_t size, const std::string &component,
                               const std::string &operation) {
  // A size of exactly MaxSize still passes.
  if (size > MaxSize) [[unlikely]] {
    throw TypeErrors::formTooLarge(component, operation, form == Form::Binary ? "binary" : "JSON", type, size,
                                   MaxSize);
  }
}

} // namespace Tavik
