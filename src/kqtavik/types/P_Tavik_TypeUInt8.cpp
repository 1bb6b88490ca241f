// kqtavik.TypeUInt8: the uint8 type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeUInt8, Tavik::TypeUInt8, "Return a TypeName.",
    "TypeUInt8()\n--\n\nA class used to represent the uint8 type.\n\nUse the static property Type.UINT8.")
