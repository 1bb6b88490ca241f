/*
 * Turns a registry of definitions, alone or together with function pools or a service, into a KQM
 * model. Each entry point checks its arguments, fills the model's registry lists and then appends
 * the converted pools. The converters build one model element each and meet in convertType and
 * convertDefaultValue, which recurse through nested types and values. Named types are written as
 * references by name, so the elements of the model do not contain each other. A structure default
 * that the model would lose is refused with an error instead of being written. Nothing is kept
 * between calls, and null arguments raise ContainerErrors::unexpectedNullValue.
 */
#include "Tavik_DefinitionsToKQMDefinitions.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentFunctionPool.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsCollector.h"
#include "Tavik_Function.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_KQMConvertErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_Service.h"
#include "Tavik_ServiceRemote.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueDefaults.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueXArray.h"

#include <algorithm>
#include <unordered_map>

namespace Tavik {

// The component named by the errors raised here, including those of the converter class and of the
// helpers below.
const std::string DefinitionsToKQMDefinitions::Component = "Tavik.DefinitionsToKQMDefinitionsConverter";

namespace {
const std::string CollectContext = "Tavik.DefinitionsToKQMDefinitions.convert";

// Hands back the very reference it was given, so that a check can be written inside the expression
// that uses the pointer. The result lives no longer than the argument: bind it to a name for a
// member or parameter, not for a temporary.
template <class T> const T &checkedDefinition(const T &p, const char *operation) {
  if (!p) {
    throw ContainerErrors::unexpectedNullValue(DefinitionsToKQMDefinitions::Component, operation);
  }
  return p;
}

// The one literal for "nothing written". convertDefaultValue returns it for a null value, an empty
// optional, a mat without cells and the kinds that have no literal form, so a reader of the model
// needs the field's type and mark to tell these apart.
std::shared_ptr<KQMLiteral> none() { return KQMLiteralValue::make(KQMLiteralDomain::None, std::string()); }

std::shared_ptr<KQMLiteral> value(KQMLiteralDomain domain, std::string text) {
  return KQMLiteralValue::make(domain, std::move(text));
}

// Narrows a value to the class that its type code announces. A null value and a value of another
// class both end in a null cast and raise the same error, so callers can use the result unchecked.
template <class T> std::shared_ptr<const T> defaultAs(const std::shared_ptr<const Value> &v) {
  auto p = std::dynamic_pointer_cast<const T>(v);
  if (!p) {
    throw ContainerErrors::unexpectedNullValue(DefinitionsToKQMDefinitions::Component, "convertDefaultValue");
  }
  return p;
}

// Whether a value of the kind converts to the None literal, which stands for
// no value at all where an optional holds it: its empty box.
bool writesNoneLiteral(const Value &v) {
  // These cases mirror the places where convertDefaultValue returns none(). A kind that gains or
  // loses a literal form there has to change here too, or an optional holding it would be refused
  // needlessly or come back empty.
  switch (v.typeCode()) {
  case TypeCode::Void:
  case TypeCode::Key:
  case TypeCode::Blob:
  case TypeCode::BlobId:
  case TypeCode::CommitId:
  case TypeCode::Any:
  case TypeCode::Variant: return true;
  // An optional adds nothing of its own to the literal, so an outer optional holding an empty
  // inner one is written exactly like an empty outer one. A filled inner optional answers false
  // here; unwrittenItem has already looked inside it.
  case TypeCode::Optional: return static_cast<const ValueOptional &>(v).isNil();
  case TypeCode::Mat: {
    const auto &mat = static_cast<const TypeMat &>(*v.type());
    return mat.columns == 0 || mat.rows == 0;
  }
  default: return false;
  }
}

// Whether a value of the type may hold a value that a model cannot write as
// it is: a key, blob, blob id or commit id inside a list (written as None,
// which stands there for its type's default), or an optional holding one of
// the values written as None (which stands for its empty box). An any or a
// variant inside a list is written as None too, which stands for no value
// there: the model holds it, and the road back refuses it, naming the field.
// Structures met again are answered from seen.
bool mayHoldUnwrittenItem(const Type &type, std::unordered_map<const Type *, bool> &seen) {
  // Judges by type alone, so that most defaults need no walk through their values. A true answer
  // is no verdict: a plain key field answers true, and unwrittenItem then finds nothing because
  // the key is not inside a list.
  switch (type.typeCode) {
  case TypeCode::Key:
  case TypeCode::Blob:
  case TypeCode::BlobId:
  case TypeCode::CommitId: return true;
  case TypeCode::Tuple:
    for (const auto &member : static_cast<const TypeTuple &>(type).types) {
      if (mayHoldUnwrittenItem(*member, seen)) {
        return true;
      }
    }
    return false;
  case TypeCode::Optional: {
    const auto &element = *static_cast<const TypeOptional &>(type).elementType;
    // These element kinds can be written as None while the optional is filled. Keys, blobs and ids
    // are not named because the recursive call already answers true for them. An optional of a
    // string reaches the default case and answers false.
    return element.typeCode == TypeCode::Void || element.typeCode == TypeCode::Optional ||
           element.typeCode == TypeCode::Mat || element.typeCode == TypeCode::Any ||
           element.typeCode == TypeCode::Variant || mayHoldUnwrittenItem(element, seen);
  }
  case TypeCode::Vector:
    return mayHoldUnwrittenItem(*static_cast<const TypeVector &>(type).elementType, seen);
  case TypeCode::Set: return mayHoldUnwrittenItem(*static_cast<const TypeSet &>(type).elementType, seen);
  case TypeCode::XArray:
    return mayHoldUnwrittenItem(*static_cast<const TypeXArray &>(type).elementType, seen);
  case TypeCode::Map: {
    const auto &map = static_cast<const TypeMap &>(type);
    return mayHoldUnwrittenItem(*map.keyType, seen) || mayHoldUnwrittenItem(*map.elementType, seen);
  }
  case TypeCode::Structure: {
    // Without the stored answers a structure would be walked once per path that leads to it: ten
    // levels, each with two fields of the next level's type, would make 1024 walks of the last
    // one. The map is keyed by address, so it must not outlive the types it has seen.
    auto found = seen.find(&type);
    if (found != seen.end()) {
      return found->second;
    }
    bool holds = false;
    for (const auto &field : static_cast<const TypeStructure &>(type).fields()) {
      if (mayHoldUnwrittenItem(*field->type(), seen)) {
        holds = true;
        break;
      }
    }
    seen[&type] = holds;
    return holds;
  }
  default: return false;
  }
}

// The first value of a registry's default that a model cannot write as it is
// (see mayHoldUnwrittenItem), with its type; null type when there is none.
struct UnwrittenDefaultItem {
  // ListKeepsOnlyTheDefault marks an item inside a list that differs from its type's default, and
  // type is then the item's own. OptionalWritesNone marks a filled optional whose content is
  // written as None, and type is then that of the optional. The structure converter picks its
  // error by this.
  enum class Why { ListKeepsOnlyTheDefault, OptionalWritesNone };
  std::shared_ptr<Type> type;
  Why why = Why::ListKeepsOnlyTheDefault;
};

// Walks the value depth first and stops at the first hit. inList tells whether the value will be
// written inside a list literal: it starts false for a field's own default, passes unchanged
// through an optional, which adds no list, and becomes true below every other container handled
// here. For a vector of two keys, the first at its default and the second set, the hit is the
// second, reported with the key type.
UnwrittenDefaultItem unwrittenItem(const std::shared_ptr<const Value> &v, bool inList) {
  using Why = UnwrittenDefaultItem::Why;
  // Serves tuples and structures alike, since both are written as a list of their members; that is
  // why the items are visited with inList true.
  const auto first = [](const auto &values) -> UnwrittenDefaultItem {
    for (const auto &item : values) {
      if (auto found = unwrittenItem(item, true); found.type) {
        return found;
      }
    }
    return {};
  };
  switch (v->typeCode()) {
  case TypeCode::Key:
  case TypeCode::Blob:
  case TypeCode::BlobId:
  case TypeCode::CommitId:
    // Inside a list, None is read as the type's default, so an item equal to a freshly created
    // value loses nothing and passes. Any other value would silently turn into that default.
    if (inList && !v->equal(Value::create(v->type()))) {
      return {v->type(), Why::ListKeepsOnlyTheDefault};
    }
    return {};
  case TypeCode::Tuple: return first(defaultAs<ValueTuple>(v)->members());
  case TypeCode::Optional: {
    const auto optional = defaultAs<ValueOptional>(v);
    if (optional->isNil()) {
      return {};
    }
    // The content is examined before the optional itself, so the innermost cause is the one
    // reported. Inside a list, an optional holding a key that is not the default yields the key's
    // type; with a default key, or outside a list, the walk goes on and yields the optional's
    // type.
    if (auto found = unwrittenItem(optional->unwrap(), inList); found.type) {
      return found;
    }
    if (writesNoneLiteral(*optional->unwrap())) {
      return {v->type(), Why::OptionalWritesNone};
    }
    return {};
  }
  case TypeCode::Vector: {
    const auto vector = defaultAs<ValueVector>(v);
    for (uint64_t i = 0; i < vector->size(); ++i) {
      if (auto found = unwrittenItem(vector->at(i), true); found.type) {
        return found;
      }
    }
    return {};
  }
  // Sets and xarrays are first turned into a vector, as in convertDefaultValue, so the items
  // checked are the ones that will be written.
  case TypeCode::Set: return unwrittenItem(defaultAs<ValueSet>(v)->toVector(), true);
  case TypeCode::XArray: return unwrittenItem(defaultAs<ValueXArray>(v)->toVector(), true);
  case TypeCode::Map: {
    // A map is written as a list of two-item lists, so both halves of an entry count as list
    // items. The key at 0 is checked before the element at 1.
    const auto items = defaultAs<ValueMap>(v)->items();
    for (uint64_t i = 0; i < items->size(); ++i) {
      const auto pair = ValueTuple::cast(items->at(i));
      for (uint64_t j = 0; j < 2; ++j) {
        if (auto found = unwrittenItem(pair->at(j), true); found.type) {
          return found;
        }
      }
    }
    return {};
  }
  case TypeCode::Structure: return first(defaultAs<ValueStructure>(v)->values());
  // Scalars, strings and enumerations have literals of their own. An any or a variant also ends
  // here and is not reported by itself; inside an optional, writesNoneLiteral catches it.
  default: return {};
  }
}

// Fills the five registry lists and leaves the pool lists alone, so the entry points can append
// their pools afterwards. The element type of each vector selects the matching converter.
void fillRegistry(KQMDefinitions &model, const Definitions &definitions) {
  model.concepts = DefinitionsToKQMDefinitionsConverter::convert(definitions.concepts());
  model.clubs = DefinitionsToKQMDefinitionsConverter::convert(definitions.clubs());
  model.enumerations = DefinitionsToKQMDefinitionsConverter::convert(definitions.enumerations());
  model.structures = DefinitionsToKQMDefinitionsConverter::convert(definitions.structures());
  model.attachments = DefinitionsToKQMDefinitionsConverter::convert(definitions.attachments());
}
} // namespace

// ---- entry points -----------------------------------------------------------

std::shared_ptr<KQMDefinitions>
DefinitionsToKQMDefinitions::convert(const std::shared_ptr<const Definitions> &definitions) {
  // The whole registry is converted, with no pools.
  auto model = KQMDefinitions::make();
  fillRegistry(*model, *checkedDefinition(definitions, "convert"));
  return model;
}

std::shared_ptr<KQMDefinitions>
DefinitionsToKQMDefinitions::convert(const std::shared_ptr<const FunctionPool> &functionPool,
                                     const std::shared_ptr<const Definitions> &definitions) {
  // The collector is fed with the pool's functions and the registry is then narrowed to what it
  // gathered, so the model carries that extract and not the full definitions. Both arguments must
  // be checked before the collector is used, since the pool is read and the definitions are
  // dereferenced again for the extract.
  checkedDefinition(functionPool, "convert");
  auto collector = checkedDefinition(definitions, "convert")->collector();
  collector->collectFunctions(CollectContext, functionPool->functions());
  auto model = KQMDefinitions::make();
  fillRegistry(*model, *definitions->extract(collector));
  model->functionPools.push_back(DefinitionsToKQMDefinitionsConverter::convert(functionPool));
  return model;
}

std::shared_ptr<KQMDefinitions> DefinitionsToKQMDefinitions::convert(
    const std::shared_ptr<const AttachmentFunctionPool> &attachmentFunctionPool,
    const std::shared_ptr<const Definitions> &definitions) {
  // Works as for a function pool, but feeds the collector through collectAttachmentFunctions and
  // appends to the attachment pools.
  checkedDefinition(attachmentFunctionPool, "convert");
  auto collector = checkedDefinition(definitions, "convert")->collector();
  collector->collectAttachmentFunctions(CollectContext, attachmentFunctionPool->functions());
  auto model = KQMDefinitions::make();
  fillRegistry(*model, *definitions->extract(collector));
  model->attachmentFunctionPools.push_back(
      DefinitionsToKQMDefinitionsConverter::convert(attachmentFunctionPool));
  return model;
}

std::shared_ptr<KQMDefinitions>
DefinitionsToKQMDefinitions::convert(const std::shared_ptr<const Service> &service) {
  checkedDefinition(service, "convert");
  auto model = KQMDefinitions::make();
  // A service brings its registry whole: nothing is collected or extracted. Its pools follow in
  // the service's own order, and a null registry or pool raises an error naming "convert".
  fillRegistry(*model, *checkedDefinition(service->definitions, "convert"));
  for (const auto &pool : service->functionPools) {
    model->functionPools.push_back(
        DefinitionsToKQMDefinitionsConverter::convert(checkedDefinition(pool, "convert")));
  }
  for (const auto &pool : service->attachmentFunctionPools) {
    model->attachmentFunctionPools.push_back(
        DefinitionsToKQMDefinitionsConverter::convert(checkedDefinition(pool, "convert")));
  }
  return model;
}

std::shared_ptr<KQMDefinitions>
DefinitionsToKQMDefinitions::convert(const std::shared_ptr<const ServiceRemote> &service) {
  checkedDefinition(service, "convert");
  auto model = KQMDefinitions::make();
  fillRegistry(*model, *checkedDefinition(service->definitions(), "convert"));
  // The pools are passed on unchecked, because the converter for a remote pool tests for null
  // itself; the error then names that converter's operation rather than "convert".
  for (const auto &pool : service->functionPools()) {
    model->functionPools.push_back(DefinitionsToKQMDefinitionsConverter::convert(
        std::shared_ptr<const ServiceRemoteFunctionPool>(pool)));
  }
  for (const auto &pool : service->attachmentFunctionPools()) {
    model->attachmentFunctionPools.push_back(DefinitionsToKQMDefinitionsConverter::convert(
        std::shared_ptr<const ServiceRemoteAttachmentFunctionPool>(pool)));
  }
  return model;
}

// ---- elements ---------------------------------------------------------------

std::shared_ptr<KQMConcept>
DefinitionsToKQMDefinitionsConverter::convert(const std::shared_ptr<TypeConcept> &c) {
  checkedDefinition(c, "convertConcept");
  // Stays null for a concept without a parent. A parent is written by name alone and is not
  // converted here, so the model's concept list has to contain it for the name to mean anything.
  KQMTypeReferencePtr parent;
  if (c->parent()) {
    parent = KQMTypeReference::make(c->parent()->typeName(), KQMTypeReferenceDomain::Concept);
  }
  return KQMConcept::make(c->typeName(), std::move(parent), c->documentation(), c->runtimeId);
}

std::shared_ptr<KQMClub>
DefinitionsToKQMDefinitionsConverter::convert(const std::shared_ptr<TypeClub> &club) {
  checkedDefinition(club, "convertClub");
  std::vector<KQMTypeReferencePtr> members;
  // Members become references in the club's order; the concepts themselves are converted
  // separately through the concept list.
  for (const auto &member : club->members()) {
    members.push_back(KQMTypeReference::make(member->typeName(), KQMTypeReferenceDomain::Concept));
  }
  return KQMClub::make(club->typeName(), std::move(members), club->documentation(), club->runtimeId);
}

std::shared_ptr<KQMEnumeration>
DefinitionsToKQMDefinitionsConverter::convert(const std::shared_ptr<TypeEnumeration> &enumeration) {
  checkedDefinition(enumeration, "convertEnumeration");
  std::vector<std::shared_ptr<KQMEnumerationCase>> cases;
  cases.reserve(enumeration->cases().size());
  // The cases keep their order and carry no number. Default values refer to a case by its name, so
  // the names written here and in convertDefaultValue must stay the same.
  for (const auto &c : enumeration->cases()) {
    cases.push_back(KQMEnumerationCase::make(c->name(), c->documentation()));
  }
  return KQMEnumeration::make(enumeration->typeName(), std::move(cases), enumeration->documentation(),
                              enumeration->runtimeId);
}

std::shared_ptr<KQMStructure>
DefinitionsToKQMDefinitionsConverter::convert(const std::shared_ptr<TypeStructure> &structure) {
  checkedDefinition(structure, "convertStructure");
  std::vector<std::shared_ptr<KQMStructureField>> fields;
  fields.reserve(structure->fields().size());
  // Shared by all fields of this structure, so a nested structure used by several of them is
  // judged once. It dies with the call, while the field types are still held by the structure.
  std::unordered_map<const Type *, bool> seen;
  for (const auto &field : structure->fields()) {
    // Converting the type first means that a field of an unsupported type fails on its type,
    // before its default is looked at.
    auto type = convertType(field->type());
    const auto &stored = field->defaultValue();
    // A stored default equal in value to its type's carries the mark, so that
    // the way back keeps it although the parse would drop it. One that is its
    // type's own bit for bit is named by the mark alone, as the None literal:
    // its elements would cost the model and its forms what the registry holds
    // in place, and the mark gives them back; one that is not (-0.0) keeps its
    // literal beside the mark.
    const bool typeDefault = stored && KQMDefinitionsToDefinitions::isTypeDefault(stored, field->type());
    const bool bitsDefault = typeDefault && ValueDefaults::isTypeDefault(stored, field->type());
    // The model writes keys, blobs and ids as None, which stands for their
    // type's default inside a list and for the empty box inside an optional:
    // any other such item would come back replaced by it, or not at all.
    if (stored && !typeDefault && mayHoldUnwrittenItem(*field->type(), seen)) {
      using Why = UnwrittenDefaultItem::Why;
      // Reached when the field has a default of its own and a type that could hide a lost item, so
      // the value walk is skipped for, say, a long vector of doubles. The walk starts with inList
      // false because the field's default is not itself an item of a list.
      const UnwrittenDefaultItem item = unwrittenItem(stored, false);
      const std::string structureText = structure->typeName().representation();
      // The two refusals name different types: this one the key, blob or id found in a list, the
      // next one the optional whose content would read as empty.
      if (item.type && item.why == Why::ListKeepsOnlyTheDefault) {
        throw KQMConvertErrors::unheldDefaultItem(DefinitionsToKQMDefinitions::Component, "convertStructure",
                                                  structureText, field->name(), item.type->representation());
      }
      if (item.type) {
        throw KQMConvertErrors::unheldDefault(
            DefinitionsToKQMDefinitions::Component, "convertStructure", structureText, field->name(),
            "a KQM model holds the value of an " + item.type->representation() +
                " as None, which stands for the empty optional");
      }
    }
    // For a double field, a stored 0.0 gives None with the mark, -0.0 gives its literal with the
    // mark, 1.5 gives its literal without the mark, and no stored default gives None without the
    // mark. The mark is therefore what separates "stored, and equal to the type's default" from
    // "nothing stored".
    fields.push_back(KQMStructureField::make(field->name(), std::move(type),
                                             convertDefaultValue(bitsDefault ? nullptr : stored),
                                             field->documentation(), typeDefault));
  }
  return KQMStructure::make(structure->typeName(), std::move(fields), structure->documentation(),
                            structure->runtimeId);
}

std::shared_ptr<KQMAttachment>
DefinitionsToKQMDefinitionsConverter::convert(const std::shared_ptr<Attachment> &attachment) {
  checkedDefinition(attachment, "convertAttachment");
  // Binds to the member inside the attachment, which the caller keeps alive for the whole call.
  const auto &keyType = checkedDefinition(attachment->keyType, "convertKeyType");
  KQMTypeReferencePtr key;
  // An attachment's key type is the bare concept, club or any-concept, not a TypeKey around it.
  // Every other type code raises unsupportedAttachmentKeyType, so a newly allowed kind needs its
  // own case here.
  switch (keyType->typeCode) {
  case TypeCode::AnyConcept: key = KQMTypeReference::AnyConcept(); break;
  case TypeCode::Club:
    key = KQMTypeReference::make(TypeClub::cast(keyType)->typeName(), KQMTypeReferenceDomain::Club);
    break;
  case TypeCode::Concept:
    key = KQMTypeReference::make(TypeConcept::cast(keyType)->typeName(), KQMTypeReferenceDomain::Concept);
    break;
  default:
    throw KQMConvertErrors::unsupportedAttachmentKeyType(DefinitionsToKQMDefinitions::Component,
                                                         "convertKeyType", keyType->description());
  }
  // A null document type is caught by convertType, whose error names "convertType" and not the
  // attachment.
  return KQMAttachment::make(attachment->typeName, std::move(key), convertType(attachment->documentType),
                             attachment->documentation, attachment->runtimeId);
}

std::shared_ptr<KQMFunctionPool>
DefinitionsToKQMDefinitionsConverter::convert(const std::shared_ptr<const FunctionPool> &pool) {
  checkedDefinition(pool, "convertFunctionPool");
  // The pool keeps its functions in a hash table, whose order would change
  // from one build or run to the next.
  auto sorted = pool->functions();
  std::sort(sorted.begin(), sorted.end(),
            [](const auto &a, const auto &b) { return a->prototype->name < b->prototype->name; });
  std::vector<std::shared_ptr<KQMFunction>> functions;
  functions.reserve(sorted.size());
  for (const auto &function : sorted) {
    functions.push_back(
        KQMFunction::make(convertFunctionPrototype(function->prototype), function->documentation));
  }
  return KQMFunctionPool::make(pool->uuid, pool->name, std::move(functions), pool->documentation);
}

std::shared_ptr<KQMAttachmentFunctionPool>
DefinitionsToKQMDefinitionsConverter::convert(const std::shared_ptr<const AttachmentFunctionPool> &pool) {
  checkedDefinition(pool, "convertAttachmentFunctionPool");
  std::vector<std::shared_ptr<KQMAttachmentFunction>> functions;
  functions.reserve(pool->functions().size());
  // Unlike a function pool, the functions are not sorted: the model follows the order that the
  // pool returns.
  for (const auto &function : pool->functions()) {
    // The pool holds both kinds of function behind a common base, and the dynamic class is what
    // tells them apart: a function that is not an AttachmentMutatingFunction is written as not
    // mutable.
    const bool isMutable = std::dynamic_pointer_cast<const AttachmentMutatingFunction>(function) != nullptr;
    functions.push_back(KQMAttachmentFunction::make(isMutable, convertFunctionPrototype(function->prototype),
                                                    function->documentation));
  }
  return KQMAttachmentFunctionPool::make(pool->uuid, pool->name, std::move(functions), pool->documentation);
}

std::shared_ptr<KQMFunctionPool>
DefinitionsToKQMDefinitionsConverter::convert(const std::shared_ptr<const ServiceRemoteFunctionPool> &pool) {
  checkedDefinition(pool, "convertFunctionPool");
  std::vector<std::shared_ptr<KQMFunction>> functions;
  functions.reserve(pool->functions().size());
  // Remote functions are kept in the order that the remote pool gives and are not sorted by name
  // as those of a local pool are.
  for (const auto &function : pool->functions()) {
    functions.push_back(
        KQMFunction::make(convertFunctionPrototype(function->prototype()), function->documentation()));
  }
  return KQMFunctionPool::make(pool->uuid(), pool->name(), std::move(functions), pool->documentation());
}

std::shared_ptr<KQMAttachmentFunctionPool> DefinitionsToKQMDefinitionsConverter::convert(
    const std::shared_ptr<const ServiceRemoteAttachmentFunctionPool> &pool) {
  checkedDefinition(pool, "convertAttachmentFunctionPool");
  std::vector<std::shared_ptr<KQMAttachmentFunction>> functions;
  functions.reserve(pool->functions().size());
  // Here the function itself reports whether it is mutable; the local overload has to deduce it
  // from the class.
  for (const auto &function : pool->functions()) {
    functions.push_back(KQMAttachmentFunction::make(
        function->isMutable(), convertFunctionPrototype(function->prototype()), function->documentation()));
  }
  return KQMAttachmentFunctionPool::make(pool->uuid(), pool->name(), std::move(functions),
                                         pool->documentation());
}

namespace {
// R must be named by the caller and T is deduced from the items. The call inside takes a single
// pointer and so resolves to an element converter, not back to the vector overloads that use this
// template. Order and count are kept; a null item raises in its element converter, and the partial
// result is dropped.
template <class R, class T>
std::vector<std::shared_ptr<R>> convertAll(const std::vector<std::shared_ptr<T>> &items) {
  std::vector<std::shared_ptr<R>> out;
  out.reserve(items.size());
  for (const auto &item : items) {
    out.push_back(DefinitionsToKQMDefinitionsConverter::convert(item));
  }
  return out;
}
} // namespace

// This and the next four overloads exist so that fillRegistry can pass whole registry lists to
// convert; an empty list gives an empty list.
std::vector<std::shared_ptr<KQMConcept>>
DefinitionsToKQMDefinitionsConverter::convert(const std::vector<std::shared_ptr<TypeConcept>> &concepts) {
  return convertAll<KQMConcept>(concepts);
}
std::vector<std::shared_ptr<KQMClub>>
DefinitionsToKQMDefinitionsConverter::convert(const std::vector<std::shared_ptr<TypeClub>> &clubs) {
  return convertAll<KQMClub>(clubs);
}
std::vector<std::shared_ptr<KQMEnumeration>> DefinitionsToKQMDefinitionsConverter::convert(
    const std::vector<std::shared_ptr<TypeEnumeration>> &enumerations) {
  return convertAll<KQMEnumeration>(enumerations);
}
std::vector<std::shared_ptr<KQMStructure>>
DefinitionsToKQMDefinitionsConverter::convert(const std::vector<std::shared_ptr<TypeStructure>> &structures) {
  return convertAll<KQMStructure>(structures);
}
std::vector<std::shared_ptr<KQMAttachment>>
DefinitionsToKQMDefinitionsConverter::convert(const std::vector<std::shared_ptr<Attachment>> &attachments) {
  return convertAll<KQMAttachment>(attachments);
}

// ---- types, values, prototypes ------------------------------------------------

std::shared_ptr<KQMType>
DefinitionsToKQMDefinitionsConverter::convertType(const std::shared_ptr<Type> &type) {
  // Recurses through containers but stops at named types, which become references. A structure's
  // fields are thus not visited from a field that uses it, and the cost depends on the nesting of
  // the written type alone. A null element type anywhere inside raises the same error as a null
  // argument.
  checkedDefinition(type, "convertType");
  // Vec and mat take a type reference as their element, not just any KQM type. An element that
  // converts to something else is refused, with the error describing the element and not the vec
  // or mat around it.
  const auto element = [](const std::shared_ptr<Type> &t) {
    auto converted = std::dynamic_pointer_cast<KQMTypeReference>(convertType(t));
    if (!converted) {
      throw KQMConvertErrors::unsupportedType(DefinitionsToKQMDefinitions::Component, "convertType",
                                              t->description());
    }
    return converted;
  };
  // Keeps the members' order, which matters for a tuple because its default is written as a list
  // matched by position.
  const auto types = [](const std::vector<std::shared_ptr<Type>> &members) {
    std::vector<KQMTypePtr> out;
    out.reserve(members.size());
    for (const auto &member : members) {
      out.push_back(convertType(member));
    }
    return out;
  };
  // The switch has no default label, so a compiler that warns about unhandled enumerators can
  // point out a new type code. A code without a case falls through to the throw at the end.
  switch (type->typeCode) {
  case TypeCode::Void: return KQMTypeReference::Void();
  case TypeCode::Bool: return KQMTypeReference::Bool();
  case TypeCode::UInt8: return KQMTypeReference::UInt8();
  case TypeCode::UInt16: return KQMTypeReference::UInt16();
  case TypeCode::UInt32: return KQMTypeReference::UInt32();
  case TypeCode::UInt64: return KQMTypeReference::UInt64();
  case TypeCode::Int8: return KQMTypeReference::Int8();
  case TypeCode::Int16: return KQMTypeReference::Int16();
  case TypeCode::Int32: return KQMTypeReference::Int32();
  case TypeCode::Int64: return KQMTypeReference::Int64();
  case TypeCode::Float: return KQMTypeReference::Float();
  case TypeCode::Double: return KQMTypeReference::Double();
  case TypeCode::BlobId: return KQMTypeReference::BlobId();
  case TypeCode::CommitId: return KQMTypeReference::CommitId();
  case TypeCode::UUId: return KQMTypeReference::UUID();
  case TypeCode::String: return KQMTypeReference::String();
  case TypeCode::Blob: return KQMTypeReference::Blob();
  case TypeCode::Vec: {
    const auto vec = std::static_pointer_cast<TypeVec>(type);
    return KQMTypeVec::make(element(vec->elementType), vec->size);
  }
  case TypeCode::Mat: {
    const auto mat = std::static_pointer_cast<TypeMat>(type);
    return KQMTypeMat::make(element(mat->elementType), mat->columns, mat->rows);
  }
  case TypeCode::Tuple: return KQMTypeTuple::make(types(std::static_pointer_cast<TypeTuple>(type)->types));
  case TypeCode::Optional:
    return KQMTypeOptional::make(convertType(std::static_pointer_cast<TypeOptional>(type)->elementType));
  case TypeCode::Vector:
    return KQMTypeVector::make(convertType(std::static_pointer_cast<TypeVector>(type)->elementType));
  case TypeCode::Set:
    return KQMTypeSet::make(convertType(std::static_pointer_cast<TypeSet>(type)->elementType));
  case TypeCode::Map: {
    const auto map = std::static_pointer_cast<TypeMap>(type);
    // Converted in a statement of its own because C++ does not fix the order in which arguments
    // are evaluated. When both types are unsupported, the error is that of the key type.
    auto key = convertType(map->keyType);
    return KQMTypeMap::make(std::move(key), convertType(map->elementType));
  }
  case TypeCode::XArray:
    return KQMTypeXArray::make(convertType(std::static_pointer_cast<TypeXArray>(type)->elementType));
  case TypeCode::Any: return KQMTypeReference::Any();
  case TypeCode::Variant:
    return KQMTypeVariant::make(types(std::static_pointer_cast<TypeVariant>(type)->types));
  case TypeCode::Enumeration:
    return KQMTypeReference::make(std::static_pointer_cast<TypeEnumeration>(type)->typeName(),
                                  KQMTypeReferenceDomain::Enumeration);
  case TypeCode::Structure:
    return KQMTypeReference::make(std::static_pointer_cast<TypeStructure>(type)->typeName(),
                                  KQMTypeReferenceDomain::Structure);
  case TypeCode::Key: {
    // The key's element passes through the general conversion and must come back as a reference.
    // Otherwise the error names "convertTypeKey" and shows the converted form, whereas the vec and
    // mat check describes the source type.
    auto converted = convertType(std::static_pointer_cast<TypeKey>(type)->elementType);
    auto reference = std::dynamic_pointer_cast<KQMTypeReference>(converted);
    if (!reference) {
      throw KQMConvertErrors::unsupportedType(DefinitionsToKQMDefinitions::Component, "convertTypeKey",
                                              converted->representation());
    }
    return KQMTypeKey::make(std::move(reference));
  }
  case TypeCode::Concept:
    return KQMTypeReference::make(std::static_pointer_cast<TypeConcept>(type)->typeName(),
                                  KQMTypeReferenceDomain::Concept);
  case TypeCode::Club:
    return KQMTypeReference::make(std::static_pointer_cast<TypeClub>(type)->typeName(),
                                  KQMTypeReferenceDomain::Club);
  case TypeCode::AnyConcept: return KQMTypeReference::AnyConcept();
  }
  throw KQMConvertErrors::unsupportedType(DefinitionsToKQMDefinitions::Component, "convertType",
                                          type->description());
}

// Accepts a vector value; sets and xarrays arrive here after toVector. An empty vector gives an
// empty list, which differs from None: the first is a stored default without items, the second no
// written value.
std::shared_ptr<KQMLiteral>
DefinitionsToKQMDefinitionsConverter::convertVectorDefaultValue(const std::shared_ptr<const Value> &v) {
  const auto vector = defaultAs<ValueVector>(v);
  std::vector<std::shared_ptr<KQMLiteral>> members;
  members.reserve(vector->size());
  for (uint64_t i = 0; i < vector->size(); ++i) {
    members.push_back(convertDefaultValue(vector->at(i)));
  }
  return KQMLiteralList::make(std::move(members));
}

// Writes a value as nested literals that carry no structure or field names: containers become
// lists matched by position, so reading them back takes the field's type. A map from 1 to "a"
// becomes a list holding the list of 1 and "a". It refuses no value itself; the structure
// converter screens defaults for losses before calling it.
std::shared_ptr<KQMLiteral>
DefinitionsToKQMDefinitionsConverter::convertDefaultValue(const std::shared_ptr<const Value> &v) {
  if (!v) {
    return none();
  }
  using D = KQMLiteralDomain;
  switch (v->typeCode()) {
  case TypeCode::Bool: return value(D::Boolean, defaultAs<ValueBool>(v)->value ? "true" : "false");
  case TypeCode::UInt8:
  case TypeCode::UInt16:
  case TypeCode::UInt32:
  case TypeCode::UInt64:
  case TypeCode::Int8:
  case TypeCode::Int16:
  case TypeCode::Int32:
  // All eight integer widths share the Integer domain; width and sign are known from the field's
  // type and not from the literal.
  case TypeCode::Int64: return value(D::Integer, v->representation());
  case TypeCode::Float: return value(D::Float, KQMLiteralValue::floatText(defaultAs<ValueFloat>(v)->value));
  case TypeCode::Double:
    return value(D::Double, KQMLiteralValue::doubleText(defaultAs<ValueDouble>(v)->value));
  case TypeCode::UUId: return value(D::UUId, defaultAs<ValueUUId>(v)->value.uuidString());
  case TypeCode::String: return value(D::String, defaultAs<ValueString>(v)->value);
  case TypeCode::Vec: {
    const auto vec = defaultAs<ValueVec>(v);
    std::vector<std::shared_ptr<KQMLiteral>> members;
    members.reserve(vec->size());
    for (uint64_t i = 0; i < vec->size(); ++i) {
      members.push_back(convertDefaultValue(vec->at(i)));
    }
    return KQMLiteralList::make(std::move(members));
  }
  case TypeCode::Mat: {
    const auto mat = defaultAs<ValueMat>(v);
    const auto type = std::static_pointer_cast<TypeMat>(mat->type());
    // A mat without rows or columns has one value, its type's default; its
    // columns of nothing would cost as many lists as the count announces.
    if (type->columns == 0 || type->rows == 0) {
      return none();
    }
    // The outer list runs over columns and the inner ones over rows. A mat of 2 columns and 3 rows
    // gives two lists of three literals, the first holding at(0, 0), at(0, 1) and at(0, 2).
    // Swapping the loops would transpose the default.
    std::vector<std::shared_ptr<KQMLiteral>> columns;
    columns.reserve(type->columns);
    for (uint64_t c = 0; c < type->columns; ++c) {
      std::vector<std::shared_ptr<KQMLiteral>> column;
      column.reserve(type->rows);
      for (uint64_t r = 0; r < type->rows; ++r) {
        column.push_back(convertDefaultValue(mat->at(c, r)));
      }
      columns.push_back(KQMLiteralList::make(std::move(column)));
    }
    return KQMLiteralList::make(std::move(columns));
  }
  case TypeCode::Tuple: {
    std::vector<std::shared_ptr<KQMLiteral>> members;
    for (const auto &member : defaultAs<ValueTuple>(v)->members()) {
      members.push_back(convertDefaultValue(member));
    }
    return KQMLiteralList::make(std::move(members));
  }
  case TypeCode::Optional: {
    const auto optional = defaultAs<ValueOptional>(v);
    // The box leaves no trace: an optional holding 5 is written as 5 and an empty one as None.
    // This is why a filled optional whose content is itself written as None is refused before it
    // gets here.
    return optional->isNil() ? none() : convertDefaultValue(optional->unwrap());
  }
  case TypeCode::Vector: return convertVectorDefaultValue(v);
  case TypeCode::Set: return convertVectorDefaultValue(defaultAs<ValueSet>(v)->toVector());
  case TypeCode::Map: {
    const auto items = defaultAs<ValueMap>(v)->items();
    std::vector<std::shared_ptr<KQMLiteral>> pairs;
    pairs.reserve(items->size());
    // Each entry becomes a two-item list, key first, in the order of items(). The two halves must
    // stay in this order, as position alone tells them apart.
    for (uint64_t i = 0; i < items->size(); ++i) {
      const auto item = ValueTuple::cast(items->at(i));
      pairs.push_back(
          KQMLiteralList::make({convertDefaultValue(item->at(0)), convertDefaultValue(item->at(1))}));
    }
    return KQMLiteralList::make(std::move(pairs));
  }
  case TypeCode::XArray: return convertVectorDefaultValue(defaultAs<ValueXArray>(v)->toVector());
  case TypeCode::Enumeration:
    // Writes the bare case name without its enumeration, which the field's type supplies.
    return value(D::EnumerationCase, defaultAs<ValueEnumeration>(v)->enumerationCase->name());
  case TypeCode::Structure: {
    std::vector<std::shared_ptr<KQMLiteral>> members;
    // Values are written without field names, in the order of values(), so the list must be read
    // against the same field order.
    for (const auto &field : defaultAs<ValueStructure>(v)->values()) {
      members.push_back(convertDefaultValue(field));
    }
    return KQMLiteralList::make(std::move(members));
  }
  // Keys, blobs, ids, void, any and variant end here and lose their content. mayHoldUnwrittenItem,
  // unwrittenItem and writesNoneLiteral rely on this, so giving one of these kinds a literal means
  // changing all three.
  default: return none();
  }
}

// Shared by local and remote pools. Parameters keep their order and names, and a null parameter or
// return type raises in convertType. A function returning nothing is expected to carry the Void
// type, not a null pointer.
std::shared_ptr<KQMFunctionPrototype> DefinitionsToKQMDefinitionsConverter::convertFunctionPrototype(
    const std::shared_ptr<FunctionPrototype> &prototype) {
  checkedDefinition(prototype, "convertFunctionPrototype");
  std::vector<KQMFunctionPrototype::Parameter> parameters;
  parameters.reserve(prototype->parameters.size());
  for (const auto &parameter : prototype->parameters) {
    parameters.push_back({parameter.name, convertType(parameter.type)});
  }
  return KQMFunctionPrototype::make(prototype->name, std::move(parameters),
                                    convertType(prototype->returnType));
}

} // namespace Tavik
