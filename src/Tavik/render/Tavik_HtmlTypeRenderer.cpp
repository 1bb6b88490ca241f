/*
 * Writes a type as coloured HTML by recursion over its structure. The public entry checks for null
 * once and gives one output string to the recursive function, which switches on the type code,
 * casts to the matching type class and descends into the element types. Scalars and named types
 * end the recursion. A structure is thus shown by its name alone, never by its fields, so a type's
 * text does not grow with the structures it mentions.
 */
#include "Tavik_HtmlTypeRenderer.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_Lexicon.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

namespace Tavik {

const std::string HtmlTypeRenderer::Component = "Tavik.HtmlTypeRenderer";

namespace {

// Declared first because htmlTypeRenderBoxed and htmlTypeRenderType call each other.
void htmlTypeRenderType(const std::shared_ptr<Type> &type, std::string &out);

// word<element>
void htmlTypeRenderBoxed(const std::string &word, const std::shared_ptr<Type> &element, std::string &out) {
  out += HtmlRenderer::tavik_type(word);
  out += HtmlRenderer::och();
  htmlTypeRenderType(element, out);
  out += HtmlRenderer::cch();
}

void htmlTypeRenderType(const std::shared_ptr<Type> &type, std::string &out) {
  // Nested types are dereferenced without a test; only the outermost one is checked, in render.
  // The static_casts below rely on each type code belonging to exactly the class named in its
  // case.
  switch (type->typeCode) {
  case TypeCode::Void:
  case TypeCode::Bool:
  case TypeCode::UInt8:
  case TypeCode::UInt16:
  case TypeCode::UInt32:
  case TypeCode::UInt64:
  case TypeCode::Int8:
  case TypeCode::Int16:
  case TypeCode::Int32:
  case TypeCode::Int64:
  case TypeCode::Float:
  case TypeCode::Double:
  case TypeCode::BlobId:
  case TypeCode::CommitId:
  case TypeCode::UUId:
  case TypeCode::String:
  // Built-in type words are written without escaping; only the user-chosen names further down need
  // it.
  case TypeCode::Blob: out += HtmlRenderer::tavik_type(type->representation()); return;
  // For three floats: the word, the element type, a comma without a space, then 3.
  case TypeCode::Vec: {
    const auto &vec = static_cast<const TypeVec &>(*type);
    out += HtmlRenderer::tavik_type(Lexicon::Vec);
    out += HtmlRenderer::och();
    htmlTypeRenderType(vec.elementType, out);
    out += ",";
    out += HtmlRenderer::number(vec.size);
    out += HtmlRenderer::cch();
    return;
  }
  // Columns come before rows, so 4 columns of 3 rows end in 4,3.
  case TypeCode::Mat: {
    const auto &mat = static_cast<const TypeMat &>(*type);
    out += HtmlRenderer::tavik_type(Lexicon::Mat);
    out += HtmlRenderer::och();
    htmlTypeRenderType(mat.elementType, out);
    out += ",";
    out += HtmlRenderer::number(mat.columns);
    out += ",";
    out += HtmlRenderer::number(mat.rows);
    out += HtmlRenderer::cch();
    return;
  }
  case TypeCode::Tuple: {
    const auto &tuple = static_cast<const TypeTuple &>(*type);
    out += HtmlRenderer::tavik_type(Lexicon::Tuple);
    out += HtmlRenderer::och();
    // Members are separated by a comma and a space, unlike the arguments of Vec, Mat and Map. A
    // tuple type without members leaves the brackets empty.
    for (size_t i = 0; i < tuple.types.size(); ++i) {
      if (i > 0)
        out += ", ";
      htmlTypeRenderType(tuple.types[i], out);
    }
    out += HtmlRenderer::cch();
    return;
  }
  case TypeCode::Optional:
    htmlTypeRenderBoxed(Lexicon::Optional, static_cast<const TypeOptional &>(*type).elementType, out);
    return;
  case TypeCode::Vector:
    htmlTypeRenderBoxed(Lexicon::Vector, static_cast<const TypeVector &>(*type).elementType, out);
    return;
  case TypeCode::Set:
    htmlTypeRenderBoxed(Lexicon::Set, static_cast<const TypeSet &>(*type).elementType, out);
    return;
  case TypeCode::Map: {
    const auto &map = static_cast<const TypeMap &>(*type);
    out += HtmlRenderer::tavik_type(Lexicon::Map);
    out += HtmlRenderer::och();
    htmlTypeRenderType(map.keyType, out);
    out += ",";
    htmlTypeRenderType(map.elementType, out);
    out += HtmlRenderer::cch();
    return;
  }
  case TypeCode::XArray:
    htmlTypeRenderBoxed(Lexicon::XArray, static_cast<const TypeXArray &>(*type).elementType, out);
    return;
  case TypeCode::Any: out += HtmlRenderer::tavik_type(Lexicon::Any); return;
  // A variant has no word or brackets of its own: its alternatives are joined by a bar, and inside
  // a vector the brackets of the vector enclose them. Without alternatives nothing is written.
  case TypeCode::Variant: {
    const auto &variant = static_cast<const TypeVariant &>(*type);
    for (size_t i = 0; i < variant.types.size(); ++i) {
      if (i > 0)
        out += "|";
      htmlTypeRenderType(variant.types[i], out);
    }
    return;
  }
  // Enumeration, structure, concept and club names are user-defined, hence the escape before the
  // span.
  case TypeCode::Enumeration:
    out += HtmlRenderer::user_type(
        HtmlRenderer::escape(static_cast<const TypeEnumeration &>(*type).typeName().name()));
    return;
  case TypeCode::Structure:
    out += HtmlRenderer::user_type(
        HtmlRenderer::escape(static_cast<const TypeStructure &>(*type).typeName().name()));
    return;
  // Uses the keyword colour and not the built-in type colour, then descends into the element type
  // like the boxed types.
  case TypeCode::Key:
    out += HtmlRenderer::keyword(Lexicon::Key);
    out += HtmlRenderer::och();
    htmlTypeRenderType(static_cast<const TypeKey &>(*type).elementType, out);
    out += HtmlRenderer::cch();
    return;
  case TypeCode::Concept:
    out += HtmlRenderer::user_type(
        HtmlRenderer::escape(static_cast<const TypeConcept &>(*type).typeName().name()));
    return;
  case TypeCode::Club:
    out +=
        HtmlRenderer::user_type(HtmlRenderer::escape(static_cast<const TypeClub &>(*type).typeName().name()));
    return;
  // Reached for a type code without a case above, also deep inside another type. Whatever was
  // already appended is lost with the local string in render.
  default: throw PanicErrors::unhandledType(HtmlTypeRenderer::Component, "renderType", type);
  }
}

} // namespace

std::string HtmlTypeRenderer::render(const std::shared_ptr<Type> &type) {
  if (!type)
    throw ContainerErrors::unexpectedNullValue(Component, "render");
  std::string out;
  htmlTypeRenderType(type, out);
  return out;
}

} // namespace Tavik
