// kqtavik.TypeBool: the bool type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeBool, Tavik::TypeBool, "Return a TypeName.",
    "TypeBool()\n--\n\nA class used to represent the bool type.\n\nUse the static property Type.BOOL.")
