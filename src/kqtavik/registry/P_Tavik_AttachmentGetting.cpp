// kqtavik.AttachmentGetting: the reading interface of a document store, and
// the reading methods that kqtavik.AttachmentMutating shares with it.

#include "P_TavikCommit.h"

#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGetting.h"
#include "Tavik_AttachmentGettingHelper.h"
#include "Tavik_Definitions.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueWalk.h"
#include "Tavik_ValueWalkLevel.h"
#include "Tavik_ValueXArray.h"

#include <utility>
#include <vector>

P_TAVIK_DEFINE_SHARED(AttachmentGetting, Tavik::AttachmentGetting)

namespace P_TavikCommit {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;

const std::shared_ptr<Tavik::Attachment> &heldAttachment(PyObject *object) {
  return P_TavikShared_Get<Tavik::Attachment>(object);
}

const std::shared_ptr<Tavik::ValueKey> &heldKey(PyObject *object) {
  return P_TavikShared_Get<Tavik::ValueKey>(object);
}

// "O!O!" of an attachment and a key.
bool parseAttachmentKey(PyObject *args, PyObject *kwargs, PyObject *&attachment, PyObject *&key) {
  static const char *kws[] = {"attachment", "key", nullptr};
  return PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                     &attachment, P_Tavik_ValueKey_Type, &key) != 0;
}

PyObject *definitions(Tavik::AttachmentGetting &store) {
  return guard([&] { return P_Tavik_DefinitionsConst_New(store.definitions()); });
}

PyObject *keys(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment", nullptr};
  PyObject *attachment = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                   &attachment)) {
    return nullptr;
  }
  return guard([&] { return P_Tavik_ValueSet_New(store.keys(heldAttachment(attachment))); });
}

PyObject *has(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs) {
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  if (!parseAttachmentKey(args, kwargs, attachment, key)) {
    return nullptr;
  }
  return guard([&] { return PyBool_FromLong(store.has(heldAttachment(attachment), heldKey(key))); });
}

PyObject *get(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs) {
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  if (!parseAttachmentKey(args, kwargs, attachment, key)) {
    return nullptr;
  }
  return guard([&] {
    auto document = store.get(heldAttachment(attachment), heldKey(key));
    sealBlobs(*document);
    return P_TavikWrapper::wrapValue(document);
  });
}

void sealBlobs(const Tavik::Value &value) {
  Tavik::ValueWalk::forEach(value, [](const Tavik::Value &inner) {
    if (inner.code() == Tavik::TypeCode::Blob) {
      inner.markHeld();
    }
  });
}

namespace {

// Whether a blob in value (value itself included) has a writer.
bool reachesWrittenBlob(const Tavik::Value &value) {
  bool written = false;
  Tavik::ValueWalk::forEach(value, [&written](const Tavik::Value &inner) {
    if (inner.code() == Tavik::TypeCode::Blob && static_cast<const Tavik::ValueBlob &>(inner).hasWriters()) {
      written = true;
    }
  });
  return written;
}

// The depth up to which ownBlobs rebuilds a value (it recurses, along the
// paths to blobs with a writer only): as deep as the walks and the writers
// go, so that every value a store can write goes in. A blob with a writer
// deeper still is refused, in a value no store could write anyway.
constexpr uint64_t OwnBlobsDepth = Tavik::ValueWalkLevel::Limit;

std::shared_ptr<Tavik::Value> ownBlobs(const std::shared_ptr<Tavik::Value> &value, uint64_t depth);

// What takes the place of child in a rebuilt value: child itself when no
// blob in it has a writer, else a blob of its own bytes, or a copy of child
// (for a container the rebuilt value shares with the caller) rebuilt.
std::shared_ptr<Tavik::Value> ownChild(const std::shared_ptr<Tavik::Value> &child, bool shared,
                                       uint64_t depth) {
  if (!child || !reachesWrittenBlob(*child)) {
    return child;
  }
  if (child->code() == Tavik::TypeCode::Blob) {
    return Tavik::ValueBlob::make(static_cast<const Tavik::ValueBlob &>(*child).value);
  }
  return ownBlobs(shared ? Tavik::Value::copy(child) : child, depth + 1);
}

// Replaces, in value (a copy of the caller's that no one else holds), every
// blob that a writer reaches with a blob of its own bytes. Value::copy
// shares set elements and map keys with the source: those are replaced by
// rebuilt copies.
std::shared_ptr<Tavik::Value> ownBlobs(const std::shared_ptr<Tavik::Value> &value, uint64_t depth) {
  using Tavik::TypeCode;
  if (depth > OwnBlobsDepth) {
    PyErr_SetString(PyExc_ValueError, "a blob deep in the value is still writable through a BlobArray or a "
                                      "BlobPackRegion, so a store cannot hold it: put in a copy "
                                      "(kqtavik.ValueBlob(bytes(blob))) or drop those views first");
    throw P_TavikPythonError{};
  }
  switch (value->code()) {
  case TypeCode::Optional: {
    auto &box = static_cast<Tavik::ValueOptional &>(*value);
    if (!box.isNil()) {
      box.wrap(ownChild(box.unwrap(), false, depth));
    }
    break;
  }
  case TypeCode::Any: {
    auto &box = static_cast<Tavik::ValueAny &>(*value);
    if (!box.isNil()) {
      box.wrap(ownChild(box.unwrap(), false, depth));
    }
    break;
  }
  case TypeCode::Variant: {
    auto &box = static_cast<Tavik::ValueVariant &>(*value);
    box.wrap(ownChild(box.unwrap(), false, depth));
    break;
  }
  case TypeCode::Tuple: {
    auto &tuple = static_cast<Tavik::ValueTuple &>(*value);
    for (uint64_t i = 0; i < tuple.members().size(); ++i) {
      tuple.set(i, ownChild(tuple.at(i), false, depth));
    }
    break;
  }
  case TypeCode::Structure: {
    auto &structure = static_cast<Tavik::ValueStructure &>(*value);
    const auto &fields = structure.typeStructure()->fields();
    for (size_t i = 0; i < fields.size() && i < structure.values().size(); ++i) {
      // Rebuilt in place only where a blob with a writer is reached: through
      // at(), which gives a field that shares its stored default (sealed, so
      // never reached here) a copy of its own before anything changes it.
      if (!reachesWrittenBlob(*structure.values()[i])) {
        continue;
      }
      auto child = structure.at(fields[i]->name());
      if (auto own = ownChild(child, false, depth); own != child) {
        structure.set(fields[i]->name(), std::move(own));
      }
    }
    break;
  }
  case TypeCode::Vector: {
    auto &vector = static_cast<Tavik::ValueVector &>(*value);
    if (!vector.isPackSized()) {
      for (uint64_t i = 0; i < vector.size(); ++i) {
        if (auto element = vector.at(i), own = ownChild(element, false, depth); own != element) {
          vector.set(i, own);
        }
      }
    }
    break;
  }
  case TypeCode::Map: {
    auto &map = static_cast<Tavik::ValueMap &>(*value);
    std::vector<std::pair<std::shared_ptr<Tavik::Value const>, std::shared_ptr<Tavik::Value const>>> entries(
        map.entries().begin(), map.entries().end());
    for (auto &[key, element] : entries) {
      auto ownKey = ownChild(std::const_pointer_cast<Tavik::Value>(key), true, depth);
      // The map is held to change (reached through at()): its values are its own.
      auto ownElement = ownChild(std::const_pointer_cast<Tavik::Value>(element), false, depth);
      if (ownKey != key) {
        map.remove(key);
        map.set(ownKey, ownElement);
      } else if (ownElement != element) {
        map.set(key, ownElement);
      }
    }
    break;
  }
  case TypeCode::Set: {
    auto &set = static_cast<Tavik::ValueSet &>(*value);
    std::vector<std::shared_ptr<Tavik::Value const>> elements(set.elements().begin(), set.elements().end());
    for (const auto &element : elements) {
      if (auto own = ownChild(std::const_pointer_cast<Tavik::Value>(element), true, depth); own != element) {
        set.remove(element);
        set.add(own);
      }
    }
    break;
  }
  case TypeCode::XArray: {
    auto &xarray = static_cast<Tavik::ValueXArray &>(*value);
    for (auto &[position, element] : xarray.items()) {
      if (auto own = ownChild(element, false, depth); own != element) {
        xarray.set(position, own);
      }
    }
    break;
  }
  default: break;
  }
  return value;
}

} // namespace

namespace {

// Seals every blob in value that no writer reaches, in the one walk that
// tells whether a writer reaches any: a store takes most values in as they
// are, at the cost of a single walk.
bool sealUnwrittenBlobs(const Tavik::Value &value) {
  bool written = false;
  Tavik::ValueWalk::forEach(value, [&written](const Tavik::Value &inner) {
    if (inner.code() == Tavik::TypeCode::Blob) {
      if (static_cast<const Tavik::ValueBlob &>(inner).hasWriters()) {
        written = true;
      } else {
        inner.markHeld();
      }
    }
  });
  return written;
}

} // namespace

std::shared_ptr<Tavik::Value> takeIn(const std::shared_ptr<Tavik::Value const> &value) {
  if (!sealUnwrittenBlobs(*value)) {
    return nullptr;
  }
  // The value is the caller's: the store takes a copy in which each blob a
  // writer reaches has bytes of its own (a blob, immutable, is copied only so).
  auto own = ownChild(std::const_pointer_cast<Tavik::Value>(value), true, 0);
  sealBlobs(*own);
  return own;
}

PyObject *enumerate(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment", "encoded", nullptr};
  PyObject *attachmentObject = nullptr;
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|$p", const_cast<Kwargs>(kws), P_Tavik_Attachment_Type,
                                   &attachmentObject, &encoded)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    const auto &attachment = heldAttachment(attachmentObject);
    std::vector<std::pair<std::shared_ptr<Tavik::ValueKey>, std::shared_ptr<Tavik::Value>>> documents;
    auto keys = store.keys(attachment);
    for (const auto &element : keys->elements()) {
      auto key = Tavik::ValueKey::cast(Tavik::Value::copy(element));
      auto optional = store.get(attachment, key);
      if (!optional->isNil()) {
        sealBlobs(*optional);
        documents.emplace_back(std::move(key), optional->unwrap());
      }
    }
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(documents.size()));
    if (list == nullptr) {
      return nullptr;
    }
    for (size_t i = 0; i < documents.size(); ++i) {
      PyObject *key = P_Tavik_ValueKey_New(documents[i].first);
      PyObject *document =
          key == nullptr ? nullptr : P_TavikWrapper::wrapValueEncoded(documents[i].second, encoded);
      PyObject *pair = document == nullptr ? nullptr : PyTuple_Pack(2, key, document);
      Py_XDECREF(key);
      Py_XDECREF(document);
      if (pair == nullptr) {
        Py_DECREF(list);
        return nullptr;
      }
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), pair);
    }
    return list;
  });
}

PyObject *attachment(Tavik::AttachmentGetting &store, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"attachment_runtime_id", nullptr};
  PyObject *runtimeId = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueUUId_Type,
                                   &runtimeId)) {
    return nullptr;
  }
  return guard([&] {
    return P_Tavik_Attachment_New(
        store.definitions()->checkAttachment(P_TavikShared_Get<Tavik::ValueUUId>(runtimeId)->value));
  });
}

} // namespace P_TavikCommit

namespace P_Tavik_AttachmentGetting {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::AttachmentGetting;

AttachmentGetting &held(PyObject *self) { return *P_TavikShared_Get<AttachmentGetting>(self); }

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

PyObject *tp_m_diff_keys(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"current_attachment_getting", "other_attachment_getting", "attachment",
                              nullptr};
  PyObject *current = nullptr;
  PyObject *other = nullptr;
  PyObject *attachment = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!O!", const_cast<Kwargs>(kws),
                                   P_Tavik_AttachmentGetting_Type, &current, P_Tavik_AttachmentGetting_Type,
                                   &other, P_Tavik_Attachment_Type, &attachment)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto diff = Tavik::AttachmentGettingHelper::diffKeys(P_TavikShared_Get<AttachmentGetting>(current),
                                                         P_TavikShared_Get<AttachmentGetting>(other),
                                                         P_TavikShared_Get<Tavik::Attachment>(attachment));
    PyObject *sets[4] = {P_Tavik_ValueSet_New(diff.addedKeys), P_Tavik_ValueSet_New(diff.removedKeys),
                         P_Tavik_ValueSet_New(diff.differentKeys), P_Tavik_ValueSet_New(diff.sameKeys)};
    PyObject *tuple = nullptr;
    if (sets[0] != nullptr && sets[1] != nullptr && sets[2] != nullptr && sets[3] != nullptr) {
      tuple = PyTuple_Pack(4, sets[0], sets[1], sets[2], sets[3]);
    }
    for (PyObject *set : sets) {
      Py_XDECREF(set);
    }
    return tuple;
  });
}

PyMethodDef tp_methods[] = {
    {"definitions", tp_m_definitions, METH_NOARGS, "definitions($self)\n--\n\nReturn the definitions."},
    {"keys", P_TavikRegistry::function(tp_m_keys), METH_VARARGS | METH_KEYWORDS,
     "keys($self, attachment)\n--\n\nReturn all keys."},
    {"has", P_TavikRegistry::function(tp_m_has), METH_VARARGS | METH_KEYWORDS,
     "has($self, attachment, key)\n--\n\nReturn True if a document is present for the key."},
    {"get", P_TavikRegistry::function(tp_m_get), METH_VARARGS | METH_KEYWORDS,
     "get($self, attachment, key)\n--\n\nReturn an optional<document_type> associated with the key in the\n"
     "attachment."},
    {"enumerate", P_TavikRegistry::function(tp_m_enumerate), METH_VARARGS | METH_KEYWORDS,
     "enumerate($self, attachment, *, encoded=True)\n--\n\nReturn a list of (key, document)."},
    {"attachment", P_TavikRegistry::function(tp_m_attachment), METH_VARARGS | METH_KEYWORDS,
     "attachment($self, attachment_runtime_id)\n--\n\nReturn the attachment or raise."},
    {"diff_keys", P_TavikRegistry::function(tp_m_diff_keys), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "diff_keys(current_attachment_getting, other_attachment_getting, attachment)\n--\n\n"
     "Return the tuple (added_keys, removed_keys, different_keys, same_keys).\n\n"
     "- added_keys: keys present in 'other' and not in 'current'.\n"
     "- removed_keys: keys present in 'current' and not in 'other'.\n"
     "- different_keys: documents present in both but not equal.\n"
     "- same_keys: documents present in both and equal."},
    {nullptr, nullptr, 0, nullptr},
};

P_TavikCommit::RecordType<AttachmentGetting> type("kqtavik.AttachmentGetting",
                                                  "An interface used to retreive a value (aka document)\n"
                                                  "state.\n\nNote: Not directly instantiable.\n",
                                                  tp_methods);

} // namespace P_Tavik_AttachmentGetting

bool P_Tavik_AttachmentGetting_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_AttachmentGetting::type.spec, &P_Tavik_AttachmentGetting_Type);
}
