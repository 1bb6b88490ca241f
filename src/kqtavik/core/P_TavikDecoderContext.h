#pragma once

// The path of a conversion from Python objects into values, and the guards
// that every decoder uses while it descends: P_TavikDecoderComponent (a kind
// name), P_TavikDecoderScope (an element position), P_TavikRecursionGuard
// (the interpreter's recursion limit) and P_TavikSRef (a fetched reference).

#include "P_TavikError.h"
#include "Tavik_ValueDefaults.h"

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tavik {
class Type;
class TypeVariant;
class Value;
class ValueVariant;
} // namespace Tavik

// The components, from the entry point's root down to the object being
// converted. Components are kept unformatted: the text is built only when a
// message or an operation name needs it.
class P_TavikDecoderContext {
public:
  // No component: the path text of a refusal at the top is empty.
  P_TavikDecoderContext() = default;
  // A literal root must outlive the context (a string literal).
  explicit P_TavikDecoderContext(std::string root) { push(std::move(root)); }
  explicit P_TavikDecoderContext(const char *root) { push(root); }
  // The components of a usual descent live in the context itself.
  P_TavikDecoderContext(const P_TavikDecoderContext &) = delete;
  P_TavikDecoderContext &operator=(const P_TavikDecoderContext &) = delete;

  // literal must outlive the context (a string literal).
  void push(const char *literal) { append({Kind::Literal, literal, 0, 0, nullptr}); }
  void push(std::string text) {
    _texts.push_back(std::move(text));
    append({Kind::Text, nullptr, 0, 0, nullptr});
  }
  // A text that only its object can give, formatted by format(object) when
  // the path is read; object must outlive the component.
  using Format = std::string (*)(const void *object);
  void push(Format format, const void *object) {
    append({Kind::Deferred, static_cast<const char *>(object), 0, 0, format});
  }
  void pushAt(uint64_t position) { append({Kind::At, nullptr, position, 0, nullptr}); }
  void pushAt(uint64_t column, uint64_t row) { append({Kind::AtPair, nullptr, column, row, nullptr}); }
  void pop() {
    if (_components[--_size].kind == Kind::Text) {
      _texts.pop_back();
    }
  }

  // The components joined with ".".
  std::string str() const;

  // What the members of a variant refuse is only tried, and what one member
  // refused another cannot take: within the variants' attempts, an object
  // refused against a type at one nesting level is refused again at once,
  // so that members that share a type cost that type's attempt once. The
  // context holds a reference to each object and type it remembers until it
  // ends.
  bool remembersRefusals() const { return _remember && _attempts > 0; }
  bool isKnownRefusal(PyObject *object, const Tavik::Type *type) const;
  // Holds the type too: one made for a single attempt (the element map of an
  // xarray) leaves no address for another to be taken for it.
  void noteRefusal(PyObject *object, const std::shared_ptr<Tavik::Type> &type);
  // Off, every attempt is made again.
  void setRemembersRefusals(bool remember) { _remember = remember; }
  void enterAttempts() { ++_attempts; }
  void leaveAttempts() {
    if (--_attempts == 0) {
      _takenLog.clear();
    }
  }
  // The defaults of the fields that the conversion leaves out, all taken
  // from one budget.
  Tavik::ValueDefaults::Budget &defaults() { return _defaults; }

  void enterLevel() { ++_level; }
  void leaveLevel() { --_level; }

  // The items of an object that a decoder iterates whole, as a new list, or
  // null with the Python error set. A one-shot iterable (an iterator) met
  // within the attempts of a variant's members is taken once: a member that
  // fails leaves its items to the next, which reads them again, so that what
  // a failed attempt read is never lost. Within one road of attempts it
  // yields its items once, as an iterator does; the context holds what it
  // took until it ends.
  PyObject *takeItems(PyObject *object);
  // Where the items taken stand; back to a mark, every iterable read since
  // is unread again (the attempt that read it failed).
  size_t takenMark() const { return _takenLog.size(); }
  void untakeSince(size_t mark);
  ~P_TavikDecoderContext();

private:
  enum class Kind : uint8_t { Literal, Text, Deferred, At, AtPair };
  // Plain data, so that descending costs no allocation; texts made at run
  // time (enumeration names) wait in _texts, in order. A deferred component
  // keeps its object in literal.
  struct Component {
    Kind kind;
    const char *literal;
    uint64_t first;
    uint64_t second;
    Format format;
  };
  void append(const Component &component) {
    if (_size == _capacity) {
      grow();
    }
    _components[_size++] = component;
  }
  void grow();

  // The first components in place, the rest of a deep descent on the heap.
  static constexpr size_t InPlace = 8;
  Component _inPlace[InPlace];
  Component *_components = _inPlace;
  size_t _size = 0;
  size_t _capacity = InPlace;
  std::unique_ptr<Component[]> _grown;
  std::vector<std::string> _texts;

  // Owned; made on the first refusal noted.
  struct Refusals;
  Refusals *_refusals = nullptr;
  // Owned; made on the first one-shot iterable taken.
  struct Taken;
  Taken *_taken = nullptr;
  // The entries of _taken read by the attempts still open, in order.
  std::vector<size_t> _takenLog;
  Tavik::ValueDefaults::Budget _defaults;
  size_t _level = 0;
  size_t _attempts = 0;
  bool _remember = true;
};

// Appends one component for its lifetime.
class P_TavikDecoderComponent {
public:
  P_TavikDecoderComponent(P_TavikDecoderContext &context, const char *literal) : _context(context) {
    _context.push(literal);
  }
  P_TavikDecoderComponent(P_TavikDecoderContext &context, std::string text) : _context(context) {
    _context.push(std::move(text));
  }
  P_TavikDecoderComponent(P_TavikDecoderContext &context, P_TavikDecoderContext::Format format,
                          const void *object)
      : _context(context) {
    _context.push(format, object);
  }
  ~P_TavikDecoderComponent() { _context.pop(); }
  P_TavikDecoderComponent(const P_TavikDecoderComponent &) = delete;
  P_TavikDecoderComponent &operator=(const P_TavikDecoderComponent &) = delete;

private:
  P_TavikDecoderContext &_context;
};

// A refusal that a variant's member met before; only the variant sees it.
struct P_TavikDecoderKnownRefusal {};

// One nesting level of a decoder for its lifetime.
class P_TavikDecoderLevel {
public:
  explicit P_TavikDecoderLevel(P_TavikDecoderContext &context) : _context(context) { _context.enterLevel(); }
  ~P_TavikDecoderLevel() { _context.leaveLevel(); }
  P_TavikDecoderLevel(const P_TavikDecoderLevel &) = delete;
  P_TavikDecoderLevel &operator=(const P_TavikDecoderLevel &) = delete;

private:
  P_TavikDecoderContext &_context;
};

// The attempts of one variant's members for its lifetime.
class P_TavikDecoderAttempts {
public:
  explicit P_TavikDecoderAttempts(P_TavikDecoderContext &context) : _context(context) {
    _context.enterAttempts();
  }
  ~P_TavikDecoderAttempts() { _context.leaveAttempts(); }
  P_TavikDecoderAttempts(const P_TavikDecoderAttempts &) = delete;
  P_TavikDecoderAttempts &operator=(const P_TavikDecoderAttempts &) = delete;

private:
  P_TavikDecoderContext &_context;
};

// decodeComposite(), through the refusals the context remembers: an object
// that a type refused at this level before is refused at once, and a new
// refusal is noted for the variant members tried after it.
template <class F>
auto P_TavikDecoderRemembering(P_TavikDecoderContext &context, PyObject *object,
                               const std::shared_ptr<Tavik::Type> &type, F &&decodeComposite) {
  if (!context.remembersRefusals()) {
    return decodeComposite();
  }
  if (context.isKnownRefusal(object, type.get())) {
    throw P_TavikDecoderKnownRefusal{};
  }
  try {
    return decodeComposite();
  } catch (...) {
    context.noteRefusal(object, type);
    throw;
  }
}

// Thrown with the Python exception pending that an iterable raised while it
// was read: the object's own failure, which passes through every variant
// instead of counting as a member's refusal.
struct P_TavikDecoderIterationError : P_TavikPythonError {};

// Whether Python can iterate the object: then what its iteration raised is
// the object's own exception, not a refusal of its kind.
bool P_TavikDecoderIsIterable(PyObject *object);

// A variant's value from the first of its member types that takes the
// object: a member's refusal is no answer yet, while an interruption, a lack
// of memory or the object's own failure while it is iterated ends the decode.
// A one-shot iterable anywhere in the object is read once, whichever member
// reads it first (P_TavikDecoderContext::takeItems), and a member that fails
// leaves its items to the next. When every member refuses, the variant is
// refused with its own type's text, or, inside the attempts of an enclosing
// variant that drops that text, with P_TavikDecoderKnownRefusal.
std::shared_ptr<Tavik::ValueVariant> P_TavikDecoderTryMembers(
    P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<Tavik::TypeVariant> &type,
    const std::vector<std::shared_ptr<Tavik::Type>> &members,
    const std::function<std::shared_ptr<Tavik::Value>(PyObject *, const std::shared_ptr<Tavik::Type> &)>
        &decodeMember);

// Appends "at(position)" (or "at(column,row)") for its lifetime.
class P_TavikDecoderScope {
public:
  P_TavikDecoderScope(P_TavikDecoderContext &context, uint64_t position) : _context(context) {
    _context.pushAt(position);
  }
  P_TavikDecoderScope(P_TavikDecoderContext &context, uint64_t column, uint64_t row) : _context(context) {
    _context.pushAt(column, row);
  }
  ~P_TavikDecoderScope() { _context.pop(); }
  P_TavikDecoderScope(const P_TavikDecoderScope &) = delete;
  P_TavikDecoderScope &operator=(const P_TavikDecoderScope &) = delete;

private:
  P_TavikDecoderContext &_context;
};

// One level of a converter's walk over Python data or values: a level of the
// interpreter's recursion limit and of the converters' own bound, which holds
// whatever limit a program sets (sys.setrecursionlimit), so that deep data
// ends in RecursionError before the C stack runs out, even on a small one.
// 0 on entry; -1 with RecursionError set, and no level taken.
int P_TavikEnterLevel(const char *where);
void P_TavikLeaveLevel();

// One P_TavikEnterLevel for its lifetime, so that a Python object that
// contains itself, or one nested past the bound, ends in RecursionError
// instead of overflowing the C stack. Throws P_TavikPythonError with the
// RecursionError pending.
class P_TavikRecursionGuard {
public:
  explicit P_TavikRecursionGuard(const char *where);
  ~P_TavikRecursionGuard() { P_TavikLeaveLevel(); }
  P_TavikRecursionGuard(const P_TavikRecursionGuard &) = delete;
  P_TavikRecursionGuard &operator=(const P_TavikRecursionGuard &) = delete;
};

// Owns one new reference (null allowed) and releases it.
class P_TavikSRef {
public:
  explicit P_TavikSRef(PyObject *object) : _object(object) {}
  ~P_TavikSRef() { Py_XDECREF(_object); }
  P_TavikSRef(const P_TavikSRef &) = delete;
  P_TavikSRef &operator=(const P_TavikSRef &) = delete;

  PyObject *get() const { return _object; }
  explicit operator bool() const { return _object != nullptr; }
  // Gives the reference up to the caller.
  PyObject *release() {
    PyObject *object = _object;
    _object = nullptr;
    return object;
  }

private:
  PyObject *_object;
};

// The name of the object's Python type, as the interpreter reports it.
std::string P_TavikTypeName(PyObject *object);
