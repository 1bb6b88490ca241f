/*
 * Decodes the compound fields of packets from a stream, in the exact order StreamWritingHelper
 * wrote them. Records and optionals start with a Bool that says whether anything follows; lists,
 * sets and maps start with a UInt64 count. That count is first checked against the least size its
 * items can take under the stream's codec, and only then are the items read one by one through the
 * single-record readers. Nothing in the layout names its fields, so a reader and its writer must
 * change together.
 */
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Codec.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsReader.h"
#include "Tavik_Key.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"

#include <algorithm>

namespace Tavik {

const std::string StreamReadingHelper::Component = "Tavik.StreamReadingHelper";

namespace {

// Least encoded sizes of one item under the codec of the stream read. A
// stream of no known codec gets one byte per item, which refuses only counts
// that no codec could hold.
struct RecordsLeastSizes {
  uint64_t uuid = 1;
  // One figure serves both blob ids and commit ids.
  uint64_t digestId = 1;
  // For records behind a presence flag: a null one is the flag alone, so no larger minimum would
  // be right.
  uint64_t flagged = 1;
  uint64_t string = 1;
  uint64_t key = 1;
  uint64_t mapEntry = 1;
};

RecordsLeastSizes recordsLeastSizes(const StreamReading &stream) {
  auto codec = stream.codec();
  // A stream may carry only the name of its codec. If the lookup by name finds nothing either, the
  // sizes below stay at 1.
  if (!codec) {
    codec = Codec::query(stream.codecName());
  }
  RecordsLeastSizes sizes;
  if (codec) {
    const auto sizing = codec->createSizer();
    sizes.uuid = sizing->sizeOfUUId();
    // The smaller of the two, because a minimum that is too large for one kind of id would refuse
    // valid counts of it.
    sizes.digestId = std::min(sizing->sizeOfBlobId(), sizing->sizeOfCommitId());
    sizes.flagged = sizing->sizeOfBool();
    sizes.string = sizing->sizeOfUInt64(); // the length ahead of the bytes
    // readKey takes two UUIds. With a 16-byte UUId a key needs 32 bytes, so a count of 10 asks for
    // at least 320 bytes.
    sizes.key = 2 * sizes.uuid;
    // The smallest map entry is its key followed by the count of an empty set.
    sizes.mapEntry = sizes.uuid + sizing->sizeOfUInt64();
  }
  return sizes;
}

// Reads a count of items of at least minBytes each and refuses one the
// stream cannot hold, before anything is allocated.
uint64_t recordsCount(const StreamReadingHelper::Stream &stream, uint64_t minBytes, const char *operation) {
  const uint64_t count = stream->readUInt64();
  StreamReadingHelper::checkCount(*stream, count, minBytes, StreamReadingHelper::Component, operation);
  return count;
}

// Calls read exactly count times, in stream order. An exception from read passes out and the
// partly filled vector is dropped.
template <typename T, typename Read>
std::vector<T> recordsVector(const StreamReadingHelper::Stream &stream, uint64_t minBytes,
                             const char *operation, Read read) {
  const uint64_t count = recordsCount(stream, minBytes, operation);
  std::vector<T> values;
  // Reserves what reservable allows rather than count itself; if that is lower, push_back still
  // grows the vector as items really arrive.
  values.reserve(StreamReadingHelper::reservable(*stream, count, minBytes));
  for (uint64_t i = 0; i < count; ++i) {
    values.push_back(read());
  }
  return values;
}

// Duplicates collapse but are still consumed, which keeps the stream in step for the next field: a
// count of 3 followed by A, A, B makes three reads and returns two elements.
template <typename T, typename Read>
std::set<T> recordsSet(const StreamReadingHelper::Stream &stream, uint64_t minBytes, const char *operation,
                       Read read) {
  const uint64_t count = recordsCount(stream, minBytes, operation);
  std::set<T> values;
  for (uint64_t i = 0; i < count; ++i) {
    values.insert(read());
  }
  return values;
}

} // namespace

// Each field goes into a local first because C++ leaves the order in which constructor arguments
// are evaluated open; reads placed inside the call could take the strings in the wrong order.
Error StreamReadingHelper::readError(const Stream &stream) {
  std::string hostname = stream->readString();
  std::string processName = stream->readString();
  std::string component = stream->readString();
  std::string domain = stream->readString();
  // Widening keeps the sign: a code written as -1 arrives as -1, not as 4294967295.
  const int64_t code = stream->readInt32();
  std::string message = stream->readString();
  return Error(std::move(hostname), std::move(processName), std::move(component), std::move(domain), code,
               std::move(message));
}

BlobLayout StreamReadingHelper::readBlobLayout(const Stream &stream) {
  const uint8_t dataType = stream->readUInt8();
  const uint8_t components = stream->readUInt8();
  return BlobLayout(static_cast<BlobLayout::DataType>(dataType), components);
}

// A false flag is the whole record: it gives null and no further read, so the next field starts
// right after the Bool. The other flagged readers work the same way.
std::shared_ptr<BlobStatistics> StreamReadingHelper::readBlobStatistics(const Stream &stream) {
  if (!stream->readBool()) {
    return nullptr;
  }
  const uint64_t count = stream->readUInt64();
  const uint64_t totalSize = stream->readUInt64();
  const uint64_t minSize = stream->readUInt64();
  const uint64_t maxSize = stream->readUInt64();
  return BlobStatistics::make(count, totalSize, minSize, maxSize);
}

std::shared_ptr<BlobInfo> StreamReadingHelper::readBlobInfo(const Stream &stream) {
  if (!stream->readBool()) {
    return nullptr;
  }
  const BlobId blobId = stream->readBlobId();
  const BlobLayout layout = readBlobLayout(stream);
  const uint64_t size = stream->readUInt64();
  const bool chunked = stream->readBool();
  const int64_t rowId = stream->readInt64();
  return BlobInfo::make(blobId, layout, size, chunked, rowId);
}

std::shared_ptr<BlobData> StreamReadingHelper::readBlobData(const Stream &stream) {
  if (!stream->readBool()) {
    return nullptr;
  }
  const BlobId blobId = stream->readBlobId();
  const BlobLayout layout = readBlobLayout(stream);
  // readBlob may stand inside the call because it is the only read there; the id and the layout
  // were taken by earlier statements.
  return BlobData::make(blobId, layout, stream->readBlob());
}

std::shared_ptr<Definitions const> StreamReadingHelper::readDefinitions(const Stream &stream) {
  if (!stream->readBool()) {
    return nullptr;
  }
  // The flag is consumed here, so DefinitionsReader starts at the definitions themselves.
  return DefinitionsReader::read(stream);
}

// The five sets share one layout, so swapping two of these lines would still decode without an
// error and put the ids under the wrong kind. Keep the order of writeDefinitionsExtendInfo.
Definitions::ExtendInfo StreamReadingHelper::readDefinitionsExtendInfo(const Stream &stream) {
  Definitions::ExtendInfo info;
  info.conceptRuntimeIds = readSetOfUUId(stream);
  info.clubRuntimeIds = readSetOfUUId(stream);
  info.enumerationRuntimeIds = readSetOfUUId(stream);
  info.structureRuntimeIds = readSetOfUUId(stream);
  info.attachmentRuntimeIds = readSetOfUUId(stream);
  info.memberships = readMapUUIdOfSetOfUUId(stream);
  return info;
}

std::shared_ptr<CommitHeader> StreamReadingHelper::readCommitHeader(const Stream &stream) {
  if (!stream->readBool()) {
    return nullptr;
  }
  const CommitId commitId = stream->readCommitId();
  const CommitId parentCommitId = stream->readCommitId();
  const double timestamp = stream->readDouble();
  std::string label = stream->readString();
  // The commit type travels as an Int32 and becomes the enum only when the header is made.
  const int32_t commitType = stream->readInt32();
  const CommitId targetCommitId = stream->readCommitId();
  return CommitHeader::make(commitId, parentCommitId, timestamp, std::move(label),
                            static_cast<CommitType>(commitType), targetCommitId);
}

// Two flags come in a row for a present commit: its own, then that of its header. The pair true,
// false means a commit without a header, which is refused rather than returned; a lone false is a
// null commit.
std::shared_ptr<CommitData> StreamReadingHelper::readCommitData(const Stream &stream) {
  if (!stream->readBool()) {
    return nullptr;
  }
  auto header = readCommitHeader(stream);
  if (!header) {
    // every user of a commit reads its header
    throw ContainerErrors::unexpectedNullValue(Component, "readCommitData");
  }
  return CommitData::make(std::move(header), stream->readBlob());
}

std::shared_ptr<CommitSyncData> StreamReadingHelper::readCommitSyncData(const Stream &stream) {
  if (!stream->readBool()) {
    return nullptr;
  }
  std::string codecName = stream->readString();
  std::string digest = stream->readString();
  // The commits are the last field, so reading them inside the call cannot overtake the two
  // strings above.
  return CommitSyncData::make(std::move(codecName), std::move(digest), readVectorOfCommitData(stream));
}

DatabaseTransactionMode StreamReadingHelper::readDatabaseTransactionMode(const Stream &stream) {
  return static_cast<DatabaseTransactionMode>(stream->readUInt8());
}

// Both halves are UUIds, so a swapped order would go unnoticed by the stream and yield a wrong
// key.
Key StreamReadingHelper::readKey(const Stream &stream) {
  Key key;
  key.instanceId = stream->readUUId();
  key.conceptRuntimeId = stream->readUUId();
  return key;
}

// Presence is told by the Bool, not by the value: true followed by 0 returns a present 0, while
// false returns nullopt and reads no integer. The other optional readers follow the same pattern.
std::optional<int64_t> StreamReadingHelper::readOptionalInt64(const Stream &stream) {
  if (!stream->readBool()) {
    return std::nullopt;
  }
  return stream->readInt64();
}

std::optional<std::string> StreamReadingHelper::readOptionalString(const Stream &stream) {
  if (!stream->readBool()) {
    return std::nullopt;
  }
  return stream->readString();
}

std::optional<CommitId> StreamReadingHelper::readOptionalCommitId(const Stream &stream) {
  if (!stream->readBool()) {
    return std::nullopt;
  }
  return stream->readCommitId();
}

std::optional<UUId> StreamReadingHelper::readOptionalUUId(const Stream &stream) {
  if (!stream->readBool()) {
    return std::nullopt;
  }
  return stream->readUUId();
}

std::optional<Blob> StreamReadingHelper::readOptionalBlob(const Stream &stream) {
  if (!stream->readBool()) {
    return std::nullopt;
  }
  return stream->readBlob();
}

// An empty string still costs its length prefix, and that is the minimum used here. If the prefix
// takes 8 bytes, 1000 strings need at least 8000.
std::vector<std::string> StreamReadingHelper::readVectorOfString(const Stream &stream) {
  return recordsVector<std::string>(stream, recordsLeastSizes(*stream).string, "readVectorOfString",
                                    [&] { return stream->readString(); });
}

std::vector<UUId> StreamReadingHelper::readVectorOfUUId(const Stream &stream) {
  return recordsVector<UUId>(stream, recordsLeastSizes(*stream).uuid, "readVectorOfUUId",
                             [&] { return stream->readUUId(); });
}

std::set<BlobId> StreamReadingHelper::readSetOfBlobId(const Stream &stream) {
  return recordsSet<BlobId>(stream, recordsLeastSizes(*stream).digestId, "readSetOfBlobId",
                            [&] { return stream->readBlobId(); });
}

std::set<CommitId> StreamReadingHelper::readSetOfCommitId(const Stream &stream) {
  return recordsSet<CommitId>(stream, recordsLeastSizes(*stream).digestId, "readSetOfCommitId",
                              [&] { return stream->readCommitId(); });
}

std::set<UUId> StreamReadingHelper::readSetOfUUId(const Stream &stream) {
  return recordsSet<UUId>(stream, recordsLeastSizes(*stream).uuid, "readSetOfUUId",
                          [&] { return stream->readUUId(); });
}

// The count covers keys only; each set brings its own count, checked by readSetOfUUId. The set of
// a repeated key is read in full before it is dropped, so the following entry is found at the
// right place.
std::map<UUId, std::set<UUId>> StreamReadingHelper::readMapUUIdOfSetOfUUId(const Stream &stream) {
  const uint64_t count = recordsCount(stream, recordsLeastSizes(*stream).mapEntry, "readMapUUIdOfSetOfUUId");
  std::map<UUId, std::set<UUId>> values;
  for (uint64_t i = 0; i < count; ++i) {
    const UUId key = stream->readUUId();
    std::set<UUId> set = readSetOfUUId(stream);
    values.emplace(key, std::move(set)); // a key seen before keeps its first entry
  }
  return values;
}

// Null records stay in the result as null pointers, so positions match those of the written
// vector. The same holds for the BlobData and CommitData vectors below.
std::vector<std::shared_ptr<BlobInfo>> StreamReadingHelper::readVectorOfBlobInfo(const Stream &stream) {
  return recordsVector<std::shared_ptr<BlobInfo>>(stream, recordsLeastSizes(*stream).flagged,
                                                  "readVectorOfBlobInfo",
                                                  [&] { return readBlobInfo(stream); });
}

std::vector<std::shared_ptr<BlobData>> StreamReadingHelper::readVectorOfBlobData(const Stream &stream) {
  return recordsVector<std::shared_ptr<BlobData>>(stream, recordsLeastSizes(*stream).flagged,
                                                  "readVectorOfBlobData",
                                                  [&] { return readBlobData(stream); });
}

// One commit without a header makes readCommitData throw, and the whole vector is lost with it.
std::vector<std::shared_ptr<CommitData>> StreamReadingHelper::readVectorOfCommitData(const Stream &stream) {
  return recordsVector<std::shared_ptr<CommitData>>(stream, recordsLeastSizes(*stream).flagged,
                                                    "readVectorOfCommitData",
                                                    [&] { return readCommitData(stream); });
}

std::vector<Key> StreamReadingHelper::readVectorOfKey(const Stream &stream) {
  return recordsVector<Key>(stream, recordsLeastSizes(*stream).key, "readVectorOfKey",
                            [&] { return readKey(stream); });
}

} // namespace Tavik
