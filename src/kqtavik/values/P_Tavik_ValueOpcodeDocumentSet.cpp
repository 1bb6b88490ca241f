// kqtavik.ValueOpcodeDocumentSet, the read-only view of an opcode of kind
// Document_Set: the whole document becomes a copy of the value.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeDocumentSet {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeDocumentSet),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeDocumentSet),
    P_TAVIK_OPCODE_METHOD_VALUE(Tavik::ValueOpcodeDocumentSet),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeDocumentSet, "attachment, key, value"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeDocumentSet

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeDocumentSet, P_TAVIK_OPCODE_DOC_AN)
