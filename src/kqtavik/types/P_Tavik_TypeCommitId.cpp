// kqtavik.TypeCommitId: the commit_id type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(TypeCommitId, Tavik::TypeCommitId, "Return a TypeName.",
                       "TypeCommitId()\n--\n\nA class used to represent the commit_id type.\n\nUse the "
                       "static property Type.COMMIT_ID.")
