/*
 * Gives Python the types for browsing and looking up what a remote service publishes, as templates
 * that a family struct completes with its core types and wrapper factories. An attribute lookup on
 * a PoolCollection queries the service and yields a FunctionCollection, and a lookup there yields
 * a callable, while a pool object yields descriptions instead. Service, pool and function travel
 * down this path as shared pointers, so a later object does not depend on the one it came from.
 * Nothing here takes a mutex or opens an exchange itself; the templates only call the core objects
 * and wrap the results.
 */
#pragma once

// The five roles that the function family and the attachment function family
// of a remote service share (pool collection, function collection, pool,
// function description, callable), each written once over a family's
// traits. Only the files of those ten types include this header.

#include "P_TavikNamedCollection.h"
#include "P_TavikRegistry.h"
#include "P_TavikServiceRemote.h"

#include "Tavik_FunctionPrototype.h"
#include "Tavik_ServiceRemote.h"
#include "Tavik_ServiceRemoteAttachmentFunctionPool.h"
#include "Tavik_ServiceRemoteFunctionPool.h"

#include <string>
#include <vector>

namespace P_TavikServiceRemoteFamily {

using Tavik::ServiceRemote;

// Registers a type of these roles: its slots begin with the docstring's
// place, which doc fills.
inline bool addType(PyObject *module, const char *name, int basicSize, PyType_Slot *slots, const char *doc,
                    PyTypeObject **type) {
  // Overwrites the first entry, so each slot array passed in must keep that place free; a real
  // slot put there would be lost. The arrays are static members of class templates, hence one per
  // family, and the docstring of one family does not replace that of the other.
  slots[0] = {Py_tp_doc, const_cast<char *>(doc)};
  // Python code can neither instantiate the type nor, without the base type flag, derive from it.
  // Objects therefore come from the C++ factories, which fill the holder that the methods read
  // without a test.
  PyType_Spec spec = {name, basicSize, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  return P_TavikType_Add(module, &spec, type);
}

// Compile-time traits with static members only, never instantiated. The role templates use these
// member names, so a further family has to offer the same names with matching signatures.
struct FunctionFamily {
  using Pool = Tavik::ServiceRemoteFunctionPool;
  using Function = Tavik::ServiceRemoteFunctionPoolFunction;
  // A null result is what PoolCollection::find takes as "no such pool".
  static std::shared_ptr<Pool> query(const ServiceRemote &service, const std::string &name) {
    return service.queryFunctionPool(name);
  }
  // Returns the reference that the service gives, without copying the list, so the caller must
  // keep the service alive while it iterates.
  static const std::vector<std::shared_ptr<Pool>> &pools(const ServiceRemote &service) {
    return service.functionPools();
  }
  static PyObject *newFunctions(std::shared_ptr<ServiceRemote> service, std::shared_ptr<Pool> pool) {
    return P_Tavik_ServiceRemoteFunctionPoolFunctions_New(std::move(service), std::move(pool));
  }
  // Takes the three pointers by value and moves them on: the caller decides by copying or moving
  // whether it keeps its own share.
  static PyObject *newCallable(std::shared_ptr<ServiceRemote> service, std::shared_ptr<Pool> pool,
                               std::shared_ptr<Function> function) {
    return P_Tavik_ServiceRemoteFunction_New(std::move(service), std::move(pool), std::move(function));
  }
  static PyObject *newPool(std::shared_ptr<Pool> pool) { return P_Tavik_ServiceRemoteFunctionPool_New(pool); }
  static PyObject *newDescription(std::shared_ptr<Function> function) {
    return P_Tavik_ServiceRemoteFunctionPoolFunction_New(std::move(function));
  }
};

// The same member names as FunctionFamily, bound to the attachment calls and wrappers. A change to
// the signature of one struct has to be made in the other as well, since the templates are
// instantiated with both.
struct AttachmentFunctionFamily {
  using Pool = Tavik::ServiceRemoteAttachmentFunctionPool;
  using Function = Tavik::ServiceRemoteAttachmentFunctionPoolFunction;
  static std::shared_ptr<Pool> query(const ServiceRemote &service, const std::string &name) {
    return service.queryAttachmentFunctionPool(name);
  }
  static const std::vector<std::shared_ptr<Pool>> &pools(const ServiceRemote &service) {
    return service.attachmentFunctionPools();
  }
  static PyObject *newFunctions(std::shared_ptr<ServiceRemote> service, std::shared_ptr<Pool> pool) {
    return P_Tavik_ServiceRemoteAttachmentFunctionPoolFunctions_New(std::move(service), std::move(pool));
  }
  static PyObject *newCallable(std::shared_ptr<ServiceRemote> service, std::shared_ptr<Pool> pool,
                               std::shared_ptr<Function> function) {
    return P_Tavik_ServiceRemoteAttachmentFunction_New(std::move(service), std::move(pool),
                                                       std::move(function));
  }
  static PyObject *newPool(std::shared_ptr<Pool> pool) {
    return P_Tavik_ServiceRemoteAttachmentFunctionPool_New(std::move(pool));
  }
  static PyObject *newDescription(std::shared_ptr<Function> function) {
    return P_Tavik_ServiceRemoteAttachmentFunctionPoolFunction_New(std::move(function));
  }
};

// The pools of a family by name (attributes only), over the service.
template <class F> struct PoolCollection {
  // The reference is tied to the Python object and adds no owner. Passing it on to a parameter
  // taken by value, as find does, makes the copy that keeps the service alive in the new object.
  static const std::shared_ptr<ServiceRemote> &held(PyObject *self) {
    return P_TavikShared_Get<ServiceRemote>(self);
  }
  static PyObject *find(PyObject *self, const char *name) {
    // Looks the pool up afresh each time. For an unknown name it returns null without setting an
    // error itself, and a C++ exception from the query passes through to
    // P_TavikNamedCollection::getattro.
    auto pool = F::query(*held(self), name);
    return pool ? F::newFunctions(held(self), std::move(pool)) : nullptr;
  }
  static PyObject *tp_getattro(PyObject *self, PyObject *name) {
    return P_TavikNamedCollection::getattro(self, name, find);
  }
  static PyObject *tp_m_dir(PyObject *self, PyObject *) {
    // Copying names can throw, and a C++ exception must not unwind into the interpreter's C code,
    // so the work is done inside guard.
    return P_TavikRegistry::guard([&] {
      std::vector<std::string> names;
      for (const auto &pool : F::pools(*held(self))) {
        names.push_back(pool->name());
      }
      return P_TavikNamedCollection::sortedNames(std::move(names));
    });
  }
  // The interpreter keeps pointers into this table, so it needs static storage. It must also stay
  // declared ahead of slots, whose initializer names it.
  static inline PyMethodDef methods[] = {
      {"__dir__", tp_m_dir, METH_NOARGS, "__dir__($self)\n--\n\nReturn the list of pool's names."},
      {nullptr, nullptr, 0, nullptr},
  };
  static inline PyType_Slot slots[] = {
      {Py_tp_doc, nullptr}, // filled by addType
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<ServiceRemote>)},
      {Py_tp_getattro, reinterpret_cast<void *>(tp_getattro)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
};

// The functions of one pool by name (attributes and subscripts).
template <class F> struct FunctionCollection {
  using Held = P_TavikServiceRemotePoolHeld<typename F::Pool>;
  // Dereferences the held pair; the reference is good only as long as the Python object lives.
  static const Held &held(PyObject *self) { return *P_TavikShared_Get<Held>(self); }
  // Service and pool are copied from the pair and the function is moved, so the callable still
  // works after this collection is gone. As in PoolCollection, null stands for an unknown name.
  static PyObject *find(PyObject *self, const char *name) {
    const Held &h = held(self);
    auto function = h.pool->query(name);
    return function ? F::newCallable(h.service, h.pool, std::move(function)) : nullptr;
  }
  static PyObject *tp_getattro(PyObject *self, PyObject *name) {
    return P_TavikNamedCollection::getattro(self, name, find);
  }
  static PyObject *mp_subscript(PyObject *self, PyObject *key) {
    return P_TavikNamedCollection::subscript(self, key, find);
  }
  static PyObject *tp_m_dir(PyObject *self, PyObject *) {
    return P_TavikRegistry::guard([&] {
      std::vector<std::string> names;
      for (const auto &function : held(self).pool->functions()) {
        // A function has its name in its prototype, so that is the one listed.
        names.push_back(function->prototype()->name);
      }
      return P_TavikNamedCollection::sortedNames(std::move(names));
    });
  }
  // The template does not know its Python type object, so the caller passes the type and its name.
  static PyObject *make(std::shared_ptr<ServiceRemote> service, std::shared_ptr<typename F::Pool> pool,
                        PyTypeObject *type, const char *name) {
    // Both pointers are tested before an object exists, because find and __dir__ dereference the
    // pool without a test of their own.
    if (!service || !pool) {
      return P_TavikType_NullValue(name);
    }
    return P_TavikShared_New(type, name, std::make_shared<Held>(Held{std::move(service), std::move(pool)}));
  }
  static inline PyMethodDef methods[] = {
      {"__dir__", tp_m_dir, METH_NOARGS, "__dir__($self)\n--\n\nReturn the list of function's names."},
      {nullptr, nullptr, 0, nullptr},
  };
  static inline PyType_Slot slots[] = {
      {Py_tp_doc, nullptr}, // filled by addType
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Held>)},
      {Py_tp_getattro, reinterpret_cast<void *>(tp_getattro)},
      {Py_mp_subscript, reinterpret_cast<void *>(mp_subscript)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
};

// A pool: its id, name, documentation and function descriptions.
template <class F> struct PoolRole {
  using Pool = typename F::Pool;
  // A pool object holds the pool alone. Unlike a FunctionCollection it does not keep the service
  // alive.
  static const Pool &held(PyObject *self) { return *P_TavikShared_Get<Pool>(self); }
  static PyObject *tp_m_functions(PyObject *self, PyObject *) {
    return P_TavikRegistry::guard([&]() -> PyObject * {
      const auto &functions = held(self).functions();
      // The new list has its full length but null items, which must all be set before Python sees
      // it. An empty pool gives an empty list, and a failed allocation skips the loop and returns
      // null.
      PyObject *list = PyList_New(static_cast<Py_ssize_t>(functions.size()));
      for (size_t i = 0; list != nullptr && i < functions.size(); ++i) {
        PyObject *item = F::newDescription(functions[i]);
        if (item == nullptr) {
          // Releases the list with the items set so far and leaves list null, so that null is
          // returned with the error. With three functions and a failure at i = 1, item 0 goes with
          // the list and places 1 and 2 are still null, which the list's release tolerates.
          Py_CLEAR(list);
          break;
        }
        // Steals the reference to item, so there is no release of it here.
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
      }
      return list;
    });
  }
  // query and check: the one str "func_name".
  template <bool Query> static PyObject *tp_m_lookup(PyObject *self, PyObject *args, PyObject *kwargs) {
    static const char *kws[] = {"func_name", nullptr};
    const char *name = nullptr;
    // The format takes exactly one str: None or a str with an embedded null character is refused
    // with the error already set. The text belongs to the argument object and is used only during
    // this call.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<P_TavikRegistry::Kwargs>(kws), &name)) {
      return nullptr;
    }
    return P_TavikRegistry::guard([&]() -> PyObject * {
      // Query is a template constant, so each method has its own instance. A null from either
      // lookup becomes None; the error that check documents therefore has to arrive as an
      // exception, which goes through guard.
      auto function = Query ? held(self).query(name) : held(self).check(name);
      if (!function) {
        Py_RETURN_NONE;
      }
      return F::newDescription(std::move(function));
    });
  }
  // In the accessor entries held is a pointer that the macro brings into scope, not the static
  // function above, which returns a reference; hence the arrow.
  static inline PyMethodDef methods[] = {
      P_TAVIK_REGISTRY_ACCESSOR("uuid", P_TavikShared_Get, Pool, "Return the uuid.",
                                P_TavikWrapper::wrapUUId(held->uuid())),
      P_TAVIK_REGISTRY_ACCESSOR("name", P_TavikShared_Get, Pool, "Return the name.",
                                P_TavikWrapper::wrapString(held->name())),
      P_TAVIK_REGISTRY_ACCESSOR("documentation", P_TavikShared_Get, Pool, "Return the documentation.",
                                P_TavikWrapper::wrapString(held->documentation())),
      {"functions", tp_m_functions, METH_NOARGS, "functions($self)\n--\n\nReturn the list of functions."},
      {"query", P_TavikRegistry::function(tp_m_lookup<true>), METH_VARARGS | METH_KEYWORDS,
       "query($self, func_name)\n--\n\nReturn a function or None."},
      {"check", P_TavikRegistry::function(tp_m_lookup<false>), METH_VARARGS | METH_KEYWORDS,
       "check($self, func_name)\n--\n\nReturn a function or raise."},
      {nullptr, nullptr, 0, nullptr},
  };
  static inline PyType_Slot slots[] = {
      {Py_tp_doc, nullptr}, // filled by addType
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Pool>)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
};

// A function description: its prototype and documentation; repr without the
// documentation. Methods the family adds come first in Extra.
template <class F> struct DescriptionRole {
  using Function = typename F::Function;
  static const Function &held(PyObject *self) { return *P_TavikShared_Get<Function>(self); }
  static PyObject *tp_repr(PyObject *self) {
    // The text is built by the core and wrapped inside guard, because building it can throw.
    return P_TavikRegistry::guard([&] { return P_TavikWrapper::wrapString(held(self).representation()); });
  }
};

// Expands to two method table entries with a comma between them but none after, so the table that
// uses it adds the comma, its other entries and the null terminator. Being a macro it ignores the
// namespace, and Function is the core type to read from the holder.
#define P_TAVIK_SERVICE_DESCRIPTION_METHODS(Function)                                                        \
  P_TAVIK_REGISTRY_ACCESSOR("prototype", P_TavikShared_Get, Function, "Return the prototype.",               \
                            P_Tavik_FunctionPrototype_New(held->prototype())),                               \
      P_TAVIK_REGISTRY_ACCESSOR("documentation", P_TavikShared_Get, Function, "Return the documentation.",   \
                                P_TavikWrapper::wrapString(held->documentation()))

// A callable: the service, the pool and the function it calls; repr with the
// documentation. The call itself is the family's.
template <class F> struct CallableRole {
  using Held = P_TavikServiceRemoteCallableHeld<typename F::Pool, typename F::Function>;
  static const Held &held(PyObject *self) { return *P_TavikShared_Get<Held>(self); }
  static PyObject *tp_repr(PyObject *self) {
    return P_TavikRegistry::guard([&] {
      const auto &function = *held(self).function;
      auto text = function.representation();
      // The newline is added only with a documentation, so a function without one has no trailing
      // line break. Representation R and documentation D give R, a newline, then D.
      if (!function.documentation().empty()) {
        text += "\n" + function.documentation();
      }
      return P_TavikWrapper::wrapString(text);
    });
  }
  static PyObject *tp_m_service(PyObject *self, PyObject *) {
    return P_Tavik_ServiceRemote_New(held(self).service);
  }
  // Hands on the pool without the service, so the resulting object does not keep the connection's
  // owner alive as this callable does.
  static PyObject *tp_m_pool(PyObject *self, PyObject *) { return F::newPool(held(self).pool); }
  static PyObject *tp_m_function(PyObject *self, PyObject *) {
    return F::newDescription(held(self).function);
  }
  static PyObject *make(std::shared_ptr<ServiceRemote> service, std::shared_ptr<typename F::Pool> pool,
                        std::shared_ptr<typename F::Function> function, PyTypeObject *type,
                        const char *name) {
    // All three are required: repr dereferences the function, and the accessors pass the pointers
    // on untested.
    if (!service || !pool || !function) {
      return P_TavikType_NullValue(name);
    }
    return P_TavikShared_New(
        type, name, std::make_shared<Held>(Held{std::move(service), std::move(pool), std::move(function)}));
  }
  // A complete, terminated table that a family's own slot array can point to as it stands. This
  // role defines no slots, unlike the collections and the pool.
  static inline PyMethodDef methods[] = {
      {"service", tp_m_service, METH_NOARGS, "service($self)\n--\n\nReturn the service."},
      {"pool", tp_m_pool, METH_NOARGS, "pool($self)\n--\n\nReturn the pool."},
      {"function", tp_m_function, METH_NOARGS, "function($self)\n--\n\nReturn the function."},
      {nullptr, nullptr, 0, nullptr},
  };
};

} // namespace P_TavikServiceRemoteFamily
