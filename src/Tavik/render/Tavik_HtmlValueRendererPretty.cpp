/*
 * Turns a value into indented HTML by walking it recursively and appending to one string that the
 * entry point owns. A switch on the type code picks the form: scalars and nil boxes fall through
 * to a shared type suffix at the end, while filled boxes and containers go to helpers that write
 * the delimiters, call back into the walk for what they hold, and add the suffix themselves. The
 * flag that asks for types travels down with the recursion, and vec and mat switch it off for
 * their elements.
 */
#include "Tavik_HtmlValueRendererPretty.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_HtmlTypeRenderer.h"
#include "Tavik_Lexicon.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVec.h"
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

namespace Tavik {

const std::string HtmlValueRendererPretty::Component = "Tavik.HtmlValueRendererPretty";

namespace {

// Declared ahead because the layout helpers below and this function call each other.
void htmlPrettyRenderValue(const Value &value, bool showType, std::string &out);

void htmlPrettyRenderValueType(const Value &value, std::string &out, bool showType) {
  if (!showType)
    return;
  out += ":";
  out += HtmlTypeRenderer::render(value.type());
}

// The shared layout of containers: the open glyph, the indented block of one
// div per item (each but the last followed by ","), the close glyph, the
// suffix. item(i, out) writes the text of item i.
template <class Item>
void htmlPrettyRenderItems(const Value &container, const std::string &open, const std::string &close,
                           uint64_t count, bool showType, std::string &out, Item &&item) {
  out += open;
  out += HtmlRenderer::odiv("ch_indented");
  // With a count of 0 the loop body never runs, and an empty indented div remains between the two
  // glyphs.
  for (uint64_t i = 0; i < count; ++i) {
    out += HtmlRenderer::odiv();
    item(i, out);
    // The comma follows whatever the item wrote, its type suffix included. For a count of 3, items
    // 0 and 1 get one and item 2 does not.
    if (i + 1 < count)
      out += ",";
    out += HtmlRenderer::cdiv();
  }
  out += HtmlRenderer::cdiv();
  out += close;
  // The suffix comes after the close glyph, so it reads as the type of the whole container and not
  // of its last item.
  htmlPrettyRenderValueType(container, out, showType);
}

// Word(P(wrapped)) and the suffix, for the optional, any and variant boxes.
void htmlPrettyRenderBox(const Value &box, const std::string &word, const Value &wrapped, bool showType,
                         std::string &out) {
  out += HtmlRenderer::tavik_type(word);
  out += HtmlRenderer::opa();
  // The flag is passed on, so with types shown the wrapped value carries its own type inside the
  // parentheses and the box carries its type after them.
  htmlPrettyRenderValue(wrapped, showType, out);
  out += HtmlRenderer::cpa();
  htmlPrettyRenderValueType(box, out, showType);
}

// key&nbsp;<op>:</op>&nbsp;value
void htmlPrettyRenderColon(std::string &out) {
  out += HtmlRenderer::sp();
  out += HtmlRenderer::op(":");
  out += HtmlRenderer::sp();
}

void htmlPrettyRenderValue(const Value &value, bool showType, std::string &out) {
  // A named local, so that it lasts until this call returns and spans the recursive calls made for
  // nested values.
  const ValueWalkLevel level(HtmlValueRendererPretty::Component, "render",
                             ValueContainment::holdsValues(value.code()));
  // A case that breaks gets its type suffix from the last statement of the function. A case that
  // returns has had its suffix written by a helper, so breaking there would write the type twice.
  switch (value.typeCode()) {
  // Void returns at once: it gets no type suffix even when types are shown.
  case TypeCode::Void: out += HtmlRenderer::keyword(Lexicon::Void); return;
  case TypeCode::Bool: out += HtmlRenderer::boolean(value.representation()); break;
  case TypeCode::UInt8:
  case TypeCode::UInt16:
  case TypeCode::UInt32:
  case TypeCode::UInt64:
  case TypeCode::Int8:
  case TypeCode::Int16:
  case TypeCode::Int32:
  case TypeCode::Int64:
  case TypeCode::Float:
  case TypeCode::Double: out += HtmlRenderer::number(value.representation()); break;
  case TypeCode::BlobId:
  case TypeCode::CommitId:
  case TypeCode::UUId: out += HtmlRenderer::uuid(value.representation()); break;
  case TypeCode::String:
    // The text is escaped before the apostrophes are joined on, so the escaping touches only the
    // data.
    out += HtmlRenderer::quote("'" + HtmlRenderer::escape(valueAs<ValueString>(value).value) + "'");
    break;
  case TypeCode::Blob:
    out += HtmlRenderer::tavik_type(Lexicon::Blob);
    out += HtmlRenderer::opa();
    // Only the number of bytes is shown, not the content: a blob of 16 bytes has 16 between its
    // parentheses.
    out += HtmlRenderer::number(static_cast<uint64_t>(valueAs<ValueBlob>(value).value.size()));
    out += HtmlRenderer::cpa();
    break;
  case TypeCode::Optional: {
    const auto &optional = valueAs<ValueOptional>(value);
    // Tested before unwrap is dereferenced. Nil breaks out to the common suffix, so an empty
    // optional can still show its type.
    if (optional.isNil()) {
      out += HtmlRenderer::keyword(Lexicon::Nil);
      break;
    }
    htmlPrettyRenderBox(value, "Optional", *optional.unwrap(), showType, out);
    return;
  }
  case TypeCode::Any: {
    const auto &any = valueAs<ValueAny>(value);
    if (any.isNil()) {
      out += HtmlRenderer::keyword(Lexicon::Nil);
      break;
    }
    htmlPrettyRenderBox(value, "Any", *any.unwrap(), showType, out);
    return;
  }
  case TypeCode::Variant:
    htmlPrettyRenderBox(value, "Variant", *valueAs<ValueVariant>(value).unwrap(), showType, out);
    return;
  case TypeCode::Enumeration:
    out += HtmlRenderer::string(
        "." + HtmlRenderer::escape(valueAs<ValueEnumeration>(value).enumerationCase->name()));
    break;
  case TypeCode::Key: out += HtmlRenderer::uuid(valueAs<ValueKey>(value).instanceId.uuidString()); break;
  case TypeCode::Vec: {
    const auto &vec = valueAs<ValueVec>(value);
    // The count comes from the type, and the cast relies on the case having matched Vec. Elements
    // are rendered with the flag off, so only the vec as a whole shows a type.
    const uint64_t size = static_cast<const TypeVec &>(*vec.type()).size;
    htmlPrettyRenderItems(value, HtmlRenderer::opa(), HtmlRenderer::cpa(), size, showType, out,
                          [&](uint64_t i, std::string &o) { htmlPrettyRenderValue(*vec.at(i), false, o); });
    return;
  }
  case TypeCode::Mat: {
    const auto &mat = valueAs<ValueMat>(value);
    // Elements are addressed by one flat index and each gets its own div, so the layout shows no
    // rows or columns. As for a vec, their types are left out.
    const uint64_t size = static_cast<const TypeMat &>(*mat.type()).size();
    htmlPrettyRenderItems(value, HtmlRenderer::opa(), HtmlRenderer::cpa(), size, showType, out,
                          [&](uint64_t i, std::string &o) { htmlPrettyRenderValue(*mat.at(i), false, o); });
    return;
  }
  case TypeCode::Tuple: {
    const auto &members = valueAs<ValueTuple>(value).members();
    htmlPrettyRenderItems(
        value, HtmlRenderer::opa(), HtmlRenderer::cpa(), members.size(), showType, out,
        [&](uint64_t i, std::string &o) { htmlPrettyRenderValue(*members[i], showType, o); });
    return;
  }
  case TypeCode::Vector: {
    const auto &vector = valueAs<ValueVector>(value);
    htmlPrettyRenderItems(
        value, HtmlRenderer::ocr(), HtmlRenderer::ccr(), vector.size(), showType, out,
        [&](uint64_t i, std::string &o) { htmlPrettyRenderValue(*vector.at(i), showType, o); });
    return;
  }
  case TypeCode::Set: {
    const auto &elements = valueAs<ValueSet>(value).elements();
    // The callback ignores the index and advances this iterator instead, captured by reference.
    // That works because the layout helper calls it exactly once per item, in order.
    auto it = elements.begin();
    htmlPrettyRenderItems(value, HtmlRenderer::obr(), HtmlRenderer::cbr(), elements.size(), showType, out,
                          [&](uint64_t, std::string &o) { htmlPrettyRenderValue(**it++, showType, o); });
    return;
  }
  case TypeCode::Map: {
    const auto &entries = valueAs<ValueMap>(value).entries();
    auto it = entries.begin();
    htmlPrettyRenderItems(value, HtmlRenderer::obr(), HtmlRenderer::cbr(), entries.size(), showType, out,
                          [&](uint64_t, std::string &o) {
                            htmlPrettyRenderValue(*it->first, showType, o);
                            htmlPrettyRenderColon(o);
                            htmlPrettyRenderValue(*it->second, showType, o);
                            // Advanced only after both key and value are written, since both are
                            // read through the same iterator.
                            ++it;
                          });
    return;
  }
  case TypeCode::XArray: {
    const auto items = valueAs<ValueXArray>(value).items();
    htmlPrettyRenderItems(value, HtmlRenderer::obr(), HtmlRenderer::cbr(), items.size(), showType, out,
                          [&](uint64_t i, std::string &o) {
                            // The position is a bare id and not a value, so it has no type suffix;
                            // only the item after the colon can show one.
                            o += HtmlRenderer::uuid(items[i].first.uuidString());
                            htmlPrettyRenderColon(o);
                            htmlPrettyRenderValue(*items[i].second, showType, o);
                          });
    return;
  }
  case TypeCode::Structure: {
    const auto &structure = valueAs<ValueStructure>(value);
    // Names and values are paired by index, and the number of values drives the loop, so fields
    // must follow the same order and be at least as many.
    const auto &fields = structure.typeStructure()->fields();
    const auto values = structure.values();
    htmlPrettyRenderItems(value, HtmlRenderer::obr(), HtmlRenderer::cbr(), values.size(), showType, out,
                          [&](uint64_t i, std::string &o) {
                            o += HtmlRenderer::escape(fields[i]->name());
                            o += HtmlRenderer::sp();
                            o += HtmlRenderer::eq();
                            o += HtmlRenderer::sp();
                            htmlPrettyRenderValue(*values[i], showType, o);
                          });
    return;
  }
  // The exception leaves render before it returns, so the caller gets no partial text.
  default: throw PanicErrors::unhandledType(HtmlValueRendererPretty::Component, "renderValue", value.type());
  }
  // Scalars and empty boxes.
  htmlPrettyRenderValueType(value, out, showType);
}

} // namespace

std::string HtmlValueRendererPretty::render(const std::shared_ptr<const Value> &value, bool showType) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "render");
  std::string out;
  htmlPrettyRenderValue(*value, showType, out);
  return out;
}

} // namespace Tavik
