// The wrapper types that the module core dispatches to but whose own file is
// not yet part of the module. Their type objects stay null: wrapping raises
// RuntimeError "kqtavik.<X> is not available" and their _Check answers false.
// A type's line moves into its P_Tavik_<X>.cpp when that file arrives.

#include "P_TavikTypes.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentFunction.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueXArray.h"

// The first group names no core class, while the SHARED and COPY lines pair each wrapper name with
// the core class it stands for, which is why the headers above are included. TypeName and
// NameSpace are the two COPY lines; every other pair is SHARED. The form and class given here must
// agree with how the wrapper is declared for its callers. When a type gets its own file, its line
// has to leave this list in the same change: keeping both would define the same names twice in one
// module.
P_TAVIK_DEFINE_STATELESS(TypeVoid)
P_TAVIK_DEFINE_STATELESS(TypeBool)
P_TAVIK_DEFINE_STATELESS(TypeUInt8)
P_TAVIK_DEFINE_STATELESS(TypeUInt16)
P_TAVIK_DEFINE_STATELESS(TypeUInt32)
P_TAVIK_DEFINE_STATELESS(TypeUInt64)
P_TAVIK_DEFINE_STATELESS(TypeInt8)
P_TAVIK_DEFINE_STATELESS(TypeInt16)
P_TAVIK_DEFINE_STATELESS(TypeInt32)
P_TAVIK_DEFINE_STATELESS(TypeInt64)
P_TAVIK_DEFINE_STATELESS(TypeFloat)
P_TAVIK_DEFINE_STATELESS(TypeDouble)
P_TAVIK_DEFINE_STATELESS(TypeBlobId)
P_TAVIK_DEFINE_STATELESS(TypeCommitId)
P_TAVIK_DEFINE_STATELESS(TypeUUId)
P_TAVIK_DEFINE_STATELESS(TypeString)
P_TAVIK_DEFINE_STATELESS(TypeBlob)
P_TAVIK_DEFINE_STATELESS(TypeAny)
P_TAVIK_DEFINE_STATELESS(TypeAnyConcept)

P_TAVIK_DEFINE_SHARED(TypeVec, Tavik::TypeVec)
P_TAVIK_DEFINE_SHARED(TypeMat, Tavik::TypeMat)
P_TAVIK_DEFINE_SHARED(TypeTuple, Tavik::TypeTuple)
P_TAVIK_DEFINE_SHARED(TypeOptional, Tavik::TypeOptional)
P_TAVIK_DEFINE_SHARED(TypeVector, Tavik::TypeVector)
P_TAVIK_DEFINE_SHARED(TypeSet, Tavik::TypeSet)
P_TAVIK_DEFINE_SHARED(TypeMap, Tavik::TypeMap)
P_TAVIK_DEFINE_SHARED(TypeXArray, Tavik::TypeXArray)
P_TAVIK_DEFINE_SHARED(TypeVariant, Tavik::TypeVariant)
P_TAVIK_DEFINE_SHARED(TypeEnumeration, Tavik::TypeEnumeration)
P_TAVIK_DEFINE_SHARED(TypeStructure, Tavik::TypeStructure)
P_TAVIK_DEFINE_SHARED(TypeKey, Tavik::TypeKey)
P_TAVIK_DEFINE_SHARED(TypeConcept, Tavik::TypeConcept)
P_TAVIK_DEFINE_SHARED(TypeClub, Tavik::TypeClub)
P_TAVIK_DEFINE_SHARED(Attachment, Tavik::Attachment)
P_TAVIK_DEFINE_COPY(TypeName, Tavik::TypeName)
P_TAVIK_DEFINE_COPY(NameSpace, Tavik::NameSpace)

P_TAVIK_DEFINE_SHARED(ValueVoid, Tavik::ValueVoid)
P_TAVIK_DEFINE_SHARED(ValueBool, Tavik::ValueBool)
P_TAVIK_DEFINE_SHARED(ValueUInt8, Tavik::ValueUInt8)
P_TAVIK_DEFINE_SHARED(ValueUInt16, Tavik::ValueUInt16)
P_TAVIK_DEFINE_SHARED(ValueUInt32, Tavik::ValueUInt32)
P_TAVIK_DEFINE_SHARED(ValueUInt64, Tavik::ValueUInt64)
P_TAVIK_DEFINE_SHARED(ValueInt8, Tavik::ValueInt8)
P_TAVIK_DEFINE_SHARED(ValueInt16, Tavik::ValueInt16)
P_TAVIK_DEFINE_SHARED(ValueInt32, Tavik::ValueInt32)
P_TAVIK_DEFINE_SHARED(ValueInt64, Tavik::ValueInt64)
P_TAVIK_DEFINE_SHARED(ValueFloat, Tavik::ValueFloat)
P_TAVIK_DEFINE_SHARED(ValueDouble, Tavik::ValueDouble)
P_TAVIK_DEFINE_SHARED(ValueBlobId, Tavik::ValueBlobId)
P_TAVIK_DEFINE_SHARED(ValueCommitId, Tavik::ValueCommitId)
P_TAVIK_DEFINE_SHARED(ValueUUId, Tavik::ValueUUId)
P_TAVIK_DEFINE_SHARED(ValueString, Tavik::ValueString)
P_TAVIK_DEFINE_SHARED(ValueBlob, Tavik::ValueBlob)
P_TAVIK_DEFINE_SHARED(ValueVec, Tavik::ValueVec)
P_TAVIK_DEFINE_SHARED(ValueMat, Tavik::ValueMat)
P_TAVIK_DEFINE_SHARED(ValueTuple, Tavik::ValueTuple)
P_TAVIK_DEFINE_SHARED(ValueOptional, Tavik::ValueOptional)
P_TAVIK_DEFINE_SHARED(ValueVector, Tavik::ValueVector)
P_TAVIK_DEFINE_SHARED(ValueSet, Tavik::ValueSet)
P_TAVIK_DEFINE_SHARED(ValueMap, Tavik::ValueMap)
P_TAVIK_DEFINE_SHARED(ValueXArray, Tavik::ValueXArray)
P_TAVIK_DEFINE_SHARED(ValueAny, Tavik::ValueAny)
P_TAVIK_DEFINE_SHARED(ValueVariant, Tavik::ValueVariant)
P_TAVIK_DEFINE_SHARED(ValueEnumeration, Tavik::ValueEnumeration)
P_TAVIK_DEFINE_SHARED(ValueStructure, Tavik::ValueStructure)
P_TAVIK_DEFINE_SHARED(ValueKey, Tavik::ValueKey)

P_TAVIK_DEFINE_SHARED(AttachmentGettingFunction, Tavik::AttachmentGettingFunction)
P_TAVIK_DEFINE_SHARED(AttachmentMutatingFunction, Tavik::AttachmentMutatingFunction)
