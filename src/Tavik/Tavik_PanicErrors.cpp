/*
 * Builds Error values of one domain, told apart by the codes 0, 1, 2 and 10. The functions return
 * the Error and leave throwing to the caller. The component goes to Error::make as its own
 * argument, while the operation ends the message text in brackets.
 */
#include "Tavik_PanicErrors.h"

#include "Tavik_Type.h"
#include "Tavik_TypeTextHelper.h"

namespace Tavik::PanicErrors {

const std::string Domain = "PanicErrors";

Error unhandledType(const std::string &component, const std::string &operation,
                    const std::shared_ptr<Type> &type) {
  // A null type reaches here only through a caller's own fault; name it rather than crash.
  const std::string text = TypeTextHelper::representation(type.get());
  return Error::make(component, Domain, 0, "Panic: unhandled type " + text + " [" + operation + "].");
}

Error unhandledTypeCode(const std::string &component, const std::string &operation, TypeCode code) {
  return Error::make(component, Domain, 1,
                     "Panic: unhandled type code " + StringHelper::str(code) + " [" + operation + "].");
}

// to_string takes the uint8_t as an int, so value 7 in operation "decode" gives "Panic: unhandled
// opcode type 7 [decode]." with a number and not a character.
Error unhandledOpcodeType(const std::string &component, const std::string &operation, uint8_t opcodeType) {
  return Error::make(component, Domain, 2,
                     "Panic: unhandled opcode type " + std::to_string(opcodeType) + " [" + operation + "].");
}

Error panic(const std::string &component, const std::string &operation, const std::string &message) {
  return Error::make(component, Domain, 10, "Panic: " + message + " [" + operation + "].");
}

} // namespace Tavik::PanicErrors
