#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_DefinitionsHelper.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavik {

class Attachment;
class Type;
class TypePrimitive;

namespace DefinitionsCollectionDetail {
template <class T> const TypeName &typeNameOf(const T &entry) { return entry.typeName(); }
// Primitives keep their name in a field.
const TypeName &typeNameOf(const TypePrimitive &entry);
const TypeName &typeNameOf(const Attachment &entry);
} // namespace DefinitionsCollectionDetail

// One kind of entry of a Definitions registry, keyed by runtime id. The label
// (the class name of what it holds) names the kind in "unregistered" errors.
// Every operation takes the component and context its caller reports under.
// Entries are stored through store(), which keeps the index by type name.
template <class T> class CollectionType {
public:
  explicit CollectionType(std::string label) : label(std::move(label)) {}

  std::shared_ptr<T> query(const UUId &runtimeId) const {
    auto found = _byId.find(runtimeId);
    return found == _byId.end() ? nullptr : found->second;
  }

  std::shared_ptr<T> check(const std::string &component, const std::string &context,
                           const UUId &runtimeId) const {
    auto entry = query(runtimeId);
    if (!entry) {
      throw TypeErrors::unregisteredRuntimeId(component, context, runtimeId, label);
    }
    return entry;
  }

  // The first id, in ascending order, without an entry is reported.
  void check(const std::string &component, const std::string &context,
             const std::set<UUId> &runtimeIds) const {
    for (const auto &runtimeId : runtimeIds) {
      check(component, context, runtimeId);
    }
  }

  void checkRuntimeId(const std::string &component, const std::string &context, const UUId &runtimeId,
                      const std::string &kind) const {
    auto found = _byId.find(runtimeId);
    if (found != _byId.end()) {
      throw TypeErrors::alreadyDefinedRuntimeId(component, context, kind, runtimeId,
                                                found->second->representation());
    }
  }

  // differences(entry) says what the definition refused differs in from the
  // entry registered under its name (empty when not known).
  template <class Differences>
  void checkTypeName(const std::string &component, const std::string &context, const TypeName &typeName,
                     const std::string &kind, const Differences &differences) const {
    if (_names.count(typeName) == 0) {
      return;
    }
    std::string text;
    for (const auto &[runtimeId, entry] : entries) {
      if (entry && DefinitionsCollectionDetail::typeNameOf(*entry) == typeName) {
        text = differences(*entry);
        break;
      }
    }
    throw TypeErrors::alreadyDefinedTypeName(component, context, typeName, kind, text);
  }

  void store(const UUId &runtimeId, std::shared_ptr<T> entry) {
    auto &slot = entries[runtimeId];
    if (slot) {
      auto found = _names.find(DefinitionsCollectionDetail::typeNameOf(*slot));
      if (found != _names.end() && --found->second == 0) {
        _names.erase(found);
      }
    }
    if (entry) {
      ++_names[DefinitionsCollectionDetail::typeNameOf(*entry)];
      _byId[runtimeId] = entry;
    } else {
      _byId.erase(runtimeId);
    }
    slot = std::move(entry);
  }

  void queryTypes(const std::string &name, std::vector<std::shared_ptr<Type>> &types) const {
    for (const auto &[runtimeId, entry] : entries) {
      if (entry && DefinitionsCollectionDetail::typeNameOf(*entry).name() == name) {
        types.push_back(entry);
      }
    }
  }

  // Stores, shared, every entry of other whose id has none here.
  void extend(const CollectionType &other, std::set<UUId> &added) {
    for (const auto &[runtimeId, entry] : other.entries) {
      if (entry && !query(runtimeId)) {
        store(runtimeId, entry);
        added.insert(runtimeId);
      }
    }
  }

  // Stores, shared, other's entry of each id; std::out_of_range for one it lacks.
  void insert(const CollectionType &other, const std::set<UUId> &runtimeIds) {
    for (const auto &runtimeId : runtimeIds) {
      store(runtimeId, DefinitionsHelper::at(other.entries, runtimeId));
    }
  }

  // Read only: written through store().
  std::map<UUId, std::shared_ptr<T>> entries;
  std::string label;

private:
  // How many entries bear each type name.
  std::unordered_map<TypeName, uint32_t> _names;
  // The entries that are set, for lookups that do not grow with the registry.
  std::unordered_map<UUId, std::shared_ptr<T>> _byId;
};

// The attachments of a registry, in the same shape.
class CollectionAttachment {
public:
  explicit CollectionAttachment(std::string label) : label(std::move(label)) {}

  std::shared_ptr<Attachment> query(const UUId &runtimeId) const;
  std::shared_ptr<Attachment> check(const std::string &component, const std::string &context,
                                    const UUId &runtimeId) const;
  void checkRuntimeId(const std::string &component, const std::string &context, const UUId &runtimeId,
                      const std::string &kind) const;
  void extend(const CollectionAttachment &other, std::set<UUId> &added);
  void insert(const CollectionAttachment &other, const std::set<UUId> &runtimeIds);
  void store(const UUId &runtimeId, std::shared_ptr<Attachment> entry);
  // The entries that bear the type name, in no particular order.
  std::vector<std::shared_ptr<Attachment>> queryByTypeName(const TypeName &typeName) const;

  // Read only: written through store().
  std::map<UUId, std::shared_ptr<Attachment>> entries;
  std::string label;

private:
  std::unordered_multimap<TypeName, std::shared_ptr<Attachment>> _names;
  // The entries that are set, for lookups that do not grow with the registry.
  std::unordered_map<UUId, std::shared_ptr<Attachment>> _byId;
};

} // namespace Tavik
