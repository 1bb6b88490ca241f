#pragma once

#include "Tavik_Cxx20Check.h"

#include <vector>

namespace Tavik {

class Type;

// Works out something that every type object keeps of its own (a cached
// size, a word of facts) for a type and each distinct object below it,
// members first and each object once, with an explicit stack: a member met
// again is known by then, since the stack finishes what lies above before
// what lies below. Shared members therefore cost once, however often the
// unfolded tree would meet them.
class TypeMembersFirstHelper {
public:
  // known(t) answers non-zero once t is worked out; forEachMember(t, f) calls
  // f(member) for each member t's answer depends on; settle(t) works t out
  // from its members, all known by then, and stores the answer in t.
  template <class Known, class ForEachMember, class Settle>
  static void settle(const Type &type, const Known &known, const ForEachMember &forEachMember,
                     const Settle &settle) {
    struct Entry {
      const Type *type;
      bool opened;
    };
    std::vector<Entry> stack{{&type, false}};
    while (!stack.empty()) {
      const Entry top = stack.back();
      if (known(*top.type) != 0) {
        stack.pop_back();
        continue;
      }
      if (!top.opened) {
        stack.back().opened = true;
        forEachMember(*top.type, [&](const Type &member) {
          if (known(member) == 0) {
            stack.push_back({&member, false});
          }
        });
        continue;
      }
      settle(*top.type);
      stack.pop_back();
    }
  }
};

} // namespace Tavik
