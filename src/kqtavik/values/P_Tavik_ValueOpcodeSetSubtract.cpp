// kqtavik.ValueOpcodeSetSubtract, the read-only view of an opcode of kind
// Set_Subtract: the elements of a set are removed from the set at the path.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeSetSubtract {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeSetSubtract),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeSetSubtract),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeSetSubtract),
    P_TAVIK_OPCODE_METHOD_VALUE(Tavik::ValueOpcodeSetSubtract),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeSetSubtract, "attachment, key, path, value"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeSetSubtract

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeSetSubtract, P_TAVIK_OPCODE_DOC_AN)
