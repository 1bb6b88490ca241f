// kqtavik.ValueOpcodeXArrayInsert, the read-only view of an opcode of kind
// XArray_Insert: a new position enters the position array at the path.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeXArrayInsert {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeXArrayInsert),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeXArrayInsert),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeXArrayInsert),
    P_TAVIK_OPCODE_METHOD_BEFORE_POSITION(Tavik::ValueOpcodeXArrayInsert),
    P_TAVIK_OPCODE_METHOD_POSITION(Tavik::ValueOpcodeXArrayInsert),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeXArrayInsert,
                                    "attachment, key, value, before_position, new_position"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeXArrayInsert

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeXArrayInsert, P_TAVIK_OPCODE_DOC_AN)
