/*
 * Builds enumerations in two stages: a descriptor collects cases one at a time and refuses bad
 * ones, then an enumeration copies the list and answers lookups on it. The case limit and the
 * unique names are enforced in addCase, and the enumeration relies on them without checking again.
 * Both classes pair their case list with a name index that is passed the list on each call, so
 * list and index have to change together.
 */
#include "Tavik_TypeEnumeration.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeChecks.h"

#include <utility>

namespace Tavik {

const std::string TypeEnumerationDescriptor::Component = "Tavik.TypeEnumerationDescriptor";
const std::string TypeEnumeration::Component = "Tavik.TypeEnumeration";

namespace {

// Positions therefore run from 0 to 255, and each fits the one byte that TypeEnumeration::index
// returns.
constexpr size_t MaxCases = 256;

// Ends with the colon because both callers append the enumeration's name: cases a and b of E give
// {.a, .b}:E.
std::string caseList(const std::vector<std::shared_ptr<TypeEnumerationCase>> &cases) {
  std::vector<std::string> texts;
  texts.reserve(cases.size());
  for (const auto &enumerationCase : cases) {
    texts.push_back(enumerationCase->description());
  }
  return "{" + StringHelper::join(texts, ", ") + "}:";
}

} // namespace

TypeEnumerationCase::TypeEnumerationCase(Token, std::string name, std::string documentation)
    : _name(std::move(name)), _documentation(std::move(documentation)) {}

std::shared_ptr<TypeEnumerationCase> TypeEnumerationCase::make(std::string name, std::string documentation) {
  return std::make_shared<TypeEnumerationCase>(Token{}, std::move(name), std::move(documentation));
}

std::string TypeEnumerationCase::description() const { return "." + _name; }

TypeEnumerationDescriptor::TypeEnumerationDescriptor(Token, std::string name, std::string documentation)
    : _name(std::move(name)), _documentation(std::move(documentation)) {}

std::shared_ptr<TypeEnumerationDescriptor> TypeEnumerationDescriptor::make(std::string name,
                                                                           std::string documentation) {
  return std::make_shared<TypeEnumerationDescriptor>(Token{}, std::move(name), std::move(documentation));
}

void TypeEnumerationDescriptor::addCase(std::string name, std::string documentation) {
  if (_cases.size() >= MaxCases) {
    throw TypeErrors::tooManyEnumerationCase(TypeEnumerationDescriptor::Component);
  }
  // Has to run before the push, which moves name away.
  if (_caseIndex.query(_cases, name)) {
    throw TypeErrors::alreadyDefinedEnumerationCaseName(TypeEnumerationDescriptor::Component, name);
  }
  _cases.push_back(TypeEnumerationCase::make(std::move(name), std::move(documentation)));
  // Told after the push, so the index is given a list that already holds the new case.
  _caseIndex.added(_cases);
}

std::string TypeEnumerationDescriptor::description() const { return caseList(_cases) + _name; }

// Dereferences the descriptor unchecked, so make tests it for null first. The list is copied while
// the case objects are shared: a case added to the descriptor later does not appear here.
TypeEnumeration::TypeEnumeration(Token, TypeName typeName, const UUId &runtimeId,
                                 const std::shared_ptr<const TypeEnumerationDescriptor> &descriptor)
    : Type(TypeCode::Enumeration, runtimeId), _typeName(std::move(typeName)),
      _documentation(descriptor->documentation()), _cases(descriptor->cases()) {
  _caseIndex.indexAll(_cases);
}

std::shared_ptr<TypeEnumeration>
TypeEnumeration::make(TypeName typeName, const UUId &runtimeId,
                      const std::shared_ptr<const TypeEnumerationDescriptor> &descriptor) {
  if (!descriptor) {
    throw TypeErrors::unexpectedNullType(Component, "make");
  }
  return std::make_shared<TypeEnumeration>(Token{}, std::move(typeName), runtimeId, descriptor);
}

std::shared_ptr<TypeEnumeration> TypeEnumeration::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeEnumeration>(type, TypeCode::Enumeration, Component, Lexicon::Enumeration);
}

std::shared_ptr<TypeEnumerationCase> TypeEnumeration::query(const std::string &name) const {
  const auto *found = _caseIndex.query(_cases, name);
  return found ? *found : nullptr;
}

std::shared_ptr<TypeEnumerationCase> TypeEnumeration::check(const std::string &operation,
                                                            const std::string &name) const {
  auto found = query(name);
  if (!found) {
    throw TypeErrors::undefinedEnumerationCaseName(Component, operation, representation(), name);
  }
  return found;
}

std::shared_ptr<TypeEnumerationCase> TypeEnumeration::check(const std::string &operation,
                                                            uint8_t index) const {
  // With 3 cases, index 2 passes and 3 is refused; an enumeration without cases refuses every
  // index.
  if (index >= _cases.size()) {
    throw TypeErrors::invalidEnumerationIndex(Component, operation, representation(), index);
  }
  return _cases[index];
}

// Matches by name, not by object, so a case taken from another enumeration gets the position of
// the same name here. With cases a, b and c, a case named c gives 2.
uint8_t TypeEnumeration::index(const std::shared_ptr<TypeEnumerationCase> &enumerationCase) const {
  if (enumerationCase) {
    const size_t position = _caseIndex.find(_cases, enumerationCase->name());
    // A position equal to the list's size means that the name was not found.
    if (position != _cases.size()) {
      return static_cast<uint8_t>(position);
    }
  }
  // Reached by a null case as well as by an unknown name; the null case is reported under the name
  // null.
  throw TypeErrors::undefinedEnumerationCaseName(
      Component, "index", representation(), enumerationCase ? enumerationCase->name() : std::string("null"));
}

std::string TypeEnumeration::representation() const { return _typeName.representation(); }
std::string TypeEnumeration::representationIn(const NameSpace &nameSpace) const {
  return _typeName.representationIn(nameSpace);
}
std::string TypeEnumeration::descriptionIn(const NameSpace &nameSpace) const {
  return caseList(_cases) + _typeName.representationIn(nameSpace);
}
std::string TypeEnumeration::description() const { return descriptionIn(NameSpace::Global()); }

} // namespace Tavik
