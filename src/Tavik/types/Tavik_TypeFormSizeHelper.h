#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

class Type;

// The sizes of a type's written forms, known before any of it is written.
// A form writes every member type in full wherever it stands, so a type built
// in memory whose members share sub-members (a variant of vector<V> and
// tuple<V, string>, level after level) writes a form that doubles with each
// level, while it holds only a few objects per level. The size of each form
// is worked out once per type object, from its members' sizes, and kept in
// the type; so it costs one step per distinct object, whatever the sharing.
// Sizes saturate at UINT64_MAX. Every writer of a form refuses a type whose
// form passes MaxSize before writing any of it.
class TypeFormSizeHelper {
public:
  TypeFormSizeHelper() = delete;

  enum class Form : uint8_t {
    // Bytes of the binary type form under "StreamBinary"; the other codecs
    // and the stream hasher write at most twice as many.
    Binary = 0,
    // Bytes of the type form as compact JSON text (indent -1). Its BSON
    // document is within a few times of it; an indented text adds the
    // blanks of each line's level.
    Json = 1,
  };

  // Far above what any type written in a schema takes: a schema writes every
  // member of a type out, so its types' forms grow with its text.
  static constexpr uint64_t MaxSize = uint64_t(1) << 26;

  // The bytes a type's form takes outside the forms of its member types.
  using OwnSize = uint64_t (*)(const Type &type);

  // The size of type's form, own sizes given by own, which must give the
  // same number for every type of one form.
  static uint64_t size(const Type &type, Form form, OwnSize own);

  static uint64_t binarySize(const Type &type);

  // TypeErrors::formTooLarge (component, operation) when size, the size of
  // type's form, passes MaxSize.
  static void check(const Type &type, Form form, uint64_t size, const std::string &component,
                    const std::string &operation);
  static void checkBinary(const Type &type, const std::string &component, const std::string &operation) {
    check(type, Form::Binary, binarySize(type), component, operation);
  }
};

} // namespace Tavik
