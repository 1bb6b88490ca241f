// kqtavik.TypeUInt16: the uint16 type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeUInt16, Tavik::TypeUInt16, "Return a TypeName.",
    "TypeUInt16()\n--\n\nA class used to represent the uint16 type.\n\nUse the static property Type.UINT16.")
