#include "Tavik_KQMPCheckerTypeReference.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMPChecker.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_Type.h"
#include "Tavik_TypeReader.h"
#include "Tavik_TypeTextHelper.h"
#include "Tavik_ValueDefaults.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik::KQMP {

namespace {
enum class Accept { Concept, Club, Abstraction };

// A vec or mat dimension as written must be a plain positive decimal integer
// that the 64-bit dimensions of the tree hold as written.
bool isPlainPositive(const std::string &text) {
  if (text.empty() || text[0] < '1' || text[0] > '9') {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  static const std::string Largest = "9223372036854775807";
  return text.size() < Largest.size() || (text.size() == Largest.size() && text <= Largest);
}
} // namespace

void CheckerTypeReference::check(const std::shared_ptr<KQMParseReport> &report) {
  const auto &d = *_inspector->definitions();
  for (const auto &n : d.concepts) {
    _checkConcept(n, report);
  }
  for (const auto &n : d.memberships) {
    _checkMembership(n, report);
  }
  for (const auto &n : d.structures) {
    _checkStructure(n, report);
  }
  for (const auto &n : d.attachments) {
    _checkAttachment(n, report);
  }
  for (const auto &n : d.functionPools) {
    _checkFunctionPool(n, report);
  }
  for (const auto &n : d.attachmentFunctionPools) {
    _checkAttachmentFunctionPool(n, report);
  }
  // Counting needs every name resolved and every dimension sound.
  if (!report->hasError()) {
    _checkFootprints(report);
  }
}

namespace {
// Resolves one relation target; answers the type name when it is of the
// accepted kind, and sets kind when given, else reports and answers nothing.
std::optional<TypeName> resolveTarget(const DefinitionsInspector &inspector, const KQMBuilder &builder,
                                      const std::shared_ptr<KQMParseReport> &report,
                                      const antlr4::Token *token, const std::string &name,
                                      const NameSpace &nameSpace, const std::string &parameter,
                                      const std::string &definition, Accept accept,
                                      NameKind *kind = nullptr) {
  auto result = inspector.query(name, nameSpace);
  const bool found = !result.isUnknown() && !result.isAmbiguous();
  if (found && (accept != Accept::Concept || result.isConcept()) &&
      (accept != Accept::Club || result.isClub()) &&
      (accept != Accept::Abstraction || result.isAbstraction())) {
    if (kind) {
      *kind = result.type;
    }
    return result.typeName();
  }
  // The message is only made for a target that is refused.
  std::ostringstream message;
  Helper::typeParameter(message, parameter, result.name, definition);
  if (result.isUnknown()) {
    Helper::isUnknown(message);
  } else if (result.isAmbiguous()) {
    Helper::isAmbigous(message, result.candidates);
  } else if (accept == Accept::Concept) {
    Helper::isNot(message, Lexicon::Concept);
  } else if (accept == Accept::Club) {
    Helper::isNot(message, Lexicon::Club);
  } else {
    Helper::mustBeAbstraction(message);
  }
  placeError(builder, report, token, message.str());
  return std::nullopt;
}
} // namespace

void CheckerTypeReference::_checkConcept(const std::shared_ptr<NodeConcept> &node, const Report &report) {
  if (!node->parentToken) {
    return;
  }
  node->parentTypeName =
      resolveTarget(*_inspector, *_builder, report, node->identifierToken, node->getParentIdentifier(),
                    node->nameSpace, "P", "concept T isa P", Accept::Concept);
}

void CheckerTypeReference::_checkMembership(const std::shared_ptr<NodeMembership> &node,
                                            const Report &report) {
  node->clubTypeName = resolveTarget(*_inspector, *_builder, report, node->token(), node->clubIdentifier(),
                                     node->nameSpace, "Cl", "membership Cl Co", Accept::Club);
  node->conceptTypeName =
      resolveTarget(*_inspector, *_builder, report, node->token(), node->conceptIdentifier(), node->nameSpace,
                    "Co", "membership Cl Co", Accept::Concept);
}

void CheckerTypeReference::_checkStructure(const std::shared_ptr<NodeStructure> &node, const Report &report) {
  for (const auto &field : node->fields) {
    _checkType(nullptr, field->type, node->nameSpace, report);
  }
}

void CheckerTypeReference::_checkAttachment(const std::shared_ptr<NodeAttachment> &node,
                                            const Report &report) {
  node->keyTypeName =
      resolveTarget(*_inspector, *_builder, report, node->identifierToken, node->keyTypeIdentifier(),
                    node->nameSpace, "K", "attachment<K, D>", Accept::Abstraction, &node->keyKind);
  _checkType(nullptr, node->documentType, node->nameSpace, report);
}

void CheckerTypeReference::_checkFunctionPool(const std::shared_ptr<NodeFunctionPool> &node,
                                              const Report &report) {
  for (const auto &function : node->functions) {
    _checkType(nullptr, function->returnType, NameSpace::Global(), report);
    for (const auto &parameter : function->parameters) {
      _checkType(nullptr, parameter->type, NameSpace::Global(), report);
    }
  }
}

void CheckerTypeReference::_checkAttachmentFunctionPool(
    const std::shared_ptr<NodeAttachmentFunctionPool> &node, const Report &report) {
  for (const auto &function : node->functions) {
    _checkType(nullptr, function->returnType, NameSpace::Global(), report);
    for (const auto &parameter : function->parameters) {
      _checkType(nullptr, parameter->type, NameSpace::Global(), report);
    }
  }
}

void CheckerTypeReference::_checkType(const std::shared_ptr<Node> &parent, const std::shared_ptr<Node> &type,
                                      const NameSpace &nameSpace, const Report &report) {
  (void)parent;
  if (auto vec = std::dynamic_pointer_cast<NodeTypeVec>(type)) {
    _checkTypeVec(vec, report);
  } else if (auto mat = std::dynamic_pointer_cast<NodeTypeMat>(type)) {
    _checkTypeMat(mat, report);
  } else if (auto tuple = std::dynamic_pointer_cast<NodeTypeTuple>(type)) {
    for (const auto &member : tuple->types) {
      _checkType(type, member, nameSpace, report);
    }
  } else if (auto variant = std::dynamic_pointer_cast<NodeTypeVariant>(type)) {
    for (const auto &member : variant->types) {
      _checkType(type, member, nameSpace, report);
    }
  } else if (auto optional = std::dynamic_pointer_cast<NodeTypeOptional>(type)) {
    _checkType(type, optional->elementType, nameSpace, report);
  } else if (auto vector = std::dynamic_pointer_cast<NodeTypeVector>(type)) {
    _checkType(type, vector->elementType, nameSpace, report);
  } else if (auto set = std::dynamic_pointer_cast<NodeTypeSet>(type)) {
    _checkType(type, set->elementType, nameSpace, report);
  } else if (auto xarray = std::dynamic_pointer_cast<NodeTypeXArray>(type)) {
    _checkType(type, xarray->elementType, nameSpace, report);
  } else if (auto map = std::dynamic_pointer_cast<NodeTypeMap>(type)) {
    _checkType(type, map->keyType, nameSpace, report);
    _checkType(type, map->elementType, nameSpace, report);
  } else if (auto key = std::dynamic_pointer_cast<NodeTypeKey>(type)) {
    _checkTypeKey(key, nameSpace, report);
  } else if (auto reference = std::dynamic_pointer_cast<NodeTypeReference>(type)) {
    _checkTypeReference(parent, reference, nameSpace, report);
  }
}

namespace {
void checkNumericElement(const KQMBuilder &builder, const std::shared_ptr<KQMParseReport> &report,
                         const Node &node, const std::string &element, const std::string &definition) {
  if (!Lexicon::isNumeric(element)) {
    std::ostringstream message;
    Helper::mustBeNumeric(Helper::typeParameter(message, "T", element, definition));
    placeError(builder, report, node.token(), message.str());
  }
}

void checkDimension(const KQMBuilder &builder, const std::shared_ptr<KQMParseReport> &report,
                    const Node &node, const std::string &parameter, const std::string &text,
                    const std::string &definition) {
  if (!isPlainPositive(text)) {
    std::ostringstream message;
    Helper::typeParameter(message, parameter, text, definition) << " must be a positive integer.";
    placeError(builder, report, node.token(), message.str());
  }
}

// Refuses dimensions whose elements take more bytes than 64 bits count: the
// registry could never size such a type. Only called for plain positive
// dimensions and a numeric element; answers whether the size fits.
bool checkDimensionsSize(const KQMBuilder &builder, const std::shared_ptr<KQMParseReport> &report,
                         const Node &node, const std::string &element,
                         const std::vector<std::string> &texts) {
  static const std::map<std::string, uint64_t> Widths = {
      {"uint8", 1}, {"int8", 1},  {"uint16", 2}, {"int16", 2}, {"uint32", 4},
      {"int32", 4}, {"float", 4}, {"uint64", 8}, {"int64", 8}, {"double", 8}};
  const auto width = Widths.find(element);
  uint64_t bytes = width == Widths.end() ? 1 : width->second;
  for (const auto &text : texts) {
    if (__builtin_mul_overflow(bytes, std::stoull(text), &bytes)) {
      placeError(builder, report, node.token(), "The size of " + node.identifier() + " overflows 64 bits.");
      return false;
    }
  }
  return true;
}

// Refuses what the type readers refuse (TypeReader::MaxDimension): a registry
// holding such a type would write bytes that no reader takes back. Only
// called for dimensions whose size fits in 64 bits.
void checkDimensionsLimit(const KQMBuilder &builder, const std::shared_ptr<KQMParseReport> &report,
                          const Node &node, const std::vector<std::string> &parameters,
                          const std::vector<std::string> &texts, const std::string &definition) {
  bool each = true;
  uint64_t elements = 1;
  for (size_t i = 0; i < texts.size(); ++i) {
    const uint64_t dimension = std::stoull(texts[i]);
    if (dimension > TypeReader::MaxDimension) {
      std::ostringstream message;
      Helper::typeParameter(message, parameters[i], texts[i], definition)
          << " passes the limit of " << TypeReader::MaxDimension << ".";
      placeError(builder, report, node.token(), message.str());
      each = false;
    }
    elements *= dimension;
  }
  if (each && elements > TypeReader::MaxDimension) {
    placeError(builder, report, node.token(),
               "The " + std::to_string(elements) + " elements of " + node.identifier() +
                   " pass the limit of " + std::to_string(TypeReader::MaxDimension) + ".");
  }
}

const std::string VecDefinition = "vec<T, size>";
const std::string MatDefinition = "mat<T, cols, rows>";
} // namespace

void CheckerTypeReference::_checkTypeVec(const std::shared_ptr<NodeTypeVec> &vec, const Report &report) {
  checkNumericElement(*_builder, report, *vec, vec->elementIdentifier, VecDefinition);
  checkDimension(*_builder, report, *vec, "N", vec->sizeText, VecDefinition);
  if (Lexicon::isNumeric(vec->elementIdentifier) && isPlainPositive(vec->sizeText)) {
    if (checkDimensionsSize(*_builder, report, *vec, vec->elementIdentifier, {vec->sizeText})) {
      checkDimensionsLimit(*_builder, report, *vec, {"N"}, {vec->sizeText}, VecDefinition);
    }
  }
}

void CheckerTypeReference::_checkTypeMat(const std::shared_ptr<NodeTypeMat> &mat, const Report &report) {
  checkNumericElement(*_builder, report, *mat, mat->elementIdentifier, MatDefinition);
  checkDimension(*_builder, report, *mat, "C", mat->columnsText, MatDefinition);
  checkDimension(*_builder, report, *mat, "R", mat->rowsText, MatDefinition);
  if (Lexicon::isNumeric(mat->elementIdentifier) && isPlainPositive(mat->columnsText) &&
      isPlainPositive(mat->rowsText)) {
    if (checkDimensionsSize(*_builder, report, *mat, mat->elementIdentifier,
                            {mat->columnsText, mat->rowsText})) {
      checkDimensionsLimit(*_builder, report, *mat, {"C", "R"}, {mat->columnsText, mat->rowsText},
                           MatDefinition);
    }
  }
}

void CheckerTypeReference::_checkTypeKey(const std::shared_ptr<NodeTypeKey> &key, const NameSpace &nameSpace,
                                         const Report &report) {
  key->elementTypeName = resolveTarget(*_inspector, *_builder, report, key->token(), key->elementIdentifier,
                                       nameSpace, "T", "Key<T>", Accept::Abstraction, &key->elementKind);
}

void CheckerTypeReference::_checkTypeReference(const std::shared_ptr<Node> &parent,
                                               const std::shared_ptr<NodeTypeReference> &reference,
                                               const NameSpace &nameSpace, const Report &report) {
  auto result = _inspector->query(reference->typeIdentifier, nameSpace);
  const bool found = !result.isUnknown() && !result.isAmbiguous();
  if (found && (!result.isAbstraction() || std::dynamic_pointer_cast<NodeTypeKey>(parent))) {
    reference->referencedTypeName = result.typeName();
    reference->referencedKind = result.type;
    return;
  }
  // The message is only made for a reference that is refused.
  std::ostringstream message;
  Helper::type(message, result.name);
  if (result.isUnknown()) {
    Helper::isUnknown(message);
  } else if (result.isAmbiguous()) {
    Helper::isAmbigous(message, result.candidates);
  } else {
    message << " must redefined as key<" << result.name << ">";
  }
  placeError(*_builder, report, reference->token(), message.str());
}

namespace {
// Bytes that the default value of a type holds in place, as Type::footprint
// counts them; none where a structure holds itself in place (a fault that the
// recursion checker of the next phase reports), and for all that holds such
// a one.
using ByteCount = std::optional<uint64_t>;

// The width of one element of a vec or mat, by the numeric word written.
uint64_t elementWidth(const std::string &word) {
  if (word == Lexicon::UInt8 || word == Lexicon::Int8)
    return 1;
  if (word == Lexicon::UInt16 || word == Lexicon::Int16)
    return 2;
  if (word == Lexicon::UInt32 || word == Lexicon::Int32 || word == Lexicon::Float)
    return 4;
  return 8;
}

// Counts the default of every structure once, then walks the places whose
// defaults are made (structure fields and attachment documents, and in them
// the tuple members and the first variant member that a default holds in
// place) and reports each tuple or structure whose default passes
// ValueDefaults::MaxBytes while its own parts are within it: that is where
// the excess arises, and all that holds it in place is past the budget
// through it. An optional's default holds nothing and a collection's no item,
// so nothing in them is a place. A field with a default of its own counts as
// one slot, the least any value holds, so that no structure whose default is
// within the budget is ever reported.
class DefaultFootprintCheck {
public:
  DefaultFootprintCheck(const Definitions &definitions, const KQMBuilder &builder,
                        const std::shared_ptr<KQMParseReport> &report)
      : _definitions(definitions), _builder(builder), _report(report),
        _counts(definitions.structures.size()) {
    for (size_t i = 0; i < definitions.structures.size(); ++i) {
      _index.emplace(definitions.structures[i]->typeName(), i);
    }
  }

  void check() {
    _countStructures();
    for (size_t i = 0; i < _definitions.structures.size(); ++i) {
      _countStructure(i, true);
    }
    for (const auto &attachment : _definitions.attachments) {
      _walk(*attachment->documentType, true);
    }
  }

private:
  static constexpr uint64_t Limit = ValueDefaults::MaxBytes;

  // The structure a reference names, or none.
  std::optional<size_t> _structureOf(const NodeTypeReference &reference) const {
    if (reference.referencedKind != NameKind::Structure || !reference.referencedTypeName) {
      return std::nullopt;
    }
    const auto at = _index.find(*reference.referencedTypeName);
    return at == _index.end() ? std::nullopt : std::optional<size_t>(at->second);
  }

  // The structures that the default of type holds in place. Types nest no
  // deeper than the source's nesting bound, so recursion suits them.
  void _heldInPlace(const Node &type, std::vector<size_t> &held) const {
    if (auto tuple = dynamic_cast<const NodeTypeTuple *>(&type)) {
      for (const auto &member : tuple->types) {
        _heldInPlace(*member, held);
      }
    } else if (auto variant = dynamic_cast<const NodeTypeVariant *>(&type)) {
      if (!variant->types.empty()) {
        _heldInPlace(*variant->types.front(), held);
      }
    } else if (auto reference = dynamic_cast<const NodeTypeReference *>(&type)) {
      if (auto structure = _structureOf(*reference)) {
        held.push_back(*structure);
      }
    }
  }

  // Each structure after those it holds in place, by a depth-first walk with
  // its own stack: a chain of structures, each holding the next, is as long
  // as the source makes it. A structure met again while still open lies on a
  // cycle, and its count stays none for those that hold it.
  void _countStructures() {
    enum : uint8_t { Unseen, Open, Done };
    struct Frame {
      size_t structure;
      std::vector<size_t> held;
      size_t next;
    };
    std::vector<uint8_t> state(_definitions.structures.size(), Unseen);
    std::vector<Frame> stack;
    auto open = [&](size_t structure) {
      state[structure] = Open;
      Frame frame{structure, {}, 0};
      for (const auto &field : _definitions.structures[structure]->fields) {
        if (!field->defaultValue) {
          _heldInPlace(*field->type, frame.held);
        }
      }
      stack.push_back(std::move(frame));
    };
    for (size_t root = 0; root < state.size(); ++root) {
      if (state[root] != Unseen) {
        continue;
      }
      open(root);
      while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < top.held.size()) {
          const size_t held = top.held[top.next++];
          if (state[held] == Unseen) {
            open(held);
          }
          continue;
        }
        const size_t structure = top.structure;
        stack.pop_back();
        _counts[structure] = _countStructure(structure, false);
        state[structure] = Done;
      }
    }
  }

  // The sum of the parts' counts, and whether a part is past the limit
  // itself (so that the excess arises there, not in the whole).
  struct Sum {
    ByteCount total;
    bool partPast = false;
  };

  // The saturating sum of the parts' counts, at least one slot; none when
  // one is none. When reporting, every part is walked for what it holds.
  template <class Parts, class CountOf> Sum _sum(const Parts &parts, const CountOf &countOf) {
    Sum sum{uint64_t{0}};
    for (const auto &part : parts) {
      const ByteCount count = countOf(part);
      if (!count) {
        sum.total = std::nullopt;
      } else if (sum.total) {
        sum.partPast = sum.partPast || *count > Limit;
        sum.total = Type::footprintSum(*sum.total, *count);
      }
    }
    if (sum.total && *sum.total < Type::SlotBytes) {
      sum.total = Type::SlotBytes;
    }
    return sum;
  }

  // A sum past the limit whose parts are all within it is reported at token.
  void _fileWhereItArises(const Sum &sum, const antlr4::Token *token,
                          const std::function<std::string()> &what) {
    if (sum.total && *sum.total > Limit && !sum.partPast) {
      placeError(_builder, _report, token,
                 "The default value of " + what() + " holds " + std::to_string(*sum.total) +
                     " bytes in place, past the limit of " + std::to_string(Limit) + ".");
    }
  }

  ByteCount _countStructure(size_t index, bool reporting) {
    const auto &structure = *_definitions.structures[index];
    const Sum sum = _sum(structure.fields, [&](const auto &field) -> ByteCount {
      return field->defaultValue ? ByteCount(Type::SlotBytes) : _walk(*field->type, reporting);
    });
    if (reporting) {
      _fileWhereItArises(sum, structure.identifierToken, [&] { return "struct " + structure.identifier(); });
    }
    return sum.total;
  }

  // The count of one type's default; when reporting, the tuples past the
  // limit that the default holds in place are reported.
  ByteCount _walk(const Node &type, bool reporting) {
    if (auto vec = dynamic_cast<const NodeTypeVec *>(&type)) {
      return Type::footprintOf(static_cast<uint64_t>(vec->size), elementWidth(vec->elementIdentifier));
    }
    if (auto mat = dynamic_cast<const NodeTypeMat *>(&type)) {
      // Each dimension is within the type readers' limit here, so the
      // product fits.
      return Type::footprintOf(static_cast<uint64_t>(mat->columns) * static_cast<uint64_t>(mat->rows),
                               elementWidth(mat->elementIdentifier));
    }
    if (auto tuple = dynamic_cast<const NodeTypeTuple *>(&type)) {
      const Sum sum =
          _sum(tuple->types, [&](const std::shared_ptr<Node> &member) { return _walk(*member, reporting); });
      if (reporting) {
        _fileWhereItArises(sum, tuple->token(), [&] { return TypeTextHelper::bounded(tuple->identifier()); });
      }
      return sum.total;
    }
    if (auto variant = dynamic_cast<const NodeTypeVariant *>(&type)) {
      return variant->types.empty() ? ByteCount(Type::SlotBytes) : _walk(*variant->types.front(), reporting);
    }
    if (auto reference = dynamic_cast<const NodeTypeReference *>(&type)) {
      const auto structure = _structureOf(*reference);
      return structure ? _counts[*structure] : ByteCount(Type::SlotBytes);
    }
    // An optional, a collection, a key or a scalar: one slot.
    return Type::SlotBytes;
  }

  const Definitions &_definitions;
  const KQMBuilder &_builder;
  const std::shared_ptr<KQMParseReport> &_report;
  std::unordered_map<TypeName, size_t> _index;
  // Each structure's count, set when it is counted.
  std::vector<ByteCount> _counts;
};
} // namespace

void CheckerTypeReference::_checkFootprints(const Report &report) {
  DefaultFootprintCheck(*_inspector->definitions(), *_builder, report).check();
}

} // namespace Tavik::KQMP
