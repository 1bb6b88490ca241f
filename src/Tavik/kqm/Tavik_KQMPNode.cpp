/*
 * Creates the parse-tree nodes for KQM definitions and types, and derives their names and type
 * texts. Each class is built through its static make, which hands make_shared the class's own
 * Token tag. Nodes keep raw antlr4 token pointers that they do not own; most named definitions
 * copy the identifier text while being constructed, whereas a pool's UUID is read from its token
 * on each call. Composite types hold their inner types as shared nodes and build identifier()
 * recursively on demand. Null tokens and null inner types come out as empty text.
 */
#include "Tavik_KQMPNode.h"

#include "Tavik_KQMPNodeType.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"

#include <Token.h>

namespace Tavik::KQMP {

namespace {
// The word NodeTypeReference::type() returns. The other type nodes take theirs from Lexicon; this
// one is local to this unit, so code elsewhere that compares type() has to use the same text.
const std::string Reference = "reference";

// Parses the trimmed text, not the raw token text. Going through tokenText means a null token
// reaches trim as an empty string instead of being dereferenced.
UUId uuidOf(const antlr4::Token *uuidToken) {
  return UUId::parse(StringHelper::trim(tokenText(uuidToken), 1));
}

// Keeps one text per entry and in order: a null type adds an empty string rather than being
// skipped, so the remaining types stay in their positions. Each identifier() call may itself
// recurse into nested types.
std::string joinIdentifiers(const std::vector<std::shared_ptr<Node>> &types) {
  std::vector<std::string> texts;
  texts.reserve(types.size());
  for (const auto &t : types) {
    texts.push_back(t ? t->identifier() : std::string());
  }
  return StringHelper::join(texts, ", ");
}

// Lets a container node without an inner type still be printed: its identifier() is then the word
// followed by "<>", not a null dereference.
std::string elementOf(const std::shared_ptr<Node> &node) { return node ? node->identifier() : std::string(); }
} // namespace

// The one place in these nodes that reads a token's text. The constructors rely on the null case,
// where a missing identifier token gives an empty _identifier. The result is a copy, so it stays
// valid after the token is gone.
std::string tokenText(const antlr4::Token *token) { return token ? token->getText() : std::string(); }

// ---- definitions ------------------------------------------------------------------

NodeNameSpace::NodeNameSpace(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                             const antlr4::Token *identifierToken, const antlr4::Token *uuidToken)
    : nameSpace(std::move(nameSpace)), identifierToken(identifierToken), uuidToken(uuidToken),
      startToken(startToken) {}
// The three tokens share one pointer type, so a call with two of them swapped still compiles. The
// node copies no name here; it keeps the tokens, which must outlive any later use of them.
std::shared_ptr<NodeNameSpace> NodeNameSpace::make(NameSpace nameSpace, const antlr4::Token *startToken,
                                                   const antlr4::Token *identifierToken,
                                                   const antlr4::Token *uuidToken) {
  return std::make_shared<NodeNameSpace>(Token(), std::move(nameSpace), startToken, identifierToken,
                                         uuidToken);
}
std::string NodeNameSpace::type() const { return Lexicon::Namespace; }

// In the initialiser list identifierToken means the parameter, not the member, so _identifier
// comes out right whatever order the members are declared in. The name is copied now, while the
// doc string stays a token whose text is not read here.
NodeConcept::NodeConcept(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                         const antlr4::Token *identifierToken, const antlr4::Token *docStringToken)
    : nameSpace(std::move(nameSpace)), identifierToken(identifierToken), docStringToken(docStringToken),
      startToken(startToken), _identifier(tokenText(identifierToken)) {}
// nameSpace is taken by value and moved on into the node, so a caller that passes a temporary or
// moves its argument in pays for no copy.
std::shared_ptr<NodeConcept> NodeConcept::make(NameSpace nameSpace, const antlr4::Token *startToken,
                                               const antlr4::Token *identifierToken,
                                               const antlr4::Token *docStringToken) {
  return std::make_shared<NodeConcept>(Token(), std::move(nameSpace), startToken, identifierToken,
                                       docStringToken);
}
std::string NodeConcept::type() const { return Lexicon::Concept; }

// Built like NodeConcept but shares no code with it, so a change to how definitions cache their
// name has to be repeated here and in the other named definitions.
NodeClub::NodeClub(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                   const antlr4::Token *identifierToken, const antlr4::Token *docStringToken)
    : nameSpace(std::move(nameSpace)), identifierToken(identifierToken), docStringToken(docStringToken),
      startToken(startToken), _identifier(tokenText(identifierToken)) {}
std::shared_ptr<NodeClub> NodeClub::make(NameSpace nameSpace, const antlr4::Token *startToken,
                                         const antlr4::Token *identifierToken,
                                         const antlr4::Token *docStringToken) {
  return std::make_shared<NodeClub>(Token(), std::move(nameSpace), startToken, identifierToken,
                                    docStringToken);
}
std::string NodeClub::type() const { return Lexicon::Club; }

// A membership has no name of its own and caches none: it holds the tokens of the club and the
// concept it links. Club comes before concept, and since both are plain token pointers the
// compiler does not notice a swap.
NodeMembership::NodeMembership(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                               const antlr4::Token *clubToken, const antlr4::Token *conceptToken)
    : nameSpace(std::move(nameSpace)), clubToken(clubToken), conceptToken(conceptToken),
      startToken(startToken) {}
std::shared_ptr<NodeMembership> NodeMembership::make(NameSpace nameSpace, const antlr4::Token *startToken,
                                                     const antlr4::Token *clubToken,
                                                     const antlr4::Token *conceptToken) {
  return std::make_shared<NodeMembership>(Token(), std::move(nameSpace), startToken, clubToken, conceptToken);
}
std::string NodeMembership::type() const { return Lexicon::Membership; }
// The name is put together from both sides on each call, club first. With clubIdentifier() giving
// Readers and conceptIdentifier() giving Person, the Membership word is followed by "<Readers,
// Person>".
std::string NodeMembership::identifier() const {
  return Lexicon::Membership + "<" + clubIdentifier() + ", " + conceptIdentifier() + ">";
}

// A case takes no NameSpace, unlike the enumeration node below. Its name is copied from the token
// at once, and a null token gives an empty name.
EnumerationCase::EnumerationCase(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                                 const antlr4::Token *docStringToken)
    : startToken(startToken), identifierToken(identifierToken), docStringToken(docStringToken),
      _identifier(tokenText(identifierToken)) {}
std::shared_ptr<EnumerationCase> EnumerationCase::make(const antlr4::Token *startToken,
                                                       const antlr4::Token *identifierToken,
                                                       const antlr4::Token *docStringToken) {
  return std::make_shared<EnumerationCase>(Token(), startToken, identifierToken, docStringToken);
}

// The cases are not arguments, so make returns an enumeration that has yet to receive them.
// Whoever builds it has to add them before the node is read as complete.
NodeEnumeration::NodeEnumeration(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                                 const antlr4::Token *identifierToken, const antlr4::Token *docStringToken)
    : nameSpace(std::move(nameSpace)), identifierToken(identifierToken), docStringToken(docStringToken),
      startToken(startToken), _identifier(tokenText(identifierToken)) {}
std::shared_ptr<NodeEnumeration> NodeEnumeration::make(NameSpace nameSpace, const antlr4::Token *startToken,
                                                       const antlr4::Token *identifierToken,
                                                       const antlr4::Token *docStringToken) {
  return std::make_shared<NodeEnumeration>(Token(), std::move(nameSpace), startToken, identifierToken,
                                           docStringToken);
}
std::string NodeEnumeration::type() const { return Lexicon::Enumeration; }

// Takes only tokens: neither the field's type nor its default value is known to the constructor,
// and both have to be supplied after make if they are wanted.
StructureField::StructureField(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                               const antlr4::Token *docStringToken)
    : startToken(startToken), identifierToken(identifierToken), docStringToken(docStringToken),
      _identifier(tokenText(identifierToken)) {}
std::shared_ptr<StructureField> StructureField::make(const antlr4::Token *startToken,
                                                     const antlr4::Token *identifierToken,
                                                     const antlr4::Token *docStringToken) {
  return std::make_shared<StructureField>(Token(), startToken, identifierToken, docStringToken);
}

// Like an enumeration, a structure is created from its header tokens alone, before its fields are
// handed to it.
NodeStructure::NodeStructure(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                             const antlr4::Token *identifierToken, const antlr4::Token *docStringToken)
    : nameSpace(std::move(nameSpace)), identifierToken(identifierToken), docStringToken(docStringToken),
      startToken(startToken), _identifier(tokenText(identifierToken)) {}
std::shared_ptr<NodeStructure> NodeStructure::make(NameSpace nameSpace, const antlr4::Token *startToken,
                                                   const antlr4::Token *identifierToken,
                                                   const antlr4::Token *docStringToken) {
  return std::make_shared<NodeStructure>(Token(), std::move(nameSpace), startToken, identifierToken,
                                         docStringToken);
}
std::string NodeStructure::type() const { return Lexicon::Structure; }

// The key type is kept as a token and its text is not copied, unlike the attachment's own name.
// keyTypeToken sits between the identifier and doc string tokens, all of one type, so the argument
// order must be kept by hand.
NodeAttachment::NodeAttachment(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                               const antlr4::Token *identifierToken, const antlr4::Token *keyTypeToken,
                               const antlr4::Token *docStringToken)
    : nameSpace(std::move(nameSpace)), identifierToken(identifierToken), keyTypeToken(keyTypeToken),
      docStringToken(docStringToken), startToken(startToken), _identifier(tokenText(identifierToken)) {}
std::shared_ptr<NodeAttachment> NodeAttachment::make(NameSpace nameSpace, const antlr4::Token *startToken,
                                                     const antlr4::Token *identifierToken,
                                                     const antlr4::Token *keyTypeToken,
                                                     const antlr4::Token *docStringToken) {
  return std::make_shared<NodeAttachment>(Token(), std::move(nameSpace), startToken, identifierToken,
                                          keyTypeToken, docStringToken);
}
std::string NodeAttachment::type() const { return Lexicon::Attachment; }
// Worked out on each call from documentType, which the constructor does not take. Until it is set
// to a node the result is an empty string, so an empty answer means no document type rather than a
// type without a name.
std::string NodeAttachment::documentTypeIdentifier() const { return elementOf(documentType); }

// Carries just the start and name tokens. The parameter's type is not an argument and has to be
// attached afterwards.
FunctionParameter::FunctionParameter(Token, const antlr4::Token *startToken,
                                     const antlr4::Token *identifierToken)
    : startToken(startToken), identifierToken(identifierToken), _identifier(tokenText(identifierToken)) {}
std::shared_ptr<FunctionParameter> FunctionParameter::make(const antlr4::Token *startToken,
                                                           const antlr4::Token *identifierToken) {
  return std::make_shared<FunctionParameter>(Token(), startToken, identifierToken);
}

// Functions take no NameSpace, and neither do the pools below. The return type and parameters are
// not arguments either, so a fresh node holds only its name and tokens.
NodeFunction::NodeFunction(Token, const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                           const antlr4::Token *docStringToken)
    : identifierToken(identifierToken), docStringToken(docStringToken), startToken(startToken),
      _identifier(tokenText(identifierToken)) {}
std::shared_ptr<NodeFunction> NodeFunction::make(const antlr4::Token *startToken,
                                                 const antlr4::Token *identifierToken,
                                                 const antlr4::Token *docStringToken) {
  return std::make_shared<NodeFunction>(Token(), startToken, identifierToken, docStringToken);
}
std::string NodeFunction::type() const { return Lexicon::Function; }

// Copies the name but not the UUID: uuidToken is kept as it is and parsed later by uuid(). An
// unusable UUID text therefore does not show while the node is being built.
NodeFunctionPool::NodeFunctionPool(Token, const antlr4::Token *startToken,
                                   const antlr4::Token *identifierToken, const antlr4::Token *uuidToken,
                                   const antlr4::Token *docStringToken)
    : identifierToken(identifierToken), uuidToken(uuidToken), docStringToken(docStringToken),
      startToken(startToken), _identifier(tokenText(identifierToken)) {}
std::shared_ptr<NodeFunctionPool> NodeFunctionPool::make(const antlr4::Token *startToken,
                                                         const antlr4::Token *identifierToken,
                                                         const antlr4::Token *uuidToken,
                                                         const antlr4::Token *docStringToken) {
  return std::make_shared<NodeFunctionPool>(Token(), startToken, identifierToken, uuidToken, docStringToken);
}
std::string NodeFunctionPool::type() const { return Lexicon::FunctionPool; }
// Parses afresh on each call and caches nothing, so the token must still be alive at that point,
// unlike for the name copied by the constructor. Callers that need the value often should keep it.
UUId NodeFunctionPool::uuid() const { return uuidOf(uuidToken); }

NodeAttachmentFunction::NodeAttachmentFunction(Token, const antlr4::Token *startToken,
                                               const antlr4::Token *identifierToken,
                                               const antlr4::Token *docStringToken)
    : identifierToken(identifierToken), docStringToken(docStringToken), startToken(startToken),
      _identifier(tokenText(identifierToken)) {}
std::shared_ptr<NodeAttachmentFunction> NodeAttachmentFunction::make(const antlr4::Token *startToken,
                                                                     const antlr4::Token *identifierToken,
                                                                     const antlr4::Token *docStringToken) {
  return std::make_shared<NodeAttachmentFunction>(Token(), startToken, identifierToken, docStringToken);
}
// Returns the same word as NodeFunction::type(), so type() alone cannot tell the two kinds of
// function apart; the node's class or the pool that holds it has to.
std::string NodeAttachmentFunction::type() const { return Lexicon::Function; }

// Same token order as NodeFunctionPool: start, identifier, UUID, doc string. The two pool classes
// are separate, so a change to the handling of tokens in one must be made in the other too.
NodeAttachmentFunctionPool::NodeAttachmentFunctionPool(Token, const antlr4::Token *startToken,
                                                       const antlr4::Token *identifierToken,
                                                       const antlr4::Token *uuidToken,
                                                       const antlr4::Token *docStringToken)
    : identifierToken(identifierToken), uuidToken(uuidToken), docStringToken(docStringToken),
      startToken(startToken), _identifier(tokenText(identifierToken)) {}
std::shared_ptr<NodeAttachmentFunctionPool>
NodeAttachmentFunctionPool::make(const antlr4::Token *startToken, const antlr4::Token *identifierToken,
                                 const antlr4::Token *uuidToken, const antlr4::Token *docStringToken) {
  return std::make_shared<NodeAttachmentFunctionPool>(Token(), startToken, identifierToken, uuidToken,
                                                      docStringToken);
}
std::string NodeAttachmentFunctionPool::type() const { return Lexicon::AttachmentFunctionPool; }
// Shares uuidOf with NodeFunctionPool, which keeps the trimming and parsing of both kinds of pool
// the same. The same lifetime rule holds: the token is read at the time of the call.
UUId NodeAttachmentFunctionPool::uuid() const { return uuidOf(uuidToken); }

// ---- types ------------------------------------------------------------------------

NodeTypeKey::NodeTypeKey(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                         std::string elementIdentifier)
    : nameSpace(std::move(nameSpace)), elementIdentifier(std::move(elementIdentifier)),
      startToken(startToken) {}
// The element is a plain name here, not a node as in the container types below, so a key cannot
// hold a nested type.
std::shared_ptr<NodeTypeKey> NodeTypeKey::make(NameSpace nameSpace, const antlr4::Token *startToken,
                                               std::string elementIdentifier) {
  return std::make_shared<NodeTypeKey>(Token(), std::move(nameSpace), startToken,
                                       std::move(elementIdentifier));
}
std::string NodeTypeKey::type() const { return Lexicon::Key; }
// nameSpace does not appear in the text. Two keys with the same elementIdentifier in different
// namespaces give equal identifiers, so compare nameSpace as well where that difference matters.
std::string NodeTypeKey::identifier() const { return Lexicon::Key + "<" + elementIdentifier + ">"; }

// sizeText starts as the decimal form of size, so 3 gives "3". It is computed from the parameter
// and does not depend on the order in which the members are declared.
NodeTypeVec::NodeTypeVec(Token, const antlr4::Token *startToken, std::string elementIdentifier, int64_t size)
    : elementIdentifier(std::move(elementIdentifier)), size(size), startToken(startToken),
      sizeText(std::to_string(size)) {}
std::shared_ptr<NodeTypeVec> NodeTypeVec::make(const antlr4::Token *startToken, std::string elementIdentifier,
                                               int64_t size) {
  return std::make_shared<NodeTypeVec>(Token(), startToken, std::move(elementIdentifier), size);
}
std::string NodeTypeVec::type() const { return Lexicon::Vec; }
// Prints the number in size, not sizeText, so a sizeText that differs from it does not show here.
// Element float and size 3 give the Vec word followed by "<float, 3>".
std::string NodeTypeVec::identifier() const {
  return Lexicon::Vec + "<" + elementIdentifier + ", " + std::to_string(size) + ">";
}

// Columns come before rows here, in make and in the printed text. Both are int64_t, so swapping
// them compiles and quietly transposes the matrix.
NodeTypeMat::NodeTypeMat(Token, const antlr4::Token *startToken, std::string elementIdentifier,
                         int64_t columns, int64_t rows)
    : elementIdentifier(std::move(elementIdentifier)), columns(columns), rows(rows), startToken(startToken),
      columnsText(std::to_string(columns)), rowsText(std::to_string(rows)) {}
std::shared_ptr<NodeTypeMat> NodeTypeMat::make(const antlr4::Token *startToken, std::string elementIdentifier,
                                               int64_t columns, int64_t rows) {
  return std::make_shared<NodeTypeMat>(Token(), startToken, std::move(elementIdentifier), columns, rows);
}
std::string NodeTypeMat::type() const { return Lexicon::Mat; }
// Follows the constructor's order: element float with 4 columns and 3 rows gives the Mat word
// followed by "<float, 4, 3>". As with Vec, the numeric fields are printed and not their texts.
std::string NodeTypeMat::identifier() const {
  return Lexicon::Mat + "<" + elementIdentifier + ", " + std::to_string(columns) + ", " +
         std::to_string(rows) + ">";
}

// Defines the constructor, make, type() and identifier() for a node with one inner type. Word is
// pasted in twice and must be a std::string expression, since it is joined with "<" by operator+.
// Do not put a line comment inside the body: the trailing backslashes splice the lines, so it
// would swallow the rest of the macro.
#define TAVIK_KQMP_ELEMENT_NODE(Class, Word)                                                                 \
  Class::Class(Token, const antlr4::Token *startToken, std::shared_ptr<Node> elementType)                    \
      : elementType(std::move(elementType)), startToken(startToken) {}                                       \
  std::shared_ptr<Class> Class::make(const antlr4::Token *startToken, std::shared_ptr<Node> elementType) {   \
    return std::make_shared<Class>(Token(), startToken, std::move(elementType));                             \
  }                                                                                                          \
  std::string Class::type() const { return Word; }                                                           \
  std::string Class::identifier() const { return Word + "<" + elementOf(elementType) + ">"; }

// These four differ in their word alone. Nesting works through elementOf: for a Vector holding an
// Optional whose element prints as float, the inner node prints its word and "<float>", and the
// Vector wraps that whole text in its own brackets. The classes must declare matching members in
// the header, and the macro is undefined again right after its last use.
TAVIK_KQMP_ELEMENT_NODE(NodeTypeOptional, Lexicon::Optional)
TAVIK_KQMP_ELEMENT_NODE(NodeTypeVector, Lexicon::Vector)
TAVIK_KQMP_ELEMENT_NODE(NodeTypeSet, Lexicon::Set)
TAVIK_KQMP_ELEMENT_NODE(NodeTypeXArray, Lexicon::XArray)
#undef TAVIK_KQMP_ELEMENT_NODE

NodeTypeMap::NodeTypeMap(Token, const antlr4::Token *startToken, std::shared_ptr<Node> keyType,
                         std::shared_ptr<Node> elementType)
    : keyType(std::move(keyType)), elementType(std::move(elementType)), startToken(startToken) {}
// Key type first, then element type. Both are shared nodes of the same static type, so reversed
// arguments are not caught by the compiler.
std::shared_ptr<NodeTypeMap> NodeTypeMap::make(const antlr4::Token *startToken, std::shared_ptr<Node> keyType,
                                               std::shared_ptr<Node> elementType) {
  return std::make_shared<NodeTypeMap>(Token(), startToken, std::move(keyType), std::move(elementType));
}
std::string NodeTypeMap::type() const { return Lexicon::Map; }
// Each side is checked for null on its own: a map with key type string and no element type prints
// the word followed by "<string, >", which keeps the separator and shows which side is empty.
std::string NodeTypeMap::identifier() const {
  return Lexicon::Map + "<" + elementOf(keyType) + ", " + elementOf(elementType) + ">";
}

// The counterpart of the macro above for nodes with a list of inner types. The vector is taken by
// value and moved along, so the list is not copied again on its way into the node. The rule about
// line comments in the body holds here as well.
#define TAVIK_KQMP_MEMBERS_NODE(Class, Word)                                                                 \
  Class::Class(Token, const antlr4::Token *startToken, std::vector<std::shared_ptr<Node>> types)             \
      : types(std::move(types)), startToken(startToken) {}                                                   \
  std::shared_ptr<Class> Class::make(const antlr4::Token *startToken,                                        \
                                     std::vector<std::shared_ptr<Node>> types) {                             \
    return std::make_shared<Class>(Token(), startToken, std::move(types));                                   \
  }                                                                                                          \
  std::string Class::type() const { return Word; }                                                           \
  std::string Class::identifier() const { return Word + "<" + joinIdentifiers(types) + ">"; }

// Member order is kept in the text and so matters when identifiers are compared: float then string
// prints "<float, string>" after the word, while the reverse order gives a different identifier.
TAVIK_KQMP_MEMBERS_NODE(NodeTypeTuple, Lexicon::Tuple)
TAVIK_KQMP_MEMBERS_NODE(NodeTypeVariant, Lexicon::Variant)
#undef TAVIK_KQMP_MEMBERS_NODE

NodeTypeReference::NodeTypeReference(Token, NameSpace nameSpace, const antlr4::Token *startToken,
                                     std::string typeIdentifier)
    : nameSpace(std::move(nameSpace)), startToken(startToken), typeIdentifier(std::move(typeIdentifier)) {}
// Records the name as given together with a namespace, and does no lookup: whether the name stands
// for an existing type is not decided here.
std::shared_ptr<NodeTypeReference>
NodeTypeReference::make(NameSpace nameSpace, const antlr4::Token *startToken, std::string typeIdentifier) {
  return std::make_shared<NodeTypeReference>(Token(), std::move(nameSpace), startToken,
                                             std::move(typeIdentifier));
}
// Tells only that the node is a reference; which type it refers to has to be read from
// typeIdentifier and nameSpace.
std::string NodeTypeReference::type() const { return Reference; }

} // namespace Tavik::KQMP
