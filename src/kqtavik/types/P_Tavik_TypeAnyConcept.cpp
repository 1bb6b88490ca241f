// kqtavik.TypeAnyConcept: the any_concept type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypeAnyConcept.h"

P_TAVIK_PRIMITIVE_TYPE(TypeAnyConcept, Tavik::TypeAnyConcept, "Return a TypeName.",
                       "TypeAnyConcept()\n--\n\nA class used to represent the any_concept type.\n\nUse the "
                       "static property Type.ANY_CONCEPT.")
