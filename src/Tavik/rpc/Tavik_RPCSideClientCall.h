#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_Definitions.h"
#include "Tavik_Key.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
class RPCPacket;

// Turns the answer of a call into the caller's value. An answer of the
// expected kind gives its value (large values are moved out of it: the answer
// must be one that only the caller holds, as call returns it); an
// RPCPacketThrowError throws a copy of its error, equal in all six fields;
// any other kind raises RPCProtocolErrors 10 ("Tavik.RPCSideClientCall").
class RPCSideClientCall {
public:
  RPCSideClientCall() = delete;
  using Answer = std::shared_ptr<RPCPacket>;

  static void returnPong(const Answer &answer);
  static void returnVoid(const Answer &answer);
  static bool returnBool(const Answer &answer);
  static int64_t returnInt64(const Answer &answer);
  static std::optional<int64_t> returnOptionalInt64(const Answer &answer);
  static std::string returnString(const Answer &answer);
  static std::optional<std::string> returnOptionalString(const Answer &answer);
  static std::vector<std::string> returnVectorOfString(const Answer &answer);
  static BlobId returnBlobId(const Answer &answer);
  static std::set<BlobId> returnSetOfBlobId(const Answer &answer);
  static std::optional<CommitId> returnOptionalCommitId(const Answer &answer);
  static std::set<CommitId> returnSetOfCommitId(const Answer &answer);
  static UUId returnUUId(const Answer &answer);
  static std::optional<UUId> returnOptionalUUId(const Answer &answer);
  static std::set<UUId> returnSetOfUUId(const Answer &answer);
  static std::shared_ptr<Definitions const> returnDefinitions(const Answer &answer);
  static Definitions::ExtendInfo returnDefinitionsExtendInfo(const Answer &answer);
  static std::shared_ptr<BlobStatistics> returnBlobStatistics(const Answer &answer);
  static Blob returnBlob(const Answer &answer);
  static std::optional<Blob> returnOptionalBlob(const Answer &answer);
  static std::shared_ptr<BlobInfo> returnBlobInfo(const Answer &answer);
  static std::vector<std::shared_ptr<BlobInfo>> returnVectorOfBlobInfo(const Answer &answer);
  static std::vector<std::shared_ptr<BlobData>> returnVectorOfBlobData(const Answer &answer);
  static std::shared_ptr<CommitHeader> returnCommitHeader(const Answer &answer);
  static std::shared_ptr<CommitData> returnCommitData(const Answer &answer);
  static std::vector<std::shared_ptr<CommitData>> returnVectorOfCommitData(const Answer &answer);
  static std::shared_ptr<CommitSyncData> returnCommitSyncData(const Answer &answer);
  static std::vector<Key> returnVectorOfKey(const Answer &answer);
  static Blob returnValue(const Answer &answer);

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
