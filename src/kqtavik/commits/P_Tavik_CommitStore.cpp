// kqtavik.CommitStore: an application's front of one commit database, with
// dispatched changes, undo and redo, and one observer.
//
// Threads: every call into the core store runs with the interpreter lock
// released, under the store's mutex and then the mutex of its database's
// backend (the one every wrapper of that database takes), both taken only
// while the lock is released, so that a thread waiting for the store never
// holds up one inside it. The observer's bridge takes the lock for its
// callbacks; a dispatched callable runs with the lock and the store's mutex.

#include "P_TavikCommit.h"
#include "P_TavikCommitDatabase.h"
#include "P_TavikCommitStore.h"
#include "P_TavikDecoderContext.h"
#include "P_TavikStreamUnlocked.h"

#include "Tavik_Attachment.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_CommitStore.h"
#include "Tavik_CommitStoreErrors.h"
#include "Tavik_Error.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_Path.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"

#include <cstring>
#include <mutex>
#include <string>

// Exposes the core store to Python, mainly as thin methods with one common path: parse the
// arguments, convert them to core values while the interpreter lock is held, run the core
// operation through onStore, and wrap the result once the lock is back. Templates cover the
// methods that differ just in the member function they call. tp_m_dispatch departs from this path,
// because it runs Python code in the middle of a store operation and so keeps the store's mutex
// from reading the state until the commit or the error notification. The method table binds it all
// to names.
P_TAVIK_DEFINE_SHARED(CommitStore, Tavik::CommitStore)

namespace P_Tavik_CommitStore {

using P_TavikRegistry::guard;
using P_TavikRegistry::Kwargs;
using Tavik::CommitId;
using Tavik::CommitStore;

// Returns a reference into the wrapper, not a new owner, so it is valid as long as self is. The
// interpreter's caller keeps self alive for the length of a method call.
const std::shared_ptr<CommitStore> &held(PyObject *self) { return P_TavikShared_Get<CommitStore>(self); }

// The store's mutex, taken with the interpreter lock released; the caller
// holds the lock again on return.
std::unique_lock<std::recursive_mutex> lockStore(const CommitStore &store) {
  // The lock object is moved out to the caller, so the mutex stays taken after P_TavikUnlocked has
  // returned. It is recursive, which lets the same thread enter onStore again while it holds this
  // lock.
  return P_TavikUnlocked([&store] { return std::unique_lock<std::recursive_mutex>(store.mutex()); });
}

// f() on the store without the interpreter lock, under the store's mutex and
// that of the database the call works on: the one given (use, set_database),
// else the store's own; f touches no Python object.
template <class F>
decltype(auto) onStore(const CommitStore &store, F &&f,
                       const std::shared_ptr<Tavik::CommitDatabase> &given = nullptr) {
  return P_TavikUnlocked([&]() -> decltype(auto) {
    // The store's mutex comes first because the next line reads the store's database, which
    // another thread could replace until then.
    std::lock_guard<std::recursive_mutex> lock(store.mutex());
    // The default null for given selects the store's current database. An operation that brings in
    // a database has to be protected by that one's mutex, as it is not the store's own yet.
    const std::shared_ptr<Tavik::CommitDatabase> &database = given ? given : store.database();
    // A store without a database has no backend mutex to take; f still runs, under the store's
    // mutex alone. This is how hasDatabase can be asked of an empty store.
    if (database == nullptr) {
      return std::forward<F>(f)();
    }
    // The mutex is fetched into a local before f runs, since f may change which database the store
    // has, and the guard must release the mutex it took. On the way out the guards unwind in
    // reverse: database, store, and then the interpreter lock is taken again.
    const auto mutex = P_TavikCommitDatabase::mutexOf(database);
    std::lock_guard<P_TavikCommitDatabase::Mutex> databaseLock(*mutex);
    return std::forward<F>(f)();
  });
}

// Positional and keyword arguments are ignored. The store made here is independent of the
// singleton that m_instance returns, and it starts from CommitStore::make with nothing assigned by
// this function.
PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  return guard([&] { return P_TavikRegistry::allocate<CommitStore>(type, CommitStore::make()); });
}

// Registered as a static method, so there is no self to use. Repeated calls wrap the core
// singleton again; the Python wrapper itself is not what callers should compare by identity.
PyObject *m_instance(PyObject *, PyObject *) {
  return guard([&] { return P_Tavik_CommitStore_New(CommitStore::Instance()); });
}

// ---- the shapes that several methods share ------------------------------------

template <void (CommitStore::*operation)()> PyObject *tp_m_void(PyObject *self, PyObject *) {
  // The member function is a template argument, so each use gives a separate plain C function that
  // can sit in the method table without any stored data. None is built after onStore returns, when
  // the interpreter lock is held again.
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    onStore(store, [&] { (store.*operation)(); });
    Py_RETURN_NONE;
  });
}

template <bool (CommitStore::*query)() const> PyObject *tp_m_bool(PyObject *self, PyObject *) {
  return guard([&]() -> PyObject * {
    const auto &store = *held(self);
    // The query gives a plain C++ bool while the lock is released; the Python bool is made from it
    // afterwards.
    return PyBool_FromLong(onStore(store, [&] { return (store.*query)(); }));
  });
}

template <void (CommitStore::*operation)(const CommitId &)>
PyObject *tp_m_commit_id(PyObject *self, PyObject *args, PyObject *kwargs) {
  // The array must match the format in order and end with a null pointer, which is how the parser
  // finds its length.
  static const char *kws[] = {"commit_id", nullptr};
  PyObject *id = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_ValueCommitId_Type,
                                   &id)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    // Copied out of the Python object now, because the operation runs without the interpreter lock
    // and must not read from the wrapper.
    const CommitId commitId = P_TavikShared_Get<Tavik::ValueCommitId>(id)->value;
    onStore(store, [&] { (store.*operation)(commitId); });
    Py_RETURN_NONE;
  });
}

template <void (CommitStore::*operation)(std::shared_ptr<Tavik::CommitDatabase>)>
PyObject *tp_m_database_argument(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_database", nullptr};
  PyObject *database = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_CommitDatabase_Type,
                                   &database)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    // An owning copy, so the database stays alive on its own account while the interpreter lock is
    // released.
    auto core = P_TavikShared_Get<Tavik::CommitDatabase>(database);
    // core is passed twice: to the operation, and as the database whose mutex onStore locks. It is
    // not moved into the operation, because onStore holds a reference to this same variable.
    onStore(
        store, [&] { (store.*operation)(core); }, core);
    Py_RETURN_NONE;
  });
}

// A core result of the store taken under its mutex, then wrapped (None when empty).
template <class F, class W> PyObject *wrapped(PyObject *self, F &&take, W &&wrap) {
  return guard([&]() -> PyObject * {
    const auto &store = *held(self);
    // auto takes the result by value, so it still stands after the mutexes are released, even if
    // another thread then changes the store. The wrapper is made later because building Python
    // objects needs the interpreter lock.
    auto result = onStore(store, [&] { return take(store); });
    if (!result) {
      Py_RETURN_NONE;
    }
    return wrap(std::move(result));
  });
}

// ---- dispatch -------------------------------------------------------------------

// The pending Python exception, taken and normalised, with its traceback
// attached to its value so that it can be raised again or handed on whole.
struct PendingException {
  // All three are owned references, and each may be null.
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;

  // Fetching clears the interpreter's error indicator, so the object becomes the sole holder of
  // the error and other Python calls can be made meanwhile. Normalising turns a lazily raised type
  // and argument into a real exception instance, which text and the cause of a notification depend
  // on.
  PendingException() {
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value != nullptr && traceback != nullptr) {
      PyException_SetTraceback(value, traceback);
    }
  }
  // Releasing references needs the interpreter lock, so an instance must be destroyed while it is
  // held. After restore the pointers are null and nothing is released here.
  ~PendingException() {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
  }
  PendingException(const PendingException &) = delete;
  PendingException &operator=(const PendingException &) = delete;

  // str() of the value, or "unknown error"; no Python error stays set.
  std::string text() const {
    std::string text = "unknown error";
    if (value != nullptr) {
      // str() can run Python code and fail in turn. A null from it or from the UTF-8 conversion
      // leaves the default text in place, and the error it set is cleared below.
      PyObject *str = PyObject_Str(value);
      const char *utf8 = str ? PyUnicode_AsUTF8(str) : nullptr;
      if (utf8 != nullptr) {
        // The characters belong to str, so they are copied before that object is released.
        text = utf8;
      }
      Py_XDECREF(str);
    }
    PyErr_Clear();
    return text;
  }

  // Sets it as the pending exception again, as it was raised.
  void restore() {
    // PyErr_Restore takes over the three references. The members are then nulled, or the
    // destructor would release them a second time.
    PyErr_Restore(type, value, traceback);
    type = value = traceback = nullptr;
  }
};

// The label as UTF-8 text; false with the Python error set when it cannot be
// encoded or holds a NUL character.
bool labelText(PyObject *label, std::string &text) {
  // The buffer returned belongs to the label object; the assignment at the end gives the caller a
  // copy that no longer depends on it.
  Py_ssize_t size = 0;
  const char *utf8 = PyUnicode_AsUTF8AndSize(label, &size);
  if (utf8 == nullptr) {
    return false;
  }
  // strlen stops at the first NUL while size counts all bytes, so a difference means there is one
  // inside. For a label of "a", NUL, "b" the lengths are 1 and 3. The "s" format of the other
  // dispatch methods refuses such text in the same way.
  if (std::strlen(utf8) != static_cast<size_t>(size)) {
    PyErr_SetString(PyExc_ValueError, "embedded null character");
    return false;
  }
  text.assign(utf8, static_cast<size_t>(size));
  return true;
}

// The callable's arguments: the mutating interface, then args from index 2 on.
PyObject *callArguments(PyObject *mutating, PyObject *args) {
  // The label and the callable drop out and the interface comes in, hence one element fewer.
  // dispatch(label, f, 10, 20) has size 4 and gives a tuple of 3: the interface, then 10 from
  // index 2 at index 1, and 20 from index 3 at index 2. The caller must already have checked that
  // size is at least 2.
  const Py_ssize_t size = PyTuple_GET_SIZE(args);
  PyObject *tuple = PyTuple_New(size - 1);
  if (tuple == nullptr) {
    return nullptr;
  }
  // PyTuple_SET_ITEM takes over a reference, while mutating and the items are borrowed here, so a
  // reference is added for each. Releasing the tuple later gives them all back.
  Py_INCREF(mutating);
  PyTuple_SET_ITEM(tuple, 0, mutating);
  for (Py_ssize_t i = 2; i < size; ++i) {
    PyObject *item = PyTuple_GET_ITEM(args, i);
    Py_INCREF(item);
    PyTuple_SET_ITEM(tuple, i - 1, item);
  }
  return tuple;
}

// Runs the callable on a mutable copy of the work, then commits what it changed, all under one
// hold of the store's mutex. The method returns the callable's own result on success. A failure of
// the callable leaves the store's state as the callable left it, with its recorded mutations
// uncommitted.
PyObject *tp_m_dispatch(PyObject *self, PyObject *args, PyObject *kwargs) {
  // Only positional arguments are counted, so the label and the callable cannot be given by name.
  // Keywords all go to the callable: dispatch(label, f, label=1) calls f with label=1.
  if (PyTuple_GET_SIZE(args) < 2) {
    PyErr_SetString(PyExc_ValueError, "require label and callable arguments.");
    return nullptr;
  }
  PyObject *label = PyTuple_GET_ITEM(args, 0);
  PyObject *callable = PyTuple_GET_ITEM(args, 1);
  if (!PyUnicode_Check(label)) {
    return PyErr_Format(PyExc_TypeError, "the first argument must be a str, got %s.",
                        Py_TYPE(label)->tp_name);
  }
  if (!PyCallable_Check(callable)) {
    return PyErr_Format(PyExc_TypeError, "the second argument must be a callable, got %s.",
                        Py_TYPE(callable)->tp_name);
  }
  // A copy, unlike the references in the other methods, because arbitrary Python code runs below.
  // It is declared outside the guarded body so that the store outlives the mutex lock held in
  // there.
  const std::shared_ptr<CommitStore> store = held(self);
  return guard([&]() -> PyObject * {
    // The whole dispatch is one step of the store: no other thread moves it
    // between the callable's changes and their commit.
    auto lock = lockStore(*store);
    const std::shared_ptr<Tavik::CommitState> state = store->state();
    // Both cases end without calling the callable. hasDatabase picks the more exact message: a
    // database without a current state, or no database at all.
    if (state == nullptr) {
      throw store->hasDatabase()
          ? Tavik::CommitStoreErrors::noState(CommitStore::Component, "commitMutations")
          : Tavik::CommitStoreErrors::noDatabase(CommitStore::Component, "commitMutations");
    }
    // The mutations are gathered in this object, based on the state read above, and not applied to
    // the store until commitMutations receives it.
    const auto mutableState = Tavik::CommitMutableState::make(state);
    P_TavikSRef mutating(P_Tavik_AttachmentMutating_New(mutableState));
    if (!mutating) {
      return nullptr;
    }
    // Borrows mutating, whose own reference stays with the P_TavikSRef. It is still needed after
    // the call, to end the interface.
    PyObject *arguments = callArguments(mutating.get(), args);
    if (arguments == nullptr) {
      return nullptr;
    }
    // Runs with both the interpreter lock and the store's mutex held. The callable may call
    // methods of this same store, since the mutex is recursive and those calls come from the same
    // thread. kwargs may be null, which PyObject_Call accepts.
    PyObject *result = PyObject_Call(callable, arguments, kwargs);
    Py_DECREF(arguments);
    // What the callable kept of its interface changes nothing any more: its
    // changes are the ones committed now, or dropped with its failure.
    P_Tavik_AttachmentMutating_End(mutating.get());
    if (result == nullptr) {
      // The callable's own exception reaches the caller when nobody observes
      // the store, and the observer as the cause of the error otherwise.
      PendingException raised;
      // The exception has been fetched, so the indicator is empty at this point; returning null
      // without restoring it would leave Python with a failure but no error.
      if (store->notifier() == nullptr) {
        raised.restore();
        return nullptr;
      }
      const Tavik::Error error = Tavik::GeneralErrors::basic(CommitStore::Component, raised.text());
      // Declared after raised and therefore ended before it, so the exception value is still owned
      // for as long as the scope may refer to it. The scope has to surround the notification,
      // during which the observer's bridge can look for the cause.
      P_TavikCommitStoreNotifyingBridge::CauseScope cause(raised.value);
      onStore(*store, [&] { store->notifyDispatchError(error); });
      // With an observer the failure has been delivered by the notification, so the caller of
      // dispatch gets None and no exception.
      Py_RETURN_NONE;
    }
    // Converted after the callable has succeeded. A label that cannot be used, such as one with a
    // lone surrogate, ends the dispatch before the commit, so the mutations are dropped and the
    // callable's result is released.
    std::string text;
    if (!labelText(label, text)) {
      Py_DECREF(result);
      return nullptr;
    }
    try {
      // Takes the store's mutex a second time on this thread, which works because it is recursive,
      // and adds the database's mutex. The interpreter lock is released for the commit, yet other
      // threads stay out of the store because the outer lock is still held.
      onStore(*store, [&] { store->commitMutations(text, mutableState); });
    } catch (...) {
      // result is a plain owned pointer that no destructor releases, so it is given back by hand
      // before the exception goes on to guard.
      Py_DECREF(result);
      throw;
    }
    // Ownership passes to the caller; no reference is added or dropped.
    return result;
  });
}

// The arguments that the ready-made document dispatches share, as parsed.
struct DispatchArguments {
  // The pointers are borrowed from the call's arguments, and label points into the text of its str
  // object. They are good for the length of the method call and must not be stored.
  const char *label = nullptr;
  PyObject *attachment = nullptr;
  PyObject *key = nullptr;
  PyObject *value = nullptr;
  // Opens the wrapper without a check of its own, so it may be called only after parsing has
  // verified the type.
  const std::shared_ptr<Tavik::Attachment> &coreAttachment() const {
    return P_TavikCommit::heldAttachment(attachment);
  }
  const std::shared_ptr<Tavik::ValueKey> &coreKey() const { return P_TavikCommit::heldKey(key); }
};

// Commits one document without a Python callable. Everything that touches Python objects, above
// all the conversion of the value, is finished before onStore, so the core call can run without
// the interpreter lock.
PyObject *tp_m_dispatch_set(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"label", "attachment", "key", "value", nullptr};
  DispatchArguments a;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!O!O", const_cast<Kwargs>(kws), &a.label,
                                   P_Tavik_Attachment_Type, &a.attachment, P_Tavik_ValueKey_Type, &a.key,
                                   &a.value)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    const auto &attachment = a.coreAttachment();
    // The attachment decides what type the document must have, so the value is checked against it
    // before the store is involved.
    auto value = P_TavikWrapper::checkValue(a.value, attachment->documentType);
    // Taken in as a mutable state takes it: what the store holds never changes.
    if (auto own = P_TavikCommit::takeIn(value)) {
      value = std::move(own);
    }
    // An std::string of its own, so that no pointer into a Python str is used while the
    // interpreter lock is released.
    const std::string label = a.label;
    const auto &key = a.coreKey();
    onStore(store, [&] { store.dispatchSet(label, attachment, key, value); });
    Py_RETURN_NONE;
  });
}

// Takes a whole document like dispatch_set, but hands it to dispatchDiff, which works with the
// difference to the current one. The value is checked and taken in before the call in the same
// way.
PyObject *tp_m_dispatch_diff(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"label", "attachment", "key", "value", "recursive", nullptr};
  DispatchArguments a;
  // The "p" format writes an int, not a bool, hence the type. It keeps this 0 when the argument is
  // left out, and the "$" in the format makes it keyword-only.
  int recursive = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!O!O|$p", const_cast<Kwargs>(kws), &a.label,
                                   P_Tavik_Attachment_Type, &a.attachment, P_Tavik_ValueKey_Type, &a.key,
                                   &a.value, &recursive)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    const auto &attachment = a.coreAttachment();
    auto value = P_TavikWrapper::checkValue(a.value, attachment->documentType);
    if (auto own = P_TavikCommit::takeIn(value)) {
      value = std::move(own);
    }
    const std::string label = a.label;
    const auto &key = a.coreKey();
    onStore(store, [&] { store.dispatchDiff(label, attachment, key, value, recursive != 0); });
    Py_RETURN_NONE;
  });
}

// Differs from dispatch_set in that the value belongs at a path inside the document, so its
// expected type must be found from the path before it can be checked.
PyObject *tp_m_dispatch_update(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"label", "attachment", "key", "path", "value", nullptr};
  DispatchArguments a;
  PyObject *path = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!O!O!O", const_cast<Kwargs>(kws), &a.label,
                                   P_Tavik_Attachment_Type, &a.attachment, P_Tavik_ValueKey_Type, &a.key,
                                   P_Tavik_PathConst_Type, &path, &a.value)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    const auto &attachment = a.coreAttachment();
    // The path is followed from the document type down, and the result is the type expected at its
    // end. The method name is passed along as the caller of the check.
    const auto &corePath = P_TavikShared_Get<const Tavik::Path>(path);
    // Through an any or a variant the type is not known: only a value wrapper passes.
    const auto type = corePath->checkType("dispatch_update", attachment->documentType);
    std::shared_ptr<Tavik::Value const> value =
        type ? P_TavikWrapper::checkValue(a.value, type) : P_TavikWrapper::unwrapValueOrPyErr(a.value);
    // unwrapValueOrPyErr reports a refused value with null and a Python error set, so null is
    // returned here without raising anything further.
    if (value == nullptr) {
      return nullptr;
    }
    // A null from takeIn means the value is used as it is; otherwise the value it returned
    // replaces the one given.
    if (auto own = P_TavikCommit::takeIn(value)) {
      value = std::move(own);
    }
    const std::string label = a.label;
    const auto &key = a.coreKey();
    onStore(store, [&] { store.dispatchUpdate(label, attachment, key, corePath, value); });
    Py_RETURN_NONE;
  });
}

// One method serves both directions through its flag, and "p" accepts any object by its truth
// value. Unlike enable_commit and disable_commit, it calls the dispatching operation of the store.
PyObject *tp_m_dispatch_enable_commit(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_id", "enabled", nullptr};
  PyObject *id = nullptr;
  int enabled = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!p", const_cast<Kwargs>(kws), P_Tavik_ValueCommitId_Type,
                                   &id, &enabled)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    const CommitId commitId = P_TavikShared_Get<Tavik::ValueCommitId>(id)->value;
    onStore(store, [&] { store.dispatchEnableCommit(commitId, enabled != 0); });
    Py_RETURN_NONE;
  });
}

// ---- state, definitions and the rest ------------------------------------------

PyObject *tp_m_undo_stack_ids(PyObject *self, PyObject *) {
  return guard([&]() -> PyObject * {
    const auto &store = *held(self);
    // Ids and cursor are read in one step under the mutex, so the index fits the list even if
    // another thread undoes or dispatches right afterwards.
    const auto [ids, cursor] = onStore(store, [&] { return store.undoStack().commitIds(); });
    PyObject *list = P_TavikWrapper::wrapVectorOfCommitId(ids);
    if (list == nullptr) {
      return nullptr;
    }
    PyObject *index = P_TavikWrapper::wrapOptionalSize_t(cursor);
    if (index == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    // "N" hands both references over to the new tuple without adding any, so neither is released
    // here. The error paths above have to do it themselves, as the tuple does not exist yet.
    return Py_BuildValue("(NN)", list, index);
  });
}

// Uses checkDatabase, where the has_database method asks hasDatabase: a missing database is meant
// to be an error for this accessor, while the state and notifier accessors give None for an empty
// result.
PyObject *tp_m_database(PyObject *self, PyObject *) {
  return wrapped(
      self, [](const CommitStore &store) { return store.checkDatabase(); }, P_Tavik_CommitDatabase_New);
}

PyObject *tp_m_definitions(PyObject *self, PyObject *) {
  return wrapped(
      self, [](const CommitStore &store) { return store.definitions(); }, P_Tavik_DefinitionsConst_New);
}

PyObject *tp_m_state(PyObject *self, PyObject *) {
  return wrapped(
      self, [](const CommitStore &store) { return store.state(); }, P_Tavik_CommitState_New);
}

PyObject *tp_m_attachment_getting(PyObject *self, PyObject *) {
  return wrapped(
      self, [](const CommitStore &store) { return store.attachmentGetting(); },
      P_Tavik_AttachmentGetting_New);
}

// The object is handed to the caller, who can fill it at leisure and pass it to commit_mutations
// later; the store's mutex is not held in between, unlike in dispatch.
PyObject *tp_m_mutable_state(PyObject *self, PyObject *) {
  return wrapped(
      self, [](const CommitStore &store) { return store.mutableState(); }, P_Tavik_CommitMutableState_New);
}

PyObject *tp_m_notifier(PyObject *self, PyObject *) {
  return wrapped(
      self, [](const CommitStore &store) { return store.notifier(); }, P_Tavik_CommitStoreNotifying_New);
}

PyObject *tp_m_extend_definitions(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"definitions", nullptr};
  PyObject *definitions = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_DefinitionsConst_Type,
                                   &definitions)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    const auto &core = P_TavikShared_Get<const Tavik::Definitions>(definitions);
    // The inner call finishes first, so the info object is wrapped with the interpreter lock held
    // and the mutexes released.
    return P_Tavik_DefinitionsExtendInfo_New(onStore(store, [&] { return store.extendDefinitions(core); }));
  });
}

PyObject *tp_m_set_state(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"commit_state", nullptr};
  PyObject *state = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_CommitState_Type,
                                   &state)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    // A second owner of the state, which is then moved into the store. The wrapper keeps its own
    // share, so the Python object stays usable afterwards.
    auto core = P_TavikShared_Get<Tavik::CommitState>(state);
    onStore(store, [&] { store.setState(std::move(core)); });
    Py_RETURN_NONE;
  });
}

// The type check refuses None, so this method can replace the observer but not remove it.
PyObject *tp_m_set_notifier(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"notifier", nullptr};
  PyObject *notifier = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws),
                                   P_Tavik_CommitStoreNotifying_Type, &notifier)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    auto core = P_TavikShared_Get<Tavik::CommitStoreNotifying>(notifier);
    onStore(store, [&] { store.setNotifier(std::move(core)); });
    Py_RETURN_NONE;
  });
}

// The second half of dispatch without the callable: it commits mutations that Python code gathered
// beforehand, usually in an object from mutable_state. Errors are raised to the caller here and
// not turned into a notification by this method.
PyObject *tp_m_commit_mutations(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"label", "commit_mutable_state", nullptr};
  const char *label = nullptr;
  PyObject *mutableState = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO!", const_cast<Kwargs>(kws), &label,
                                   P_Tavik_CommitMutableState_Type, &mutableState)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    // Copied while the interpreter lock is held, for the same reason as the labels of the dispatch
    // methods.
    const std::string text = label;
    const auto &core = P_TavikShared_Get<Tavik::CommitMutableState>(mutableState);
    onStore(store, [&] { store.commitMutations(text, core); });
    Py_RETURN_NONE;
  });
}

PyObject *tp_m_notify_dispatch_error(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"error", nullptr};
  PyObject *error = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<Kwargs>(kws), P_Tavik_Error_Type, &error)) {
    return nullptr;
  }
  return guard([&]() -> PyObject * {
    auto &store = *held(self);
    // A reference into the error wrapper, which stays valid because the caller's arguments hold
    // that wrapper during the call. No CauseScope is set up here, as there is no Python exception
    // behind the error.
    const Tavik::Error &core = P_TavikCopy_Get<Tavik::Error>(error);
    onStore(store, [&] { store.notifyDispatchError(core); });
    Py_RETURN_NONE;
  });
}

// Builds the doc string by joining adjacent literals, so Name, Signature and Doc must be string
// literals. The "--" line after the signature is the mark by which Python separates it from the
// text; for can_undo this gives "can_undo($self)", the mark, and then the description.
#define P_TAVIK_STORE_METHOD(Name, Function, Flags, Signature, Doc)                                          \
  { Name, P_TavikRegistry::function(Function), Flags, Name Signature "\n--\n\n" Doc }
#define P_TAVIK_STORE_NOARGS(Name, Function, Doc)                                                            \
  P_TAVIK_STORE_METHOD(Name, Function, METH_NOARGS, "($self)", Doc)
#define P_TAVIK_STORE_ARGS(Name, Function, Signature, Doc)                                                   \
  P_TAVIK_STORE_METHOD(Name, Function, METH_VARARGS | METH_KEYWORDS, Signature, Doc)
// Takes a bare identifier and quotes it with #, and ends with a comma of its own. It is written to
// be passed to the notification list macro, which expands it once per notification.
#define P_TAVIK_STORE_NOTIFY(Name, Operation)                                                                \
  P_TAVIK_STORE_NOARGS(#Name, tp_m_void<&CommitStore::Operation>, "Send the notification to the observer."),

// Starts with line breaks because it is joined directly to the end of another doc literal.
#define P_TAVIK_STORE_WARNING                                                                                \
  "\n\nWARNING: It's not a feature!, it's a trick used during interactive\npresentation."

// The Python interface of the store. Template arguments fix the member function behind an entry,
// and the flags must agree with the function's signature: METH_NOARGS for two parameters,
// METH_VARARGS with METH_KEYWORDS for three. No comma follows the notification list, since its
// entries bring their own. The null entry must stay last, and the helper macros are dropped after
// the table.
PyMethodDef tp_methods[] = {
    P_TAVIK_STORE_METHOD("instance", m_instance, METH_NOARGS | METH_STATIC, "()", "Return the singleton."),
    P_TAVIK_STORE_ARGS("dispatch", tp_m_dispatch, "($self, label, callable, *args)",
                       "Call the callable with a new AttachmentMutating over the current state,\n"
                       "followed by args, and commit its mutations under the label.\n"
                       "A failure goes to the observer's notify_dispatch_error, or is raised\n"
                       "when the store has no observer."),
    P_TAVIK_STORE_ARGS("dispatch_set", tp_m_dispatch_set, "($self, label, attachment, key, value)",
                       "Dispatch the set of the document associated with the key."),
    P_TAVIK_STORE_ARGS("dispatch_diff", tp_m_dispatch_diff,
                       "($self, label, attachment, key, value, *, recursive=False)",
                       "Dispatch the mutations of the difference between the value and the\n"
                       "document associated with the key."),
    P_TAVIK_STORE_ARGS("dispatch_update", tp_m_dispatch_update,
                       "($self, label, attachment, key, path, value)",
                       "Dispatch the update of the value located at path in the document\n"
                       "associated with the key."),
    P_TAVIK_STORE_ARGS("dispatch_enable_commit", tp_m_dispatch_enable_commit, "($self, commit_id, enabled)",
                       "Dispatch the enabling or the disabling of the commit."),
    P_TAVIK_STORE_NOARGS("can_undo", tp_m_bool<&CommitStore::canUndo>, "Return True if undo is possible."),
    P_TAVIK_STORE_NOARGS("can_redo", tp_m_bool<&CommitStore::canRedo>, "Return True if redo is possible."),
    P_TAVIK_STORE_NOARGS("undo", tp_m_void<&CommitStore::undo>, "Undo the last dispatch."),
    P_TAVIK_STORE_NOARGS("redo", tp_m_void<&CommitStore::redo>, "Redo the last undone dispatch."),
    P_TAVIK_STORE_NOARGS("undo_stack_ids", tp_m_undo_stack_ids,
                         "Return (commit_ids, index): the ids of the undo history and the index\n"
                         "in commit_ids of the commit in effect, or None at its base."),
    P_TAVIK_STORE_NOARGS("clear_undo_redo", tp_m_void<&CommitStore::clearUndoRedo>, "Clear the undo stack."),
    P_TAVIK_STORE_NOARGS("reset_undo_redo", tp_m_void<&CommitStore::resetUndoRedo>,
                         "Reset the undo stack to the current commit."),
    P_TAVIK_STORE_ARGS("use", tp_m_database_argument<&CommitStore::use>, "($self, commit_database)",
                       "Use the database and its last commit."),
    P_TAVIK_STORE_NOARGS("close", tp_m_void<&CommitStore::close>, "Close the store."),
    P_TAVIK_STORE_NOARGS(
        "reset", tp_m_void<&CommitStore::reset>,
        "Remove all commits except the first one and use the last commit." P_TAVIK_STORE_WARNING),
    P_TAVIK_STORE_ARGS("set_database", tp_m_database_argument<&CommitStore::setDatabase>,
                       "($self, commit_database)", "Assign the database."),
    P_TAVIK_STORE_NOARGS("database", tp_m_database, "Return the database or raise."),
    P_TAVIK_STORE_NOARGS("has_database", tp_m_bool<&CommitStore::hasDatabase>,
                         "Return True if a database is assigned."),
    P_TAVIK_STORE_NOARGS("definitions", tp_m_definitions, "Return the definitions of the database."),
    P_TAVIK_STORE_ARGS("extend_definitions", tp_m_extend_definitions, "($self, definitions)",
                       "Extend the definitions of the database."),
    P_TAVIK_STORE_ARGS("set_state", tp_m_set_state, "($self, commit_state)", "Assign the current state."),
    P_TAVIK_STORE_NOARGS("state", tp_m_state, "Return the current state, or None when the store has none."),
    P_TAVIK_STORE_NOARGS("has_state", tp_m_bool<&CommitStore::hasState>,
                         "Return True if a state is assigned."),
    P_TAVIK_STORE_NOARGS("attachment_getting", tp_m_attachment_getting,
                         "Return the AttachmentGetting interface of the current state."),
    P_TAVIK_STORE_NOARGS("mutable_state", tp_m_mutable_state,
                         "Return a new CommitMutableState over the current state."),
    P_TAVIK_STORE_NOARGS("notifier", tp_m_notifier, "Return the notifier or None."),
    P_TAVIK_STORE_ARGS("set_notifier", tp_m_set_notifier, "($self, notifier)", "Assign the notifier."),
    P_TAVIK_STORE_NOARGS("forward", tp_m_void<&CommitStore::forward>, "Move to the forward commit."),
    P_TAVIK_STORE_NOARGS("reduce_heads", tp_m_void<&CommitStore::reduceHeads>,
                         "Reduce to a single head and move to it."),
    P_TAVIK_STORE_ARGS("use_commit", tp_m_commit_id<&CommitStore::useCommit>, "($self, commit_id)",
                       "Use the state at the commit."),
    P_TAVIK_STORE_ARGS("commit_mutations", tp_m_commit_mutations, "($self, label, commit_mutable_state)",
                       "Commit the mutations and use the new commit."),
    P_TAVIK_STORE_ARGS("disable_commit", tp_m_commit_id<&CommitStore::disableCommit>, "($self, commit_id)",
                       "Disable the commit."),
    P_TAVIK_STORE_ARGS("enable_commit", tp_m_commit_id<&CommitStore::enableCommit>, "($self, commit_id)",
                       "Enable the commit."),
    P_TAVIK_STORE_ARGS("merge_commit", tp_m_commit_id<&CommitStore::mergeCommit>, "($self, commit_id)",
                       "Merge the commit."),
    P_TAVIK_STORE_ARGS("delete_commit", tp_m_commit_id<&CommitStore::deleteCommit>, "($self, commit_id)",
                       "Delete a commit." P_TAVIK_STORE_WARNING),
    P_TAVIK_COMMIT_STORE_NOTIFICATIONS(P_TAVIK_STORE_NOTIFY)
        P_TAVIK_STORE_ARGS("notify_dispatch_error", tp_m_notify_dispatch_error, "($self, error)",
                           "Send the error of a dispatch to the observer."),
    {nullptr, nullptr, 0, nullptr},
};

#undef P_TAVIK_STORE_NOTIFY
#undef P_TAVIK_STORE_WARNING
#undef P_TAVIK_STORE_ARGS
#undef P_TAVIK_STORE_NOARGS
#undef P_TAVIK_STORE_METHOD

const char tp_doc[] = "A high-level application class used to implement the store, dispatch,\n"
                      "undo/redo and notification concepts inspired by the redux approach.\n\n"
                      "The implementation used a Commit database for the persistence layer.";

// The tp_new slot makes the type callable from Python, and the dealloc slot gives up the wrapper's
// share of the store. The store itself lives on while other owners remain, as the singleton does.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<CommitStore>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size has to be that of the wrapper for CommitStore, the same type that tp_new allocates and
// the dealloc slot destroys. The flags leave out subclassing from Python.
PyType_Spec t_spec = {"kqtavik.CommitStore", sizeof(P_TavikShared<CommitStore>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_CommitStore

// Returns what P_TavikType_Add reports, so the module's setup can stop when registration fails.
// Wrappers of this type, including the one m_instance returns, need the type to be registered
// first.
bool P_Tavik_CommitStore_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_CommitStore::t_spec, &P_Tavik_CommitStore_Type);
}
