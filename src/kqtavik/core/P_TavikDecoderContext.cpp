/*
 * Keeps the state one conversion carries down through nested Python data: path components,
 * remembered refusals and the items taken from iterators. P_TavikDecoderTryMembers drives the last
 * two: it marks the log of iterators read, lets a member decode, and on failure rewinds that log
 * and the defaults budget before the next member. Refusals and taken iterators are held by
 * reference until the context is destroyed, so addresses used as keys cannot be reused meanwhile.
 * The level functions bound recursion per thread, independently of any context.
 */
#include "P_TavikDecoderContext.h"

#include "P_TavikDecoderErrors.h"
#include "P_TavikError.h"

#include "Tavik_TypeVariant.h"
#include "Tavik_UnwindHelper.h"
#include "Tavik_ValueVariant.h"

#include "Tavik_TypeTextHelper.h"
#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>

struct P_TavikDecoderContext::Refusals {
  // The level is part of the key, so an object refused at level 3 is still tried against the same
  // type at level 4.
  std::set<std::tuple<const PyObject *, const Tavik::Type *, size_t>> known;
  // A remembered object is kept alive, so that its address names it alone.
  std::vector<PyObject *> held;
  std::vector<std::shared_ptr<Tavik::Type>> heldTypes;
};

// One-shot iterables in the order first taken, each with its items and
// whether the attempts still open have read it; an index by address finds
// them, which stays unique while the entry holds the iterable.
struct P_TavikDecoderContext::Taken {
  struct Entry {
    PyObject *iterable;
    PyObject *items;
    bool read;
  };
  std::vector<Entry> entries;
  // Maps to a position in entries, not a pointer, because push_back may move the entries.
  std::unordered_map<const PyObject *, size_t> index;
};

// Drops Python references, so the thread destroying the context must hold the GIL.
P_TavikDecoderContext::~P_TavikDecoderContext() {
  if (_taken) {
    for (const auto &entry : _taken->entries) {
      Py_DECREF(entry.iterable);
      Py_DECREF(entry.items);
    }
    delete _taken;
  }
  if (_refusals) {
    for (PyObject *object : _refusals->held) {
      Py_DECREF(object);
    }
    delete _refusals;
  }
}

bool P_TavikDecoderContext::isKnownRefusal(PyObject *object, const Tavik::Type *type) const {
  return _refusals && _refusals->known.count({object, type, _level}) != 0;
}

void P_TavikDecoderContext::noteRefusal(PyObject *object, const std::shared_ptr<Tavik::Type> &type) {
  if (_refusals == nullptr) {
    _refusals = new Refusals();
  }
  // Only a new key takes a reference, which keeps held at one entry per key and matches the single
  // release in the destructor.
  if (_refusals->known.emplace(object, type.get(), _level).second) {
    Py_INCREF(object);
    _refusals->held.push_back(object);
    _refusals->heldTypes.push_back(type);
  }
}

PyObject *P_TavikDecoderContext::takeItems(PyObject *object) {
  if (!PyIter_Check(object)) {
    return PySequence_List(object);
  }
  if (_taken != nullptr) {
    auto found = _taken->index.find(object);
    if (found != _taken->index.end()) {
      Taken::Entry &entry = _taken->entries[found->second];
      // Read already on this road: an iterator yields its items once.
      if (entry.read) {
        return PyList_New(0);
      }
      entry.read = true;
      if (_attempts > 0) {
        _takenLog.push_back(found->second);
      }
      Py_INCREF(entry.items);
      // The very list stored in the entry, so a caller that changed it would change what the next
      // member reads.
      return entry.items;
    }
  }
  PyObject *items = PySequence_List(object);
  // With no attempts open nothing can be rewound, so the list goes to the caller unrecorded.
  if (items == nullptr || _attempts == 0) {
    return items;
  }
  if (_taken == nullptr) {
    _taken = new Taken();
  }
  const size_t at = _taken->entries.size();
  _taken->index.emplace(object, at);
  Py_INCREF(object);
  // One reference stays with the entry; the one from PySequence_List goes to the caller.
  Py_INCREF(items);
  _taken->entries.push_back({object, items, true});
  _takenLog.push_back(at);
  return items;
}

void P_TavikDecoderContext::untakeSince(size_t mark) {
  // With the log at [0, 1, 2] and mark 1, entries 2 and 1 become unread and entry 0 stays read.
  while (_takenLog.size() > mark) {
    _taken->entries[_takenLog.back()].read = false;
    _takenLog.pop_back();
  }
}

std::string P_TavikDecoderContext::str() const {
  std::string path;
  bool first = true;
  // Runs over _texts separately from i, since only Text components have an entry there.
  size_t text = 0;
  for (size_t i = 0; i < _size; ++i) {
    const Component &component = _components[i];
    if (!first) {
      path += '.';
    }
    first = false;
    switch (component.kind) {
    case Kind::Literal: path += component.literal; break;
    case Kind::Text: path += _texts[text++]; break;
    case Kind::Deferred: path += component.format(component.literal); break;
    case Kind::At: path += "at(" + std::to_string(component.first) + ")"; break;
    case Kind::AtPair:
      path += "at(" + std::to_string(component.first) + "," + std::to_string(component.second) + ")";
      break;
    }
  }
  return path;
}

void P_TavikDecoderContext::grow() {
  auto grown = std::make_unique<Component[]>(_capacity * 2);
  // Copied before _grown is replaced, because _components may point into the old _grown block.
  std::copy(_components, _components + _size, grown.get());
  _grown = std::move(grown);
  _components = _grown.get();
  _capacity *= 2;
}

namespace {

// Levels of the converters' walks on this thread. Values nest no deeper than
// the readers' bound of 256 levels, so that this one leaves room for every
// value and still fits the walk in a 1 MiB stack.
thread_local uint64_t pythonConverterLevels = 0;
constexpr uint64_t PythonConverterMaxLevels = 1000;

} // namespace

int P_TavikEnterLevel(const char *where) {
  // Counts 0 to 999 admit a level; at 1000 the next is refused before the interpreter is asked.
  if (pythonConverterLevels >= PythonConverterMaxLevels) {
    PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
    return -1;
  }
  if (Py_EnterRecursiveCall(where) != 0) {
    return -1;
  }
  // Counted only after both checks pass, so a failed entry needs no P_TavikLeaveLevel.
  ++pythonConverterLevels;
  return 0;
}

void P_TavikLeaveLevel() {
  --pythonConverterLevels;
  Py_LeaveRecursiveCall();
}

P_TavikRecursionGuard::P_TavikRecursionGuard(const char *where) {
  if (P_TavikEnterLevel(where) != 0) {
    // Throwing from the constructor means the destructor never runs, which fits a level that was
    // not taken.
    throw P_TavikPythonError{};
  }
}

std::string P_TavikTypeName(PyObject *object) { return Py_TYPE(object)->tp_name; }

bool P_TavikDecoderIsIterable(PyObject *object) {
  // PySequence_Check also admits objects that offer only __getitem__, which Python iterates by
  // index.
  return Py_TYPE(object)->tp_iter != nullptr || PySequence_Check(object);
}

std::shared_ptr<Tavik::ValueVariant> P_TavikDecoderTryMembers(
    P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<Tavik::TypeVariant> &type,
    const std::vector<std::shared_ptr<Tavik::Type>> &members,
    const std::function<std::shared_ptr<Tavik::Value>(PyObject *, const std::shared_ptr<Tavik::Type> &)>
        &decodeMember) {
  {
    P_TavikDecoderAttempts attempts(context);
    for (const auto &member : members) {
      const size_t mark = context.takenMark();
      const uint64_t spent = context.defaults().spent();
      try {
        // Success leaves the log as it is, so an enclosing variant whose member fails later can
        // still undo these reads.
        return Tavik::ValueVariant::make(type, decodeMember(object, member));
      } catch (const P_TavikDecoderIterationError &) {
        // Caught ahead of its base P_TavikPythonError, whose handler could clear the exception and
        // go on to the next member.
        throw;
      } catch (const P_TavikPythonError &) {
        if (P_TavikError_PendingIsFatal()) {
          throw;
        }
        PyErr_Clear();
      } catch (...) {
        Tavik::UnwindHelper::passForcedUnwind();
        PyErr_Clear();
      }
      context.untakeSince(mark);
      // The defaults of a member's attempt that failed are not made.
      context.defaults().rewind(spent);
    }
  }
  // The inner block has already closed this variant's own attempts, so this is true only inside an
  // enclosing variant.
  if (context.remembersRefusals()) {
    throw P_TavikDecoderKnownRefusal{};
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object),
                                             Tavik::TypeTextHelper::representation(type.get()));
}
