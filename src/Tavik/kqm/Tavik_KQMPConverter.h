#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {
class KQMDefinitions;
}

namespace Tavik::KQMP {

class Definitions;

// A checked parse tree made into a new KQM model: one element per concept,
// club, enumeration, structure, attachment and pool, in the tree's order;
// memberships become club members, namespaces live on in the type names.
// Names are taken as name resolution stored them, docstrings keep the text
// between their triple quotes exactly, and every runtime id is nil. Only
// trees that passed every checker phase may be given: a name the tree's
// resolver cannot place raises KQMConvertErrors::unresolvedTypeName, a type
// node of no known kind KQMConvertErrors::unsupportedType. The tree is only
// read; its tokens must stay alive for the call.
namespace Converter {

// The component that its errors name.
extern const std::string Component;
std::shared_ptr<KQMDefinitions> convert(const std::shared_ptr<const Definitions> &definitions);
} // namespace Converter

} // namespace Tavik::KQMP
