/*
 * Turns one pass over the parsed definitions into a call per structure, with four checks plugged
 * into that call. The base class takes the report alone; each subclass overrides the overload that
 * receives one structure and its fields. Problems leave through the shared report, since the check
 * methods return nothing. The default value check is the largest: it starts from a literal and a
 * type node and narrows step by step to the check for that kind of type.
 */
#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMPChecker.h"
#include "Tavik_KQMPLiteral.h"
#include "Tavik_KQMPNode.h"
#include "Tavik_KQMPNodeType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik::KQMP {

// Walks every structure and hands its fields to the per-structure check.
class CheckerStructureField : public Checker {
public:
  using Checker::Checker;
  void check(const std::shared_ptr<KQMParseReport> &report) override;
  // A subclass that declares this overload hides the one-argument one from calls made through the
  // subclass, which is why each of them repeats the using-declaration for check.
  virtual void check(const std::shared_ptr<NodeStructure> &structure,
                     const std::vector<std::shared_ptr<StructureField>> &fields,
                     const std::shared_ptr<KQMParseReport> &report) = 0;
};

class CheckerStructureFieldEmpty : public CheckerStructureField {
public:
  using CheckerStructureField::check;
  using CheckerStructureField::CheckerStructureField;
  void check(const std::shared_ptr<NodeStructure> &structure,
             const std::vector<std::shared_ptr<StructureField>> &fields,
             const std::shared_ptr<KQMParseReport> &report) override;
};

class CheckerStructureFieldReserved : public CheckerStructureField {
public:
  using CheckerStructureField::check;
  using CheckerStructureField::CheckerStructureField;
  void check(const std::shared_ptr<NodeStructure> &structure,
             const std::vector<std::shared_ptr<StructureField>> &fields,
             const std::shared_ptr<KQMParseReport> &report) override;
};

class CheckerStructureFieldAlreadyDefined : public CheckerStructureField {
public:
  using CheckerStructureField::check;
  using CheckerStructureField::CheckerStructureField;
  void check(const std::shared_ptr<NodeStructure> &structure,
             const std::vector<std::shared_ptr<StructureField>> &fields,
             const std::shared_ptr<KQMParseReport> &report) override;
};

// Checks each default value against its field's type and writes the kind and
// canonical text of every float or double number into the literal.
class CheckerStructureFieldDefaultValue : public CheckerStructureField {
public:
  using CheckerStructureField::check;
  using CheckerStructureField::CheckerStructureField;
  void check(const std::shared_ptr<NodeStructure> &structure,
             const std::vector<std::shared_ptr<StructureField>> &fields,
             const std::shared_ptr<KQMParseReport> &report) override;

private:
  using Report = std::shared_ptr<KQMParseReport>;
  using LiteralPtr = std::shared_ptr<Literal>;

  // The type comes as a plain Node, so its kind has to be found at run time. The literal is shared
  // with the tree, so what is written into it outlives the check.
  void _check(const std::shared_ptr<NodeStructure> &structure, const Report &report,
              const LiteralPtr &literal, const std::shared_ptr<Node> &type);
  // The structure is carried no further than this: the primitive, structure and enumeration checks
  // get only the report, the literal and what the reference names.
  void _checkTypeReference(const std::shared_ptr<NodeStructure> &structure, const Report &report,
                           const LiteralPtr &literal, const std::shared_ptr<NodeTypeReference> &type);
  void _checkTypeReferencePrimitive(const Report &report, const LiteralPtr &literal,
                                    const std::string &primitive);
  // Here target is the structure named by the type being checked, not the one that owns the field.
  void _checkTypeReferenceStructure(const Report &report, const LiteralPtr &literal,
                                    const std::shared_ptr<NodeStructure> &target);
  void _checkTypeReferenceEnumeration(const Report &report, const LiteralPtr &literal,
                                      const std::shared_ptr<NodeEnumeration> &enumeration);
  // Hands the literal back narrowed to a list, so that callers can reach its items without a cast
  // of their own.
  std::shared_ptr<LiteralList> _checkLiteralList(const Report &report, const LiteralPtr &literal);
  std::shared_ptr<LiteralList> _checkLiteralListSize(const Report &report, const LiteralPtr &literal,
                                                     uint64_t n);
  std::shared_ptr<LiteralNumber> _checkLiteralNumber(const Report &report, const LiteralPtr &literal);
  void _reportLiteralOutOfRange(const Report &report, const LiteralPtr &literal, const std::string &typeName);
  void _error(const Report &report, const LiteralPtr &literal, const std::string &message);
};

} // namespace Tavik::KQMP
