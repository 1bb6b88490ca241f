/*
 * Represents written KQM types as nested nodes, with names as leaves and containers around them.
 * Unlike the declarations, container nodes receive their children in make, so a type is built from
 * the inside out and identifier() can describe it from the outermost node. For map<string,
 * vector<int32>>, the int32 reference goes into a vector node, which goes into the map node
 * together with the string reference. Key and reference nodes also carry a namespace and fields
 * for the result of name resolution.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPNode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavik::KQMP {

// The types written in fields, attachments, parameters and results. Their
// identifier() is rebuilt from the nodes, "map<string, vector<int32>>" with
// one blank after each comma whatever the source's spacing. The element of a
// key, vec or mat is a written name, not a node.

class NodeTypeKey : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeTypeKey(Token, NameSpace nameSpace, const antlr4::Token *startToken, std::string elementIdentifier);
  static std::shared_ptr<NodeTypeKey> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                           std::string elementIdentifier);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  NameSpace nameSpace;
  std::string elementIdentifier;
  std::optional<TypeName> elementTypeName;
  // Read together with elementTypeName; None means the element name has not been resolved,
  // whatever elementIdentifier says.
  NameKind elementKind = NameKind::None;
  const antlr4::Token *startToken;
};

// A different type from NodeTypeVector: this one has a named element and a size, while the vector
// has an element node and no size.
class NodeTypeVec : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  // Does not take sizeText, which stays empty until it is set on the finished node.
  NodeTypeVec(Token, const antlr4::Token *startToken, std::string elementIdentifier, int64_t size);
  static std::shared_ptr<NodeTypeVec> make(const antlr4::Token *startToken, std::string elementIdentifier,
                                           int64_t size);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  std::string elementIdentifier;
  // Zero is ambiguous: the source may say 0 or a number that does not fit. The text
  // 9223372036854775808 is one more than int64_t can hold, so size is 0 and sizeText alone shows
  // what was written.
  int64_t size;
  const antlr4::Token *startToken;
  // The size as written; the listener keeps it because a written size beyond
  // the 64-bit range leaves size 0, for the checks to report.
  std::string sizeText;
};

// The two-dimensional counterpart of NodeTypeVec, with the same rule for each of its numbers.
class NodeTypeMat : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeTypeMat(Token, const antlr4::Token *startToken, std::string elementIdentifier, int64_t columns,
              int64_t rows);
  // Columns come before rows. Both are int64_t, so exchanged arguments compile and silently
  // transpose the type.
  static std::shared_ptr<NodeTypeMat> make(const antlr4::Token *startToken, std::string elementIdentifier,
                                           int64_t columns, int64_t rows);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  std::string elementIdentifier;
  int64_t columns;
  int64_t rows;
  const antlr4::Token *startToken;
  // The numbers as written (see NodeTypeVec::sizeText).
  std::string columnsText;
  // Set after make like columnsText; when rows is 0, this tells a written 0 from a number out of
  // range.
  std::string rowsText;
};

// optional<T>, vector<T>, set<T> and xarray<T>: one element type each.
class NodeTypeOptional : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  // The element node must exist first, which is why nested types are built from the inside out.
  NodeTypeOptional(Token, const antlr4::Token *startToken, std::shared_ptr<Node> elementType);
  static std::shared_ptr<NodeTypeOptional> make(const antlr4::Token *startToken,
                                                std::shared_ptr<Node> elementType);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  std::shared_ptr<Node> elementType;
  const antlr4::Token *startToken;
};

// Same shape as the optional, set and xarray nodes, yet the four share no base but Node; code that
// treats one-element types alike must cast to each of them.
class NodeTypeVector : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeTypeVector(Token, const antlr4::Token *startToken, std::shared_ptr<Node> elementType);
  static std::shared_ptr<NodeTypeVector> make(const antlr4::Token *startToken,
                                              std::shared_ptr<Node> elementType);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  std::shared_ptr<Node> elementType;
  const antlr4::Token *startToken;
};

class NodeTypeSet : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeTypeSet(Token, const antlr4::Token *startToken, std::shared_ptr<Node> elementType);
  static std::shared_ptr<NodeTypeSet> make(const antlr4::Token *startToken,
                                           std::shared_ptr<Node> elementType);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  // Typed as plain Node, so the class itself puts no limit on what the element may be.
  std::shared_ptr<Node> elementType;
  const antlr4::Token *startToken;
};

class NodeTypeXArray : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeTypeXArray(Token, const antlr4::Token *startToken, std::shared_ptr<Node> elementType);
  static std::shared_ptr<NodeTypeXArray> make(const antlr4::Token *startToken,
                                              std::shared_ptr<Node> elementType);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  std::shared_ptr<Node> elementType;
  const antlr4::Token *startToken;
};

// The key is a full node here, unlike NodeAttachment, whose key type is a single token.
class NodeTypeMap : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeTypeMap(Token, const antlr4::Token *startToken, std::shared_ptr<Node> keyType,
              std::shared_ptr<Node> elementType);
  // Key first, then element; both are shared_ptr<Node>, so the compiler accepts them in either
  // order.
  static std::shared_ptr<NodeTypeMap> make(const antlr4::Token *startToken, std::shared_ptr<Node> keyType,
                                           std::shared_ptr<Node> elementType);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  std::shared_ptr<Node> keyType;
  std::shared_ptr<Node> elementType;
  const antlr4::Token *startToken;
};

// tuple<T, ...> and variant<T, ...>: at least one member each in a parsed source.
class NodeTypeTuple : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  // Takes the whole member list at once. The class does not demand a member, so code that builds a
  // tuple without the parser has to keep the list non-empty itself.
  NodeTypeTuple(Token, const antlr4::Token *startToken, std::vector<std::shared_ptr<Node>> types);
  static std::shared_ptr<NodeTypeTuple> make(const antlr4::Token *startToken,
                                             std::vector<std::shared_ptr<Node>> types);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  std::vector<std::shared_ptr<Node>> types;
  const antlr4::Token *startToken;
};

// Laid out like NodeTypeTuple but a separate kind, so a cast to one never matches the other.
class NodeTypeVariant : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeTypeVariant(Token, const antlr4::Token *startToken, std::vector<std::shared_ptr<Node>> types);
  static std::shared_ptr<NodeTypeVariant> make(const antlr4::Token *startToken,
                                               std::vector<std::shared_ptr<Node>> types);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override;

  std::vector<std::shared_ptr<Node>> types;
  const antlr4::Token *startToken;
};

// A written name: a primitive, concept, club, enumeration or structure,
// resolved later by name resolution; typeIdentifier keeps any "::".
class NodeTypeReference : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  // Sets the written name; the resolved name and kind start out empty and None.
  NodeTypeReference(Token, NameSpace nameSpace, const antlr4::Token *startToken, std::string typeIdentifier);
  static std::shared_ptr<NodeTypeReference> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                                 std::string typeIdentifier);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  // Stays the written text even after resolution, so messages show the type as the source has it;
  // use referencedTypeName for the resolved name.
  std::string identifier() const override { return typeIdentifier; }

  NameSpace nameSpace;
  std::optional<TypeName> referencedTypeName;
  // Tells which sort of declaration referencedTypeName belongs to; the two should be set together.
  NameKind referencedKind = NameKind::None;
  const antlr4::Token *startToken;
  std::string typeIdentifier;
};

} // namespace Tavik::KQMP
