// kqtavik.TypeBlob: the blob type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeBlob, Tavik::TypeBlob, "Return a TypeName.",
    "TypeBlob()\n--\n\nA class used to represent the blob type.\n\nUse the static property Type.BLOB.")
