// kqtavik.TypeUUId: the uuid type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeUUId, Tavik::TypeUUId, "Return A TypeName.",
    "TypeUUId()\n--\n\nA class used to represent the uuid type.\n\nUse the static property Type.UUID.")
