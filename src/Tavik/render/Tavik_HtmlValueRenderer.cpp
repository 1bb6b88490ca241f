/*
 * Writes a value as coloured HTML in two forms: a short one without types, and a descriptive one
 * that adds type suffixes. Both are recursive walks that switch on the type code and append to one
 * shared string. The descriptive walk falls back to the short one for scalars, fixed-size groups
 * and elements whose type the enclosing suffix already tells; the short walk never returns to the
 * descriptive one. Before either starts, the entry functions estimate the output size from a
 * sample of the value and reserve it.
 */
#include "Tavik_HtmlValueRenderer.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_HtmlTypeRenderer.h"
#include "Tavik_Lexicon.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueWalkLevel.h"
#include "Tavik_ValueXArray.h"

#include <algorithm>

namespace Tavik {

const std::string HtmlValueRenderer::Component = "Tavik.HtmlValueRenderer";

namespace {

// Both walks are declared first because their helpers call back into them for nested values.
void htmlValueRepr(const Value &value, std::string &out);
void htmlValueDesc(const Value &value, std::string &out);

// ":" and the type view of the value's type: the closing piece of S.
void htmlValueTypeSuffix(const Value &value, std::string &out) {
  out += ":";
  out += HtmlTypeRenderer::render(value.type());
}

// D for a compound element type (any, variant, club, any_concept), else R.
void htmlValueElement(const Value &value, bool compound, std::string &out) {
  // The suffix of the container names the element type once for all elements. Only where that type
  // leaves the actual one open does each element carry its own.
  if (compound)
    htmlValueDesc(value, out);
  else
    htmlValueRepr(value, out);
}

void htmlValueReprBlob(const ValueBlob &blob, std::string &out) {
  out += HtmlRenderer::tavik_type(Lexicon::Blob);
  out += HtmlRenderer::opa();
  // Only the number of bytes is shown, never the content.
  out += HtmlRenderer::number(static_cast<uint64_t>(blob.value.size()));
  out += HtmlRenderer::cpa();
}

void htmlValueReprVec(const ValueVec &vec, std::string &out) {
  out += HtmlRenderer::opa();
  // The length comes from the type, not from the value.
  const uint64_t size = static_cast<const TypeVec &>(*vec.type()).size;
  for (uint64_t i = 0; i < size; ++i) {
    if (i > 0)
      out += ", ";
    htmlValueRepr(*vec.at(i), out);
  }
  out += HtmlRenderer::cpa();
}

void htmlValueReprMat(const ValueMat &mat, std::string &out) {
  const auto type = std::static_pointer_cast<TypeMat>(mat.type());
  out += HtmlRenderer::ocr();
  // The inner brackets are columns: 2 columns of 3 rows give [(a, b, c), (d, e, f)].
  for (uint64_t column = 0; column < type->columns; ++column) {
    if (column > 0)
      out += ", ";
    out += HtmlRenderer::opa();
    for (uint64_t row = 0; row < type->rows; ++row) {
      if (row > 0)
        out += ", ";
      htmlValueRepr(*mat.at(column, row), out);
    }
    out += HtmlRenderer::cpa();
  }
  out += HtmlRenderer::ccr();
}

void htmlValueReprTuple(const ValueTuple &tuple, std::string &out) {
  out += HtmlRenderer::opa();
  bool first = true;
  for (const auto &member : tuple.members()) {
    if (!first)
      out += ", ";
    first = false;
    htmlValueRepr(*member, out);
  }
  out += HtmlRenderer::cpa();
}

// Word(R(wrapped)), for the optional, any and variant boxes.
void htmlValueReprBox(const std::string &word, const Value &wrapped, std::string &out) {
  out += HtmlRenderer::tavik_type(word);
  out += HtmlRenderer::opa();
  htmlValueRepr(wrapped, out);
  out += HtmlRenderer::cpa();
}

void htmlValueReprString(const ValueString &string, std::string &out) {
  // Quotes are added after escaping and belong to the markup of the view. An apostrophe inside the
  // text stays as it is, which is valid in element text.
  out += HtmlRenderer::quote("'" + HtmlRenderer::escape(string.value) + "'");
}

void htmlValueReprEnumeration(const ValueEnumeration &enumeration, std::string &out) {
  out += HtmlRenderer::string("." + HtmlRenderer::escape(enumeration.enumerationCase->name()));
}

void htmlValueRepr(const Value &value, std::string &out) {
  // A named local, so it lasts until this call returns and overlaps with the levels opened for
  // nested values. A temporary would end at once. The flag tells whether this type can hold other
  // values.
  const ValueWalkLevel level(HtmlValueRenderer::Component, "representation",
                             ValueContainment::holdsValues(value.code()));
  switch (value.typeCode()) {
  case TypeCode::Void: out += HtmlRenderer::keyword(Lexicon::Void); return;
  case TypeCode::Bool: out += HtmlRenderer::boolean(value.representation()); return;
  case TypeCode::UInt8:
  case TypeCode::UInt16:
  case TypeCode::UInt32:
  case TypeCode::UInt64:
  case TypeCode::Int8:
  case TypeCode::Int16:
  case TypeCode::Int32:
  case TypeCode::Int64:
  case TypeCode::Float:
  // Digits, like the Boolean and id texts of the neighbouring cases, are written without escaping.
  case TypeCode::Double: out += HtmlRenderer::number(value.representation()); return;
  case TypeCode::BlobId:
  case TypeCode::CommitId:
  case TypeCode::UUId: out += HtmlRenderer::uuid(value.representation()); return;
  case TypeCode::String: htmlValueReprString(valueAs<ValueString>(value), out); return;
  case TypeCode::Blob: htmlValueReprBlob(valueAs<ValueBlob>(value), out); return;
  case TypeCode::Vec: htmlValueReprVec(valueAs<ValueVec>(value), out); return;
  case TypeCode::Mat: htmlValueReprMat(valueAs<ValueMat>(value), out); return;
  case TypeCode::Tuple: htmlValueReprTuple(valueAs<ValueTuple>(value), out); return;
  case TypeCode::Optional: {
    const auto &optional = valueAs<ValueOptional>(value);
    // The test must come before unwrap is dereferenced. Nil is a bare keyword, so an empty
    // optional differs visibly from an optional that holds an empty value.
    if (optional.isNil())
      out += HtmlRenderer::keyword(Lexicon::Nil);
    else
      htmlValueReprBox("Optional", *optional.unwrap(), out);
    return;
  }
  case TypeCode::Vector: {
    const auto &vector = valueAs<ValueVector>(value);
    out += HtmlRenderer::ocr();
    const uint64_t size = vector.size();
    for (uint64_t i = 0; i < size; ++i) {
      if (i > 0)
        out += ", ";
      htmlValueRepr(*vector.at(i), out);
    }
    out += HtmlRenderer::ccr();
    return;
  }
  // Square brackets as for a vector; htmlValueDesc writes a set in braces instead.
  case TypeCode::Set: {
    out += HtmlRenderer::ocr();
    bool first = true;
    for (const auto &element : valueAs<ValueSet>(value).elements()) {
      if (!first)
        out += ", ";
      first = false;
      htmlValueRepr(*element, out);
    }
    out += HtmlRenderer::ccr();
    return;
  }
  case TypeCode::Map: {
    out += HtmlRenderer::obr();
    bool first = true;
    for (const auto &[key, element] : valueAs<ValueMap>(value).entries()) {
      if (!first)
        out += ", ";
      first = false;
      htmlValueRepr(*key, out);
      out += ": ";
      htmlValueRepr(*element, out);
    }
    out += HtmlRenderer::cbr();
    return;
  }
  // Converted to a vector and sent through this function again, so it looks just like a vector and
  // opens one more level. The temporary vector lives until the call is done.
  case TypeCode::XArray: htmlValueRepr(*valueAs<ValueXArray>(value).toVector(), out); return;
  case TypeCode::Any: {
    const auto &any = valueAs<ValueAny>(value);
    if (any.isNil())
      out += HtmlRenderer::keyword(Lexicon::Nil);
    else
      htmlValueReprBox("Any", *any.unwrap(), out);
    return;
  }
  case TypeCode::Variant: htmlValueReprBox("Variant", *valueAs<ValueVariant>(value).unwrap(), out); return;
  case TypeCode::Enumeration: htmlValueReprEnumeration(valueAs<ValueEnumeration>(value), out); return;
  case TypeCode::Structure: {
    const auto &structure = valueAs<ValueStructure>(value);
    // Fields and values are matched by index, so values must come in the order of the fields. A
    // structure with x and y gives {x=1, y=2}, without its name.
    const auto &fields = structure.typeStructure()->fields();
    const auto values = structure.values();
    out += HtmlRenderer::obr();
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0)
        out += ", ";
      out += HtmlRenderer::escape(fields[i]->name());
      out += HtmlRenderer::eq();
      htmlValueRepr(*values[i], out);
    }
    out += HtmlRenderer::cbr();
    return;
  }
  // Shows only the instance id; the concept appears only in the suffix that htmlValueDesc adds.
  case TypeCode::Key: out += HtmlRenderer::uuid(valueAs<ValueKey>(value).instanceId.uuidString()); return;
  // Codes that only types have, such as Concept and Club, end here.
  default: throw PanicErrors::unhandledType(HtmlValueRenderer::Component, "reprValue", value.type());
  }
}

// {D(wrapped)}:type, for the optional, any and variant boxes that hold a value.
void htmlValueDescBox(const Value &box, const Value &wrapped, std::string &out) {
  // The suffix is that of the box, while the wrapped value brings its own: an optional holding 5
  // gives 5 with its type in braces, followed by the optional type.
  out += HtmlRenderer::obr();
  htmlValueDesc(wrapped, out);
  out += HtmlRenderer::cbr();
  htmlValueTypeSuffix(box, out);
}

void htmlValueDesc(const Value &value, std::string &out) {
  const ValueWalkLevel level(HtmlValueRenderer::Component, "description",
                             ValueContainment::holdsValues(value.code()));
  switch (value.typeCode()) {
  case TypeCode::Void: out += HtmlRenderer::keyword(Lexicon::Void); return;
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
  case TypeCode::Blob:
  case TypeCode::Vec:
  case TypeCode::Mat:
  case TypeCode::Tuple:
  case TypeCode::Enumeration:
  case TypeCode::Key:
    // Vec, Mat and Tuple members therefore stay in the short form even when a member is an any;
    // the suffix after the group is the only type shown. This call opens a second level for the
    // same value.
    htmlValueRepr(value, out);
    htmlValueTypeSuffix(value, out);
    return;
  case TypeCode::Optional: {
    const auto &optional = valueAs<ValueOptional>(value);
    // The suffix is kept for nil, since it is the only sign of which optional type is empty.
    if (optional.isNil()) {
      out += Lexicon::Nil;
      htmlValueTypeSuffix(value, out);
    } else {
      htmlValueDescBox(value, *optional.unwrap(), out);
    }
    return;
  }
  case TypeCode::Any: {
    const auto &any = valueAs<ValueAny>(value);
    if (any.isNil()) {
      out += Lexicon::Nil;
      htmlValueTypeSuffix(value, out);
    } else {
      htmlValueDescBox(value, *any.unwrap(), out);
    }
    return;
  }
  case TypeCode::Variant: htmlValueDescBox(value, *valueAs<ValueVariant>(value).unwrap(), out); return;
  case TypeCode::Vector: {
    const auto &vector = valueAs<ValueVector>(value);
    // Decided once from the declared element type. Structures are not compound in this sense, so a
    // vector of structures writes them in the short form, and values nested in them too, whatever
    // their types.
    const bool compound =
        TypeHelper::isCompound(static_cast<const TypeVector &>(*value.type()).elementType->typeCode);
    out += HtmlRenderer::ocr();
    const uint64_t size = vector.size();
    for (uint64_t i = 0; i < size; ++i) {
      if (i > 0)
        out += ", ";
      htmlValueElement(*vector.at(i), compound, out);
    }
    out += HtmlRenderer::ccr();
    htmlValueTypeSuffix(value, out);
    return;
  }
  case TypeCode::Set: {
    const bool compound =
        TypeHelper::isCompound(static_cast<const TypeSet &>(*value.type()).elementType->typeCode);
    out += HtmlRenderer::obr();
    bool first = true;
    for (const auto &element : valueAs<ValueSet>(value).elements()) {
      if (!first)
        out += ", ";
      first = false;
      htmlValueElement(*element, compound, out);
    }
    out += HtmlRenderer::cbr();
    htmlValueTypeSuffix(value, out);
    return;
  }
  case TypeCode::XArray: {
    const bool compound =
        TypeHelper::isCompound(static_cast<const TypeXArray &>(*value.type()).elementType->typeCode);
    // The vector is held in a local because the loop reads from it. It is walked here and not
    // passed to htmlValueDesc, which would close with the type of the vector instead of the XArray
    // type.
    const auto vector = valueAs<ValueXArray>(value).toVector();
    out += HtmlRenderer::ocr();
    const uint64_t size = vector->size();
    for (uint64_t i = 0; i < size; ++i) {
      if (i > 0)
        out += ", ";
      htmlValueElement(*vector->at(i), compound, out);
    }
    out += HtmlRenderer::ccr();
    htmlValueTypeSuffix(value, out);
    return;
  }
  case TypeCode::Map: {
    const auto &type = static_cast<const TypeMap &>(*value.type());
    // Key and element are judged separately: with string keys and any elements, the keys are short
    // and the elements carry types.
    const bool compoundKey = TypeHelper::isCompound(type.keyType->typeCode);
    const bool compoundElement = TypeHelper::isCompound(type.elementType->typeCode);
    out += HtmlRenderer::obr();
    bool first = true;
    for (const auto &[key, element] : valueAs<ValueMap>(value).entries()) {
      if (!first)
        out += ", ";
      first = false;
      htmlValueElement(*key, compoundKey, out);
      out += ": ";
      htmlValueElement(*element, compoundElement, out);
    }
    out += HtmlRenderer::cbr();
    htmlValueTypeSuffix(value, out);
    return;
  }
  case TypeCode::Structure: {
    const auto &structure = valueAs<ValueStructure>(value);
    const auto &fields = structure.typeStructure()->fields();
    const auto values = structure.values();
    out += HtmlRenderer::obr();
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0)
        out += ", ";
      out += HtmlRenderer::escape(fields[i]->name());
      out += HtmlRenderer::eq();
      // Fields are always described in full, since the suffix of a structure is only its name and
      // does not tell the types of its fields.
      htmlValueDesc(*values[i], out);
    }
    out += HtmlRenderer::cbr();
    htmlValueTypeSuffix(value, out);
    return;
  }
  default: throw PanicErrors::unhandledType(HtmlValueRenderer::Component, "descValue", value.type());
  }
}

// A capacity to reserve for the HTML of a value, so that a large rendering
// does not regrow (and, for large buffers, fault in fresh pages) step by
// step: every scalar writes at least one span of 32 characters, and a
// container is taken to hold items like its first. Bounded, since the first
// item may be larger than the others; reserved pages that stay unused are
// never touched.
constexpr uint64_t HtmlValueSpanSize = 32;
// 16 * 1048576 = 16777216 bytes. It limits only the reservation; a longer text still grows as
// needed.
constexpr uint64_t HtmlValueCapacityLimit = uint64_t(16) << 20;

uint64_t htmlValueCapacityTimes(uint64_t count, uint64_t each) {
  // Compares by division because the product could overflow 64 bits. With each = 34 the quotient
  // is 493447, so 493448 items already give the limit. The test for zero protects the division.
  if (each != 0 && count > HtmlValueCapacityLimit / each)
    return HtmlValueCapacityLimit;
  return count * each;
}

uint64_t htmlValueCapacity(const Value &value, int depth = 0) {
  // Deeply nested values are estimated by their top levels only.
  if (depth > 8)
    return HtmlValueSpanSize;
  // Example: a vector of 1000 integers samples the first as 32, adds 2 for the separator and gives
  // 1000 * 34 + 64 = 34064.
  uint64_t items = 0;
  uint64_t each = HtmlValueSpanSize;
  switch (value.typeCode()) {
  case TypeCode::Vector: {
    const auto &vector = valueAs<ValueVector>(value);
    items = vector.size();
    // An empty container has no first item to sample; its estimate is just the 64 added at the
    // end.
    if (items > 0)
      each = htmlValueCapacity(*vector.at(0), depth + 1) + 2;
    break;
  }
  case TypeCode::Set: {
    const auto &elements = valueAs<ValueSet>(value).elements();
    items = elements.size();
    if (items > 0)
      each = htmlValueCapacity(**elements.begin(), depth + 1) + 2;
    break;
  }
  case TypeCode::Map: {
    const auto &entries = valueAs<ValueMap>(value).entries();
    items = entries.size();
    // The 4 stands for the colon and space between key and element plus the comma and space
    // between entries.
    if (items > 0)
      each = htmlValueCapacity(*entries.begin()->first, depth + 1) +
             htmlValueCapacity(*entries.begin()->second, depth + 1) + 4;
    break;
  }
  case TypeCode::Structure: {
    uint64_t total = 0;
    // Unlike the elements of a container, fields differ in type, so each one is estimated, with
    // one more span for its name and equals sign. Limiting the sum at every step keeps it from
    // overflowing.
    for (const auto &field : valueAs<ValueStructure>(value).values())
      total =
          std::min(HtmlValueCapacityLimit, total + htmlValueCapacity(*field, depth + 1) + HtmlValueSpanSize);
    return total;
  }
  // Everything else counts as one span, including boxes, tuples and XArrays of whatever length. A
  // low estimate costs regrowth, not correctness.
  default: return HtmlValueSpanSize;
  }
  // The two extra spans are the opening and closing bracket, each a coloured operator.
  return std::min(HtmlValueCapacityLimit, htmlValueCapacityTimes(items, each) + 2 * HtmlValueSpanSize);
}

} // namespace

// The null test must come first, as both the estimate and the walk take a reference. If the walk
// raises, the partial text is discarded.
std::string HtmlValueRenderer::representation(const std::shared_ptr<const Value> &value) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "representation");
  std::string out;
  out.reserve(htmlValueCapacity(*value));
  htmlValueRepr(*value, out);
  return out;
}

std::string HtmlValueRenderer::description(const std::shared_ptr<const Value> &value) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "description");
  std::string out;
  // The estimate is the same as for the short form and does not count type suffixes, so a
  // description may outgrow it.
  out.reserve(htmlValueCapacity(*value));
  htmlValueDesc(*value, out);
  return out;
}

} // namespace Tavik
