#pragma once

#include "Tavik_Cxx20Check.h"

#include <string>

namespace Tavik {

// The member names and enumerated texts of every JSON and BSON form, spelled
// in this one place so that the writer and the reader of a form always agree.
// Members named by data (structure field names) are not here.
//
// Seven texts have two constants each: the one whose name begins with Type is
// a class name of the value and type form, the other a domain of a type
// reference of the definitions form. Each form uses only its own constant.
// The constants are inline so that they are ready before any other static
// initialiser that includes this header reads them.
class JsonLexicon {
public:
  JsonLexicon() = delete;

  static inline const std::string Concepts = "concepts";
  static inline const std::string Clubs = "clubs";
  static inline const std::string Enumerations = "enumerations";
  static inline const std::string Structures = "structures";
  static inline const std::string Attachments = "attachments";
  static inline const std::string FunctionPools = "function_pools";
  static inline const std::string AttachmentFunctionPools = "attachment_function_pools";
  static inline const std::string IsMutable = "is_mutable";
  static inline const std::string Functions = "functions";
  static inline const std::string Prototype = "prototype";
  static inline const std::string Parameters = "parameters";
  static inline const std::string ReturnType = "return_type";
  static inline const std::string NamespaceUUID = "namespace_uuid";
  static inline const std::string NamespaceName = "namespace_name";
  static inline const std::string Name = "name";
  static inline const std::string Value = "value";
  static inline const std::string Documentation = "documentation";
  static inline const std::string Parent = "parent";
  static inline const std::string Type = "type";
  static inline const std::string RuntimeId = "runtime_id";
  static inline const std::string KeyType = "key_type";
  static inline const std::string ElementType = "element_type";
  static inline const std::string DocumentType = "document_type";
  static inline const std::string Fields = "fields";
  static inline const std::string defaultValue = "default_value";
  // Written only when true; a field without it reads as false.
  static inline const std::string StoredTypeDefault = "stored_type_default";
  static inline const std::string Members = "members";
  static inline const std::string LiteralList = "literal_list";
  static inline const std::string LiteralValue = "literal_value";
  static inline const std::string None = "none";
  static inline const std::string Boolean = "boolean";
  static inline const std::string Integer = "integer";
  static inline const std::string Float = "float";
  static inline const std::string Double = "double";
  static inline const std::string String = "string";
  static inline const std::string UUId = "uuid";
  static inline const std::string EnumerationCase = "enumeration_case";
  static inline const std::string ClassName = "class_name";
  static inline const std::string Types = "types";
  static inline const std::string TypePrimitive = "primitive";
  static inline const std::string TypeKey = "key";
  static inline const std::string TypeVec = "vec";
  static inline const std::string Size = "size";
  static inline const std::string TypeMat = "mat";
  static inline const std::string Columns = "columns";
  static inline const std::string Rows = "rows";
  static inline const std::string TypeTuple = "tuple";
  static inline const std::string TypeOptional = "optional";
  static inline const std::string TypeVector = "vector";
  static inline const std::string TypeSet = "set";
  static inline const std::string TypeMap = "map";
  static inline const std::string TypeAny = "any";
  static inline const std::string TypeVariant = "variant";
  static inline const std::string TypeXArray = "xarray";
  static inline const std::string TypeConcept = "concept";
  static inline const std::string TypeClub = "club";
  static inline const std::string TypeAnyConcept = "any_concept";
  static inline const std::string TypeEnumeration = "enumeration";
  static inline const std::string TypeStructure = "structure";
  static inline const std::string TypeReference = "reference";
  static inline const std::string Domain = "domain";
  static inline const std::string Any = "any";
  static inline const std::string Primitive = "primitive";
  static inline const std::string Concept = "concept";
  static inline const std::string Club = "club";
  static inline const std::string AnyConcept = "any_concept";
  static inline const std::string Enumeration = "enumeration";
  static inline const std::string Structure = "structure";
};

} // namespace Tavik
