/*
 * Gives an opcode kind its printable name by using the enumerator's number as the index into a
 * fixed table.
 */
#include "Tavik_ValueOpcodeType.h"

#include "Tavik_StringHelper.h"

namespace Tavik::StringHelper {

std::string str(ValueOpcodeType value) {
  // The order must follow the enumerators' numbers: XArray_Insert is 7 and so stands eighth.
  static const char *const names[] = {"Document_Set",  "Document_Update", "Set_Union",  "Set_Subtract",
                                      "Map_Union",     "Map_Subtract",    "Map_Update", "XArray_Insert",
                                      "XArray_Update", "XArray_Remove"};
  return nameOf(names, static_cast<uint8_t>(value));
}

} // namespace Tavik::StringHelper
