#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures around UUIds. Only fromLiteral is raised today; the others keep
// their codes reserved in the catalogue.
namespace UUIdErrors {

extern const std::string Domain; // "UUIdErrors"

Error toLiteral(const std::string &component);                               // code 0
Error fromLiteral(const std::string &component, const std::string &literal); // code 1
Error create(const std::string &component);                                  // code 2
Error isNil(const std::string &component);                                   // code 3
Error equal(const std::string &component);                                   // code 10
Error compare(const std::string &component);                                 // code 11

} // namespace UUIdErrors
} // namespace Tavik
