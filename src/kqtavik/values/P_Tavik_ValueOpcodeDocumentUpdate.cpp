// kqtavik.ValueOpcodeDocumentUpdate, the read-only view of an opcode of kind
// Document_Update: a copy of the value is set at the path.

#include "P_TavikValueOpcodeView.h"

namespace P_Tavik_ValueOpcodeDocumentUpdate {

PyMethodDef tp_methods[] = {
    P_TAVIK_OPCODE_METHOD_TYPE(Tavik::ValueOpcodeDocumentUpdate),
    P_TAVIK_OPCODE_METHOD_KEY(Tavik::ValueOpcodeDocumentUpdate),
    P_TAVIK_OPCODE_METHOD_PATH(Tavik::ValueOpcodeDocumentUpdate),
    P_TAVIK_OPCODE_METHOD_VALUE(Tavik::ValueOpcodeDocumentUpdate),
    P_TAVIK_OPCODE_METHOD_ARGUMENTS(Tavik::ValueOpcodeDocumentUpdate, "attachment, key, path, value"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_ValueOpcodeDocumentUpdate

P_TAVIK_VALUE_OPCODE_VIEW(ValueOpcodeDocumentUpdate, P_TAVIK_OPCODE_DOC_A)
