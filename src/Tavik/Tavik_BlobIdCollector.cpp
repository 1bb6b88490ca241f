/*
 * Answers from the type alone, without looking at a value, by descending recursively through
 * containers until a type that can hold a blob id is found. A map of string to optional blob_id
 * gives false for its key, then true through the optional's element.
 */
#include "Tavik_BlobIdCollector.h"

#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

namespace Tavik {

bool BlobIdCollector::useBlobId(const std::shared_ptr<Type> &type) {
  if (!type) {
    return false;
  }
  // Stops at the first member that qualifies; an empty member list gives false.
  auto any = [](const auto &types) {
    for (const auto &member : types) {
      if (useBlobId(member)) {
        return true;
      }
    }
    return false;
  };
  // The static casts below are unchecked and rely on typeCode matching the object's real class.
  switch (type->typeCode) {
  case TypeCode::BlobId:
  // An any may carry a value of whatever type, so it has to count as a possible holder.
  case TypeCode::Any: return true;
  case TypeCode::Optional: return useBlobId(std::static_pointer_cast<TypeOptional>(type)->elementType);
  case TypeCode::Vector: return useBlobId(std::static_pointer_cast<TypeVector>(type)->elementType);
  case TypeCode::Set: return useBlobId(std::static_pointer_cast<TypeSet>(type)->elementType);
  case TypeCode::XArray: return useBlobId(std::static_pointer_cast<TypeXArray>(type)->elementType);
  case TypeCode::Map: {
    auto map = std::static_pointer_cast<TypeMap>(type);
    return useBlobId(map->keyType) || useBlobId(map->elementType);
  }
  case TypeCode::Tuple: return any(std::static_pointer_cast<TypeTuple>(type)->types);
  case TypeCode::Variant: return any(std::static_pointer_cast<TypeVariant>(type)->types);
  case TypeCode::Structure:
    for (const auto &field : std::static_pointer_cast<TypeStructure>(type)->fields()) {
      if (useBlobId(field->type())) {
        return true;
      }
    }
    return false;
  // A new container type code needs its own case above, or it would be answered with false here.
  default: return false;
  }
}

} // namespace Tavik
