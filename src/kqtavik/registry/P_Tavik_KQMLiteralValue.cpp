// kqtavik.KQMLiteralValue: the read-only view of a literal value of a KQM model.

#include "P_TavikKQMView.h"

#include "Tavik_KQMLiteralDomain.h"

namespace P_Tavik_KQMLiteralValue {

// Shows a literal to Python as two strings. The domain is first turned into text by
// StringHelper::str, so Python code compares strings rather than enum numbers. The value is handed
// over as text too, with no conversion to a number here.
PyMethodDef tp_methods[] = {
    P_TAVIK_KQM_ACCESSOR("domain", Tavik::KQMLiteralValue, "Return the domain.",
                         P_TavikWrapper::wrapString(Tavik::StringHelper::str(held->domain))),
    P_TAVIK_KQM_ACCESSOR("value", Tavik::KQMLiteralValue, "Return the value.",
                         P_TavikWrapper::wrapString(held->value)),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent the definition of a literal value." P_TAVIK_KQM_NOTE;

} // namespace P_Tavik_KQMLiteralValue

P_TAVIK_KQM_VIEW(KQMLiteralValue, Tavik::KQMLiteralValue, P_Tavik_KQMLiteralValue::tp_doc,
                 P_TavikKQMView::repr<Tavik::KQMLiteralValue>)
