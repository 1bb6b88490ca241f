#pragma once

#include "Tavik_Cxx20Check.h"

#include <cxxabi.h>

namespace Tavik {

// A thread that the host ends (pthread_exit, a cancellation, an interpreter
// that ends a thread at its exit) unwinds by a forced unwinding that carries
// no exception object. A catch (...) that swallows it aborts the process, so
// every catch (...) that does not rethrow calls passForcedUnwind() first.
class UnwindHelper {
public:
  // Call only inside a catch block. Rethrows the exception in flight when it
  // is the thread's forced unwinding; returns otherwise, and the handler goes
  // on with the exception it caught.
  //
  // The forced unwinding has no object, so the handler that passes it on
  // binds its reference to none: the undefined-behaviour checker's null check
  // is off here, where that binding is the documented way to catch it.
  __attribute__((no_sanitize("null"))) static void passForcedUnwind() {
    try {
      throw;
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
      // an ordinary exception: the caller's handler deals with it
    }
  }
};

} // namespace Tavik
