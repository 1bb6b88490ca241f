// kqtavik.ValueOpcodeMapUpdate, the read-only view of an opcode of kind
// Map_Update: the entries of a map replace those of equal keys in the map at the path.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeMapUpdate {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeMapUpdate),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeMapUpdate),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeMapUpdate),
    P_TAVIK_OPCODE_METHOD_VALUE(Tavik::ValueOpcodeMapUpdate),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeMapUpdate, "attachment, key, path, value"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeMapUpdate

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeMapUpdate, P_TAVIK_OPCODE_DOC_A)
