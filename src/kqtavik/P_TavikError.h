#pragma once

#include <Python.h>

// The module exception class kqtavik.TavikError; null until P_TavikError_Add succeeded.
extern PyObject *P_TavikError;

// Creates kqtavik.TavikError (base Exception) and adds it to the module.
bool P_TavikError_Add(PyObject *module);
