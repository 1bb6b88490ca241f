// kqtavik.KQMAttachment: the read-only view of an attachment of a KQM model.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMAttachment {

// Gives Python the getters over one attachment that its view object holds. Each entry pairs a
// method name with an expression on held whose result is wrapped as a Python object. The key type
// goes through P_TavikKQMView::reference while the document type goes through wrapKQMType, and
// representation and identifier call member functions where the other entries read fields. The
// entry of nulls ends the table for Python and must stay last.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("type_name", Tavik::KQMAttachment, "Return the TypeName.",
                         P_TavikWrapper::wrapTypeName(held->typeName)),
    P_TAVIK_KQM_ACCESSOR("key_type", Tavik::KQMAttachment, "Return the type reference of the key.",
                         P_TavikKQMView::reference(held->keyType)),
    P_TAVIK_KQM_ACCESSOR("document_type", Tavik::KQMAttachment, "Return the type reference of the document.",
                         P_TavikWrapper::wrapKQMType(held->documentType)),
    P_TAVIK_KQM_ACCESSOR("documentation", Tavik::KQMAttachment, "Return the documentation.",
                         P_TavikWrapper::wrapString(held->documentation)),
    P_TAVIK_KQM_ACCESSOR("runtime_id", Tavik::KQMAttachment, "Return the uuid assigned by the runtime.",
                         P_TavikWrapper::wrapUUId(held->runtimeId)),
    P_TAVIK_KQM_ACCESSOR("representation", Tavik::KQMAttachment, "Return the representation.",
                         P_TavikWrapper::wrapString(held->representation())),
    P_TAVIK_KQM_ACCESSOR("identifier", Tavik::KQMAttachment, "Return the identifier.",
                         P_TavikWrapper::wrapString(held->identifier())),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of an attachment." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMAttachment

// Used outside the namespace, so the doc string is passed by its qualified name.
P_TAVIK_KQM_VIEW(KQMAttachment, Tavik::KQMAttachment, P_Tavik_KQMAttachment::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMAttachment>)
