// kqtavik.TypeAny: the any type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypeAny.h"

P_TAVIK_PRIMITIVE_TYPE(
    TypeAny, Tavik::TypeAny, "Return a TypeName.",
    "TypeAny()\n--\n\nA class used to represent the any type.\n\nUse the static property Type.ANY.")
