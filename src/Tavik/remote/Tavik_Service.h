#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <vector>

namespace Tavik {

class AttachmentFunctionPool;
class Definitions;
class FunctionPool;

// What a service publishes: its registry and its pools, in the order the
// service lists them. A plain record; the system builds none itself, it is
// what DefinitionsToKQMDefinitions::convert takes for a local service.
struct Service {
  std::shared_ptr<const Definitions> definitions;
  std::vector<std::shared_ptr<const FunctionPool>> functionPools;
  std::vector<std::shared_ptr<const AttachmentFunctionPool>> attachmentFunctionPools;
};

} // namespace Tavik
