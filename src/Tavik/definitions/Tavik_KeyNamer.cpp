/*
 * Finds a readable name for a key by way of the attachments whose documents can hold one. make
 * scans the registry once and builds a map from key type to naming attachment; after that a lookup
 * needs only this map and the store passed in. name answers for exactly the key it is given, while
 * smartName calls it for one key of the concept line after another until one has a name.
 */
#include "Tavik_KeyNamer.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGetting.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"

namespace Tavik {

const std::string KeyNamer::Component = "Tavik.KeyNamer";

namespace {

const std::string NameField = "name";

bool isNaming(const Attachment &attachment) {
  const std::shared_ptr<Type> &document = attachment.documentType;
  // A structure is judged by its field alone: without a string field of that name it is refused,
  // even when the attachment itself is called "name".
  if (document->typeCode == TypeCode::Structure) {
    auto field = TypeStructure::cast(document)->query(NameField);
    return field && field->type()->typeCode == TypeCode::String;
  }
  return attachment.typeName.name() == NameField && document->typeCode == TypeCode::String;
}

} // namespace

KeyNamer::KeyNamer(Token, std::unordered_map<UUId, std::shared_ptr<Attachment>> namers)
    : _namers(std::move(namers)) {}

std::shared_ptr<KeyNamer> KeyNamer::make(const std::shared_ptr<const Definitions> &definitions) {
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  std::unordered_map<UUId, std::shared_ptr<Attachment>> namers;
  for (const auto &attachment : definitions->attachments()) {
    if (isNaming(*attachment)) {
      // emplace leaves an existing entry alone, so a later attachment for the same key type cannot
      // displace the first.
      namers.emplace(attachment->keyType->runtimeId, attachment);
    }
  }
  return std::make_shared<KeyNamer>(Token(), std::move(namers));
}

std::optional<std::string> KeyNamer::name(const std::shared_ptr<ValueKey> &key,
                                          const std::shared_ptr<AttachmentGetting> &attachmentGetting) const {
  if (!key || !attachmentGetting) {
    throw ContainerErrors::unexpectedNullValue(Component, "name");
  }
  auto found = _namers.find(key->typeKey->elementType->runtimeId);
  if (found == _namers.end()) {
    return std::nullopt;
  }
  std::shared_ptr<ValueOptional> document = attachmentGetting->get(found->second, key);
  if (document->isNil()) {
    return std::nullopt;
  }
  const std::shared_ptr<Value> &value = document->unwrap();
  // isNaming admits only these two document forms, so a value that is not a structure is a string.
  if (value->typeCode() == TypeCode::Structure) {
    return ValueString::cast(ValueStructure::cast(value)->read(NameField))->value;
  }
  return ValueString::cast(value)->value;
}

std::optional<std::string>
KeyNamer::smartName(const std::shared_ptr<ValueKey> &key,
                    const std::shared_ptr<AttachmentGetting> &attachmentGetting) const {
  if (!key || !attachmentGetting) {
    throw ContainerErrors::unexpectedNullValue(Component, "smartName");
  }
  // ValueKey::keys lists the root concept's key first: walk it backwards, so
  // that the actual concept is asked first and the root last.
  const std::vector<std::shared_ptr<ValueKey>> line = ValueKey::keys(key->toConceptKey());
  for (auto it = line.rbegin(); it != line.rend(); ++it) {
    // An empty name ends the search too, since the optional is tested and not its text.
    if (auto found = name(*it, attachmentGetting)) {
      return found;
    }
  }
  return std::nullopt;
}

} // namespace Tavik
