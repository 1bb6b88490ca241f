#pragma once

#include "Tavik_Cxx20Check.h"

// The application of one opcode, shared by plain and traced replay. Internal
// to those two.

#include "Tavik_ValueOpcode.h"

#include <memory>
#include <string>

namespace Tavik {

class Value;
class ValueXArray;

namespace ValueProcessorSteps {

// Applies one opcode as replay with every opcode does. False when the
// opcode is skipped without error: no document yet, a disabled position, an
// unknown kind. The check errors name component.
bool apply(const std::string &component, const ValueOpcode &opcode, std::shared_ptr<Value> &document);

// The position array an XArray_Insert inserts into, checked.
std::shared_ptr<ValueXArray> insertTarget(const std::string &component, const ValueOpcodeXArrayInsert &opcode,
                                          const std::shared_ptr<Value> &document);

} // namespace ValueProcessorSteps
} // namespace Tavik
