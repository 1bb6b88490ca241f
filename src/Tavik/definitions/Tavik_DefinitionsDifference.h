#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Type;
class TypeConcept;
class TypeEnumeration;
class TypeEnumerationCase;
class TypeStructure;
class TypeStructureField;

// What a definition given under a type name differs in from the one a
// registry holds under that name, as a sentence for the refusal of the
// second: the fields added, removed, retyped or moved, the defaults changed,
// the cases added, removed or moved, another parent or another kind. Empty
// when the two hold the same contents.
namespace DefinitionsDifference {

std::string ofTypes(const Type &registered, const Type &given);
std::string ofStructure(const TypeStructure &registered,
                        const std::vector<std::shared_ptr<TypeStructureField>> &given);
std::string ofEnumeration(const TypeEnumeration &registered,
                          const std::vector<std::shared_ptr<TypeEnumerationCase>> &given);
std::string ofConcept(const TypeConcept &registered, const std::shared_ptr<TypeConcept> &givenParent);
// For a registered type of another kind than the one given.
std::string ofKinds(const Type &registered, const std::string &givenKind);

} // namespace DefinitionsDifference

} // namespace Tavik
