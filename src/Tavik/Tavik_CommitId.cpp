/*
 * Turns text into commit ids and holds the shared invalid id; malformed text raises in parse and
 * gives nullopt in tryParse.
 */
#include "Tavik_CommitId.h"

#include "Tavik_Error.h"

namespace Tavik {

namespace {
const std::string Component = "Tavik.CommitId";
}

const CommitId &CommitId::Invalid() {
  static const CommitId invalid = [] {
    CommitId id;
    id.hash(); // filled before the constant is shared
    return id;
  }();
  return invalid;
}

CommitId CommitId::parse(const std::string &text) { return CommitId(DigestIdHelper::parse(Component, text)); }

std::optional<CommitId> CommitId::tryParse(const std::string &text) {
  // Only Error becomes nullopt; other exceptions pass out.
  try {
    return parse(text);
  } catch (const Error &) {
    return std::nullopt;
  }
}

} // namespace Tavik
