// Prints the runtime ids of sample built-in types, one "text id" per line, for
// the Python tests to recompute independently with hashlib and struct.

#include "tavik_tool.h"

#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

#include <iostream>
#include <memory>
#include <vector>

namespace type_tool {

using namespace Tavik;

// Builds one flat list, built-in singletons first and composed types after them, then prints it in
// that order. The arguments are ignored, and the result is 0 unless a call throws.
int run(int, char **) {
  const std::vector<std::shared_ptr<Type>> primitives = {
      TypeVoid::Instance(),   TypeBool::Instance(),     TypeUInt8::Instance(),     TypeUInt16::Instance(),
      TypeUInt32::Instance(), TypeUInt64::Instance(),   TypeInt8::Instance(),      TypeInt16::Instance(),
      TypeInt32::Instance(),  TypeInt64::Instance(),    TypeFloat::Instance(),     TypeDouble::Instance(),
      TypeBlobId::Instance(), TypeCommitId::Instance(), TypeUUId::Instance(),      TypeString::Instance(),
      TypeBlob::Instance(),   TypeAny::Instance(),      TypeAnyConcept::Instance()};
  std::vector<std::shared_ptr<Type>> types = primitives;
  const auto i32 = TypeInt32::Instance();
  const auto str = TypeString::Instance();
  types.push_back(TypeVec::make(TypeDouble::Instance(), 7));
  // The two dimensions differ, so exchanging them anywhere would give another type than the one
  // meant here.
  types.push_back(TypeMat::make(TypeUInt16::Instance(), 3, 5));
  // The edge case of a tuple with no elements; the vector type is spelled out so that the empty
  // list can only mean that.
  types.push_back(TypeTuple::make(std::vector<std::shared_ptr<Type>>{}));
  types.push_back(TypeTuple::make({i32, str, TypeBool::Instance()}));
  types.push_back(TypeOptional::make(TypeVector::make(i32)));
  types.push_back(TypeSet::make(TypeUUId::Instance()));
  types.push_back(TypeXArray::make(str));
  // A map as the value of another map, so that one composed type has to take in the id of a
  // second.
  types.push_back(TypeMap::make(str, TypeMap::make(i32, TypeBlob::Instance())));
  types.push_back(TypeVariant::make({i32, str}));
  types.push_back(TypeAnyConcept::InstanceTypeKey());
  for (const auto &type : types) {
    std::cout << type->representation() << ' ' << type->runtimeId.uuidString() << '\n';
  }
  return 0;
}

} // namespace type_tool

// The argument serves as both the registered name and the namespace looked up for run, so it must
// match the namespace above.
TAVIK_TOOL(type_tool)
