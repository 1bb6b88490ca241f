// kqtavik.TypeUInt32: the uint32 type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeUInt32, Tavik::TypeUInt32, "Return a TypeName.",
    "TypeUInt32()\n--\n\nA class used to represent the uint32 type.\n\nUse the static property Type.UINT32.")
