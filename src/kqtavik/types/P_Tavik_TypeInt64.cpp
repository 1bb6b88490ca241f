// kqtavik.TypeInt64: the int64 type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeInt64, Tavik::TypeInt64, "Return A TypeName.",
    "TypeInt64()\n--\n\nA class used to represent the int64 type.\n\nUse the static property Type.INT64.")
