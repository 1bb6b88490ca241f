#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>

namespace Tavik {

// The tags of a KQM model's binary form, which its writer and reader share.
namespace KQMDefinitionsTags {

// Tags of the type record; a reference's own tag 10 doubles as its type tag.
enum TypeTag : uint8_t {
  TagKey = 0,
  TagVec = 1,
  TagMat = 2,
  TagTuple = 3,
  TagOptional = 4,
  TagVector = 5,
  TagSet = 6,
  TagMap = 7,
  TagVariant = 8,
  TagXArray = 9,
  TagReference = 10,
};

// A field's default record may begin with TagStoredTypeDefault: its default
// equals its type's default and is stored all the same. The literal record
// follows. Forms without it read as defaults that are not so stored.
enum LiteralTag : uint8_t { TagLiteralList = 0, TagLiteralValue = 1, TagStoredTypeDefault = 2 };

} // namespace KQMDefinitionsTags
} // namespace Tavik
