#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_KQMDefinitionsRenderer.h"
#include "Tavik_KQMLiteralDomain.h"
#include "Tavik_KQMTypeReferenceDomain.h"
#include "Tavik_TypeName.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tavik {

class KQMFunctionPrototype;
class KQMLiteral;
class KQMType;
class KQMTypeReference;
class UUId;

// Writes a model as KQM source that the parser reads again: keywords and
// punctuation of the grammar, regions, namespace ends and runtime ids as "//"
// comments, documentation as triple-quoted strings. Texts of the model are
// written exactly as it holds them: the reader keeps an escape sequence as
// written, so escaping would change a text. What would not read back as the
// same definition (a name that is no identifier, is a keyword or is reserved
// where the parse refuses it, a name defined twice, two namespaces sharing a
// name or an id, a reference to a type the text does not define, namespaces
// that use each other, a text that cannot stand between quotes as it is, a
// struct without fields, a default the language cannot write or the reader
// refuses as too large) is refused with a KQMErrors error that names the
// definition, before anything of that definition is written. The renderer
// keeps what it wrote (types, namespaces, pool names, the namespaces each
// namespace uses) for these checks. The reader resolves names over the whole
// text, so a reference may name a type written after it: the driver writes
// every type that a written definition uses, and renderBegin tells the
// renderer the model. A renderer that is given no model takes only the types
// written before a reference.
class KQMDefinitionsRendererText final : public KQMDefinitionsRendering {
  struct Token {
    explicit Token() = default;
  };

public:
  KQMDefinitionsRendererText(Token, std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration);
  // Refuses a null configuration (ContainerErrors::unexpectedNullValue).
  static std::shared_ptr<KQMDefinitionsRendererText>
  make(std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration);

  void renderRegionBegin(const std::string &text) override;
  void renderRegionEnd(const std::string &text) override;
  void renderNameSpaceBegin(const NameSpace &nameSpace) override;
  void renderNameSpaceEnd(const NameSpace &nameSpace) override;
  void renderConcept(const std::shared_ptr<KQMConcept> &concept_, const NameSpace &nameSpace) override;
  void renderClub(const std::shared_ptr<KQMClub> &club, const NameSpace &nameSpace) override;
  void renderEnumeration(const std::shared_ptr<KQMEnumeration> &enumeration,
                         const NameSpace &nameSpace) override;
  void renderStructure(const std::shared_ptr<KQMStructure> &structure, const NameSpace &nameSpace) override;
  void renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                        const NameSpace &nameSpace) override;
  void renderFunctionPool(const std::shared_ptr<KQMFunctionPool> &pool,
                          const std::shared_ptr<KQMDefinitionsInspector> &inspector) override;
  void renderAttachmentFunctionPool(const std::shared_ptr<KQMAttachmentFunctionPool> &pool,
                                    const std::shared_ptr<KQMDefinitionsInspector> &inspector) override;
  std::string str() const override;
  // Keeps the model: references are resolved in it, and the names it defines
  // twice in a namespace are refused where one of them is written.
  void renderBegin(const std::shared_ptr<KQMDefinitionsInspector> &inspector) override;

public:
  // The component that its errors name.
  static const std::string Component;

private:
  static std::string _docString(const std::string &text);
  // The default of a field of the given type as KQM source: the literal's
  // representation, except that a float or double is written as a number the
  // grammar reads back (exponents without leading zeros).
  // KQMErrors::unwritableLiteral for a literal it has no form for: a text
  // outside its token's form (a number the reader refuses, a case that is no
  // case name), a none or an empty list inside a list (named by the type the
  // list holds there), a string that cannot stand between quotes as it is.
  // Lists are walked without recursion.
  static std::string _literalText(const KQMLiteral &literal, const KQMType *type,
                                  const std::string &fieldName, const std::string &definition);
  static std::string _realText(const std::string &text, KQMLiteralDomain domain, const std::string &fieldName,
                               const std::string &definition);
  // Which words a name must also avoid, beyond the grammar's keywords: those
  // the checkers refuse for it. Definition names (namespaces, concepts,
  // clubs, enumerations, structures, pools) and attachment names are simple;
  // fields, cases, functions and parameters may carry one qualification. Member
  // stands for the functions of attachment function pools and their
  // parameters, which only the grammar restricts.
  enum class NameRule { Attachment, Definition, Field, Case, Function, Parameter, Member };
  // KQMErrors::unwritableDefinition unless the name reads back as itself.
  static void _checkName(const std::string &operation, const std::string &kind, const std::string &definition,
                         const std::string &what, const std::string &name, NameRule rule);
  // KQMErrors::unwritableDefinition unless the text, when written, reads back
  // between its quotes exactly as it is.
  static void _checkText(const std::string &operation, const std::string &kind, const std::string &definition,
                         const std::string &what, const std::string &text);
  // KQMErrors::unwritableDefinition unless one KQM name reads as this one
  // namespace: the reader knows a namespace by its name, and each block of it
  // must carry the same name and id.
  void _checkNameSpace(const std::string &operation, const NameSpace &nameSpace);
  // How a type is written: relative to a namespace (its own types bare), in
  // the global view of the model (short names that are unique bare), or with
  // every user type qualified (both null).
  struct TypeTextMode {
    const NameSpace *nameSpace = nullptr;
    const KQMDefinitionsInspector *inspector = nullptr;
  };
  // The type as KQM source, walked without recursion. A user type is written
  // qualified where its bare name would read as something else: a built-in
  // type's name, or "is" before a name beginning with "a" (the keyword "is a").
  // KQMErrors::unwritableDefinition for a type the language has no form for,
  // or one that names a definition not written before it (one the model
  // lacks, or holds as another kind).
  std::string _typeText(const KQMType &type, const TypeTextMode &mode, const std::string &operation,
                        const std::string &kind, const std::string &definition) const;
  // A reference alone: whole is true where a name follows it in the text.
  std::string _referenceText(const KQMTypeReference &reference, const TypeTextMode &mode, bool whole,
                             const std::string &operation, const std::string &kind,
                             const std::string &definition) const;
  void _recordWritten(const TypeName &typeName, KQMTypeReferenceDomain domain);
  // KQMErrors::unwritableDefinition when the model defines another concept,
  // club, enum or struct of this name in its namespace: the reader refuses a
  // name used twice there.
  void _checkUnique(const std::string &operation, const std::string &kind, const std::string &definition,
                    const TypeName &typeName, KQMTypeReferenceDomain domain) const;
  // A namespace that a definition uses (by a parent, a member or what a field
  // is made of; keys, vecs and mats tie none), with the use as a text.
  struct NameSpaceUse {
    NameSpace nameSpace;
    std::string use;
  };
  // KQMErrors::unwritableDefinition when one of the uses closes a circle of
  // namespaces with what was written before, which the reader refuses ("is
  // recursive with"): the error names the two namespaces and a use each way.
  // Otherwise records the uses.
  void _addNameSpaceUses(const std::string &operation, const std::string &kind, const std::string &definition,
                         const NameSpace &own, const std::vector<NameSpaceUse> &uses);
  // What the written definitions of one kind use (namespaces their types,
  // concepts their parents, structures what their fields are made of), each
  // use with its text. A circle closes at the last of its members written, so
  // a new use is checked against the uses recorded: only a key that a
  // recorded use names can close one, and in dependency order none does.
  template <class Key> struct UseGraph {
    std::unordered_map<Key, std::map<Key, std::string>> uses;
    std::unordered_set<Key> used;
    // The uses of a way from to back to from, when one is recorded (none
    // for a use of itself).
    std::optional<std::vector<std::string>> wayBack(const Key &from, const Key &to) const;
    void add(const Key &from, const Key &to, const std::string &use);
  };
  // Bytes that the default of a type or structure holds in place as the
  // reader counts them on the text written (a field with a default written
  // counts one slot), none where a structure holds itself in place. Walked
  // without recursion; each structure counted once.
  std::optional<uint64_t> _typeBytes(const KQMType &type);
  std::optional<uint64_t> _structureBytes(const TypeName &typeName);
  std::optional<uint64_t> _fieldsBytes(const KQMStructure &structure);
  // KQMErrors::unwritableDefinition when such a count passes the bound the
  // reader sets on a default (ValueDefaults::MaxBytes).
  static void _checkBytes(const std::optional<uint64_t> &bytes, const std::string &operation,
                          const std::string &kind, const std::string &definition, const std::string &what);
  void _checkDocumentation(const std::string &operation, const std::string &kind,
                           const std::string &definition, const std::string &text) const;
  // The documentation line, when documentation is rendered and text is not empty.
  void _renderDocumentation(const std::string &text);
  void _renderSpaces();
  void _renderRuntimeId(const UUId &runtimeId);
  // The name and documentation of a pool (kind: its keyword), checked as the
  // parse checks them.
  void _checkPool(const std::string &kind, const std::string &definition, const std::string &name,
                  const std::string &documentation);
  // One function of a pool, checked and written with the empty line after it.
  std::string _functionText(const std::string &documentation, bool isMutable,
                            const KQMFunctionPrototype &prototype, bool ofFunctionPool,
                            const std::string &definition,
                            const std::shared_ptr<KQMDefinitionsInspector> &inspector) const;

  const std::shared_ptr<KQMDefinitionsRenderConfiguration> _configuration;
  std::ostringstream _stream;
  // The user types written so far, with their kinds: the driver writes every
  // type before the first definition that uses it.
  std::unordered_map<TypeName, KQMTypeReferenceDomain> _writtenTypes;
  // The namespaces written so far, by name and by id.
  std::unordered_map<std::string, NameSpace> _nameSpacesByName;
  std::unordered_map<NameSpace, std::string> _nameSpaceNames;
  // The names of the pools written so far, of each kind.
  std::unordered_set<std::string> _functionPoolNames;
  std::unordered_set<std::string> _attachmentFunctionPoolNames;
  // The attachments written so far, as the reader tells them apart: the
  // namespace's name, the key type as written and the name.
  std::unordered_set<std::string> _attachmentKeys;
  // The model of renderBegin, or none.
  std::shared_ptr<KQMDefinitionsInspector> _inspector;
  // The names the model defines more than once, each with its kinds in the
  // order the reader meets them (concepts, clubs, enums, structs).
  std::unordered_map<TypeName, std::vector<KQMTypeReferenceDomain>> _namesDefinedTwice;
  // For each namespace written, the namespaces it uses, each with its first
  // use; for each concept its parent, for each structure what it holds.
  UseGraph<NameSpace> _nameSpaceUses;
  UseGraph<TypeName> _parents;
  UseGraph<TypeName> _structureUses;
  // Where the memberships of a club are written whose member lives in another
  // namespace, when that is not the club's own (club, then member): the
  // reader takes a membership in any namespace, which then uses both, so one
  // that would make the club's namespace and the member's use each other is
  // written in the member's. renderBegin plans them over the whole model, so
  // that no order of writing closes a circle that another placing avoids.
  std::unordered_map<TypeName, std::unordered_map<TypeName, NameSpace>> _membershipPlaces;
  // Memberships written in another namespace than their club's, with that
  // namespace: their blocks follow the end of the block being written.
  std::vector<std::pair<NameSpace, std::string>> _pendingMemberships;
  void _planMemberships(const KQMDefinitions &model);
  // The counts of _structureBytes, and the structures being counted.
  std::unordered_map<TypeName, std::optional<uint64_t>> _structureCounts;
  std::unordered_set<TypeName> _structuresCounting;
};

} // namespace Tavik
