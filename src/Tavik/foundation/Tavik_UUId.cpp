#include "Tavik_UUId.h"
#include "Tavik_UUIdErrors.h"

#include <uuid/uuid.h>

namespace Tavik {

const std::string UUId::Component = "Tavik.UUId";

namespace {

// uuid_parse reads a C string; the length is checked first so that a longer
// std::string (or one with an embedded NUL) is never taken for its prefix.
std::optional<UUId> parseBytes(const char *text, size_t length) {
  if (length != 36) {
    return std::nullopt;
  }
  UUId::Bytes bytes{};
  if (uuid_parse(text, bytes.data()) != 0) {
    return std::nullopt;
  }
  return UUId(bytes);
}
} // namespace

const UUId &UUId::Invalid() {
  static const UUId invalid = parse("00000000-0000-0000-0000-000000000000");
  return invalid;
}

UUId UUId::create() {
  Bytes bytes{};
  uuid_generate_random(bytes.data());
  return UUId(bytes);
}

UUId UUId::parse(const std::string &text) {
  if (auto uuid = tryParse(text)) {
    return *uuid;
  }
  throw UUIdErrors::fromLiteral(Component, text);
}

UUId UUId::parseStr(const char *text) {
  if (text == nullptr) {
    throw UUIdErrors::fromLiteral(Component, "");
  }
  return parse(std::string(text));
}

std::optional<UUId> UUId::tryParse(const std::string &text) {
  if (text.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return parseBytes(text.c_str(), text.size());
}

std::string UUId::uuidString() const {
  char text[37];
  uuid_unparse_lower(_bytes.data(), text);
  return std::string(text, 36);
}

std::string UUId::curlyBracedGuidString() const { return "{" + uuidString() + "}"; }

} // namespace Tavik
