#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_Definitions.h"
#include "Tavik_Key.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

class BlobData;
class BlobInfo;
class BlobLayout;
class BlobStatistics;
class CommitData;
class CommitHeader;
class CommitSyncData;
class Error;
class StreamWriting;

// The writers of the compound fields that packets carry, one per record
// kind; StreamReadingHelper holds the matching readers. Records held by
// shared pointer begin with a Bool presence flag (a null pointer is one Bool
// false), optionals with a Bool, vectors and sets with a UInt64 count (sets
// in ascending order). Stream errors pass out; a present CommitData without
// a header is refused (ContainerErrors::unexpectedNullValue).
class StreamWritingHelper {
public:
  StreamWritingHelper() = delete;
  using Stream = std::shared_ptr<StreamWriting>;

  static void writeError(const Error &error, const Stream &stream);
  static void writeBlobLayout(const BlobLayout &layout, const Stream &stream);
  static void writeBlobStatistics(const std::shared_ptr<BlobStatistics> &statistics, const Stream &stream);
  static void writeBlobInfo(const std::shared_ptr<BlobInfo> &info, const Stream &stream);
  static void writeBlobData(const std::shared_ptr<BlobData> &data, const Stream &stream);
  static void writeDefinitions(const std::shared_ptr<Definitions const> &definitions, const Stream &stream);
  static void writeDefinitionsExtendInfo(const Definitions::ExtendInfo &info, const Stream &stream);
  static void writeCommitHeader(const std::shared_ptr<CommitHeader> &header, const Stream &stream);
  static void writeCommitData(const std::shared_ptr<CommitData> &data, const Stream &stream);
  static void writeCommitSyncData(const std::shared_ptr<CommitSyncData> &data, const Stream &stream);
  static void writeDatabaseTransactionMode(DatabaseTransactionMode mode, const Stream &stream);
  static void writeKey(const Key &key, const Stream &stream);

  static void writeOptionalInt64(const std::optional<int64_t> &value, const Stream &stream);
  static void writeOptionalString(const std::optional<std::string> &value, const Stream &stream);
  static void writeOptionalCommitId(const std::optional<CommitId> &value, const Stream &stream);
  static void writeOptionalUUId(const std::optional<UUId> &value, const Stream &stream);
  static void writeOptionalBlob(const std::optional<Blob> &value, const Stream &stream);

  static void writeVectorOfString(const std::vector<std::string> &values, const Stream &stream);
  static void writeVectorOfUUId(const std::vector<UUId> &values, const Stream &stream);
  static void writeSetOfBlobId(const std::set<BlobId> &values, const Stream &stream);
  static void writeSetOfCommitId(const std::set<CommitId> &values, const Stream &stream);
  static void writeSetOfUUId(const std::set<UUId> &values, const Stream &stream);
  static void writeMapUUIdOfSetOfUUId(const std::map<UUId, std::set<UUId>> &values, const Stream &stream);
  static void writeVectorOfBlobInfo(const std::vector<std::shared_ptr<BlobInfo>> &values,
                                    const Stream &stream);
  static void writeVectorOfBlobData(const std::vector<std::shared_ptr<BlobData>> &values,
                                    const Stream &stream);
  static void writeVectorOfCommitData(const std::vector<std::shared_ptr<CommitData>> &values,
                                      const Stream &stream);
  static void writeVectorOfKey(const std::vector<Key> &values, const Stream &stream);

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
