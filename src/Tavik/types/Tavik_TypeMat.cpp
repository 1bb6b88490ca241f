/*
 * Builds matrix types whose element count and byte count are known to fit in 64 bits. The overflow
 * tests in make come before construction, so that size() can multiply the dimensions without a
 * check of its own. The constructor then derives the runtime id, the depth and the footprint from
 * the element and the dimensions.
 */
#include "Tavik_TypeMat.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeVector.h"

#include <utility>

namespace Tavik {

const std::string TypeMat::Component = "Tavik.TypeMat";

namespace {

// For 3 columns and 4 rows of float, count is 12 and the width 4. A product that does not fit
// yields the largest value instead of a wrapped, small one.
uint64_t matFootprint(TypeCode elementCode, uint64_t columns, uint64_t rows) {
  uint64_t count = 0;
  if (__builtin_mul_overflow(columns, rows, &count))
    return UINT64_MAX;
  return Type::footprintOf(count, TypeHelper::numberWidth(elementCode));
}

} // namespace

TypeMat::TypeMat(Token, std::shared_ptr<Type> elementType, uint64_t columns, uint64_t rows,
                 std::shared_ptr<TypeVector> elementsType)
    : Type(TypeCode::Mat, TypeHasher::hashMat(elementType, columns, rows), elementType->depth + 1,
           matFootprint(elementType->typeCode, columns, rows)),
      elementType(std::move(elementType)), columns(columns), rows(rows),
      elementsType(std::move(elementsType)) {}

std::shared_ptr<TypeMat> TypeMat::make(std::shared_ptr<Type> elementType, uint64_t columns, uint64_t rows) {
  TypeChecks::requireType(Component, "make", elementType);
  // The byte check below relies on this: numberWidth gives 0 for a kind that is not numeric, and a
  // product with 0 would pass whatever the count.
  if (!TypeHelper::isNumeric(elementType->typeCode)) {
    throw TypeErrors::notANumericType(Component, "make", elementType);
  }
  uint64_t count = 0;
  uint64_t bytes = 0;
  // Both products are tested, as the first may fit when the second does not: 2^32 columns by 2^30
  // rows make 2^62 elements, but at 8 bytes per double that is 2^65 bytes. A dimension of 0 passes
  // both tests.
  if (__builtin_mul_overflow(columns, rows, &count) ||
      __builtin_mul_overflow(count, TypeHelper::numberWidth(elementType->typeCode), &bytes)) {
    throw TypeErrors::matSizeOverflow(Component, "make", elementType, columns, rows);
  }
  // Must stay ahead of the return, which moves elementType away.
  auto elementsType = TypeVector::make(elementType);
  return std::make_shared<TypeMat>(Token{}, std::move(elementType), columns, rows, std::move(elementsType));
}

std::shared_ptr<TypeMat> TypeMat::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeMat>(type, TypeCode::Mat, Component, Lexicon::Mat);
}

std::string TypeMat::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Mat + "<" + elementType->representationIn(nameSpace) + ", " + std::to_string(columns) +
         ", " + std::to_string(rows) + ">";
}
std::string TypeMat::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeMat::description() const { return representationIn(NameSpace::Global()); }
std::string TypeMat::descriptionIn(const NameSpace &nameSpace) const { return representationIn(nameSpace); }

} // namespace Tavik
