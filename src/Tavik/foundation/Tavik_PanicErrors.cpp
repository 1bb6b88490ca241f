/*
 * Builds the panic errors that need no type text, putting the operation last in the message.
 */
#include "Tavik_PanicErrors.h"

#include <string>

namespace Tavik::PanicErrors {

const std::string Domain = "PanicErrors";

Error unhandledOpcodeType(const std::string &component, const std::string &operation, uint8_t opcodeType) {
  // std::to_string takes the uint8_t as an integer, so opcode type 7 reads "7", not a control
  // character.
  return Error::make(component, Domain, 2,
                     "Panic: unhandled opcode type " + std::to_string(opcodeType) + " [" + operation + "].");
}

Error panic(const std::string &component, const std::string &operation, const std::string &message) {
  return Error::make(component, Domain, 10, "Panic: " + message + " [" + operation + "].");
}

} // namespace Tavik::PanicErrors
