// kqtavik.ValueOpcodeMapSubtract, the read-only view of an opcode of kind
// Map_Subtract: a set of keys is removed from the map at the path.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeMapSubtract {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeMapSubtract),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeMapSubtract),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeMapSubtract),
    P_TAVIK_OPCODE_METHOD_VALUE(Tavik::ValueOpcodeMapSubtract),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeMapSubtract, "attachment, key, path, value"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeMapSubtract

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeMapSubtract, P_TAVIK_OPCODE_DOC_A)
