#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace Tavik {

class Attachment;
class AttachmentGetting;
class Definitions;
class ValueKey;

// Human-readable names of keys, read from a naming attachment's document: a
// structure with a string field "name", or a string document of an
// attachment named "name". The first naming attachment of a key type in
// registry order names its keys. Immutable once made.
class KeyNamer {
  struct Token {
    explicit Token() = default;
  };

public:
  KeyNamer(Token, std::unordered_map<UUId, std::shared_ptr<Attachment>> namers);

  static std::shared_ptr<KeyNamer> make(const std::shared_ptr<const Definitions> &definitions);

  // The key's own name: nothing without a naming attachment for its key type
  // or without a stored document.
  std::optional<std::string> name(const std::shared_ptr<ValueKey> &key,
                                  const std::shared_ptr<AttachmentGetting> &attachmentGetting) const;
  // The first name found for the instance along its concept line, starting at
  // its actual concept and going up.
  std::optional<std::string> smartName(const std::shared_ptr<ValueKey> &key,
                                       const std::shared_ptr<AttachmentGetting> &attachmentGetting) const;

private:
  std::unordered_map<UUId, std::shared_ptr<Attachment>> _namers;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
