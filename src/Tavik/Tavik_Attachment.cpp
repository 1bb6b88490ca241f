/*
 * Builds the immutable definition that ties a document type to a key type, and prints it for
 * messages. The factory checks both types first, then the constructor derives the key, key set and
 * optional document types once, so that readers share them.
 */
#include "Tavik_Attachment.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"

#include <utility>

namespace Tavik {

namespace {
const std::string Component = "Tavik.Attachment";
}

// In the initialisers keyType and documentType name the parameters, which are copied and not moved
// because the derived types still need them; a move would leave those with null.
Attachment::Attachment(Token, TypeName typeName, std::shared_ptr<Type> keyType, std::shared_ptr<Type> documentType,
                       const UUId &runtimeId, std::string documentation)
    : typeName(std::move(typeName)), keyType(keyType), documentType(documentType),
      keysType(TypeSet::make(TypeKey::make(keyType))), optionalDocumentType(TypeOptional::make(documentType)),
      runtimeId(runtimeId), documentation(std::move(documentation)), typeKey(TypeKey::make(keyType)) {}

std::shared_ptr<Attachment> Attachment::make(TypeName typeName, std::shared_ptr<Type> keyType,
                                             std::shared_ptr<Type> documentType, const UUId &runtimeId,
                                             std::string documentation) {
  TypeChecks::requireType(Component, "make", keyType);
  TypeChecks::requireType(Component, "make", documentType);
  // Token is private to the class, so outside code cannot name it to call the public constructor
  // that make_shared requires.
  return std::make_shared<Attachment>(Token{}, std::move(typeName), std::move(keyType), std::move(documentType),
                                      runtimeId, std::move(documentation));
}

std::string Attachment::description() const {
  const NameSpace &own = typeName.nameSpace();
  return Lexicon::Attachment + "<" + keyType->descriptionIn(own) + ", " + documentType->descriptionIn(own) + ">" +
         ":" + typeName.representation();
}

} // namespace Tavik
