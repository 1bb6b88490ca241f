// kqtavik.TypeDouble: the double type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeDouble, Tavik::TypeDouble, "Return a TypeName.",
    "TypeDouble()\n--\n\nA class used to represent the double type.\n\nUse the static property Type.DOUBLE.")
