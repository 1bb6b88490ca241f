// kqtavik.ValueOpcodeXArrayUpdate, the read-only view of an opcode of kind
// XArray_Update: a copy of the value becomes the element at a position.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeXArrayUpdate {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeXArrayUpdate),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeXArrayUpdate),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeXArrayUpdate),
    P_TAVIK_OPCODE_METHOD_POSITION(Tavik::ValueOpcodeXArrayUpdate),
    P_TAVIK_OPCODE_METHOD_VALUE(Tavik::ValueOpcodeXArrayUpdate),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeXArrayUpdate, "attachment, key, path, position, value"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeXArrayUpdate

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeXArrayUpdate, P_TAVIK_OPCODE_DOC_AN)
