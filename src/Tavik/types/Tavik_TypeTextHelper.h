#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_NameSpace.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Tavik {

class Type;

// A type's text for an error or a log line, bounded in length. Types that
// share members unfold them in their texts, so a text can be exponentially
// longer than the type's objects (a variant of vector<V> and set<V>, level
// after level); these texts are built piece by piece and stop at MaxLength
// bytes, so their cost is bounded whatever the type. A text no longer than
// MaxLength is the type's own text, whole; a longer one is its first
// MaxLength bytes (never cutting a UTF-8 sequence) followed by Mark.
namespace TypeTextHelper {

constexpr std::size_t MaxLength = 4096;
// Follows a text that was cut.
extern const std::string Mark;

// type.representationIn(nameSpace), bounded; "null" for a null type.
std::string representationIn(const Type *type, const NameSpace &nameSpace);
// type.representation(), bounded.
std::string representation(const Type *type);
// type.descriptionIn(nameSpace), bounded.
std::string descriptionIn(const Type *type, const NameSpace &nameSpace);
// type.description(), bounded.
std::string description(const Type *type);

// A text already built, bounded the same way.
std::string bounded(std::string_view text);

} // namespace TypeTextHelper
} // namespace Tavik
