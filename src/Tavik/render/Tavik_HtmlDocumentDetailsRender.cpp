/*
 * Turns trees of document nodes into nested foldable HTML by a depth-first walk that appends to
 * one string. Each node is checked before it is rendered, then becomes either a foldable element
 * with its children inside or a single line with its value. The colour of a value follows its type
 * code, and the type text comes from HtmlTypeRenderer.
 */
#include "Tavik_HtmlDocumentDetailsRender.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_DocumentNode.h"
#include "Tavik_HtmlRenderer.h"
#include "Tavik_HtmlTypeRenderer.h"
#include "Tavik_Value.h"

#include <cstdint>

namespace Tavik {

const std::string HtmlDocumentDetailsRender::Component = "Tavik.HtmlDocumentDetailsRender";

namespace {

void htmlDetailsRenderType(const std::shared_ptr<Type> &type, std::string &out) {
  out += HtmlRenderer::op(":");
  out += HtmlRenderer::sp();
  out += HtmlTypeRenderer::render(type);
}

// Roots and children both pass through here before they are rendered, so the functions below may
// dereference node.value without a test.
const DocumentNode &htmlDetailsChecked(const std::shared_ptr<DocumentNode> &node) {
  if (!node || !node->value)
    throw ContainerErrors::unexpectedNullValue(HtmlDocumentDetailsRender::Component, "html");
  return *node;
}

// The value text of a leaf, by the type code of its value.
void htmlDetailsRenderValueText(const DocumentNode &node, std::string &out) {
  switch (node.value->typeCode()) {
  case TypeCode::Bool: out += HtmlRenderer::keyword(HtmlRenderer::escape(node.stringValue)); return;
  case TypeCode::UUId:
  case TypeCode::Key: out += HtmlRenderer::uuid(HtmlRenderer::escape(node.stringValue)); return;
  case TypeCode::String:
    // Strings and enumerations take their text from the value itself; the other cases show the
    // node's stringValue.
    out += HtmlRenderer::string(HtmlRenderer::escape(node.value->representation()));
    return;
  case TypeCode::Enumeration:
    out += HtmlRenderer::user_type(HtmlRenderer::escape(node.value->representation()));
    return;
  default:
    // Primitive nodes without a case above, integers and reals among them, get the number colour.
    // Other childless nodes, such as an empty vector, stay uncoloured.
    if (node.type == DocumentNode::Type::Primitive)
      out += HtmlRenderer::number(HtmlRenderer::escape(node.stringValue));
    else
      out += HtmlRenderer::escape(node.stringValue);
  }
}

void htmlDetailsRenderNode(const DocumentNode &node, bool showType, std::string &out, int64_t depth) {
  // The children decide the form, not isContainer, so a container without children is written as a
  // line with its value text.
  if (!node.children.empty()) {
    out += "<details ";
    // Only depth 0 adds the open attribute; deeper levels start folded.
    if (depth == 0)
      out += "open";
    out += "><summary>";
    out += HtmlRenderer::escape(node.stringComponent);
    if (showType)
      htmlDetailsRenderType(node.value->type(), out);
    out += "</summary>";
    out += HtmlRenderer::odiv("details_indent");
    for (const auto &child : node.children)
      htmlDetailsRenderNode(htmlDetailsChecked(child), showType, out, depth + 1);
    out += HtmlRenderer::cdiv();
    out += "</details>";
    return;
  }
  out += HtmlRenderer::odiv();
  out += HtmlRenderer::escape(node.stringComponent);
  out += HtmlRenderer::sp();
  out += HtmlRenderer::op("=");
  out += HtmlRenderer::sp();
  htmlDetailsRenderValueText(node, out);
  if (showType)
    htmlDetailsRenderType(node.value->type(), out);
  out += HtmlRenderer::cdiv();
}

} // namespace

std::string HtmlDocumentDetailsRender::html(const std::vector<std::shared_ptr<DocumentNode>> &nodes,
                                            bool showType) {
  std::string out;
  // Each root starts at depth 0 and so is unfolded. If a node raises, the text built so far is
  // dropped.
  for (const auto &node : nodes)
    htmlDetailsRenderNode(htmlDetailsChecked(node), showType, out, 0);
  return out;
}

} // namespace Tavik
