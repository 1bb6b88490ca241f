// kqtavik.AttachmentMutating: the changing interface of a document store.

#include "P_TavikCommit.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentMutating.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitStore.h"
#include "Tavik_CommitStoreErrors.h"
#include "Tavik_Path.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueSet.h"

// Puts a changing document store within reach of Python. Reads go straight to the store the
// wrapper holds, while a change first passes through changing(), then has its Python value
// converted against the document type or the type at a path, and only then reaches the store.
// P_Tavik_AttachmentMutating_End closes a wrapper by swapping its store for an Ended one, so
// Python references kept beyond the dispatch can still read but no longer change anything. The
// changes at a path that take a value share one template, driven by the Change enum and the
// changeInfos table, whose orders must agree.
P_TAVIK_DEFINE_SHARED(AttachmentMutating, Tavik::AttachmentMutating)

namespace P_Tavik_AttachmentMutating {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::AttachmentMutating;

// Returns a plain reference and takes no share in the store. It stays valid when the wrapper is
// ended in the middle of a call, because the Ended store then owns the store it replaced.
AttachmentMutating &held(PyObject *self) { return *P_TavikShared_Get<AttachmentMutating>(self); }

// The store of a wrapper whose dispatch has ended: it reads through the
// store it replaced, which stays alive for a call still inside it, and
// refuses every change.
class Ended final : public AttachmentMutating {
  using Attachment = std::shared_ptr<Tavik::Attachment>;
  using Key = std::shared_ptr<Tavik::ValueKey const>;
  using Path = std::shared_ptr<Tavik::Path const>;
  using Set = std::shared_ptr<Tavik::ValueSet const>;
  using Map = std::shared_ptr<Tavik::ValueMap const>;

public:
  // Takes the pointer by value, so that the caller can move its own share in.
  explicit Ended(std::shared_ptr<AttachmentMutating> store) : _store(std::move(store)) {}

  std::shared_ptr<const Tavik::Definitions> definitions() override { return _store->definitions(); }
  std::shared_ptr<Tavik::ValueSet> keys(const std::shared_ptr<Tavik::Attachment> &attachment) override {
    return _store->keys(attachment);
  }
  bool has(const std::shared_ptr<Tavik::Attachment> &attachment,
           const std::shared_ptr<Tavik::ValueKey const> &key) override {
    return _store->has(attachment, key);
  }
  std::shared_ptr<Tavik::ValueOptional> get(const std::shared_ptr<Tavik::Attachment> &attachment,
                                            const std::shared_ptr<Tavik::ValueKey const> &key) override {
    return _store->get(attachment, key);
  }

  // The Python methods of this type are refused earlier, by changing(). This override and those
  // below it stop code that reaches the store through the C++ interface, such as a mutating
  // function that is handed an ended wrapper. The names given to refuse() are the Python method
  // names, not the C++ ones.
  void set(const Attachment &, const Key &, const std::shared_ptr<Tavik::Value const> &) override {
    refuse("set");
  }
  void diff(const Attachment &, const Key &, const std::shared_ptr<Tavik::Value const> &, bool) override {
    refuse("diff");
  }
  void update(const Attachment &, const Key &, const Path &,
              const std::shared_ptr<Tavik::Value const> &) override {
    refuse("update");
  }
  void unionInSet(const Attachment &, const Key &, const Path &, const Set &) override {
    refuse("union_in_set");
  }
  void subtractInSet(const Attachment &, const Key &, const Path &, const Set &) override {
    refuse("subtract_in_set");
  }
  void unionInMap(const Attachment &, const Key &, const Path &, const Map &) override {
    refuse("union_in_map");
  }
  void subtractInMap(const Attachment &, const Key &, const Path &, const Set &) override {
    refuse("subtract_in_map");
  }
  void updateInMap(const Attachment &, const Key &, const Path &, const Map &) override {
    refuse("update_in_map");
  }
  void insertInXArray(const Attachment &, const Key &, const Path &, const Tavik::UUId &, const Tavik::UUId &,
                      const std::shared_ptr<Tavik::Value const> &) override {
    refuse("insert_in_xarray");
  }
  void updateInXArray(const Attachment &, const Key &, const Path &, const Tavik::UUId &,
                      const std::shared_ptr<Tavik::Value const> &) override {
    refuse("update_in_xarray");
  }
  void removeInXArray(const Attachment &, const Key &, const Path &, const Tavik::UUId &) override {
    refuse("remove_in_xarray");
  }

  // Static and public because changing() calls it without going through an override. It never
  // returns, so the overrides need nothing after it.
  [[noreturn]] static void refuse(const char *change) {
    throw Tavik::CommitStoreErrors::dispatchEnded(Tavik::CommitStore::Component, change);
  }

private:
  // Shares ownership of the replaced store. Dropping this share could destroy the store under a
  // call that still works on a reference from held().
  std::shared_ptr<AttachmentMutating> _store;
};

// The store of self for a change, refused before its value is converted
// once the wrapper's dispatch has ended.
AttachmentMutating &changing(PyObject *self, const char *change) {
  // The reference is fetched once and returned, so a change goes on with the store that was tested
  // here, even if the wrapper's holder is swapped while the value is being converted.
  AttachmentMutating &store = held(self);
  // The pointer form of dynamic_cast gives null for any other store, so the test itself does not
  // throw.
  if (dynamic_cast<Ended *>(&store) != nullptr) {
    Ended::refuse(change);
  }
  return store;
}

// This method and the five reads below use held() and not changing(), which is why they go on
// working after the dispatch has ended: Ended forwards them to the store it replaced.
PyObject *tp_m_definitions(PyObject *self, PyObject *) { return P_TavikCommit::definitions(held(self)); }
PyObject *tp_m_keys(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommit::keys(held(self), args, kwargs);
}
PyObject *tp_m_has(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommit::has(held(self), args, kwargs);
}
PyObject *tp_m_get(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommit::get(held(self), args, kwargs);
}
PyObject *tp_m_enumerate(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommit::enumerate(held(self), args, kwargs);
}
PyObject *tp_m_attachment(PyObject *self, PyObject *args, PyObject *kwargs) {
  return P_TavikCommit::attachment(held(self), args, kwargs);
}

// Replaces the whole document of a key. The value is parsed as a plain object, because its check
// needs the attachment's document type, which is known only once the arguments are parsed. The
// parsed pointers are borrowed from the call's arguments, so nothing is released on any way out.
PyObject *tp_m_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment", "key", "value", nullptr};
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                   &attachment, P_Tavik_ValueKey_Type, &key, &value)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    // Must come before checkValue, so that an ended wrapper reports the end of its dispatch and
    // not a fault in the value. It can throw, hence its place inside the callable given to guard.
    AttachmentMutating &store = changing(self, "set");
    const auto &core = P_TavikCommit::heldAttachment(attachment);
    std::shared_ptr<Tavik::Value const> converted = P_TavikWrapper::checkValue(value, core->documentType);
    // When takeIn gives a value back, that one is recorded in place of the converted one; when it
    // gives null, the converted value stays as it is.
    if (auto own = P_TavikCommit::takeIn(converted)) {
      converted = std::move(own);
    }
    // A mutable state records a value converted from Python objects as it is:
    // nothing else holds it.
    if (auto *state = dynamic_cast<Tavik::CommitMutableState *>(&store)) {
      // The value is moved away here, so converted must not be read after this call. The other
      // branch passes it on without giving it up.
      state->setTaking(core, P_TavikCommit::heldKey(key), std::move(converted));
    } else {
      store.set(core, P_TavikCommit::heldKey(key), converted);
    }
    Py_RETURN_NONE;
  });
}

// Follows the same path as set: refuse, convert against the document type, take in, hand over. It
// has no separate case for a mutable state, and the comparison with the current document is left
// to the store.
PyObject *tp_m_diff(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment", "key", "value", "recursive", nullptr};
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  PyObject *value = nullptr;
  // Must be an int and not a bool, since the "p" format writes a whole C int. The "$" before it
  // makes recursive keyword-only, and 0 remains when it is left out.
  int recursive = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O|$p", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                   &attachment, P_Tavik_ValueKey_Type, &key, &value, &recursive)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    AttachmentMutating &store = changing(self, "diff");
    const auto &core = P_TavikCommit::heldAttachment(attachment);
    auto converted = P_TavikWrapper::checkValue(value, core->documentType);
    if (auto own = P_TavikCommit::takeIn(converted)) {
      converted = std::move(own);
    }
    store.diff(core, P_TavikCommit::heldKey(key), converted, recursive != 0);
    Py_RETURN_NONE;
  });
}

// The changes at a path that take a value, in the order of their methods.
enum class Change {
  Update,
  UnionInSet,
  SubtractInSet,
  UnionInMap,
  SubtractInMap,
  UpdateInMap,
  InsertInXArray,
  UpdateInXArray
};

// What tp_m_change must know about a change at compile time: its Python name, used for refusals
// and for the path's type check, and how many position identifiers stand between path and value.
struct ChangeInfo {
  const char *name;
  int positions;
};

// Indexed by Change. InsertInXArray is the seventh enumerator, so its index is 6, and entry 6 is
// {"insert_in_xarray", 2}: before_position and new_position. An entry out of place would give a
// method the wrong keywords and the wrong name in its errors.
constexpr ChangeInfo changeInfos[] = {
    {"update", 0},          {"union_in_set", 0},  {"subtract_in_set", 0},  {"union_in_map", 0},
    {"subtract_in_map", 0}, {"update_in_map", 0}, {"insert_in_xarray", 2}, {"update_in_xarray", 1},
};

// The value converted against the type at the path that the change needs;
// null with the Python error set when the type is unknown and the value is
// no value wrapper.
std::shared_ptr<Tavik::Value> convert(Change change, const std::shared_ptr<Tavik::Type> &type,
                                      PyObject *value) {
  // Without a type there is nothing to convert Python objects against, so the value must already
  // be a value wrapper. It is only narrowed to the kind of container that the change takes.
  if (type == nullptr) {
    auto core = P_TavikWrapper::unwrapValueOrPyErr(value);
    if (core == nullptr) {
      return nullptr;
    }
    switch (change) {
    case Change::UnionInSet:
    case Change::SubtractInSet:
    // Subtracting from a map takes a set, the keys to remove, and so it is grouped with the set
    // changes and not with the map ones.
    case Change::SubtractInMap: return Tavik::ValueSet::cast(core);
    case Change::UnionInMap:
    case Change::UpdateInMap: return Tavik::ValueMap::cast(core);
    // Reached by Update and the two xarray changes, whose value may be of any kind here.
    default: return core;
    }
  }
  switch (change) {
  case Change::UnionInSet:
  case Change::SubtractInSet: return P_TavikWrapper::checkSet(value, Tavik::TypeSet::cast(type));
  case Change::UnionInMap:
  case Change::UpdateInMap: return P_TavikWrapper::checkMap(value, Tavik::TypeMap::cast(type));
  // No set type exists at the path, so one is made from the key type of the map. For a map from
  // string to int64, the value is checked as a set of strings.
  case Change::SubtractInMap:
    return P_TavikWrapper::checkSet(value, Tavik::TypeSet::make(Tavik::TypeMap::cast(type)->keyType));
  case Change::InsertInXArray:
  case Change::UpdateInXArray:
    // The path leads to the xarray as a whole, while the value is a single element, hence the
    // check against the element type.
    return P_TavikWrapper::checkValue(value, Tavik::TypeXArray::cast(type)->elementType);
  // Only Update comes here: its value replaces what lies at the path, so it is checked against
  // that very type.
  default: return P_TavikWrapper::checkValue(value, type);
  }
}

// The Python method for one Change. C is a template argument, so the keyword list and the parse
// format are picked at compile time, and each instance has the plain signature that a method table
// needs. The steps after parsing are the same for every change up to the final switch.
template <Change C> PyObject *tp_m_change(PyObject *self, PyObject *args, PyObject *kwargs) {
  constexpr ChangeInfo info = changeInfos[static_cast<int>(C)];
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  PyObject *path = nullptr;
  PyObject *first = nullptr;
  PyObject *second = nullptr;
  PyObject *value = nullptr;
  bool parsed = false;
  // The format, the keyword list and the output pointers must agree in number and order within
  // each branch. A position is parsed as a kqtavik UUId value, and first and second stay null
  // where the change has no such argument.
  if constexpr (info.positions == 0) {
    static const char *kws[] = {"attachment", "key", "path", "value", nullptr};
    parsed = PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O!O", const_cast<Kwargs>(kws),
                                         P_Tavik_Attachment_Type, &attachment, P_Tavik_ValueKey_Type, &key,
                                         P_Tavik_PathConst_Type, &path, &value);
  } else if constexpr (info.positions == 1) {
    static const char *kws[] = {"attachment", "key", "path", "position", "value", nullptr};
    parsed = PyArg_ParseTupleAndKeywords(
        args, kwargs, "O!O!O!O!O", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type, &attachment,
        P_Tavik_ValueKey_Type, &key, P_Tavik_PathConst_Type, &path, P_Tavik_ValueUUId_Type, &first, &value);
  } else {
    static const char *kws[] = {"attachment",   "key",   "path", "before_position",
                                "new_position", "value", nullptr};
    parsed = PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O!O!O!O", const_cast<Kwargs>(kws),
                                         P_Tavik_Attachment_Type, &attachment, P_Tavik_ValueKey_Type, &key,
                                         P_Tavik_PathConst_Type, &path, P_Tavik_ValueUUId_Type, &first,
                                         P_Tavik_ValueUUId_Type, &second, &value);
  }
  if (!parsed) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    // As in set, the refusal comes before any conversion.
    auto &store = changing(self, info.name);
    const auto &core = P_TavikCommit::heldAttachment(attachment);
    const auto &coreKey = P_TavikCommit::heldKey(key);
    const auto &corePath = P_TavikShared_Get<const Tavik::Path>(path);
    // The path is resolved against the document type first, under the name of the change, and its
    // result decides how the value is read. A null result selects the untyped branch of convert().
    auto converted = convert(C, corePath->checkType(info.name, core->documentType), value);
    // The Python error is already set by the unwrapping in convert(), so null is returned without
    // raising another, and the store has not been touched.
    if (converted == nullptr) {
      return nullptr;
    }
    if (auto own = P_TavikCommit::takeIn(converted)) {
      converted = std::move(own);
    }
    // convert() returns the general value type, so the set and map changes cast back to the
    // container they asked for. C is a constant, so one case applies in each instance.
    switch (C) {
    case Change::Update: store.update(core, coreKey, corePath, converted); break;
    case Change::UnionInSet:
      store.unionInSet(core, coreKey, corePath, Tavik::ValueSet::cast(converted));
      break;
    case Change::SubtractInSet:
      store.subtractInSet(core, coreKey, corePath, Tavik::ValueSet::cast(converted));
      break;
    case Change::UnionInMap:
      store.unionInMap(core, coreKey, corePath, Tavik::ValueMap::cast(converted));
      break;
    case Change::SubtractInMap:
      store.subtractInMap(core, coreKey, corePath, Tavik::ValueSet::cast(converted));
      break;
    case Change::UpdateInMap:
      store.updateInMap(core, coreKey, corePath, Tavik::ValueMap::cast(converted));
      break;
    case Change::InsertInXArray:
      // The order matters: first is before_position, the existing place, and second is
      // new_position, the identifier of the place being created.
      store.insertInXArray(core, coreKey, corePath, P_TavikShared_Get<Tavik::ValueUUId>(first)->value,
                           P_TavikShared_Get<Tavik::ValueUUId>(second)->value, converted);
      break;
    case Change::UpdateInXArray:
      store.updateInXArray(core, coreKey, corePath, P_TavikShared_Get<Tavik::ValueUUId>(first)->value,
                           converted);
      break;
    }
    Py_RETURN_NONE;
  });
}

// Stands apart from tp_m_change because it takes no value: nothing is converted or taken in, and
// the path is passed on without a type check here.
PyObject *tp_m_remove_in_xarray(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment", "key", "path", "position", nullptr};
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  PyObject *path = nullptr;
  PyObject *position = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O!O!", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                   &attachment, P_Tavik_ValueKey_Type, &key, P_Tavik_PathConst_Type, &path,
                                   P_Tavik_ValueUUId_Type, &position)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    // Called inside the guarded callable like the other changes, since it throws for an ended
    // wrapper.
    changing(self, "remove_in_xarray")
        .removeInXArray(P_TavikCommit::heldAttachment(attachment), P_TavikCommit::heldKey(key),
                        P_TavikShared_Get<const Tavik::Path>(path),
                        P_TavikShared_Get<Tavik::ValueUUId>(position)->value);
    Py_RETURN_NONE;
  });
}

// Builds one table row. Name, Signature and Doc must be string literals, as they are joined at
// compile time: "update" with "value" begins "update($self, attachment, key, path, value)". Python
// takes the text before the "--" line as the method's signature. Name is written apart from
// changeInfos, so renaming a change means editing both.
#define P_TAVIK_MUTATING_CHANGE(Name, C, Signature, Doc)                                                     \
  {                                                                                                          \
    Name, P_TavikRegistry::function(tp_m_change<Change::C>), METH_VARARGS | METH_KEYWORDS,                   \
        Name "($self, attachment, key, path, " Signature ")\n--\n\n" Doc                                     \
  }

// The table must end with the row of nulls, which is how Python finds its end. Rows whose function
// takes keywords go through P_TavikRegistry::function, because their C signature has three
// parameters and the table's field is declared with two.
PyMethodDef tp_methods[] = {
    {"definitions", tp_m_definitions, METH_NOARGS, "definitions($self)\n--\n\nReturn the definition."},
    {"keys", P_TavikRegistry::function(tp_m_keys), METH_VARARGS | METH_KEYWORDS,
     "keys($self, attachment)\n--\n\nReturn all keys."},
    {"has", P_TavikRegistry::function(tp_m_has), METH_VARARGS | METH_KEYWORDS,
     "has($self, attachment, key)\n--\n\nReturn True if a document is associated with the key."},
    {"get", P_TavikRegistry::function(tp_m_get), METH_VARARGS | METH_KEYWORDS,
     "get($self, attachment, key)\n--\n\nReturn an optional<document_type> associated with the key."},
    {"enumerate", P_TavikRegistry::function(tp_m_enumerate), METH_VARARGS | METH_KEYWORDS,
     "enumerate($self, attachment, *, encoded=True)\n--\n\nReturn the list (key, document)."},
    {"attachment", P_TavikRegistry::function(tp_m_attachment), METH_VARARGS | METH_KEYWORDS,
     "attachment($self, attachment_runtime_id)\n--\n\nReturn the attachment or raise."},
    {"set", P_TavikRegistry::function(tp_m_set), METH_VARARGS | METH_KEYWORDS,
     "set($self, attachment, key, value)\n--\n\nAssociate the document with the key."},
    {"diff", P_TavikRegistry::function(tp_m_diff), METH_VARARGS | METH_KEYWORDS,
     "diff($self, attachment, key, value, *, recursive=False)\n--\n\n"
     "Applies the mutation opcodes from the calculation of the difference\n"
     "between the value passed in parameter and the current value in the state.\n"
     "If recursive is True, the difference is recursively computed by structure's\n"
     "field."},
    P_TAVIK_MUTATING_CHANGE("update", Update, "value",
                            "Update the value located at path in the document associated with the key."),
    P_TAVIK_MUTATING_CHANGE("union_in_set", UnionInSet, "value",
                            "Form the union between the set at path in the document associated\n"
                            "with key and the value."),
    P_TAVIK_MUTATING_CHANGE("subtract_in_set", SubtractInSet, "value",
                            "Form the subtraction between the set at path in the document associated\n"
                            "with the key and the value."),
    P_TAVIK_MUTATING_CHANGE("union_in_map", UnionInMap, "value",
                            "Form the union between the map located at path in the document\n"
                            "associated with the key and the value."),
    P_TAVIK_MUTATING_CHANGE("subtract_in_map", SubtractInMap, "value",
                            "Form the subtraction between the map located at path in the document\n"
                            "associated with the key and the value."),
    P_TAVIK_MUTATING_CHANGE("update_in_map", UpdateInMap, "value",
                            "Form the update between the map located at path in the document\n"
                            "associated with the key and the value."),
    P_TAVIK_MUTATING_CHANGE("insert_in_xarray", InsertInXArray, "before_position, new_position, value",
                            "Insert a value by creating a new_position before before_position."),
    P_TAVIK_MUTATING_CHANGE("update_in_xarray", UpdateInXArray, "position, value",
                            "Update the value at position."),
    {"remove_in_xarray", P_TavikRegistry::function(tp_m_remove_in_xarray), METH_VARARGS | METH_KEYWORDS,
     "remove_in_xarray($self, attachment, key, path, position)\n--\n\nRemove the position."},
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_MUTATING_CHANGE

// Must stay alive with static storage, as its spec refers to the method table and is handed over
// by address below.
P_TavikCommit::RecordType<AttachmentMutating> type(
    "kqtavik.AttachmentMutating",
    "An interface used to express fine-grained mutations of a value.\n\nNote: Not directly instantiable.\n",
    tp_methods);

} // namespace P_Tavik_AttachmentMutating

bool P_Tavik_AttachmentMutating_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_AttachmentMutating::type.spec, &P_Tavik_AttachmentMutating_Type);
}

// Ends the dispatch of a wrapper. The argument must be an AttachmentMutating wrapper, since the
// cast checks nothing. The Python object stays the same and only its holder changes, so every
// reference Python kept to it sees the end at once.
void P_Tavik_AttachmentMutating_End(PyObject *mutating) {
  auto &holder = *reinterpret_cast<P_TavikShared<Tavik::AttachmentMutating> *>(mutating)->holder;
  // Makes a second call harmless: without the test, an Ended store would be wrapped in another,
  // adding a layer to each read.
  if (dynamic_cast<P_Tavik_AttachmentMutating::Ended *>(holder.get()) == nullptr) {
    holder = std::make_shared<P_Tavik_AttachmentMutating::Ended>(std::move(holder));
  }
}
