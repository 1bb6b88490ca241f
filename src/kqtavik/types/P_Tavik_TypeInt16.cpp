// kqtavik.TypeInt16: the int16 type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeInt16, Tavik::TypeInt16, "Return a TypeName.",
    "TypeInt16()\n--\n\nA class used to represent the int16 type.\n\nUse the static property Type.INT16.")
