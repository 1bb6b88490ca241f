#pragma once

// The printable names of the values of the runtime's enumerations that other
// subsystems define: "???" for a value outside an enumeration, never an error.

#include "Tavik_CommitSynchronizer.h"
#include "Tavik_CommitType.h"
#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_DocumentNode.h"
#include "Tavik_KQMLiteralDomain.h"
#include "Tavik_KQMTypeReferenceDomain.h"
#include "Tavik_PathComponentType.h"
#include "Tavik_ValueOpcodeType.h"

#include <string>

namespace Tavik::StringHelper {

std::string str(PathComponentType value);
std::string str(CommitType value);
std::string str(KQMTypeReferenceDomain value);
std::string str(KQMLiteralDomain value);
std::string str(DatabaseTransactionMode value);
std::string str(ValueOpcodeType value);
std::string str(CommitSynchronizer::Mode value);
std::string str(DocumentNode::Type value);

} // namespace Tavik::StringHelper
