// kqtavik.TypeFloat: the float type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeFloat, Tavik::TypeFloat, "Return a TypeName.",
    "TypeFloat()\n--\n\nA class used to represent the float type.\n\nUse the static property Type.FLOAT.")
