/*
 * Models the declarations of a parsed KQM source as a tree, from namespaces and concepts to the
 * two sorts of function pool. A static make function takes the tokens and, for declarations bound
 * to a namespace, a copy of that namespace; children, value types and flags go into public fields
 * afterwards, so a node fresh from make can still be incomplete. Readers then use identifier() for
 * names and token() for error positions, while name resolution has its own optional TypeName and
 * NameKind fields. Ownership runs downwards through shared_ptr, and no field leads back to an
 * owner.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace antlr4 {
// A forward declaration is enough because this header handles tokens purely by pointer; a source
// that calls a token's methods must include the ANTLR runtime header itself.
class Token;
}

namespace Tavik::KQMP {

// Stays incomplete here: StructureField can hold a shared_ptr to it, since the deleter is bound
// where the pointer is created. Code that looks inside a default value needs the full definition.
class Literal;

// What a type name names, as name resolution finds it; None until resolved.
enum class NameKind : int32_t {
  // Zero, so a value-initialized NameKind also reads as unresolved. Fields of this type start from
  // it explicitly.
  None = 0,
  Any = 1,
  AnyConcept = 2,
  Primitive = 3,
  Concept = 4,
  Club = 5,
  Enumeration = 6,
  Structure = 7,
};

// The parse tree of one KQM parse: plain nodes that the listener builds from
// the generated rule contexts. Every token field points into the token stream
// of the parse (non-owning; null where the source has no such token), so a
// tree is only valid while its parse's token stream lives. Kinds are told
// apart with std::dynamic_pointer_cast; type() only names the kind in messages.
class Node {
public:
  // Fields such as NodeAttachment::documentType hold nodes as Node, so destruction through the
  // base has to reach the strings, vectors and child pointers of the concrete class.
  virtual ~Node() = default;

  // The token that errors about this node are placed at.
  virtual const antlr4::Token *token() const = 0;
  // The kind's KQM keyword.
  virtual std::string type() const = 0;
  // The node's name or, for a type node, the type written in KQM syntax.
  virtual std::string identifier() const = 0;
};

// Text of a token; the empty string for a null token. A node named by its
// identifierToken keeps that text in _identifier, read once when the node is
// made: the checkers and the converter ask for it many times.
std::string tokenText(const antlr4::Token *token);

// Takes its name and UUID from the nameSpace value, not from the tokens, so it needs no cached
// _identifier. The tokens here serve to locate the name and the UUID in the source.
class NodeNameSpace : public Node {
  // A private key type that keeps construction inside make: the constructor is public but wants a
  // Token, and outside code cannot name this struct. The explicit constructor matters, because
  // without it a caller could pass {} and get through. Inside the class the name hides
  // antlr4::Token, which is why source tokens are written with their namespace. The other classes
  // repeat the pattern.
  struct Token {
    explicit Token() = default;
  };

public:
  // Public so that a library helper such as std::make_shared can call it; a private constructor
  // would be out of its reach.
  NodeNameSpace(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                const antlr4::Token *identifierToken, const antlr4::Token *uuidToken);
  // The token parameters share one pointer type, so swapped arguments still compile. Keep the
  // order start, identifier, UUID at call sites.
  static std::shared_ptr<NodeNameSpace> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                             const antlr4::Token *identifierToken,
                                             const antlr4::Token *uuidToken);

  // Errors land on the start of the declaration, not on its name; use identifierToken to point at
  // the name itself.
  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return nameSpace.name; }
  // Refers into this node's nameSpace, so the reference must not outlive the node.
  const UUId &uuid() const { return nameSpace.uuid; }

  NameSpace nameSpace;
  const antlr4::Token *identifierToken;
  const antlr4::Token *uuidToken;
  const antlr4::Token *startToken;
};

// The parent is not an argument of make: a concept begins without one, and parentToken is set
// afterwards when the source names a parent.
class NodeConcept : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeConcept(Token, NameSpace nameSpace, const antlr4::Token *startToken,
              const antlr4::Token *identifierToken, const antlr4::Token *docStringToken);
  static std::shared_ptr<NodeConcept> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                           const antlr4::Token *identifierToken,
                                           const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }
  // Built anew on each call from the namespace copy and the cached name, so a change to nameSpace
  // shows up in the next result.
  TypeName typeName() const { return TypeName(nameSpace, identifier()); }
  // The name after "is a", or "" when there is none.
  std::string getParentIdentifier() const { return tokenText(parentToken); }

  NameSpace nameSpace;
  const antlr4::Token *identifierToken;
  const antlr4::Token *parentToken = nullptr;
  const antlr4::Token *docStringToken;
  // Empty both for a concept without a parent and for one whose parent is not resolved yet;
  // parentToken tells the two apart.
  std::optional<TypeName> parentTypeName;
  const antlr4::Token *startToken;

private:
  // An owned copy of the text, so identifier() does not go back to the token. It does not follow
  // later changes to identifierToken.
  std::string _identifier;
};

// Holds no list of its concepts: the link between a club and a concept is a separate
// NodeMembership.
class NodeClub : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeClub(Token, NameSpace nameSpace, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
           const antlr4::Token *docStringToken);
  static std::shared_ptr<NodeClub> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                        const antlr4::Token *identifierToken,
                                        const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }
  TypeName typeName() const { return TypeName(nameSpace, identifier()); }

  NameSpace nameSpace;
  const antlr4::Token *identifierToken;
  const antlr4::Token *docStringToken;
  const antlr4::Token *startToken;

private:
  std::string _identifier;
};

// Joins a club and a concept by their written names. It declares no type of its own, hence no
// typeName(), and its identifier() is composed from both names: club Fans and concept User give
// "membership<Fans, User>".
class NodeMembership : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeMembership(Token, NameSpace nameSpace, const antlr4::Token *startToken, const antlr4::Token *clubToken,
                 const antlr4::Token *conceptToken);
  // Club comes before concept, as in identifier(); both are plain token pointers, so the compiler
  // will not notice an exchange.
  static std::shared_ptr<NodeMembership> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                              const antlr4::Token *clubToken,
                                              const antlr4::Token *conceptToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  // "membership<" club ", " concept ">"
  std::string identifier() const override;
  // Reads the token on each call instead of a cached string, so unlike a stored _identifier it
  // depends on the token stream still being alive.
  std::string clubIdentifier() const { return tokenText(clubToken); }
  std::string conceptIdentifier() const { return tokenText(conceptToken); }

  NameSpace nameSpace;
  const antlr4::Token *clubToken;
  const antlr4::Token *conceptToken;
  // The two names are resolved separately, so one can be set while the other is still empty.
  std::optional<TypeName> clubTypeName;
  std::optional<TypeName> conceptTypeName;
  const antlr4::Token *startToken;
};

// One case of an enumeration.
class EnumerationCase {
  // Not a Node, so a case cannot be found by casting from the tree; it is reached through
  // NodeEnumeration::cases.
  struct Token {
    explicit Token() = default;
  };

public:
  EnumerationCase(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                  const antlr4::Token *docStringToken);
  static std::shared_ptr<EnumerationCase> make(const antlr4::Token *startToken,
                                               const antlr4::Token *identifierToken,
                                               const antlr4::Token *docStringToken);

  // Returns a reference, where Node::identifier() returns a copy; it is valid as long as this case
  // lives.
  const std::string &identifier() const { return _identifier; }

  const antlr4::Token *startToken;
  const antlr4::Token *identifierToken;
  const antlr4::Token *docStringToken;

private:
  std::string _identifier;
};

class NodeEnumeration : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeEnumeration(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                  const antlr4::Token *identifierToken, const antlr4::Token *docStringToken);
  static std::shared_ptr<NodeEnumeration> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                               const antlr4::Token *identifierToken,
                                               const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }
  TypeName typeName() const { return TypeName(nameSpace, identifier()); }

  NameSpace nameSpace;
  const antlr4::Token *identifierToken;
  const antlr4::Token *docStringToken;
  // Empty after make and filled by appending. A plain vector keeps the order of insertion and does
  // not reject two cases of the same name.
  std::vector<std::shared_ptr<EnumerationCase>> cases;
  const antlr4::Token *startToken;

private:
  std::string _identifier;
};

// One field of a structure; defaultValue is null when no "=" part is written.
class StructureField {
  struct Token {
    explicit Token() = default;
  };

public:
  StructureField(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                 const antlr4::Token *docStringToken);
  static std::shared_ptr<StructureField> make(const antlr4::Token *startToken,
                                              const antlr4::Token *identifierToken,
                                              const antlr4::Token *docStringToken);

  const std::string &identifier() const { return _identifier; }

  const antlr4::Token *startToken;
  const antlr4::Token *identifierToken;
  const antlr4::Token *docStringToken;
  // Null until attached after make, so check it when walking a partly built tree. This is the
  // field's type node, unlike Node::type(), which gives a keyword.
  std::shared_ptr<Node> type;
  std::shared_ptr<Literal> defaultValue;

private:
  std::string _identifier;
};

class NodeStructure : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeStructure(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                const antlr4::Token *identifierToken, const antlr4::Token *docStringToken);
  static std::shared_ptr<NodeStructure> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                             const antlr4::Token *identifierToken,
                                             const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }
  TypeName typeName() const { return TypeName(nameSpace, identifier()); }

  NameSpace nameSpace;
  const antlr4::Token *identifierToken;
  const antlr4::Token *docStringToken;
  // Owns the fields in insertion order; as with enumeration cases, the container itself does not
  // enforce unique names.
  std::vector<std::shared_ptr<StructureField>> fields;
  const antlr4::Token *startToken;

private:
  std::string _identifier;
};

// attachment<keyType, documentType> identifier
class NodeAttachment : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeAttachment(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                 const antlr4::Token *identifierToken, const antlr4::Token *keyTypeToken,
                 const antlr4::Token *docStringToken);
  // The key type is passed in as a token, but the document type is not: it may be a nested type
  // with a node of its own and is attached to documentType later.
  static std::shared_ptr<NodeAttachment> make(NameSpace nameSpace, const antlr4::Token *startToken,
                                              const antlr4::Token *identifierToken,
                                              const antlr4::Token *keyTypeToken,
                                              const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }
  TypeName typeName() const { return TypeName(nameSpace, identifier()); }
  // The key as written in the source; the resolved name is in keyTypeName.
  std::string keyTypeIdentifier() const { return tokenText(keyTypeToken); }
  // The identifier() of documentType; "" before the listener attached it.
  std::string documentTypeIdentifier() const;

  NameSpace nameSpace;
  const antlr4::Token *identifierToken;
  const antlr4::Token *keyTypeToken;
  // Can hold whichever type node the source calls for, for example a NodeTypeReference or a
  // NodeTypeMap. Null until attached.
  std::shared_ptr<Node> documentType;
  const antlr4::Token *docStringToken;
  std::optional<TypeName> keyTypeName;
  // Belongs with keyTypeName: the kind says what sort of thing that name refers to, so whoever
  // sets one should keep the other in step.
  NameKind keyKind = NameKind::None;
  const antlr4::Token *startToken;

private:
  std::string _identifier;
};

// One parameter of a function or an attachment function.
class FunctionParameter {
  struct Token {
    explicit Token() = default;
  };

public:
  FunctionParameter(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken);
  static std::shared_ptr<FunctionParameter> make(const antlr4::Token *startToken,
                                                 const antlr4::Token *identifierToken);

  const std::string &identifier() const { return _identifier; }

  const antlr4::Token *startToken;
  const antlr4::Token *identifierToken;
  // Not passed to make; null until the parameter's type node is attached.
  std::shared_ptr<Node> type;

private:
  std::string _identifier;
};

// Carries no namespace and so has no typeName(). It also keeps no link to its pool, so code that
// needs the pool must carry it along while walking.
class NodeFunction : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeFunction(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
               const antlr4::Token *docStringToken);
  static std::shared_ptr<NodeFunction> make(const antlr4::Token *startToken,
                                            const antlr4::Token *identifierToken,
                                            const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }

  const antlr4::Token *identifierToken;
  const antlr4::Token *docStringToken;
  std::vector<std::shared_ptr<FunctionParameter>> parameters;
  // Starts null, like the empty parameter list, and is filled in after make.
  std::shared_ptr<Node> returnType;
  const antlr4::Token *startToken;

private:
  std::string _identifier;
};

// Pools stand outside namespaces and carry none.
class NodeFunctionPool : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeFunctionPool(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                   const antlr4::Token *uuidToken, const antlr4::Token *docStringToken);
  static std::shared_ptr<NodeFunctionPool> make(const antlr4::Token *startToken,
                                                const antlr4::Token *identifierToken,
                                                const antlr4::Token *uuidToken,
                                                const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }
  // The UUID token's text without its braces, parsed; raises the error of
  // UUId::parse for a text the lexer would not have produced.
  UUId uuid() const;

  const antlr4::Token *identifierToken;
  // Kept as a token with no parsed copy beside it, so uuid() parses on each call; keep the result
  // when it is needed repeatedly.
  const antlr4::Token *uuidToken;
  const antlr4::Token *docStringToken;
  std::vector<std::shared_ptr<NodeFunction>> functions;
  const antlr4::Token *startToken;

private:
  std::string _identifier;
};

// Shares no base with NodeFunction except Node, so a cast to NodeFunction yields null for it and
// code covering both sorts must try both.
class NodeAttachmentFunction : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeAttachmentFunction(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                         const antlr4::Token *docStringToken);
  static std::shared_ptr<NodeAttachmentFunction> make(const antlr4::Token *startToken,
                                                      const antlr4::Token *identifierToken,
                                                      const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }

  const antlr4::Token *identifierToken;
  const antlr4::Token *docStringToken;
  // Not an argument of make: a function counts as not mutable until this is set.
  bool isMutable = false;
  std::vector<std::shared_ptr<FunctionParameter>> parameters;
  std::shared_ptr<Node> returnType;
  const antlr4::Token *startToken;

private:
  std::string _identifier;
};

// A class apart from NodeFunctionPool because its functions are of another type; a walk over pools
// has to handle the two separately.
class NodeAttachmentFunctionPool : public Node {
  struct Token {
    explicit Token() = default;
  };

public:
  NodeAttachmentFunctionPool(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                             const antlr4::Token *uuidToken, const antlr4::Token *docStringToken);
  static std::shared_ptr<NodeAttachmentFunctionPool> make(const antlr4::Token *startToken,
                                                          const antlr4::Token *identifierToken,
                                                          const antlr4::Token *uuidToken,
                                                          const antlr4::Token *docStringToken);

  const antlr4::Token *token() const override { return startToken; }
  std::string type() const override;
  std::string identifier() const override { return _identifier; }
  // Returned by value, since the pool stores the token and no parsed UUId.
  UUId uuid() const;

  const antlr4::Token *identifierToken;
  const antlr4::Token *uuidToken;
  const antlr4::Token *docStringToken;
  std::vector<std::shared_ptr<NodeAttachmentFunction>> functions;
  const antlr4::Token *startToken;

private:
  std::string _identifier;
};

} // namespace Tavik::KQMP
