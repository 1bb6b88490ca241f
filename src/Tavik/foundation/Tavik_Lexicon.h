/*
 * Gives the schema language's words as shared string constants and declares the static predicates
 * that sort a given word into groups, such as reserved words, integers or primitives. Nothing here
 * belongs to an object: constants and predicates are reached through the class name, and a
 * predicate is handed just the word to judge. Code that writes or compares a schema word can name
 * the constant, so that a change of spelling is made in one line.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include <string>

namespace Tavik {

// The words of the schema language, spelled in this one place: type kind
// names, definition keywords, and the reserved words no identifier may take.
// The constants are inline so that they are ready before any other static
// initialiser that includes this header reads them.
// Every predicate compares whole words exactly (case-sensitive, no trimming).
class Lexicon {
public:
  // These are std::string objects rather than literals, so passing one to a const std::string &
  // parameter builds no temporary. Being inline, each is a single object for the whole program,
  // however many sources include the header.
  static inline const std::string Void = "void";
  static inline const std::string Bool = "bool";
  static inline const std::string UInt8 = "uint8";
  static inline const std::string UInt16 = "uint16";
  static inline const std::string UInt32 = "uint32";
  static inline const std::string UInt64 = "uint64";
  static inline const std::string Int8 = "int8";
  static inline const std::string Int16 = "int16";
  static inline const std::string Int32 = "int32";
  static inline const std::string Int64 = "int64";
  static inline const std::string Float = "float";
  static inline const std::string Double = "double";
  static inline const std::string BlobId = "blob_id";
  static inline const std::string CommitId = "commit_id";
  static inline const std::string UUId = "uuid";
  static inline const std::string String = "string";
  static inline const std::string Blob = "blob";
  // A prefix of "vector" below, as "any" is of "any_concept": a test that looked at leading
  // characters would mix them up.
  static inline const std::string Vec = "vec";
  static inline const std::string Mat = "mat";
  static inline const std::string Tuple = "tuple";
  static inline const std::string Mutable = "mutable";
  static inline const std::string Optional = "optional";
  static inline const std::string Vector = "vector";
  static inline const std::string Set = "set";
  static inline const std::string Map = "map";
  static inline const std::string XArray = "xarray";
  static inline const std::string Any = "any";
  static inline const std::string Variant = "variant";
  static inline const std::string Key = "key";
  static inline const std::string Namespace = "namespace";
  static inline const std::string AnyConcept = "any_concept";
  static inline const std::string Concept = "concept";
  // Holds a space, unlike the other words here, so text split at white space yields "is" and "a"
  // and never equals this constant.
  static inline const std::string Isa = "is a";
  static inline const std::string Club = "club";
  static inline const std::string Membership = "membership";
  // The constant's name differs from its text here and on the next line: the words are "enum" and
  // "struct".
  static inline const std::string Enumeration = "enum";
  static inline const std::string Structure = "struct";
  static inline const std::string Attachment = "attachment";
  static inline const std::string Function = "function";
  static inline const std::string FunctionPool = "function_pool";
  // Ends in the whole of "function_pool", so a suffix or substring search would take one kind for
  // the other.
  static inline const std::string AttachmentFunctionPool = "attachment_function_pool";
  static inline const std::string Nil = "nil";

  // The groups can overlap: "struct" is a C++ keyword as well as a word of this language.
  static bool isReserved(const std::string &word);
  static bool isCppReserved(const std::string &word);
  static bool isPythonReserved(const std::string &word);
  static bool isTavikReserved(const std::string &word);

  static bool isVoid(const std::string &word);
  static bool isBoolean(const std::string &word);
  static bool isInteger(const std::string &word);
  static bool isReal(const std::string &word);
  static bool isNumeric(const std::string &word);
  static bool isFixed(const std::string &word);
  static bool isBlobId(const std::string &word);
  static bool isCommitId(const std::string &word);
  static bool isUUId(const std::string &word);
  static bool isString(const std::string &word);
  static bool isBlob(const std::string &word);
  static bool isPrimitive(const std::string &word);
  static bool isAny(const std::string &word);
  static bool isAnyConcept(const std::string &word);
  // Concept, Club or AnyConcept: the kinds that can key an attachment.
  static bool isKey(const std::string &word);
};

} // namespace Tavik
