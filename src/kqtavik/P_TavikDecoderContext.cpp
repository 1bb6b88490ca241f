/*
 * Supports the decoding of Python objects into core values: it renders the path to the component
 * being decoded, remembers which object and type pairs were refused at which level, bounds the
 * depth of the walks per thread, and picks the member of a variant that accepts an object.
 * P_TavikDecoderTryMembers tries members in order and returns the first success. A one-shot
 * iterator is drained into a list once, and each member that iterates gets a new iterator over
 * that list, registered with the context so that a nested variant finds the same list again.
 */
#include "P_TavikDecoderContext.h"

#include "P_TavikDecoderErrors.h"
#include "P_TavikError.h"

#include "Tavik_TypeOptional.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_ValueVariant.h"

#include "Tavik_TypeTextHelper.h"
#include <algorithm>
#include <set>
#include <tuple>

// Built by the first noteRefusal. The key holds bare addresses, so held and heldTypes must keep
// their owners alive as long as known exists.
struct P_TavikDecoderContext::Refusals {
  std::set<std::tuple<const PyObject *, const Tavik::Type *, size_t>> known;
  // A remembered object is kept alive, so that its address names it alone.
  std::vector<PyObject *> held;
  // Without these, a type created at the address of a freed one would inherit its refusals.
  std::vector<std::shared_ptr<Tavik::Type>> heldTypes;
};

// Gives back one reference per held entry, so the interpreter lock must be held here.
P_TavikDecoderContext::~P_TavikDecoderContext() {
  if (_refusals) {
    for (PyObject *object : _refusals->held) {
      Py_DECREF(object);
    }
    delete _refusals;
  }
}

// The level is part of the key: a refusal noted at level 2 is unknown at level 3.
bool P_TavikDecoderContext::isKnownRefusal(PyObject *object, const Tavik::Type *type) const {
  return _refusals && _refusals->known.count({object, type, _level}) != 0;
}

void P_TavikDecoderContext::noteRefusal(PyObject *object, const std::shared_ptr<Tavik::Type> &type) {
  if (_refusals == nullptr) {
    _refusals = new Refusals();
  }
  // Only a new triple takes a reference; an object refused for two types is held twice and
  // released twice.
  if (_refusals->known.emplace(object, type.get(), _level).second) {
    Py_INCREF(object);
    _refusals->held.push_back(object);
    _refusals->heldTypes.push_back(type);
  }
}

std::string P_TavikDecoderContext::str() const {
  std::string path;
  bool first = true;
  // Counts the Text components passed so far, because _texts has its own index: Literal "a", Text
  // "b", AtPair 1 and 2 give "a.b.at(1,2)", with the Text read from _texts[0].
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
  // The copy must come before the move below: after an earlier growth _components points into the
  // array that _grown frees when it is replaced.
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

// Tests this thread's own bound first, then the interpreter's. The counter rises only once both
// let the level in, so after -1, with RecursionError pending, P_TavikLeaveLevel must not be
// called. With 1000 levels open, the next entry fails and the count stays at 1000.
int P_TavikEnterLevel(const char *where) {
  if (pythonConverterLevels >= PythonConverterMaxLevels) {
    PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
    return -1;
  }
  if (Py_EnterRecursiveCall(where) != 0) {
    return -1;
  }
  ++pythonConverterLevels;
  return 0;
}

void P_TavikLeaveLevel() {
  // Needs a matching successful entry: the counter is unsigned, and going below 0 would wrap it to
  // a huge value that refuses every later entry.
  --pythonConverterLevels;
  Py_LeaveRecursiveCall();
}

P_TavikRecursionGuard::P_TavikRecursionGuard(const char *where) {
  if (P_TavikEnterLevel(where) != 0) {
    // Throwing from the constructor means that the destructor does not run for a level that was
    // never entered.
    throw P_TavikPythonError{};
  }
}

std::string P_TavikTypeName(PyObject *object) { return Py_TYPE(object)->tp_name; }

bool P_TavikDecoderIsIterable(PyObject *object) {
  // The second test admits classes that offer __getitem__ without __iter__. Nothing is iterated
  // here, so a one-shot iterator keeps its items.
  return Py_TYPE(object)->tp_iter != nullptr || PySequence_Check(object);
}

namespace {

// Whether a decoder of the type would iterate a one-shot iterable: a set
// does, and so does an optional or a variant that leads to one.
bool decoderIterates(const std::shared_ptr<Tavik::Type> &type) {
  std::vector<const Tavik::Type *> pending{type.get()};
  while (!pending.empty()) {
    const Tavik::Type *next = pending.back();
    pending.pop_back();
    switch (next->typeCode) {
    case Tavik::TypeCode::Set: return true;
    case Tavik::TypeCode::Optional:
      pending.push_back(static_cast<const Tavik::TypeOptional *>(next)->elementType.get());
      break;
    case Tavik::TypeCode::Variant:
      for (const auto &member : static_cast<const Tavik::TypeVariant *>(next)->types) {
        pending.push_back(member.get());
      }
      break;
    // Other containers end the walk: a vector of sets answers false.
    default: break;
    }
  }
  return false;
}

// One replaying iterator known to the context for its lifetime.
class P_TavikDecoderReplay {
public:
  P_TavikDecoderReplay(P_TavikDecoderContext &context, PyObject *iterator, PyObject *items)
      : _context(context) {
    _context.pushReplay(iterator, items);
  }
  // Runs on a throwing decode too, so the context keeps no entry for an iterator that is gone.
  ~P_TavikDecoderReplay() { _context.popReplay(); }
  P_TavikDecoderReplay(const P_TavikDecoderReplay &) = delete;
  P_TavikDecoderReplay &operator=(const P_TavikDecoderReplay &) = delete;

private:
  P_TavikDecoderContext &_context;
};

} // namespace

std::shared_ptr<Tavik::ValueVariant> P_TavikDecoderTryMembers(
    P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<Tavik::TypeVariant> &type,
    const std::vector<std::shared_ptr<Tavik::Type>> &members,
    const std::function<std::shared_ptr<Tavik::Value>(PyObject *, const std::shared_ptr<Tavik::Type> &)>
        &decodeMember) {
  // Lists and sets give a new iterator on every request and need no replay. An iterator that no
  // member would iterate is left undrained.
  const bool oneShot = PyIter_Check(object) && std::any_of(members.begin(), members.end(), decoderIterates);
  // A replaying iterator of an enclosing variant: its items were taken already.
  PyObject *items = oneShot ? context.replayedItems(object) : nullptr;
  P_TavikSRef taken(oneShot && items == nullptr ? PySequence_List(object) : nullptr);
  if (oneShot && items == nullptr) {
    if (!taken) {
      // The iterator failed midway and its items are lost to every member, so this error also
      // passes through the catch of an enclosing variant instead of counting as a refusal.
      throw P_TavikDecoderIterationError{};
    }
    items = taken.get();
  }
  {
    // The block around the loop ends this object before the context is asked below how to report
    // the refusal.
    P_TavikDecoderAttempts attempts(context);
    for (const auto &member : members) {
      try {
        if (items == nullptr || !decoderIterates(member)) {
          return Tavik::ValueVariant::make(type, decodeMember(object, member));
        }
        // For a generator of 1 and 2 tried as set<string>, then set<int64>, the first attempt may
        // use up its iterator; the second still starts at 1.
        P_TavikSRef replay(PyObject_GetIter(items));
        if (!replay) {
          throw P_TavikPythonError{};
        }
        // Declared after replay and so destroyed before it: the context forgets the iterator
        // before its reference is dropped.
        P_TavikDecoderReplay scope(context, replay.get(), items);
        return Tavik::ValueVariant::make(type, decodeMember(replay.get(), member));
      } catch (const P_TavikDecoderIterationError &) {
        throw;
      } catch (const P_TavikPythonError &) {
        if (P_TavikError_PendingIsFatal()) {
          throw;
        }
        // The next member must not start with this member's error still pending.
        PyErr_Clear();
      } catch (...) {
        PyErr_Clear();
      }
    }
  }
  // Here the refusal is thrown without building the path and type texts that the error below
  // needs.
  if (context.remembersRefusals()) {
    throw P_TavikDecoderKnownRefusal{};
  }
  // The message names the whole variant, not the member that failed last.
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object),
                                             Tavik::TypeTextHelper::representation(type.get()));
}
