#pragma once

#include <Python.h>

// The module exception class kqtavik.TavikError; null until P_TavikError_Add succeeded.
extern PyObject *P_TavikError;

// Creates kqtavik.TavikError (base Exception) and adds it to the module.
bool P_TavikError_Add(PyObject *module);

// Thrown by module code that leaves a Python exception pending on purpose (a
// RecursionError, a MemoryError, an error raised by Python code it called):
// the boundary passes that exception on unchanged.
struct P_TavikPythonError {};

// Whether the pending Python exception is one that no conversion may take for
// a refusal of its input and swallow: an interruption or exit (not an
// Exception) or a MemoryError.
bool P_TavikError_PendingIsFatal();

// The one translation of the module boundary. Call it only inside a catch
// (...) block; it raises the Python exception for the exception in flight:
// - a Tavik::Error: KeyError for code -1, IndexError for -2, TavikError for
//   any other code, with the error's full text;
// - P_TavikPythonError: the pending Python exception stays as it is;
// - another std::exception: TavikError "exception <what>";
// - anything else: TavikError "unknown exception".
// Every entry point that calls into the core ends with
//   catch (...) { P_TavikError_Raise(); return <failure value>; }
// The host's unwinding of a thread that it ends while the interpreter exits
// (met when such a thread takes the interpreter lock again) is no error: it
// is thrown on, out of the catch block, so the thread ends.
void P_TavikError_Raise();
