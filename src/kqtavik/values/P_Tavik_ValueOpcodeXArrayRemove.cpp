// kqtavik.ValueOpcodeXArrayRemove, the read-only view of an opcode of kind
// XArray_Remove: the element at a position is removed.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeXArrayRemove {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeXArrayRemove),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeXArrayRemove),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeXArrayRemove),
    P_TAVIK_OPCODE_METHOD_POSITION(Tavik::ValueOpcodeXArrayRemove),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeXArrayRemove, "attachment, key, value, position"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeXArrayRemove

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeXArrayRemove, P_TAVIK_OPCODE_DOC_AN)
