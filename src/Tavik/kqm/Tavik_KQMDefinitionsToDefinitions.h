#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class KQMDefinitions;
class Type;
class Value;

// A KQM model made into a new runtime registry: every concept, club,
// membership, enumeration, structure and attachment created with the
// registry's create operations (which derive every runtime id from content),
// every type converted and every default literal checked against its field's
// type and converted to a value. A default equal in value to its type's own
// default is not stored, so "x: int32", "x: int32 = 0" and "x: double = -0.0"
// give the structure ids that schemas have always had; a field marked
// storedTypeDefault keeps the value of its literal all the same (a -0.0
// included), as the registry it was made from did, and there a None item of
// any kind inside its lists stands for its type's default.
//
// Position ids of xarray items in defaults are derived from the structure's
// namespace id and name, the field name and the item's index path in the
// literal, so that every conversion, in every process, gives the same ids.
//
// A model may come from outside (its binary, JSON or BSON form): a vec or mat
// past what the type readers accept (TypeReader::MaxDimension) is refused as
// they refuse it, before any value of it is made.
//
// convert only reads the model, and its runtime ids stay as they are.
// Function pools are not converted. The first error ends the run
// (Tavik::Error; a concept whose parent is not a concept of the model throws
// std::out_of_range from the concept order) and no registry is returned.
namespace KQMDefinitionsToDefinitions {

// The component that its errors name.
extern const std::string Component;

std::shared_ptr<Definitions> convert(const std::shared_ptr<const KQMDefinitions> &model);

// Whether value equals its type's default (Value::create) as values compare,
// so that a field written with it stores none: -0.0 is 0.0, a NaN is no
// number's default, and a mat's default is the identity, not zeros. A value
// holding a mat is never dropped so: KQM text has always stored a mat default
// as written (the identity included), and its structure keeps that id. A type
// whose default is past what a default may hold has none to compare with.
bool isTypeDefault(const std::shared_ptr<const Value> &value, const std::shared_ptr<Type> &type);

// convert, then the runtime id of every concept, club, enumeration, structure
// and attachment of the model set to that of the type made from it. On an
// error the model's ids stay as they are.
std::shared_ptr<Definitions> convertRecordingIds(const std::shared_ptr<KQMDefinitions> &model);

} // namespace KQMDefinitionsToDefinitions
} // namespace Tavik
