#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

class BlobData;
class BlobInfo;
class BlobStatistics;
class CommitData;
class CommitHeader;
class CommitSyncData;
class Definitions;

// The one check of what a backend on the other end of a connection answers,
// before anything uses it: records that must be there are there, every record
// is one of what was asked for (by id, once), and its enumerations hold values
// the system knows. A refused answer raises RPCProtocolErrors::invalidAnswer
// naming the raising component, the operation and the peer; nothing of it is
// handed on. The checks cost one pass over the answer.
class BackendAnswerHelper {
public:
  BackendAnswerHelper() = delete;

  // Who is asked and for what, as the errors name them; the referred texts
  // outlive the check.
  struct Call {
    const std::string &component;
    const char *operation;
    const std::string &peer;
  };

  static void checkDefinitions(const Call &call, const std::shared_ptr<Definitions const> &answer);
  static void checkBlobStatistics(const Call &call, const std::shared_ptr<BlobStatistics> &answer);
  // Null is an absent blob.
  static void checkBlobInfo(const Call &call, const std::shared_ptr<BlobInfo> &answer, const BlobId &asked);
  static void checkBlobInfos(const Call &call, const std::vector<std::shared_ptr<BlobInfo>> &answer,
                             const std::set<BlobId> &asked);
  static void checkBlobDatas(const Call &call, const std::vector<std::shared_ptr<BlobData>> &answer,
                             const std::set<BlobId> &asked);
  // Ids that must be among asked (unknownBlobIds, the ids createBlobs made).
  static void checkBlobIds(const Call &call, const std::set<BlobId> &answer, const std::set<BlobId> &asked);
  // Null is an absent commit.
  static void checkCommitHeader(const Call &call, const std::shared_ptr<CommitHeader> &answer,
                                const CommitId &asked);
  static void checkCommitData(const Call &call, const std::shared_ptr<CommitData> &answer,
                              const CommitId &asked);
  // asked null: every stored commit was asked for.
  static void checkCommitDatas(const Call &call, const std::vector<std::shared_ptr<CommitData>> &answer,
                               const std::set<CommitId> *asked);
  static void checkSyncData(const Call &call, const std::shared_ptr<CommitSyncData> &answer,
                            const std::set<CommitId> &asked);

  [[noreturn]] static void refuse(const Call &call, const std::string &what);
};

} // namespace Tavik
