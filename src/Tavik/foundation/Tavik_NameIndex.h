#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tavik {

// Finds the entries of a list by their names, which are unique in the list:
// one by one while the list is short, through an index of positions once it
// is longer, so that the many short lists of a registry keep no index. The
// index holds views of the entries' own names, which never change: it stays
// valid for as long as the list holds its entries, whichever list object
// holds them. T has name().
template <class T> class NameIndex {
public:
  using Entries = std::vector<std::shared_ptr<T>>;

  static constexpr std::size_t ShortList = 8;

  // Indexes a whole list, as a new list of these entries.
  void indexAll(const Entries &entries) {
    _positions.clear();
    if (entries.size() > ShortList) {
      _positions.reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        _positions.emplace(entries[i]->name(), i);
      }
    }
  }

  // After entries took its last entry.
  void added(const Entries &entries) {
    if (entries.size() == ShortList + 1) {
      indexAll(entries);
    } else if (entries.size() > ShortList + 1) {
      _positions.emplace(entries.back()->name(), entries.size() - 1);
    }
  }

  // The position of the entry of that name, or entries.size() when none has it.
  std::size_t find(const Entries &entries, std::string_view name) const {
    if (entries.size() > ShortList) {
      const auto found = _positions.find(name);
      return found == _positions.end() ? entries.size() : found->second;
    }
    // Names are short: their bytes are compared here rather than by a call to
    // the library for each name of the same length.
    const std::size_t size = name.size();
    const char *wanted = name.data();
    for (std::size_t position = 0; position < entries.size(); ++position) {
      const std::string &candidate = entries[position]->name();
      if (candidate.size() != size) {
        continue;
      }
      const char *bytes = candidate.data();
      std::size_t i = 0;
      while (i < size && bytes[i] == wanted[i]) {
        ++i;
      }
      if (i == size) {
        return position;
      }
    }
    return entries.size();
  }

  // The entry of that name, or null.
  const std::shared_ptr<T> *query(const Entries &entries, std::string_view name) const {
    const std::size_t position = find(entries, name);
    return position == entries.size() ? nullptr : &entries[position];
  }

private:
  std::unordered_map<std::string_view, std::size_t> _positions;
};

} // namespace Tavik
