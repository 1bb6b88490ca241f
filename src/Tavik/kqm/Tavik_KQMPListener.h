#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPDefinitions.h"
#include "Tavik_KQMPLiteral.h"
#include "Tavik_KQMPNode.h"
#include "Tavik_KQMPNodeType.h"
#include "Tavik_NameSpace.h"

#include <KQMBaseListener.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Tavik::KQMP {

// Builds the parse tree (Definitions) from the rule contexts of one parse,
// walked with antlr4::tree::ParseTreeWalker over a tree the parser accepted
// without syntax error. Nested definitions are tracked with one current slot
// per kind; types, which nest freely, are pushed in prefix order onto a queue
// and turned into nodes when the rule that holds them ends.
class Listener : public KQMBaseListener {
public:
  enum class StackType : int32_t {
    Key = 0,
    Vec = 1,
    Mat = 2,
    TupleBegin = 3,
    TupleEnd = 4,
    Optional = 5,
    Vector = 6,
    Set = 7,
    Map = 8,
    VariantBegin = 9,
    VariantEnd = 10,
    XArray = 11,
    Reference = 12,
  };

  // One entry of the type queue. The dimension texts keep the numbers as
  // written, for the checks of sizes that do not fit the 64-bit dimensions.
  struct StackElement {
    StackElement(antlr4::Token *token, StackType type) : token(token), type(type) {}
    StackElement(antlr4::Token *token, StackType type, std::string identifier)
        : token(token), type(type), identifier(std::move(identifier)) {}
    StackElement(antlr4::Token *token, StackType type, std::string identifier, int64_t dimension1)
        : token(token), type(type), identifier(std::move(identifier)), dimension1(dimension1) {}
    StackElement(antlr4::Token *token, StackType type, std::string identifier, int64_t dimension1,
                 int64_t dimension2)
        : token(token), type(type), identifier(std::move(identifier)), dimension1(dimension1),
          dimension2(dimension2) {}

    antlr4::Token *token;
    StackType type;
    std::string identifier;
    int64_t dimension1 = 0;
    int64_t dimension2 = 0;
    std::string dimensionText1;
    std::string dimensionText2;
  };

  Listener();

  // The result of the walk.
  std::shared_ptr<Definitions> definitions;

  // Walks the tree depth first without recursion, as the runtime's walker
  // does, but dispatches on each context's rule index (and on the first
  // token for the labelled alternatives of type and literalValue) instead of
  // casting every node to find its kind.
  void walk(antlr4::ParserRuleContext *root);

  void enterNamespace_(KQMParser::Namespace_Context *ctx) override;
  void exitNamespace_(KQMParser::Namespace_Context *ctx) override;
  void enterConcept_(KQMParser::Concept_Context *ctx) override;
  void exitConcept_(KQMParser::Concept_Context *ctx) override;
  void enterIsa(KQMParser::IsaContext *ctx) override;
  void enterClub(KQMParser::ClubContext *ctx) override;
  void exitClub(KQMParser::ClubContext *ctx) override;
  void enterMembership(KQMParser::MembershipContext *ctx) override;
  void exitMembership(KQMParser::MembershipContext *ctx) override;
  void enterEnumeration(KQMParser::EnumerationContext *ctx) override;
  void exitEnumeration(KQMParser::EnumerationContext *ctx) override;
  void enterEnumerationCase(KQMParser::EnumerationCaseContext *ctx) override;
  void exitEnumerationCase(KQMParser::EnumerationCaseContext *ctx) override;
  void enterStructure(KQMParser::StructureContext *ctx) override;
  void exitStructure(KQMParser::StructureContext *ctx) override;
  void enterStructureField(KQMParser::StructureFieldContext *ctx) override;
  void exitStructureField(KQMParser::StructureFieldContext *ctx) override;
  void enterAttachment(KQMParser::AttachmentContext *ctx) override;
  void exitAttachment(KQMParser::AttachmentContext *ctx) override;
  void enterFunctionPool(KQMParser::FunctionPoolContext *ctx) override;
  void exitFunctionPool(KQMParser::FunctionPoolContext *ctx) override;
  void enterFunction(KQMParser::FunctionContext *ctx) override;
  void exitFunction(KQMParser::FunctionContext *ctx) override;
  void enterAttachmentFunctionPool(KQMParser::AttachmentFunctionPoolContext *ctx) override;
  void exitAttachmentFunctionPool(KQMParser::AttachmentFunctionPoolContext *ctx) override;
  void enterAttachmentFunction(KQMParser::AttachmentFunctionContext *ctx) override;
  void exitAttachmentFunction(KQMParser::AttachmentFunctionContext *ctx) override;
  void exitAttachmentMutable(KQMParser::AttachmentMutableContext *ctx) override;
  void enterFunctionReturnType(KQMParser::FunctionReturnTypeContext *ctx) override;
  void exitFunctionReturnType(KQMParser::FunctionReturnTypeContext *ctx) override;
  void enterFunctionParameter(KQMParser::FunctionParameterContext *ctx) override;
  void exitFunctionParameter(KQMParser::FunctionParameterContext *ctx) override;
  void enterTypeKey(KQMParser::TypeKeyContext *ctx) override;
  void enterTypeVec(KQMParser::TypeVecContext *ctx) override;
  void enterTypeMat(KQMParser::TypeMatContext *ctx) override;
  void enterTypeVariant(KQMParser::TypeVariantContext *ctx) override;
  void exitTypeVariant(KQMParser::TypeVariantContext *ctx) override;
  void enterTypeOptional(KQMParser::TypeOptionalContext *ctx) override;
  void enterTypeTuple(KQMParser::TypeTupleContext *ctx) override;
  void exitTypeTuple(KQMParser::TypeTupleContext *ctx) override;
  void enterTypeVector(KQMParser::TypeVectorContext *ctx) override;
  void enterTypeSet(KQMParser::TypeSetContext *ctx) override;
  void enterTypeMap(KQMParser::TypeMapContext *ctx) override;
  void enterTypeXArray(KQMParser::TypeXArrayContext *ctx) override;
  void enterTypeReference(KQMParser::TypeReferenceContext *ctx) override;
  void enterDefaultValue(KQMParser::DefaultValueContext *ctx) override;
  void enterLiteralList(KQMParser::LiteralListContext *ctx) override;
  void exitLiteralList(KQMParser::LiteralListContext *ctx) override;
  void exitLiteralCase(KQMParser::LiteralCaseContext *ctx) override;
  void exitLiteralString(KQMParser::LiteralStringContext *ctx) override;
  void exitLiteralNumber(KQMParser::LiteralNumberContext *ctx) override;
  void exitLiteralUUID(KQMParser::LiteralUUIDContext *ctx) override;
  void exitLiteralTrue(KQMParser::LiteralTrueContext *ctx) override;
  void exitLiteralFalse(KQMParser::LiteralFalseContext *ctx) override;

private:
  void _enter(antlr4::ParserRuleContext *context);
  void _exit(antlr4::ParserRuleContext *context);

  // Builds one type node from the entries at front and moves front past what
  // it used (an index rather than erasing keeps long tuples linear).
  std::shared_ptr<Node> _buildType_(const std::vector<StackElement> &queue, size_t &front);
  std::shared_ptr<Node> _buildType(std::vector<StackElement> queue);
  // Builds the one type a type-bearing rule holds and empties the queue.
  std::shared_ptr<Node> _takeType();
  void _appendLiteral(std::shared_ptr<Literal> literal);

  NameSpace _nameSpace;
  std::shared_ptr<NodeConcept> _concept;
  std::shared_ptr<NodeClub> _club;
  std::shared_ptr<NodeMembership> _membership;
  std::shared_ptr<NodeStructure> _structure;
  std::shared_ptr<StructureField> _structureField;
  std::deque<std::shared_ptr<LiteralList>> _literalLists;
  std::shared_ptr<NodeEnumeration> _enumeration;
  std::shared_ptr<EnumerationCase> _enumerationCase;
  std::shared_ptr<NodeAttachment> _attachment;
  std::shared_ptr<NodeFunctionPool> _functionPool;
  std::shared_ptr<NodeFunction> _function;
  std::shared_ptr<NodeAttachmentFunctionPool> _attachmentFunctionPool;
  std::shared_ptr<NodeAttachmentFunction> _attachmentFunction;
  std::shared_ptr<FunctionParameter> _functionParameter;
  std::vector<StackElement> _typeStack;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik::KQMP
