/*
 * Builds the Definitions of a parse by walking its ANTLR tree depth first. walk() brackets the
 * visit of each rule with _enter() and _exit(), which choose a handler by rule index and, where a
 * rule has alternatives, by its first token. Enter handlers open a node in a member such as
 * _structure, inner rules hang their parts on the owner that is open, and exit handlers file the
 * finished node. Types are first noted as a flat list in _typeStack and made into nodes when their
 * owner is complete; literals gather in _literalLists in the meantime.
 */
#include "Tavik_KQMPListener.h"

#include "Tavik_PanicErrors.h"
#include "Tavik_StringHelper.h"
#include "Tavik_UUId.h"

#include <stdexcept>
#include <tree/ErrorNodeImpl.h>
#include <tree/TerminalNodeImpl.h>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tavik::KQMP {

const std::string Listener::Component = "Tavik.KQMP.Listener";

namespace {

// ANTLR's accessors give null for a token that is not in the tree. The null is passed on, so a
// node can be made without, say, a docstring token.
antlr4::Token *symbolOf(antlr4::tree::TerminalNode *node) { return node ? node->getSymbol() : nullptr; }

// A vec or mat dimension. A number beyond the signed 64-bit range gives 0 and
// the written text stays on the node for the checks to report; the fraction
// or exponent of a written number is dropped, as std::stoll reads it.
int64_t dimensionOf(const std::string &text) {
  try {
    // Reading stops at the first character that is not part of an integer: "4.5" gives 4 and "1e3"
    // gives 1. "9223372036854775808" is one beyond the range and ends in the first catch.
    return std::stoll(text, nullptr, 10);
  } catch (const std::out_of_range &) {
    return 0;
  } catch (const std::invalid_argument &) {
    return 0;
  }
}
} // namespace

// The definitions exist from the start, so handlers can append without a test, and whatever comes
// before the first namespace is global.
Listener::Listener() : definitions(Definitions::make()), _nameSpace(NameSpace::Global()) {}

// ---- namespaces and their members ----------------------------------------------------

void Listener::enterNamespace_(KQMParser::Namespace_Context *ctx) {
  // Both tokens must be in the tree, because their text is read right here.
  auto *uuidToken = symbolOf(ctx->UUID());
  auto *identifierToken = symbolOf(ctx->IDENTIFIER());
  // Set before anything inside the block is visited, since the nodes made there take _nameSpace as
  // their own.
  _nameSpace =
      NameSpace(UUId::parse(StringHelper::trim(uuidToken->getText(), 1)), identifierToken->getText());
  definitions->nameSpaces.push_back(
      NodeNameSpace::make(_nameSpace, ctx->getStart(), identifierToken, uuidToken));
}

// Returns to the global namespace and not to an outer one, so blocks are treated as not nested.
// Without the reset, a pool after the block would have its type names read in that block's
// namespace.
void Listener::exitNamespace_(KQMParser::Namespace_Context *) { _nameSpace = NameSpace::Global(); }

void Listener::enterConcept_(KQMParser::Concept_Context *ctx) {
  // Made on enter, not on exit, so that an isa rule visited in between finds the concept to which
  // it belongs.
  _concept =
      NodeConcept::make(_nameSpace, ctx->getStart(), symbolOf(ctx->IDENTIFIER()), symbolOf(ctx->DOCSTR()));
}

void Listener::exitConcept_(KQMParser::Concept_Context *) {
  definitions->concepts.push_back(_concept);
  _concept.reset();
}

void Listener::enterIsa(KQMParser::IsaContext *ctx) {
  // The concept is reset on its exit, so an isa rule met while none is open changes nothing.
  if (_concept) {
    _concept->parentToken = symbolOf(ctx->IDENTIFIER());
  }
}

void Listener::enterClub(KQMParser::ClubContext *ctx) {
  _club = NodeClub::make(_nameSpace, ctx->getStart(), symbolOf(ctx->IDENTIFIER()), symbolOf(ctx->DOCSTR()));
}

void Listener::exitClub(KQMParser::ClubContext *) {
  definitions->clubs.push_back(_club);
  _club.reset();
}

void Listener::enterMembership(KQMParser::MembershipContext *ctx) {
  // The two names are told apart by position alone, so a change of their order in the grammar must
  // be followed here.
  _membership = NodeMembership::make(_nameSpace, ctx->getStart(), symbolOf(ctx->IDENTIFIER(0)),
                                     symbolOf(ctx->IDENTIFIER(1)));
}

void Listener::exitMembership(KQMParser::MembershipContext *) {
  definitions->memberships.push_back(_membership);
  _membership.reset();
}

void Listener::enterEnumeration(KQMParser::EnumerationContext *ctx) {
  _enumeration = NodeEnumeration::make(_nameSpace, ctx->getStart(), symbolOf(ctx->IDENTIFIER()),
                                       symbolOf(ctx->DOCSTR()));
}

void Listener::exitEnumeration(KQMParser::EnumerationContext *) {
  definitions->enumerations.push_back(_enumeration);
  _enumeration.reset();
}

void Listener::enterEnumerationCase(KQMParser::EnumerationCaseContext *ctx) {
  _enumerationCase =
      EnumerationCase::make(ctx->getStart(), symbolOf(ctx->IDENTIFIER()), symbolOf(ctx->DOCSTR()));
}

void Listener::exitEnumerationCase(KQMParser::EnumerationCaseContext *) {
  // Children are left before their parent, so the enumeration around this case is still open and
  // receives its cases in source order.
  if (_enumeration) {
    _enumeration->cases.push_back(_enumerationCase);
  }
  _enumerationCase.reset();
}

void Listener::enterStructure(KQMParser::StructureContext *ctx) {
  _structure =
      NodeStructure::make(_nameSpace, ctx->getStart(), symbolOf(ctx->IDENTIFIER()), symbolOf(ctx->DOCSTR()));
}

void Listener::exitStructure(KQMParser::StructureContext *) {
  definitions->structures.push_back(_structure);
  _structure.reset();
}

void Listener::enterStructureField(KQMParser::StructureFieldContext *ctx) {
  _structureField =
      StructureField::make(ctx->getStart(), symbolOf(ctx->IDENTIFIER()), symbolOf(ctx->DOCSTR()));
  // Both lists are shared by all fields, so leftovers would otherwise come first and be taken for
  // this field's type or default.
  _typeStack.clear();
  _literalLists.clear();
}

void Listener::exitStructureField(KQMParser::StructureFieldContext *) {
  if (_structure) {
    // The list shares the node with _structureField, so the type and default set below also show
    // up in the structure.
    _structure->fields.push_back(_structureField);
  }
  _structureField->type = _takeType();
  // The outermost list was opened by enterDefaultValue() and holds the value as its first member:
  // for a default of 5 it is [5], for [1, 2] it is [[1, 2]]. A field without a default finds no
  // list and leaves defaultValue as it was.
  if (!_literalLists.empty() && !_literalLists.back()->members.empty()) {
    _structureField->defaultValue = _literalLists.back()->members.front();
  }
  _literalLists.clear();
}

void Listener::enterAttachment(KQMParser::AttachmentContext *ctx) {
  // The second identifier in the source is passed first, because make() takes the two in the
  // opposite order.
  _attachment = NodeAttachment::make(_nameSpace, ctx->getStart(), symbolOf(ctx->IDENTIFIER(1)),
                                     symbolOf(ctx->IDENTIFIER(0)), symbolOf(ctx->DOCSTR()));
}

void Listener::exitAttachment(KQMParser::AttachmentContext *) {
  // enterAttachment() does not clear _typeStack. It can rely on an empty one because fields,
  // return types, parameters and attachments all clear it when they are done.
  _attachment->documentType = _takeType();
  definitions->attachments.push_back(_attachment);
  _attachment.reset();
}

// ---- pools ----------------------------------------------------------------------------

void Listener::enterFunctionPool(KQMParser::FunctionPoolContext *ctx) {
  // No namespace is passed, unlike for the definitions above; types used in a pool are therefore
  // read in the namespace open at that time, which is the global one outside a block.
  _functionPool = NodeFunctionPool::make(ctx->getStart(), symbolOf(ctx->IDENTIFIER()), symbolOf(ctx->UUID()),
                                         symbolOf(ctx->DOCSTR()));
}

void Listener::exitFunctionPool(KQMParser::FunctionPoolContext *) {
  definitions->functionPools.push_back(_functionPool);
  _functionPool.reset();
}

void Listener::enterFunction(KQMParser::FunctionContext *ctx) {
  _function = NodeFunction::make(ctx->getStart(), symbolOf(ctx->IDENTIFIER()), symbolOf(ctx->DOCSTR()));
}

void Listener::exitFunction(KQMParser::FunctionContext *) {
  // The function kept its return type and parameters as they were visited, so it is complete by
  // the time it joins the pool.
  if (_functionPool) {
    _functionPool->functions.push_back(_function);
  }
  _function.reset();
}

void Listener::enterAttachmentFunctionPool(KQMParser::AttachmentFunctionPoolContext *ctx) {
  _attachmentFunctionPool = NodeAttachmentFunctionPool::make(ctx->getStart(), symbolOf(ctx->IDENTIFIER()),
                                                             symbolOf(ctx->UUID()), symbolOf(ctx->DOCSTR()));
}

void Listener::exitAttachmentFunctionPool(KQMParser::AttachmentFunctionPoolContext *) {
  definitions->attachmentFunctionPools.push_back(_attachmentFunctionPool);
  _attachmentFunctionPool.reset();
}

void Listener::enterAttachmentFunction(KQMParser::AttachmentFunctionContext *ctx) {
  // Kept apart from _function, so that the return type and parameter rules, which serve both
  // kinds, can tell from the member that is set whom they belong to.
  _attachmentFunction =
      NodeAttachmentFunction::make(ctx->getStart(), symbolOf(ctx->IDENTIFIER()), symbolOf(ctx->DOCSTR()));
}

void Listener::exitAttachmentFunction(KQMParser::AttachmentFunctionContext *) {
  if (_attachmentFunctionPool) {
    _attachmentFunctionPool->functions.push_back(_attachmentFunction);
  }
  _attachmentFunction.reset();
}

void Listener::exitAttachmentMutable(KQMParser::AttachmentMutableContext *) {
  // Only the presence of the rule counts; nothing is read from its tokens.
  if (_attachmentFunction) {
    _attachmentFunction->isMutable = true;
  }
}

void Listener::enterFunctionReturnType(KQMParser::FunctionReturnTypeContext *) { _typeStack.clear(); }

void Listener::exitFunctionReturnType(KQMParser::FunctionReturnTypeContext *) {
  // Each kind of function is reset on its own exit, so just the open one takes the type.
  // _buildType() works on a copy, hence the separate clear at the end.
  if (_function) {
    _function->returnType = _buildType(_typeStack);
  }
  if (_attachmentFunction) {
    _attachmentFunction->returnType = _buildType(_typeStack);
  }
  _typeStack.clear();
}

void Listener::enterFunctionParameter(KQMParser::FunctionParameterContext *ctx) {
  _functionParameter = FunctionParameter::make(ctx->getStart(), symbolOf(ctx->IDENTIFIER()));
  _typeStack.clear();
}

void Listener::exitFunctionParameter(KQMParser::FunctionParameterContext *) {
  if (_function) {
    // Pushed before its type is built; both pointers lead to the same node, so the order does no
    // harm.
    _function->parameters.push_back(_functionParameter);
    _functionParameter->type = _buildType(_typeStack);
  }
  if (_attachmentFunction) {
    _attachmentFunction->parameters.push_back(_functionParameter);
    _functionParameter->type = _buildType(_typeStack);
  }
  _functionParameter.reset();
  _typeStack.clear();
}

// ---- types ----------------------------------------------------------------------------

void Listener::enterTypeKey(KQMParser::TypeKeyContext *ctx) {
  auto *token = symbolOf(ctx->IDENTIFIER());
  // The name is stored as written, without a lookup; what it denotes is settled elsewhere, with
  // the namespace that _buildType_() adds.
  _typeStack.emplace_back(token, StackType::Key, token->getText());
}

void Listener::enterTypeVec(KQMParser::TypeVecContext *ctx) {
  auto *token = symbolOf(ctx->IDENTIFIER());
  std::string size = ctx->NUMBER()->getText();
  // The number is read before the text is moved away in the next line. Both are kept, because a
  // size of 0 may stand for a number that was out of range.
  _typeStack.emplace_back(token, StackType::Vec, token->getText(), dimensionOf(size));
  _typeStack.back().dimensionText1 = std::move(size);
}

void Listener::enterTypeMat(KQMParser::TypeMatContext *ctx) {
  auto *token = symbolOf(ctx->IDENTIFIER());
  // By position the first number is the columns and the second the rows; mat<…, 3, 4> style order
  // must match what _buildType_() passes on.
  std::string columns = ctx->NUMBER(0)->getText();
  std::string rows = ctx->NUMBER(1)->getText();
  _typeStack.emplace_back(token, StackType::Mat, token->getText(), dimensionOf(columns), dimensionOf(rows));
  _typeStack.back().dimensionText1 = std::move(columns);
  _typeStack.back().dimensionText2 = std::move(rows);
}

void Listener::enterTypeVariant(KQMParser::TypeVariantContext *ctx) {
  // A variant or tuple has any number of members, so its entries need an end marker: variant<A, B>
  // becomes VariantBegin, Reference A, Reference B, VariantEnd. Types with a fixed number of
  // operands need none.
  _typeStack.emplace_back(ctx->getStart(), StackType::VariantBegin);
}
void Listener::exitTypeVariant(KQMParser::TypeVariantContext *ctx) {
  // The marker's token is not read again; the node takes the token of the begin entry.
  _typeStack.emplace_back(ctx->getStart(), StackType::VariantEnd);
}
void Listener::enterTypeOptional(KQMParser::TypeOptionalContext *ctx) {
  _typeStack.emplace_back(ctx->getStart(), StackType::Optional);
}
void Listener::enterTypeTuple(KQMParser::TypeTupleContext *ctx) {
  _typeStack.emplace_back(ctx->getStart(), StackType::TupleBegin);
}
void Listener::exitTypeTuple(KQMParser::TypeTupleContext *ctx) {
  _typeStack.emplace_back(ctx->getStart(), StackType::TupleEnd);
}
void Listener::enterTypeVector(KQMParser::TypeVectorContext *ctx) {
  _typeStack.emplace_back(ctx->getStart(), StackType::Vector);
}
void Listener::enterTypeSet(KQMParser::TypeSetContext *ctx) {
  _typeStack.emplace_back(ctx->getStart(), StackType::Set);
}
void Listener::enterTypeMap(KQMParser::TypeMapContext *ctx) {
  // Two operands follow in the list, first the key type and then the element type, each possibly
  // several entries long.
  _typeStack.emplace_back(ctx->getStart(), StackType::Map);
}
void Listener::enterTypeXArray(KQMParser::TypeXArrayContext *ctx) {
  _typeStack.emplace_back(ctx->getStart(), StackType::XArray);
}
void Listener::enterTypeReference(KQMParser::TypeReferenceContext *ctx) {
  // Serves built-in words and user types alike, since both are written as a plain identifier.
  auto *token = symbolOf(ctx->IDENTIFIER());
  _typeStack.emplace_back(token, StackType::Reference, token->getText());
}

std::shared_ptr<Node> Listener::_takeType() {
  auto type = _buildType(_typeStack);
  _typeStack.clear();
  return type;
}

// Takes the list by value, so the caller's stack stays as it is. Builds the one type that starts
// at index 0 and does not look at entries behind it.
std::shared_ptr<Node> Listener::_buildType(std::vector<StackElement> queue) {
  size_t front = 0;
  return _buildType_(queue, front);
}

// Reads one complete type from the prefix-ordered list and leaves front just behind it. For map<A,
// vector<B>> the entries are Map, A, Vector, B: Map takes index 0, the key call 1, the element
// call 2 and, one level deeper, 3, and front ends at 4.
std::shared_ptr<Node> Listener::_buildType_(const std::vector<StackElement> &queue, size_t &front) {
  // Reached with an empty stack, and also when an entry such as Optional has no operand behind it.
  if (front >= queue.size()) {
    throw PanicErrors::panic(Component, "_buildType_", "empty types");
  }
  // front moves on before the switch, so a nested call starts at this entry's first operand. The
  // reference stays valid because the list is not changed while it is read.
  const StackElement &entry = queue[front++];
  switch (entry.type) {
  // Key and Reference nodes store the current namespace for later name lookup, so types must be
  // built before exitNamespace_() resets it; owners do so on their own exit, which comes earlier.
  case StackType::Key: return NodeTypeKey::make(_nameSpace, entry.token, entry.identifier);
  case StackType::Vec: {
    auto node = NodeTypeVec::make(entry.token, entry.identifier, entry.dimension1);
    // An entry without written text leaves the text that make() gave the node.
    node->sizeText = entry.dimensionText1.empty() ? node->sizeText : entry.dimensionText1;
    return node;
  }
  case StackType::Mat: {
    auto node = NodeTypeMat::make(entry.token, entry.identifier, entry.dimension1, entry.dimension2);
    node->columnsText = entry.dimensionText1.empty() ? node->columnsText : entry.dimensionText1;
    node->rowsText = entry.dimensionText2.empty() ? node->rowsText : entry.dimensionText2;
    return node;
  }
  case StackType::Reference: return NodeTypeReference::make(_nameSpace, entry.token, entry.identifier);
  case StackType::Optional: return NodeTypeOptional::make(entry.token, _buildType_(queue, front));
  case StackType::Vector: return NodeTypeVector::make(entry.token, _buildType_(queue, front));
  case StackType::Set: return NodeTypeSet::make(entry.token, _buildType_(queue, front));
  case StackType::XArray: return NodeTypeXArray::make(entry.token, _buildType_(queue, front));
  case StackType::Map: {
    // Two statements and not two arguments of one call: C++ leaves the order of argument
    // evaluation open, and both calls advance front, so key and element could change places.
    auto key = _buildType_(queue, front);
    auto element = _buildType_(queue, front);
    return NodeTypeMap::make(entry.token, std::move(key), std::move(element));
  }
  case StackType::TupleBegin:
  case StackType::VariantBegin: {
    const StackType end = entry.type == StackType::TupleBegin ? StackType::TupleEnd : StackType::VariantEnd;
    std::vector<std::shared_ptr<Node>> members;
    // A nested tuple or variant consumes its own end marker, so the one seen here closes this
    // type. at() throws std::out_of_range if the list ends without it.
    while (queue.at(front).type != end) {
      members.push_back(_buildType_(queue, front));
    }
    // Steps over the marker, so that an enclosing type goes on with its next member.
    ++front;
    if (end == StackType::TupleEnd) {
      return NodeTypeTuple::make(entry.token, std::move(members));
    }
    return NodeTypeVariant::make(entry.token, std::move(members));
  }
  // An end marker where a type should begin comes here and panics.
  default: break;
  }
  throw PanicErrors::panic(Component, "_buildType_", "unhandled TypeStack");
}

// ---- default values -------------------------------------------------------------------

void Listener::enterDefaultValue(KQMParser::DefaultValueContext *ctx) {
  _literalLists.clear();
  // Opens an outer list as a container for the single value. It has no exit handler: the list
  // stays until exitStructureField() has read it.
  _literalLists.push_back(LiteralList::make(ctx->getStart()));
}

void Listener::enterLiteralList(KQMParser::LiteralListContext *ctx) {
  _literalLists.push_back(LiteralList::make(ctx->getStart()));
}

void Listener::exitLiteralList(KQMParser::LiteralListContext *) {
  auto list = _literalLists.back();
  // Removed before it is appended, so that back() is the enclosing list; otherwise the list would
  // become a member of itself. In [[1, 2], 3] the inner list closes first and joins the outer one
  // ahead of 3.
  _literalLists.pop_back();
  _appendLiteral(std::move(list));
}

void Listener::_appendLiteral(std::shared_ptr<Literal> literal) {
  // A literal met while no list is open is dropped.
  if (!_literalLists.empty()) {
    _literalLists.back()->members.push_back(std::move(literal));
  }
}

void Listener::exitLiteralCase(KQMParser::LiteralCaseContext *ctx) {
  _appendLiteral(LiteralEnumerationCase::make(ctx->getStart(), StringHelper::trimLeft(ctx->getText(), 1)));
}

void Listener::exitLiteralString(KQMParser::LiteralStringContext *ctx) {
  _appendLiteral(LiteralString::make(ctx->getStart(), StringHelper::trim(ctx->getText(), 1)));
}

void Listener::exitLiteralNumber(KQMParser::LiteralNumberContext *ctx) {
  // The number stays text, so no precision is lost and no range is judged here.
  _appendLiteral(LiteralNumber::make(ctx->getStart(), ctx->getText()));
}

void Listener::exitLiteralUUID(KQMParser::LiteralUUIDContext *ctx) {
  _appendLiteral(LiteralUUId::make(ctx->getStart(), StringHelper::trim(ctx->getText(), 1)));
}

void Listener::exitLiteralTrue(KQMParser::LiteralTrueContext *ctx) {
  _appendLiteral(LiteralBoolTrue::make(ctx->getStart()));
}

void Listener::exitLiteralFalse(KQMParser::LiteralFalseContext *ctx) {
  _appendLiteral(LiteralBoolFalse::make(ctx->getStart()));
}

void Listener::walk(antlr4::ParserRuleContext *root) {
  // A null root leaves the definitions as they are.
  if (!root) {
    return;
  }
  // Open rules are kept in a vector, not in recursive calls, so a deeply nested tree does not use
  // up the call stack during the walk.
  std::vector<std::pair<antlr4::ParserRuleContext *, size_t>> stack; // context, next child
  _enter(root);
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    // Context and index are copied out, since the emplace_back() below may move the elements and
    // leave a reference dangling.
    antlr4::ParserRuleContext *context = stack.back().first;
    const size_t next = stack.back().second;
    // All children are done, also for a rule without any, so the exit handler runs after those of
    // the inner rules.
    if (next == context->children.size()) {
      _exit(context);
      stack.pop_back();
      continue;
    }
    // Counted up before the child is pushed, because from then on back() is the child's entry.
    ++stack.back().second;
    antlr4::tree::ParseTree *child = context->children[next];
    const std::type_info &kind = typeid(*child);
    // typeid compares the exact dynamic type, so a class derived from these two would not be taken
    // for a token.
    if (kind == typeid(antlr4::tree::TerminalNodeImpl) || kind == typeid(antlr4::tree::ErrorNodeImpl)) {
      continue; // tokens are read through their rules
    }
    // The cast is unchecked and rests on the test above: what is not a token node is a rule
    // context.
    auto *rule = static_cast<antlr4::ParserRuleContext *>(child);
    _enter(rule);
    stack.emplace_back(rule, 0);
  }
}

// The casts are unchecked, so each case must name the context class of its rule. A rule without a
// case, such as the one for attachment mutability, is handled on exit alone.
void Listener::_enter(antlr4::ParserRuleContext *c) {
  using P = KQMParser;
  switch (c->getRuleIndex()) {
  case P::RuleNamespace_: enterNamespace_(static_cast<P::Namespace_Context *>(c)); return;
  case P::RuleConcept_: enterConcept_(static_cast<P::Concept_Context *>(c)); return;
  case P::RuleIsa: enterIsa(static_cast<P::IsaContext *>(c)); return;
  case P::RuleClub: enterClub(static_cast<P::ClubContext *>(c)); return;
  case P::RuleMembership: enterMembership(static_cast<P::MembershipContext *>(c)); return;
  case P::RuleEnumeration: enterEnumeration(static_cast<P::EnumerationContext *>(c)); return;
  case P::RuleEnumerationCase: enterEnumerationCase(static_cast<P::EnumerationCaseContext *>(c)); return;
  case P::RuleStructure: enterStructure(static_cast<P::StructureContext *>(c)); return;
  case P::RuleStructureField: enterStructureField(static_cast<P::StructureFieldContext *>(c)); return;
  case P::RuleAttachment: enterAttachment(static_cast<P::AttachmentContext *>(c)); return;
  case P::RuleFunctionPool: enterFunctionPool(static_cast<P::FunctionPoolContext *>(c)); return;
  case P::RuleFunction: enterFunction(static_cast<P::FunctionContext *>(c)); return;
  case P::RuleAttachmentFunctionPool:
    enterAttachmentFunctionPool(static_cast<P::AttachmentFunctionPoolContext *>(c));
    return;
  case P::RuleAttachmentFunction:
    enterAttachmentFunction(static_cast<P::AttachmentFunctionContext *>(c));
    return;
  case P::RuleFunctionReturnType:
    enterFunctionReturnType(static_cast<P::FunctionReturnTypeContext *>(c));
    return;
  case P::RuleFunctionParameter:
    enterFunctionParameter(static_cast<P::FunctionParameterContext *>(c));
    return;
  case P::RuleDefaultValue: enterDefaultValue(static_cast<P::DefaultValueContext *>(c)); return;
  case P::RuleLiteralList: enterLiteralList(static_cast<P::LiteralListContext *>(c)); return;
  // The alternatives share one rule index, so the first token tells them apart. ANTLR numbers the
  // T__ tokens by the order of the literals in the grammar, so a literal added before them shifts
  // the numbers and this switch must follow.
  case P::RuleType:
    // Each alternative opens with its own token.
    switch (c->getStart()->getType()) {
    case P::T__18: enterTypeKey(static_cast<P::TypeKeyContext *>(c)); return;           // 'key<'
    case P::T__19: enterTypeVec(static_cast<P::TypeVecContext *>(c)); return;           // 'vec<'
    case P::T__20: enterTypeMat(static_cast<P::TypeMatContext *>(c)); return;           // 'mat<'
    case P::T__21: enterTypeVariant(static_cast<P::TypeVariantContext *>(c)); return;   // 'variant<'
    case P::T__22: enterTypeOptional(static_cast<P::TypeOptionalContext *>(c)); return; // 'optional<'
    case P::T__23: enterTypeTuple(static_cast<P::TypeTupleContext *>(c)); return;       // 'tuple<'
    case P::T__24: enterTypeVector(static_cast<P::TypeVectorContext *>(c)); return;     // 'vector<'
    case P::T__25: enterTypeSet(static_cast<P::TypeSetContext *>(c)); return;           // 'set<'
    case P::T__26: enterTypeMap(static_cast<P::TypeMapContext *>(c)); return;           // 'map<'
    case P::T__27: enterTypeXArray(static_cast<P::TypeXArrayContext *>(c)); return;     // 'xarray<'
    case P::IDENTIFIER: enterTypeReference(static_cast<P::TypeReferenceContext *>(c)); return;
    // An alternative without a case stops the walk here, before a cast to the wrong context class.
    default: throw PanicErrors::panic(Component, "walk", "unhandled type alternative");
    }
  default: return; // rules the walk only passes through
  }
}

// Mirrors _enter(), but isa and default value have no case, as nothing is left to do when they
// end.
void Listener::_exit(antlr4::ParserRuleContext *c) {
  using P = KQMParser;
  switch (c->getRuleIndex()) {
  case P::RuleNamespace_: exitNamespace_(static_cast<P::Namespace_Context *>(c)); return;
  case P::RuleConcept_: exitConcept_(static_cast<P::Concept_Context *>(c)); return;
  case P::RuleClub: exitClub(static_cast<P::ClubContext *>(c)); return;
  case P::RuleMembership: exitMembership(static_cast<P::MembershipContext *>(c)); return;
  case P::RuleEnumeration: exitEnumeration(static_cast<P::EnumerationContext *>(c)); return;
  case P::RuleEnumerationCase: exitEnumerationCase(static_cast<P::EnumerationCaseContext *>(c)); return;
  case P::RuleStructure: exitStructure(static_cast<P::StructureContext *>(c)); return;
  case P::RuleStructureField: exitStructureField(static_cast<P::StructureFieldContext *>(c)); return;
  case P::RuleAttachment: exitAttachment(static_cast<P::AttachmentContext *>(c)); return;
  case P::RuleFunctionPool: exitFunctionPool(static_cast<P::FunctionPoolContext *>(c)); return;
  case P::RuleFunction: exitFunction(static_cast<P::FunctionContext *>(c)); return;
  case P::RuleAttachmentFunctionPool:
    exitAttachmentFunctionPool(static_cast<P::AttachmentFunctionPoolContext *>(c));
    return;
  case P::RuleAttachmentFunction:
    exitAttachmentFunction(static_cast<P::AttachmentFunctionContext *>(c));
    return;
  case P::RuleAttachmentMutable: exitAttachmentMutable(static_cast<P::AttachmentMutableContext *>(c)); return;
  case P::RuleFunctionReturnType:
    exitFunctionReturnType(static_cast<P::FunctionReturnTypeContext *>(c));
    return;
  case P::RuleFunctionParameter: exitFunctionParameter(static_cast<P::FunctionParameterContext *>(c)); return;
  case P::RuleLiteralList: exitLiteralList(static_cast<P::LiteralListContext *>(c)); return;
  case P::RuleType:
    // Only these two need an end marker; every other type is fully noted on enter. The start token
    // is still the opening one on exit, so it can be tested again.
    switch (c->getStart()->getType()) {
    case P::T__21: exitTypeVariant(static_cast<P::TypeVariantContext *>(c)); return; // 'variant<'
    case P::T__23: exitTypeTuple(static_cast<P::TypeTupleContext *>(c)); return;     // 'tuple<'
    default: return;
    }
  // Literals have no enter handler; each is appended on exit to the innermost open list.
  case P::RuleLiteralValue:
    // Each alternative is its one token.
    switch (c->getStart()->getType()) {
    case P::CASE: exitLiteralCase(static_cast<P::LiteralCaseContext *>(c)); return;
    case P::STRING: exitLiteralString(static_cast<P::LiteralStringContext *>(c)); return;
    case P::NUMBER: exitLiteralNumber(static_cast<P::LiteralNumberContext *>(c)); return;
    case P::UUID: exitLiteralUUID(static_cast<P::LiteralUUIDContext *>(c)); return;
    case P::T__29: exitLiteralTrue(static_cast<P::LiteralTrueContext *>(c)); return;   // 'true'
    case P::T__30: exitLiteralFalse(static_cast<P::LiteralFalseContext *>(c)); return; // 'false'
    default: throw PanicErrors::panic(Component, "walk", "unhandled literal alternative");
    }
  // Rules without exit work, among them those that the walk only passes through.
  default: return;
  }
}

} // namespace Tavik::KQMP
