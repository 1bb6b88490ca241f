/*
 * Rebuilds a typed key from the two ids of its wire form: the concept id is looked up in the given
 * definitions, the instance id is passed through as it is.
 */
#include "Tavik_Key.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_ValueKey.h"

namespace Tavik {

const std::string Key::Component = "Tavik.Key";

std::shared_ptr<ValueKey> Key::toKey(const std::shared_ptr<TypeKey> &typeKey,
                                     const std::shared_ptr<Definitions const> &definitions) const {
  if (!typeKey || !definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "toKey");
  }
  return ValueKey::make(typeKey, definitions->checkConcept(conceptRuntimeId), instanceId);
}

} // namespace Tavik
