#pragma once

#include <memory>

namespace Tavik {

class Type;

// The blob ids that values refer to.
class BlobIdCollector {
public:
  BlobIdCollector() = delete;

  // Whether a value of the type can hold a blob id: blob_id and any, and every
  // type that contains one through an element, key, member or field type.
  // Keys, concepts, clubs, enumerations, vec and mat never do. Never fails.
  static bool useBlobId(const std::shared_ptr<Type> &type);
};

} // namespace Tavik
