#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Undo and redo past either end of the history.
namespace CommitUndoStackErrors {

extern const std::string Domain; // "CommitUndoStackErrors"

Error nothingToUndo(const std::string &component); // code 0
Error nothingToRedo(const std::string &component); // code 1

} // namespace CommitUndoStackErrors
} // namespace Tavik
