// kqtavik.TypeBlobId: the blob_id type, a stateless wrapper of its core singleton.

#include "P_TavikTypeWrapper.h"

#include "Tavik_TypePrimitive.h"

P_TAVIK_PRIMITIVE_TYPE(TypeBlobId, Tavik::TypeBlobId, "Return a TypeName.",
                       "TypeBlobId()\n--\n\nA class used to represent the blob_id type.\n\nUse the static "
                       "property Type.BLOB_ID.")
