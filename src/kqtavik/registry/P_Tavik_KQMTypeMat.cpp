// kqtavik.KQMTypeMat: the read-only view of a mat node of a KQM type expression.

#include "P_TavikKQMView.h"

namespace P_Tavik_KQMTypeMat {

// Shows a matrix type to Python as an element type and two sizes. Columns come before rows, as in
// the type's template arguments: for 4 columns and 3 rows, columns() gives 4 and rows() gives 3.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("element_type", Tavik::KQMTypeMat, "Return the type of element.",
                         P_TavikWrapper::wrapKQMType(held->elementType)),
    P_TAVIK_KQM_ACCESSOR("columns", Tavik::KQMTypeMat, "Return the number of columns.",
                         P_TavikWrapper::wrapSize_t(held->columns)),
    P_TAVIK_KQM_ACCESSOR("rows", Tavik::KQMTypeMat, "Return the number of rows.",
                         P_TavikWrapper::wrapSize_t(held->rows)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the type vec<element_type, columns, rows>." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMTypeMat

P_TAVIK_KQM_VIEW(KQMTypeMat, Tavik::KQMTypeMat, P_Tavik_KQMTypeMat::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMTypeMat>)
