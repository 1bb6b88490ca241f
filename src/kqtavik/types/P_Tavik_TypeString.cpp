// kqtavik.TypeString: the string type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeString, Tavik::TypeString, "Return a TypeName.",
    "TypeString()\n--\n\nA class used to represent the string type.\n\nUse the static property Type.STRING.")
