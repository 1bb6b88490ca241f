/*
 * Publishes the types, keys, attachments and field paths of a set of definitions as upper-case
 * names in Python's __main__ module, and removes them again. A single walk, forEachConstant, works
 * out the names in a fixed order and hands each to a visitor with a deferred builder. Injecting
 * runs the builder and binds the result, while discarding uses the name alone. Since both share
 * the walk, discarding derives the same names as injecting for the same definitions. C++
 * exceptions are turned into Python errors before either entry point returns.
 */
#include "P_TavikDefinitionsConstants.h"

#include "P_TavikError.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsInspector.h"
#include "Tavik_Path.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeStructure.h"

#include <functional>
#include <string>

namespace P_TavikDefinitionsConstants {

using Tavik::Definitions;

std::string upperSnake(const std::string &text) {
  return Tavik::StringHelper::snakeCase(text, Tavik::StringHelper::CaseTransform::Upper);
}

// Namespace and name are cased separately, and the tag goes in as given: Demo, "T" and Thing give
// DEMO_T_THING.
std::string symbol(const std::string &nameSpace, const char *tag, const std::string &name) {
  return upperSnake(nameSpace) + "_" + tag + "_" + upperSnake(name);
}

// Builds the value of a constant, a new reference or null with a Python error.
using Make = std::function<PyObject *()>;

// Calls visit(name, make) for every constant in publication order, until
// visit answers false. make is called only by a visitor that needs the value.
void forEachConstant(const std::shared_ptr<const Definitions> &definitions,
                     const std::function<bool(const std::string &, const Make &)> &visit) {
  // A concept yields a T name for the type and a K name for its key. The || stops at the first
  // refusal, so a failed T never reaches K. The builders capture by reference and are valid only
  // during the visit call.
  for (const auto &concept_ : definitions->concepts()) {
    const auto &name = concept_->typeName();
    if (!visit(symbol(name.nameSpace().name, "T", name.name()),
               [&] { return P_TavikWrapper::wrapType(concept_); }) ||
        !visit(symbol(name.nameSpace().name, "K", name.name()),
               [&] { return P_Tavik_TypeKey_New(Tavik::TypeKey::make(concept_)); })) {
      return;
    }
  }
  for (const auto &club : definitions->clubs()) {
    const auto &name = club->typeName();
    if (!visit(symbol(name.nameSpace().name, "T", name.name()),
               [&] { return P_TavikWrapper::wrapType(club); }) ||
        !visit(symbol(name.nameSpace().name, "K", name.name()),
               [&] { return P_Tavik_TypeKey_New(Tavik::TypeKey::make(club)); })) {
      return;
    }
  }
  for (const auto &enumeration : definitions->enumerations()) {
    const auto &name = enumeration->typeName();
    if (!visit(symbol(name.nameSpace().name, "E", name.name()),
               [&] { return P_TavikWrapper::wrapType(enumeration); })) {
      return;
    }
  }
  // Held in a local because structures are walked twice: here for the S names, and after the
  // attachments for their field paths.
  const auto structures = definitions->structures();
  for (const auto &structure : structures) {
    const auto &name = structure->typeName();
    if (!visit(symbol(name.nameSpace().name, "S", name.name()),
               [&] { return P_TavikWrapper::wrapType(structure); })) {
      return;
    }
  }
  auto inspector = Tavik::DefinitionsInspector::make(definitions);
  for (const auto &attachment : definitions->attachments()) {
    const auto &keyName = attachment->keyTypeName();
    // An ambiguous key type is told apart by its namespace, joined before casing: Demo and User
    // are cased as the one word DemoUser.
    std::string keyPart =
        inspector->isAmbiguous(attachment) ? keyName.nameSpace().name + keyName.name() : keyName.name();
    const auto &name = attachment->typeName;
    std::string compound = upperSnake(keyPart) + "_" + upperSnake(name.name());
    // Put together by hand rather than by symbol, because compound is already cased: namespace
    // Demo, key User and attachment Login give DEMO_A_USER_LOGIN.
    if (!visit(upperSnake(name.nameSpace().name) + "_A_" + compound,
               [&] { return P_Tavik_Attachment_New(attachment); })) {
      return;
    }
  }
  for (const auto &structure : structures) {
    const auto &name = structure->typeName();
    // Shared by the fields of one structure: Point in Demo gives DEMO_P_POINT_, and its field x
    // then gives DEMO_P_POINT_X.
    std::string prefix = symbol(name.nameSpace().name, "P", name.name()) + "_";
    for (const auto &field : structure->fields()) {
      if (!visit(prefix + upperSnake(field->name()),
                 [&] { return P_Tavik_PathConst_New(Tavik::Path::makeField(field->name())); })) {
        return;
      }
    }
  }
}

} // namespace P_TavikDefinitionsConstants

// Adding with PyModule_AddObjectRef leaves the reference with this function,
// so a failed add leaks nothing.
PyObject *P_TavikDefinitionsConstants_Inject(const std::shared_ptr<const Tavik::Definitions> &definitions) {
  // This is a borrowed reference, so main is not released on any path.
  PyObject *main = PyImport_AddModule("__main__");
  if (main == nullptr) {
    return nullptr;
  }
  // The walk returns nothing, so the visitor records here whether it stopped on an error.
  bool failed = false;
  try {
    P_TavikDefinitionsConstants::forEachConstant(
        definitions, [&](const std::string &name, const P_TavikDefinitionsConstants::Make &make) {
          PyObject *value = make();
          // A null value short-circuits the add, and the Python error from either step stays
          // pending for the null return below.
          failed = value == nullptr || PyModule_AddObjectRef(main, name.c_str(), value) < 0;
          Py_XDECREF(value);
          return !failed;
        });
  } catch (...) {
    // Called inside the handler, while the caught exception is still the current one.
    P_TavikError_Raise();
    return nullptr;
  }
  if (failed) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

// A name is deleted only when it is bound, so no deletion fails and no error
// is left pending between two calls into the interpreter.
PyObject *P_TavikDefinitionsConstants_Discard(const std::shared_ptr<const Tavik::Definitions> &definitions) {
  PyObject *main = PyImport_AddModule("__main__");
  if (main == nullptr) {
    return nullptr;
  }
  try {
    P_TavikDefinitionsConstants::forEachConstant(
        definitions, [&](const std::string &name, const P_TavikDefinitionsConstants::Make &) {
          // Setting an attribute to null deletes it. Only the name is tested, so whatever it is
          // bound to at this point is removed.
          if (PyObject_HasAttrString(main, name.c_str()) &&
              PyObject_SetAttrString(main, name.c_str(), nullptr) < 0) {
            PyErr_Clear();
          }
          // Goes on even after a failed deletion, so one name cannot keep the later ones bound.
          return true;
        });
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
  Py_RETURN_NONE;
}
