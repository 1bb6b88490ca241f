/*
 * Builds the error values for path failures. Each builder composes its own text and passes it with
 * a fixed code to the local make, which adds the domain and the failing operation's name. Nothing
 * is thrown here.
 */
#include "Tavik_PathErrors.h"

#include "Tavik_Path.h"
#include "Tavik_PathComponentType.h"
#include "Tavik_Type.h"
#include "Tavik_TypeTextHelper.h"

namespace Tavik::PathErrors {

const std::string Domain = "PathErrors";

namespace {

// Name "parent" with the text "unexpected root Path" gives "unexpected root Path [parent].";
// builders therefore leave out the final period.
Error make(const std::string &component, const std::string &name, int64_t code, const std::string &text) {
  return Error::make(component, Domain, code, text + " [" + name + "].");
}

} // namespace

Error unexpectedRootPath(const std::string &component, const std::string &name) {
  return make(component, name, 0, "unexpected root Path");
}

Error unsupportedType(const std::string &component, const std::string &name,
                      const std::shared_ptr<Type> &type) {
  return make(component, name, 1, "unsupported type " + TypeTextHelper::representation(type.get()));
}

Error unexpectedComponentType(const std::string &component, const std::string &name,
                              const std::shared_ptr<const PathComponent> &pathComponent,
                              PathComponentType expectedType, const std::string &subpath) {
  // pathComponent is dereferenced for its kind, so it must not be null; a path that ends too early
  // needs another error.
  return make(component, name, 2,
              "expected " + StringHelper::str(expectedType) + ", got " +
                  StringHelper::str(pathComponent->type) + " at subpath " + subpath);
}

Error indexOutOfRange(const std::string &component, const std::string &name, const std::string &typeName,
                      uint64_t index, const std::string &subpath) {
  return make(component, name, 10,
              typeName + std::to_string(index) + " is out of range at subpath " + subpath);
}

Error isNotRegular(const std::string &component, const std::string &name, const Path &path) {
  // Code 20 also comes from notAnEntryKeyPath and invalidPathIndex, so only the message tells the
  // three apart.
  return make(component, name, 20, "the path " + path.representation() + " is not regular");
}

Error isRegular(const std::string &component, const std::string &name, const Path &path) {
  // The opposite complaint has its own code, 21, and can be recognised by it within this domain.
  return make(component, name, 21, "the path " + path.representation() + " is regular");
}

Error notAnEntryKeyPath(const std::string &component, const std::string &name, const std::string &subpath) {
  return make(component, name, 20, "the subpath " + subpath + " is not an path for a key of an entry");
}

Error invalidPathIndex(const std::string &component, const std::string &name, uint64_t index) {
  return make(component, name, 20, "invalid index " + std::to_string(index));
}

} // namespace Tavik::PathErrors
