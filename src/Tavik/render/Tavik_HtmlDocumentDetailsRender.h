#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class DocumentNode;

// A forest of document nodes as nested details elements that a browser shows
// as a foldable tree: a node with children is a details element (open at the
// top level) whose summary is its label, a node without children one line of
// label, "=" and value text. Labels, value texts and representations come from
// the data and are escaped. The nodes must not change during rendering.
class HtmlDocumentDetailsRender {
public:
  HtmlDocumentDetailsRender() = delete;

  // The nodes in order, nothing between them; no nodes give "". With showType
  // each line and summary ends with ":" and the type of the node's value; the
  // type view's errors pass through. A null node or a node without a value
  // raises ContainerErrors::unexpectedNullValue.
  static std::string html(const std::vector<std::shared_ptr<DocumentNode>> &nodes, bool showType);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
