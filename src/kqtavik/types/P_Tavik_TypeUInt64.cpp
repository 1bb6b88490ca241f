// kqtavik.TypeUInt64: the uint64 type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeUInt64, Tavik::TypeUInt64, "Return a TypeName.",
    "TypeUInt64()\n--\n\nA class used to represent the uint64 type.\n\nUse the static property Type.UINT64.")
