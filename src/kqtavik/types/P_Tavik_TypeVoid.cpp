// kqtavik.TypeVoid: the void type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeVoid, Tavik::TypeVoid, "Return a TypeName.",
    "TypeVoid()\n--\n\nA class used to represent the void type.\n\nUse the static property Type.VOID.")
