#pragma once

#include "Tavik_Cxx20Check.h"

#include <string>

namespace Tavik {

// The identifiers of the six rows of the table "kq_metadata".
namespace DatabaseMetadataId {

inline const std::string CodecName = "CodecName";
inline const std::string Definitions = "Definitions";
inline const std::string DefinitionsHexDigest = "DefinitionsHexDigest";
inline const std::string Documentation = "Documentation";
inline const std::string UUID = "UUID";
inline const std::string Version = "Version";

} // namespace DatabaseMetadataId
} // namespace Tavik
