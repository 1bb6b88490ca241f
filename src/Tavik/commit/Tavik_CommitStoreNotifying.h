#pragma once

#include "Tavik_Cxx20Check.h"

namespace Tavik {

class Error;

// The observer of a commit store, implemented by the host. The store calls it
// synchronously, on the thread of the store operation, after its own fields
// have changed.
class CommitStoreNotifying {
public:
  virtual ~CommitStoreNotifying() = default;

  virtual void notifyDatabaseDidOpen() = 0;
  virtual void notifyDatabaseDidClose() = 0;
  virtual void notifyStateDidChange() = 0;
  virtual void notifyDefinitionsDidChange() = 0;
  // A failure of a dispatch, which the caller never sees.
  virtual void notifyDispatchError(const Error &error) = 0;
  virtual void notifyStopLive() = 0;
  virtual void notifyResetDatabase() = 0;
  virtual void notifyDatabaseWillReset() = 0;
  virtual void notifyDatabaseDidReset() = 0;
};

} // namespace Tavik
