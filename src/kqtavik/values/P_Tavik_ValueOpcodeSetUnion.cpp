// kqtavik.ValueOpcodeSetUnion, the read-only view of an opcode of kind
// Set_Union: the elements of a set are added to the set at the path.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeSetUnion {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeSetUnion),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeSetUnion),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeSetUnion),
    P_TAVIK_OPCODE_METHOD_VALUE(Tavik::ValueOpcodeSetUnion),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeSetUnion, "attachment, key, path, value"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeSetUnion

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeSetUnion, P_TAVIK_OPCODE_DOC_AN)
