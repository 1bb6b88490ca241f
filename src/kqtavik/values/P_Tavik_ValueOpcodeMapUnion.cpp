// kqtavik.ValueOpcodeMapUnion, the read-only view of an opcode of kind
// Map_Union: the entries of a map are inserted into the map at the path.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeMapUnion {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeMapUnion),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeMapUnion),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeMapUnion),
    P_TAVIK_OPCODE_METHOD_VALUE(Tavik::ValueOpcodeMapUnion),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeMapUnion, "attachment, key, path, value"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeMapUnion

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeMapUnion, P_TAVIK_OPCODE_DOC_A)
