// kqtavik.TypeInt8: the int8 type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeInt8, Tavik::TypeInt8, "Return a TypeName.",
    "TypeInt8()\n--\n\nA class used to represent the int8 type.\n\nUse the static property Type.INT8.")
