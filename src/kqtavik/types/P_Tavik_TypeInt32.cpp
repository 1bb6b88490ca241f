// kqtavik.TypeInt32: the int32 type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeInt32, Tavik::TypeInt32, "Return a TypeName.",
    "TypeInt32()\n--\n\nA class used to represent the int32 type.\n\nUse the static property Type.INT32.")
