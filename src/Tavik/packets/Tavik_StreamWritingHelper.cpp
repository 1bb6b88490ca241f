/*
 * Encodes the compound fields of packets onto a stream, as the counterpart of StreamReadingHelper.
 * Larger records are put together from smaller writers, such as commit sync data from a vector of
 * commits, each with a header and a blob. A flag or a count goes out ahead of its contents, since
 * the reader needs it to know what follows. Bytes already written are not taken back here, so the
 * commit writers look for a missing header before their first write.
 */
#include "Tavik_StreamWritingHelper.h"

#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_DefinitionsWriter.h"
#include "Tavik_Error.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const std::string StreamWritingHelper::Component = "Tavik.StreamWritingHelper";

void StreamWritingHelper::writeError(const Error &error, const Stream &stream) {
  stream->writeString(error.hostname);
  stream->writeString(error.processName);
  stream->writeString(error.component);
  stream->writeString(error.domain);
  // Keeps the low 32 bits through unsigned types, where the cut is plain modulo arithmetic, then
  // gives them back their sign. A code of -1 stays -1, and 4294967301 (2^32 + 5) goes out as 5.
  stream->writeInt32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(error.code))));
  stream->writeString(error.message);
}

// Takes two bytes and no presence flag, since a layout is passed by reference and cannot be null.
void StreamWritingHelper::writeBlobLayout(const BlobLayout &layout, const Stream &stream) {
  stream->writeUInt8(static_cast<uint8_t>(layout.dataType()));
  stream->writeUInt8(layout.components());
}

void StreamWritingHelper::writeBlobStatistics(const std::shared_ptr<BlobStatistics> &statistics,
                                              const Stream &stream) {
  // The flag is written for null as well; without it the reader would take the next field's bytes
  // for the flag.
  stream->writeBool(statistics != nullptr);
  if (statistics) {
    stream->writeUInt64(statistics->count());
    stream->writeUInt64(statistics->totalSize());
    stream->writeUInt64(statistics->minSize());
    stream->writeUInt64(statistics->maxSize());
  }
}

void StreamWritingHelper::writeBlobInfo(const std::shared_ptr<BlobInfo> &info, const Stream &stream) {
  stream->writeBool(info != nullptr);
  if (info) {
    stream->writeBlobId(info->blobId());
    // The layout sits inline between the id and the size, and readBlobInfo expects it there.
    writeBlobLayout(info->blobLayout(), stream);
    stream->writeUInt64(info->size());
    stream->writeBool(info->chunked());
    stream->writeInt64(info->rowId());
  }
}

void StreamWritingHelper::writeBlobData(const std::shared_ptr<BlobData> &data, const Stream &stream) {
  stream->writeBool(data != nullptr);
  if (data) {
    stream->writeBlobId(data->blobId());
    writeBlobLayout(data->blobLayout(), stream);
    stream->writeBlob(data->blob());
  }
}

void StreamWritingHelper::writeDefinitions(const std::shared_ptr<Definitions const> &definitions,
                                           const Stream &stream) {
  stream->writeBool(definitions != nullptr);
  if (definitions) {
    // Only reached for present definitions, after the flag that readDefinitions consumes itself.
    DefinitionsWriter::write(definitions, stream);
  }
}

void StreamWritingHelper::writeDefinitionsExtendInfo(const Definitions::ExtendInfo &info,
                                                     const Stream &stream) {
  // the memberships travel last, unlike in the record
  writeSetOfUUId(info.conceptRuntimeIds, stream);
  // Empty sets are written too, as a count of 0, because the reader expects five sets whatever
  // they hold.
  writeSetOfUUId(info.clubRuntimeIds, stream);
  writeSetOfUUId(info.enumerationRuntimeIds, stream);
  writeSetOfUUId(info.structureRuntimeIds, stream);
  writeSetOfUUId(info.attachmentRuntimeIds, stream);
  writeMapUUIdOfSetOfUUId(info.memberships, stream);
}

void StreamWritingHelper::writeCommitHeader(const std::shared_ptr<CommitHeader> &header,
                                            const Stream &stream) {
  stream->writeBool(header != nullptr);
  if (header) {
    stream->writeCommitId(header->commitId());
    stream->writeCommitId(header->parentCommitId());
    stream->writeDouble(header->timestamp());
    stream->writeString(header->label());
    // Int32 is the width readCommitHeader takes back; changing it on one side would shift the
    // target commit id that follows.
    stream->writeInt32(static_cast<int32_t>(header->commitType()));
    stream->writeCommitId(header->targetCommitId());
  }
}

void StreamWritingHelper::writeCommitData(const std::shared_ptr<CommitData> &data, const Stream &stream) {
  // Checked ahead of the flag, so a refused commit leaves nothing of itself on the stream. A null
  // commit is valid and goes out as false.
  if (data && !data->header()) {
    // every reader of a commit needs its header
    throw ContainerErrors::unexpectedNullValue(Component, "writeCommitData");
  }
  stream->writeBool(data != nullptr);
  if (data) {
    writeCommitHeader(data->header(), stream);
    stream->writeBlob(data->data());
  }
}

void StreamWritingHelper::writeCommitSyncData(const std::shared_ptr<CommitSyncData> &data,
                                              const Stream &stream) {
  if (data) {
    // All commits are checked before the first write. Left to the vector writer, the refusal would
    // come only after the flag, codec name and digest were on the stream.
    for (const auto &commit : data->commitDatas()) {
      if (commit && !commit->header()) {
        throw ContainerErrors::unexpectedNullValue(Component, "writeCommitData");
      }
    }
  }
  stream->writeBool(data != nullptr);
  if (data) {
    stream->writeString(data->codecName());
    stream->writeString(data->definitionsHexDigest());
    // Repeats the header check over the same commits, because this writer can also be called on
    // its own.
    writeVectorOfCommitData(data->commitDatas(), stream);
  }
}

void StreamWritingHelper::writeDatabaseTransactionMode(DatabaseTransactionMode mode, const Stream &stream) {
  stream->writeUInt8(static_cast<uint8_t>(mode));
}

// The instance goes first and the concept second, as readKey takes them; no flag is needed for a
// key held by value.
void StreamWritingHelper::writeKey(const Key &key, const Stream &stream) {
  stream->writeUUId(key.instanceId);
  stream->writeUUId(key.conceptRuntimeId);
}

// A present 0 is written as true and then 0, so it stays distinct from an absent value, which is
// false alone.
void StreamWritingHelper::writeOptionalInt64(const std::optional<int64_t> &value, const Stream &stream) {
  stream->writeBool(value.has_value());
  if (value) {
    stream->writeInt64(*value);
  }
}

// An empty string that is present still writes true and its length, unlike nullopt.
void StreamWritingHelper::writeOptionalString(const std::optional<std::string> &value, const Stream &stream) {
  stream->writeBool(value.has_value());
  if (value) {
    stream->writeString(*value);
  }
}

void StreamWritingHelper::writeOptionalCommitId(const std::optional<CommitId> &value, const Stream &stream) {
  stream->writeBool(value.has_value());
  if (value) {
    stream->writeCommitId(*value);
  }
}

void StreamWritingHelper::writeOptionalUUId(const std::optional<UUId> &value, const Stream &stream) {
  stream->writeBool(value.has_value());
  if (value) {
    stream->writeUUId(*value);
  }
}

void StreamWritingHelper::writeOptionalBlob(const std::optional<Blob> &value, const Stream &stream) {
  stream->writeBool(value.has_value());
  if (value) {
    stream->writeBlob(*value);
  }
}

void StreamWritingHelper::writeVectorOfString(const std::vector<std::string> &values, const Stream &stream) {
  // The reader checks this count against the stream before it reads an element, and then makes
  // exactly that many reads, so the loop must write one item for each.
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    stream->writeString(value);
  }
}

void StreamWritingHelper::writeVectorOfUUId(const std::vector<UUId> &values, const Stream &stream) {
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    stream->writeUUId(value);
  }
}

void StreamWritingHelper::writeSetOfBlobId(const std::set<BlobId> &values, const Stream &stream) {
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    stream->writeBlobId(value);
  }
}

void StreamWritingHelper::writeSetOfCommitId(const std::set<CommitId> &values, const Stream &stream) {
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    stream->writeCommitId(value);
  }
}

// A std::set iterates by order of value, so equal sets give the same sequence of writes however
// they were filled.
void StreamWritingHelper::writeSetOfUUId(const std::set<UUId> &values, const Stream &stream) {
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    stream->writeUUId(value);
  }
}

// Nests counts: one key with two ids goes out as 1, the key, 2, and the two ids. Keys of a
// std::map are unique, so the reader's rule for repeated keys does not come into play for this
// output.
void StreamWritingHelper::writeMapUUIdOfSetOfUUId(const std::map<UUId, std::set<UUId>> &values,
                                                  const Stream &stream) {
  stream->writeUInt64(values.size());
  for (const auto &[key, set] : values) {
    stream->writeUUId(key);
    writeSetOfUUId(set, stream);
  }
}

void StreamWritingHelper::writeVectorOfBlobInfo(const std::vector<std::shared_ptr<BlobInfo>> &values,
                                                const Stream &stream) {
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    // A null element is written as its false flag instead of being skipped, which keeps the number
    // of items equal to the count.
    writeBlobInfo(value, stream);
  }
}

void StreamWritingHelper::writeVectorOfBlobData(const std::vector<std::shared_ptr<BlobData>> &values,
                                                const Stream &stream) {
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    writeBlobData(value, stream);
  }
}

void StreamWritingHelper::writeVectorOfCommitData(const std::vector<std::shared_ptr<CommitData>> &values,
                                                  const Stream &stream) {
  // Looks through the whole vector first. If only the third commit lacked its header, finding that
  // in the loop below would leave the count and two commits already written.
  for (const auto &value : values) {
    if (value && !value->header()) {
      throw ContainerErrors::unexpectedNullValue(Component, "writeCommitData");
    }
  }
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    writeCommitData(value, stream);
  }
}

// Writes two UUIds per key, the size readVectorOfKey assumes when it checks the count.
void StreamWritingHelper::writeVectorOfKey(const std::vector<Key> &values, const Stream &stream) {
  stream->writeUInt64(values.size());
  for (const auto &value : values) {
    writeKey(value, stream);
  }
}

} // namespace Tavik
