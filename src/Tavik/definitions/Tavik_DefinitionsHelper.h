#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_StreamReading.h"
#include "Tavik_Type.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tavik {

// Small rules shared by the registry, attachments and prototypes. Internal to
// the definitions classes.
class DefinitionsHelper {
public:
  DefinitionsHelper() = delete;

  // Two types are the same type when they are one object, or have the same
  // type code and the same runtime id.
  static bool isSameType(const std::shared_ptr<Type> &a, const std::shared_ptr<Type> &b) {
    if (a == b) {
      return true;
    }
    if (!a || !b) {
      return false;
    }
    return a->typeCode == b->typeCode && a->runtimeId == b->runtimeId;
  }

  // A text of a registry or prototype read from outside bytes. The writers
  // stop at the first NUL byte, so a text holding one would not write back
  // as read: it raises ContainerErrors::unexpectedNulCharacter, as a string
  // value does.
  static std::string readText(StreamReading &stream, const std::string &component,
                              const std::string &operation) {
    std::string text = stream.readString();
    if (text.find('\0') != std::string::npos) {
      throw ContainerErrors::unexpectedNulCharacter(component, operation);
    }
    return text;
  }

  // std::map::at with the text callers see and match on: libstdc++ words its
  // own message differently.
  template <class K, class V> static const V &at(const std::map<K, V> &map, const K &key) {
    auto found = map.find(key);
    if (found == map.end()) {
      throw std::out_of_range("map::at:  key not found");
    }
    return found->second;
  }
};

} // namespace Tavik
