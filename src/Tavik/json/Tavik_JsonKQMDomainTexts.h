#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_JsonLexicon.h"
#include "Tavik_KQMLiteralDomain.h"
#include "Tavik_KQMTypeReferenceDomain.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tavik {

// The texts of the KQM domains in the JSON form of KQM definitions, in number
// order: the one mapping that the writer and the reader of that form share.
// Texts compare exactly and case-sensitively.
class JsonKQMDomainTexts {
public:
  JsonKQMDomainTexts() = delete;

  // The text of a domain, or null for a number outside the enumeration.
  static const std::string *text(KQMTypeReferenceDomain domain) {
    const auto number = static_cast<uint64_t>(domain);
    return number < ReferenceCount ? references()[number] : nullptr;
  }
  static const std::string *text(KQMLiteralDomain domain) {
    const auto number = static_cast<uint64_t>(domain);
    return number < LiteralCount ? literals()[number] : nullptr;
  }

  static std::optional<KQMTypeReferenceDomain> referenceDomain(const std::string &text) {
    for (uint64_t number = 0; number < ReferenceCount; ++number) {
      if (*references()[number] == text) {
        return static_cast<KQMTypeReferenceDomain>(number);
      }
    }
    return std::nullopt;
  }
  static std::optional<KQMLiteralDomain> literalDomain(const std::string &text) {
    for (uint64_t number = 0; number < LiteralCount; ++number) {
      if (*literals()[number] == text) {
        return static_cast<KQMLiteralDomain>(number);
      }
    }
    return std::nullopt;
  }

private:
  static constexpr uint64_t ReferenceCount = 7;
  static constexpr uint64_t LiteralCount = 8;

  static const std::string *const *references() {
    static const std::string *const table[ReferenceCount] = {
        &JsonLexicon::Any,        &JsonLexicon::Primitive,   &JsonLexicon::Concept,   &JsonLexicon::Club,
        &JsonLexicon::AnyConcept, &JsonLexicon::Enumeration, &JsonLexicon::Structure,
    };
    return table;
  }
  static const std::string *const *literals() {
    static const std::string *const table[LiteralCount] = {
        &JsonLexicon::None,   &JsonLexicon::Boolean, &JsonLexicon::Integer, &JsonLexicon::Float,
        &JsonLexicon::Double, &JsonLexicon::String,  &JsonLexicon::UUId,    &JsonLexicon::EnumerationCase,
    };
    return table;
  }
};

} // namespace Tavik
