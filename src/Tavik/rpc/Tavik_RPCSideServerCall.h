#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_Definitions.h"
#include "Tavik_Key.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <exception>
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

// Runs the server's side of an operation and wraps its result in the return
// packet of its kind. An Error thrown by the body becomes an
// RPCPacketThrowError holding an equal copy; any other exception derived from
// std::exception one holding catchError of it; exceptions of other types are
// not caught.
class RPCSideServerCall {
public:
  RPCSideServerCall() = delete;
  using Answer = std::shared_ptr<RPCPacket>;

  // GeneralErrors 0 of component "Tavik.RPCSideServerCall" with the
  // exception's text.
  static Error catchError(const std::exception &exception);

  static Answer returnVoid(const std::function<void()> &body);
  static Answer returnBool(const std::function<bool()> &body);
  static Answer returnInt64(const std::function<int64_t()> &body);
  static Answer returnOptionalInt64(const std::function<std::optional<int64_t>()> &body);
  static Answer returnString(const std::function<std::string()> &body);
  static Answer returnOptionalString(const std::function<std::optional<std::string>()> &body);
  static Answer returnVectorOfString(const std::function<std::vector<std::string>()> &body);
  static Answer returnBlobId(const std::function<BlobId()> &body);
  static Answer returnSetOfBlobId(const std::function<std::set<BlobId>()> &body);
  static Answer returnOptionalCommitId(const std::function<std::optional<CommitId>()> &body);
  static Answer returnSetOfCommitId(const std::function<std::set<CommitId>()> &body);
  static Answer returnUUId(const std::function<UUId()> &body);
  static Answer returnSetOfUUId(const std::function<std::set<UUId>()> &body);
  static Answer returnDefinitions(const std::function<std::shared_ptr<Definitions const>()> &body);
  static Answer returnDefinitionsExtendInfo(const std::function<Definitions::ExtendInfo()> &body);
  static Answer returnBlobStatistics(const std::function<std::shared_ptr<BlobStatistics>()> &body);
  static Answer returnBlob(const std::function<Blob()> &body);
  static Answer returnOptionalBlob(const std::function<std::optional<Blob>()> &body);
  static Answer returnBlobInfo(const std::function<std::shared_ptr<BlobInfo>()> &body);
  static Answer returnVectorOfBlobInfo(const std::function<std::vector<std::shared_ptr<BlobInfo>>()> &body);
  static Answer returnVectorOfBlobData(const std::function<std::vector<std::shared_ptr<BlobData>>()> &body);
  static Answer returnCommitHeader(const std::function<std::shared_ptr<CommitHeader>()> &body);
  static Answer returnCommitData(const std::function<std::shared_ptr<CommitData>()> &body);
  static Answer
  returnVectorOfCommitData(const std::function<std::vector<std::shared_ptr<CommitData>>()> &body);
  static Answer returnCommitSyncData(const std::function<std::shared_ptr<CommitSyncData>()> &body);
  static Answer returnVectorOfKey(const std::function<std::vector<Key>()> &body);

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
