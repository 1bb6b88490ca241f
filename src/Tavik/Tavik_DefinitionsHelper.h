#pragma once

#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamReading.h"
#include "Tavik_Type.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

namespace Tavik {

// Small rules shared by the registry, attachments and prototypes.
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

  // How many of count announced items, each at least minBytes long in the
  // stream, a reader may reserve room for: never more than the rest of a
  // decoder's blob can hold, and a modest number for other streams. A false
  // count then fails with the stream's own error as the items run out.
  static uint64_t reservable(StreamReading &stream, uint64_t count, uint64_t minBytes = 1) {
    constexpr uint64_t Unknown = 1024;
    auto *decoder = dynamic_cast<StreamDecoding *>(&stream);
    if (!decoder) {
      return std::min(count, Unknown);
    }
    const uint64_t size = decoder->blob().size();
    const uint64_t offset = decoder->offset();
    const uint64_t remaining = offset < size ? size - offset : 0;
    return std::min(count, remaining / std::max<uint64_t>(minBytes, 1));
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
