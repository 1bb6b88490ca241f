/*
 * Works out which registered user types a set of types, prototypes and attachments depends on, so
 * that Definitions::extract can build a registry of just those. The public collect methods break
 * their argument down to types and pass them to collectType, which dispatches on the type code;
 * its helpers recurse into member types and end by adding runtime ids to the collector's sets.
 * Those sets accumulate over calls, and repeating a type is harmless. checkRegistered and
 * checkRegisteredDefault look types up in a registry they are given and record nothing, so a
 * definition can be verified before anything is stored.
 */
#include "Tavik_DefinitionsCollector.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentFunction.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_Function.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_Lexicon.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_Value.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueWalk.h"

#include <unordered_set>

namespace Tavik {

// Errors from checkRegistered and checkRegisteredDefault carry this name too, whatever registry
// they were given; the operation that called them shows only in the context.
const std::string DefinitionsCollector::Component = "Tavik.DefinitionsCollector";

namespace {

// Takes any pointer that converts to bool, so one helper serves shared pointers to types,
// prototypes, functions and attachments alike.
template <class P> void requireCollected(const P &pointer, const std::string &context) {
  if (!pointer) {
    throw ContainerErrors::unexpectedNullValue(DefinitionsCollector::Component, context);
  }
}
} // namespace

DefinitionsCollector::DefinitionsCollector(Token, std::shared_ptr<Definitions const> definitions)
    : _definitions(std::move(definitions)) {}

// The null check sits here because the constructor stores its argument unchecked and the collect
// helpers dereference _definitions without testing it.
std::shared_ptr<DefinitionsCollector>
DefinitionsCollector::make(std::shared_ptr<Definitions const> definitions) {
  requireCollected(definitions, "make");
  return std::make_shared<DefinitionsCollector>(Token(), std::move(definitions));
}

// A map from key of concept C to vector of structure S goes key first: C and its parents enter
// _concepts, then S enters _structures, followed by whatever S's fields use. Nothing is rolled
// back on an error: ids inserted before the throw stay in the sets.
void DefinitionsCollector::collectType(const std::string &context, const std::shared_ptr<Type> &type) {
  requireCollected(type, context);
  switch (type->typeCode) {
  case TypeCode::Tuple: _collectTypeTuple(context, type); return;
  case TypeCode::Variant: _collectTypeVariant(context, type); return;
  case TypeCode::Optional: _collectTypeOptional(context, type); return;
  case TypeCode::Vector: _collectTypeVector(context, type); return;
  case TypeCode::Set: _collectTypeSet(context, type); return;
  case TypeCode::XArray: _collectTypeXArray(context, type); return;
  case TypeCode::Key: _collectTypeKey(context, type); return;
  case TypeCode::Map: _collectTypeMap(context, type); return;
  case TypeCode::Any: _collectTypeAny(); return;
  case TypeCode::Enumeration: _collectTypeEnumeration(context, type); return;
  case TypeCode::Structure: _collectTypeStructure(context, type); return;
  case TypeCode::Concept: _collectTypeConcept(context, type); return;
  case TypeCode::Club: _collectTypeClub(context, type); return;
  case TypeCode::AnyConcept: _collectTypeAnyConcept(context); return;
  default:
    // Relies on AnyConcept having the highest code of the known types. A type code added after it
    // raises here until it gets a case above; one added before it would be taken for a primitive
    // and pass silently.
    if (static_cast<uint8_t>(type->typeCode) > static_cast<uint8_t>(TypeCode::AnyConcept)) {
      throw PanicErrors::unhandledType(Component, "collectType", type);
    }
    return; // primitives, vec and mat use no user type
  }
}

// Raises for the first unregistered type met; otherwise returns whether the invalid concept occurs
// anywhere in the type. A structure's fields and a club's members are not entered, since being
// registered already vouches for them.
bool DefinitionsCollector::checkRegistered(const Definitions &definitions, const std::string &context,
                                           const std::shared_ptr<Type> &type) {
  bool invalidConcept = false;
  // Members in the order collectType visits them, with an explicit stack.
  std::vector<const std::shared_ptr<Type> *> pending{&type};
  // Pushed last to first because the stack pops from the back: for a tuple of A and B, B is
  // pushed, then A, so A is checked first. The stack holds addresses of pointers inside the
  // enclosing types, which stay valid while the caller's root type is alive.
  const auto pushAll = [&pending](const std::vector<std::shared_ptr<Type>> &types) {
    for (auto member = types.rbegin(); member != types.rend(); ++member) {
      pending.push_back(&*member);
    }
  };
  while (!pending.empty()) {
    const std::shared_ptr<Type> &current = *pending.back();
    pending.pop_back();
    requireCollected(current, context);
    switch (current->typeCode) {
    case TypeCode::Tuple: pushAll(static_cast<const TypeTuple &>(*current).types); break;
    case TypeCode::Variant: pushAll(static_cast<const TypeVariant &>(*current).types); break;
    case TypeCode::Optional:
      pending.push_back(&static_cast<const TypeOptional &>(*current).elementType);
      break;
    case TypeCode::Vector: pending.push_back(&static_cast<const TypeVector &>(*current).elementType); break;
    case TypeCode::Set: pending.push_back(&static_cast<const TypeSet &>(*current).elementType); break;
    case TypeCode::XArray: pending.push_back(&static_cast<const TypeXArray &>(*current).elementType); break;
    case TypeCode::Key: pending.push_back(&static_cast<const TypeKey &>(*current).elementType); break;
    case TypeCode::Map: {
      const auto &map = static_cast<const TypeMap &>(*current);
      // The element goes in first so that the key is popped, and so reported, before it, as in
      // _collectTypeMap.
      pending.push_back(&map.elementType);
      pending.push_back(&map.keyType);
      break;
    }
    case TypeCode::Enumeration:
      if (!definitions.queryEnumeration(current->runtimeId)) {
        throw TypeErrors::unregisteredRuntimeId(Component, context, current->runtimeId, Lexicon::Enumeration);
      }
      break;
    case TypeCode::Structure:
      if (!definitions.queryStructure(current->runtimeId)) {
        throw TypeErrors::unregisteredRuntimeId(Component, context, current->runtimeId, Lexicon::Structure);
      }
      break;
    case TypeCode::Concept:
      if (!definitions.queryConcept(current->runtimeId)) {
        throw TypeErrors::unregisteredRuntimeId(Component, context, current->runtimeId, Lexicon::Concept);
      }
      // The registry answers the nil id with the invalid concept, so the lookup above lets it
      // through. It is reported in the result instead, leaving the caller to decide whether to
      // refuse it.
      invalidConcept = invalidConcept || !current->runtimeId.isValid();
      break;
    case TypeCode::Club:
      if (!definitions.queryClub(current->runtimeId)) {
        throw TypeErrors::unregisteredRuntimeId(Component, context, current->runtimeId, Lexicon::Club);
      }
      break;
    default:
      if (static_cast<uint8_t>(current->typeCode) > static_cast<uint8_t>(TypeCode::AnyConcept)) {
        throw PanicErrors::unhandledType(Component, "collectType", current);
      }
      break; // primitives, vec, mat, any and any_concept name no user type
    }
  }
  return invalidConcept;
}

// Complements checkRegistered, which sees only the declared type: a default can bring in further
// types through the concept of a key or the content of an any. The result tells whether a boxed
// value's type uses the invalid concept.
bool DefinitionsCollector::checkRegisteredDefault(const Definitions &definitions, const std::string &context,
                                                  const Value &defaultValue) {
  bool invalidConcept = false;
  // Boxes often share their type object: each is checked once.
  std::unordered_set<const Type *> checked;
  ValueWalk::forEach(defaultValue, [&](const Value &value) {
    if (value.code() == TypeCode::Key) {
      const auto &concept_ = static_cast<const ValueKey &>(value).typeConcept;
      // A missing concept or the nil id is passed over, and neither affects the result.
      if (concept_ && concept_->runtimeId.isValid() && !definitions.queryConcept(concept_->runtimeId)) {
        throw TypeErrors::unregisteredRuntimeId(Component, context, concept_->runtimeId, Lexicon::Concept);
      }
    } else if (value.code() == TypeCode::Any) {
      // A nil box has no content, hence no type to check.
      if (const auto &box = static_cast<const ValueAny &>(value); !box.isNil()) {
        auto type = box.unwrap()->type();
        if (checked.insert(type.get()).second) {
          // The call must stay on the left of the operator. With the operands swapped, once
          // invalidConcept is true the remaining boxes would be skipped, and an unregistered type
          // in one of them would go unnoticed.
          invalidConcept = checkRegistered(definitions, context, type) || invalidConcept;
        }
      }
    }
  });
  return invalidConcept;
}

// Takes in the field types only; unlike _collectTypeStructure, it does not walk the default
// values.
void DefinitionsCollector::collectTypeStructureDescriptor(
    const std::string &context, const std::shared_ptr<TypeStructureDescriptor> &descriptor) {
  requireCollected(descriptor, context);
  for (const auto &field : descriptor->fields()) {
    collectType(context, field->type());
  }
}

// The order, parameters before the return type, decides only which error surfaces first when
// several types are unregistered.
void DefinitionsCollector::collectPrototype(const std::string &context,
                                            const std::shared_ptr<FunctionPrototype> &prototype) {
  requireCollected(prototype, context);
  for (const auto &parameter : prototype->parameters) {
    collectType(context, parameter.type);
  }
  collectType(context, prototype->returnType);
}

void DefinitionsCollector::collectPrototypes(
    const std::string &context, const std::vector<std::shared_ptr<FunctionPrototype>> &prototypes) {
  for (const auto &prototype : prototypes) {
    collectPrototype(context, prototype);
  }
}

void DefinitionsCollector::collectFunctions(const std::string &context,
                                            const std::vector<std::shared_ptr<Function>> &functions) {
  for (const auto &function : functions) {
    requireCollected(function, context);
    collectPrototype(context, function->prototype);
  }
}

// Only the prototype contributes. _attachments is left alone, so an attachment that must be
// gathered has to go through collectAttachment.
void DefinitionsCollector::collectAttachmentFunctions(
    const std::string &context, const std::vector<std::shared_ptr<AttachmentFunction>> &functions) {
  for (const auto &function : functions) {
    requireCollected(function, context);
    collectPrototype(context, function->prototype);
  }
}

void DefinitionsCollector::collectAttachment(const std::string &context,
                                             const std::shared_ptr<Attachment> &attachment) {
  requireCollected(attachment, context);
  collectType(context, attachment->keyType);
  collectType(context, attachment->documentType);
  // Recorded last, so an attachment whose key or document type was refused never gets into the
  // set.
  _attachments.insert(attachment->runtimeId);
}

void DefinitionsCollector::collectAttachments(const std::string &context,
                                              const std::vector<std::shared_ptr<Attachment>> &attachments) {
  for (const auto &attachment : attachments) {
    collectAttachment(context, attachment);
  }
}

// Shared by tuples and variants; an empty list adds nothing.
void DefinitionsCollector::_collectTypes(const std::string &context,
                                         const std::vector<std::shared_ptr<Type>> &types) {
  for (const auto &member : types) {
    collectType(context, member);
  }
}

void DefinitionsCollector::_collectTypeTuple(const std::string &context, const std::shared_ptr<Type> &type) {
  _collectTypes(context, static_cast<const TypeTuple &>(*type).types);
}

void DefinitionsCollector::_collectTypeVariant(const std::string &context,
                                               const std::shared_ptr<Type> &type) {
  _collectTypes(context, static_cast<const TypeVariant &>(*type).types);
}

void DefinitionsCollector::_collectTypeOptional(const std::string &context,
                                                const std::shared_ptr<Type> &type) {
  collectType(context, static_cast<const TypeOptional &>(*type).elementType);
}

void DefinitionsCollector::_collectTypeVector(const std::string &context, const std::shared_ptr<Type> &type) {
  collectType(context, static_cast<const TypeVector &>(*type).elementType);
}

void DefinitionsCollector::_collectTypeSet(const std::string &context, const std::shared_ptr<Type> &type) {
  collectType(context, static_cast<const TypeSet &>(*type).elementType);
}

void DefinitionsCollector::_collectTypeXArray(const std::string &context, const std::shared_ptr<Type> &type) {
  collectType(context, static_cast<const TypeXArray &>(*type).elementType);
}

// The element goes back through collectType rather than being taken for a concept, so a club or
// any_concept there gets its own handling.
void DefinitionsCollector::_collectTypeKey(const std::string &context, const std::shared_ptr<Type> &type) {
  collectType(context, static_cast<const TypeKey &>(*type).elementType);
}

void DefinitionsCollector::_collectTypeMap(const std::string &context, const std::shared_ptr<Type> &type) {
  const auto &map = static_cast<const TypeMap &>(*type);
  collectType(context, map.keyType);
  collectType(context, map.elementType);
}

// An any can hold a value of whatever type is registered, so the whole registry is needed,
// attachments excepted. It takes no context because it raises no error of its own.
void DefinitionsCollector::_collectTypeAny() {
  if (_hasAny) {
    return;
  }
  // Assigning instead of merging drops no registered id: the registry never removes an entry, so
  // those gathered earlier are in the full sets too. From here on _collectTypeStructure finds
  // these structures present and returns early.
  _concepts = _definitions->conceptRuntimeIds();
  _clubs = _definitions->clubRuntimeIds();
  _enumerations = _definitions->enumerationRuntimeIds();
  _structures = _definitions->structureRuntimeIds();
  _hasAny = true;
}

void DefinitionsCollector::_collectTypeAnyConcept(const std::string &context) {
  if (_hasAnyConcept) {
    return;
  }
  // concepts() lists parents before children, so each climb is short. With A and its child B, A is
  // inserted first; B is then inserted and the climb stops at A.
  for (const auto &concept_ : _definitions->concepts()) {
    _collectTypeConcept(context, concept_);
  }
  // Set only after the loop, so a run cut short by an error is not mistaken for a complete one.
  _hasAnyConcept = true;
}

void DefinitionsCollector::_collectTypeEnumeration(const std::string &context,
                                                   const std::shared_ptr<Type> &type) {
  if (!_definitions->queryEnumeration(type->runtimeId)) {
    throw TypeErrors::unregisteredRuntimeId(Component, context, type->runtimeId, Lexicon::Enumeration);
  }
  // An enumeration uses no other user type, so its id is all there is to record.
  _enumerations.insert(type->runtimeId);
}

void DefinitionsCollector::_collectTypeStructure(const std::string &context,
                                                 const std::shared_ptr<Type> &type) {
  if (!_definitions->queryStructure(type->runtimeId)) {
    throw TypeErrors::unregisteredRuntimeId(Component, context, type->runtimeId, Lexicon::Structure);
  }
  // A registered structure's field types are registered, so a collected one
  // had its fields collected already: the sets would not change.
  if (!_structures.insert(type->runtimeId).second) {
    return;
  }
  for (const auto &field : static_cast<const TypeStructure &>(*type).fields()) {
    collectType(context, field->type());
    // The field type alone may not be enough. For a key of A whose default names an instance of B,
    // a child of A, collectType adds A and this call adds B.
    if (const auto &defaultValue = field->defaultValue()) {
      _collectDefault(context, *defaultValue);
    }
  }
}

void DefinitionsCollector::_collectDefault(const std::string &context, const Value &defaultValue) {
  // A key names its instance's own concept, which may be a descendant of the
  // key type's: the default is written with that concept's id, so the reader
  // needs it registered. The invalid key's nil id is the registry's answer to
  // none and needs nothing.
  ValueWalk::forEach(defaultValue, [&](const Value &value) {
    // Boxes need no case of their own: where collectType met an any in the field type, it has
    // already taken in the whole registry.
    if (value.code() != TypeCode::Key) {
      return;
    }
    const auto &concept_ = static_cast<const ValueKey &>(value).typeConcept;
    if (concept_ && concept_->runtimeId.isValid()) {
      _collectTypeConcept(context, concept_);
    }
  });
}

void DefinitionsCollector::_collectTypeConcept(const std::string &context,
                                               const std::shared_ptr<Type> &type) {
  // Up the parent chain without recursion: chains may be long.
  auto concept_ = std::static_pointer_cast<TypeConcept>(type);
  while (concept_) {
    // Looked up before the insert, so _concepts never receives an id that the registry cannot
    // answer. For a chain C, B, A with B already collected, C is inserted, B is found present and
    // A is not visited again.
    if (!_definitions->queryConcept(concept_->runtimeId)) {
      throw TypeErrors::unregisteredRuntimeId(Component, context, concept_->runtimeId, Lexicon::Concept);
    }
    // A collected concept's parents are collected already.
    if (!_concepts.insert(concept_->runtimeId).second) {
      return;
    }
    concept_ = concept_->parent();
  }
}

void DefinitionsCollector::_collectTypeClub(const std::string &context, const std::shared_ptr<Type> &type) {
  // The object passed in may be another registry's club with the same id but different members,
  // because registries do not share club objects; only its id is used.
  auto club = _definitions->queryClub(type->runtimeId);
  if (!club) {
    throw TypeErrors::unregisteredRuntimeId(Component, context, type->runtimeId, Lexicon::Club);
  }
  // No early return for a club already collected, unlike structures: its members may have grown
  // since, and walking them again picks up the new ones.
  _clubs.insert(type->runtimeId);
  // The registry's own club: its members are the ones an extract will copy.
  for (const auto &member : club->members()) {
    _collectTypeConcept(context, member);
  }
}

} // namespace Tavik
