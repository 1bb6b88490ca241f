#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_Error.h"
#include "Tavik_UUId.h"

#include <algorithm>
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
class Definitions;
struct DefinitionsExtendInfo;
class Key;
class StreamReading;
class StreamWriting;
enum class DatabaseTransactionMode : uint8_t;

// The one home of the bounds that keep outside input (bytes, JSON, KQM text,
// packets) from costing more than it justifies. Every reader of outside data
// uses these rules:
// - an announced count is checked against what the input still holds before
//   anything is allocated for it (count x the least encoded size of one item,
//   overflow-safe);
// - room reserved ahead of the items actually read stays bounded;
// - items that take no input at all share one budget for the whole outer read
//   (StreamReadScope), the same for every stream, so that readers, decoders
//   and writers over the same bytes agree on what they take;
// - nesting is bounded by MaxDepth, with one error.
// Failures are StreamErrors: prematureEndOfStream for counts the input cannot
// hold, nestingTooDeep for depth.
class StreamReadingHelper {
public:
  StreamReadingHelper() = delete;

  // Deepest nesting of values, types, paths, JSON or KQM a reader accepts.
  static constexpr uint64_t MaxDepth = 256;
  // Items reserved ahead over a stream that cannot tell what it still holds.
  static constexpr uint64_t ReserveLimit = uint64_t(1) << 16;
  // Items that take no byte (void, tuple<>) allowed in one whole read, of a
  // file, a blob or any other stream alike: what one write may hold.
  static constexpr uint64_t ZeroSizeBudget = uint64_t(1) << 20;
  // Bytes taken per read when filling a large array from a stream that cannot
  // tell what it still holds, so that a false count fails before memory is
  // spent on it.
  static constexpr uint64_t ChunkSize = uint64_t(1) << 20;

  // What the stream still holds: known for decoders over a blob, nothing for
  // streams over files, shared memory or other byte sources.
  static std::optional<uint64_t> remaining(const StreamReading &stream);

  // Refuses a count of items, each at least minBytes long in the stream, that
  // the rest of the stream cannot hold (prematureEndOfStream). minBytes 0 is
  // never refused here: such items go through a ZeroSizeBudget.
  static void checkCount(const StreamReading &stream, uint64_t count, uint64_t minBytes,
                         const std::string &component, const std::string &operation);

  // Refuses size bytes that the rest of the stream cannot hold.
  static void checkBytes(const StreamReading &stream, uint64_t size, const std::string &component,
                         const std::string &operation);

  // The same three rules for a reader that holds what its stream still holds
  // as a number (left), inline and without a division: each answers as its
  // form over the stream does when that stream's remaining() is left.
  static void checkCount(uint64_t left, uint64_t count, uint64_t minBytes, const std::string &component,
                         const std::string &operation) {
    uint64_t bytes = 0;
    if (minBytes != 0 && (__builtin_mul_overflow(count, minBytes, &bytes) || bytes > left)) [[unlikely]]
      refuseEnd(component, operation);
  }
  static void checkBytes(uint64_t left, uint64_t size, const std::string &component,
                         const std::string &operation) {
    if (size > left) [[unlikely]]
      refuseEnd(component, operation);
  }
  static uint64_t reservable(uint64_t left, uint64_t count, uint64_t minBytes = 1) {
    return std::min(count, left / std::max<uint64_t>(minBytes, 1));
  }

  // How many of count announced items a reader may reserve room for: never
  // more than the rest of the stream can hold, and at most ReserveLimit for
  // streams that cannot tell.
  static uint64_t reservable(const StreamReading &stream, uint64_t count, uint64_t minBytes = 1);

  // a * b, or prematureEndOfStream when the product overflows 64 bits (no
  // input can hold that many bytes).
  static uint64_t checkedProduct(uint64_t a, uint64_t b, const std::string &component,
                                 const std::string &operation);

  // StreamErrors::prematureEndOfStream(component, operation), thrown.
  [[noreturn, gnu::cold]] static void refuseEnd(const std::string &component, const std::string &operation);

  // a + b, saturating at the largest uint64_t.
  static uint64_t saturatingAdd(uint64_t a, uint64_t b);

  // The one depth error: "the data nests deeper than 256 levels [operation].".
  static Error nestingTooDeep(const std::string &component, const std::string &operation);

  // The readers of the compound fields that packets carry, matching the
  // writers of StreamWritingHelper. Counts are checked against what the
  // stream holds before anything is reserved (least item sizes as the
  // stream's own codec writes them); a present CommitData without a
  // header is refused (ContainerErrors::unexpectedNullValue, "readCommitData").
  // Other values are taken as they come; stream errors pass out.
  using Stream = std::shared_ptr<StreamReading>;
  static Error readError(const Stream &stream);
  static BlobLayout readBlobLayout(const Stream &stream);
  static std::shared_ptr<BlobStatistics> readBlobStatistics(const Stream &stream);
  static std::shared_ptr<BlobInfo> readBlobInfo(const Stream &stream);
  static std::shared_ptr<BlobData> readBlobData(const Stream &stream);
  static std::shared_ptr<Definitions const> readDefinitions(const Stream &stream);
  static DefinitionsExtendInfo readDefinitionsExtendInfo(const Stream &stream);
  static std::shared_ptr<CommitHeader> readCommitHeader(const Stream &stream);
  static std::shared_ptr<CommitData> readCommitData(const Stream &stream);
  static std::shared_ptr<CommitSyncData> readCommitSyncData(const Stream &stream);
  static DatabaseTransactionMode readDatabaseTransactionMode(const Stream &stream);
  static Key readKey(const Stream &stream);

  static std::optional<int64_t> readOptionalInt64(const Stream &stream);
  static std::optional<std::string> readOptionalString(const Stream &stream);
  static std::optional<CommitId> readOptionalCommitId(const Stream &stream);
  static std::optional<UUId> readOptionalUUId(const Stream &stream);
  static std::optional<Blob> readOptionalBlob(const Stream &stream);

  static std::vector<std::string> readVectorOfString(const Stream &stream);
  static std::vector<UUId> readVectorOfUUId(const Stream &stream);
  static std::set<BlobId> readSetOfBlobId(const Stream &stream);
  static std::set<CommitId> readSetOfCommitId(const Stream &stream);
  static std::set<UUId> readSetOfUUId(const Stream &stream);
  static std::map<UUId, std::set<UUId>> readMapUUIdOfSetOfUUId(const Stream &stream);
  static std::vector<std::shared_ptr<BlobInfo>> readVectorOfBlobInfo(const Stream &stream);
  static std::vector<std::shared_ptr<BlobData>> readVectorOfBlobData(const Stream &stream);
  static std::vector<std::shared_ptr<CommitData>> readVectorOfCommitData(const Stream &stream);
  static std::vector<Key> readVectorOfKey(const Stream &stream);

  // The component that the record readers' errors name.
  static const std::string Component;
};

// Items that take no input, counted over one whole read: a reader holds one
// budget and takes every such count from it.
class StreamZeroSizeBudget {
public:
  explicit StreamZeroSizeBudget(uint64_t budget = StreamReadingHelper::ZeroSizeBudget) : _left(budget) {}

  // Refuses (prematureEndOfStream) a count beyond what is left of the budget.
  void take(uint64_t count, const std::string &component, const std::string &operation);

private:
  uint64_t _left;
};

// One outer read of a stream, for as long as it lives. The first reader to
// begin on a stream opens the read and its budget of items that take no byte;
// every reader it calls on the same stream meanwhile (the values of a path,
// the path and value of an opcode, the default of a field) joins that read and
// takes from the same budget, so that an input pays once for all of its items,
// however many readers it passes through. One thread at a time, as the stream.
class StreamReadScope {
public:
  explicit StreamReadScope(StreamReading &stream);
  ~StreamReadScope();
  StreamReadScope(const StreamReadScope &) = delete;
  StreamReadScope &operator=(const StreamReadScope &) = delete;

  // Refuses (prematureEndOfStream) count items of weight values each, all
  // taking no byte, beyond what is left of the read's budget; nothing is
  // made before the refusal.
  void takeZeroSized(uint64_t count, uint64_t weight, const std::string &component,
                     const std::string &operation);

private:
  StreamReading &_stream;
  StreamZeroSizeBudget _budget;
  bool _opened;
};

// One outer write of a stream, the mirror of StreamReadScope: what one outer
// read reads (a value, a path, an opcode list, a registry) is written in one
// write, whose writers tally the values that take no byte as the readers pay
// for them. The first writer to begin on a stream opens the write; writers it
// calls on the same stream meanwhile join it. A tally past ZeroSizeBudget, the
// budget of every read, is refused before anything of the value is written,
// so that whatever is written reads back through every stream. One thread at
// a time, as the stream.
class StreamWriteScope {
public:
  explicit StreamWriteScope(StreamWriting &stream);
  ~StreamWriteScope();
  StreamWriteScope(const StreamWriteScope &) = delete;
  StreamWriteScope &operator=(const StreamWriteScope &) = delete;

  // Whether a write is under way on stream: a writer that begins now joins it.
  static bool underWay(const StreamWriting &stream);

  // Adds count values that take no byte to the write's tally; refuses
  // (StreamErrors::tooManyZeroSized) a tally past ZeroSizeBudget.
  void addZeroSized(uint64_t count, const std::string &component, const std::string &operation);

private:
  StreamWriting &_stream;
  // The scope that opened the write: this one, or the one joined.
  StreamWriteScope *_outer;
  uint64_t _tally = 0;
};

// One level of nesting for as long as it lives; raises nestingTooDeep when the
// level would pass MaxDepth. The counter belongs to the reader.
class StreamDepthGuard {
public:
  // Inline, since readers enter one level per value they read.
  StreamDepthGuard(uint64_t &depth, const std::string &component, const std::string &operation)
      : _depth(depth) {
    if (_depth >= StreamReadingHelper::MaxDepth) [[unlikely]]
      _refuse(component, operation);
    ++_depth;
  }
  ~StreamDepthGuard() { --_depth; }
  StreamDepthGuard(const StreamDepthGuard &) = delete;
  StreamDepthGuard &operator=(const StreamDepthGuard &) = delete;

private:
  [[noreturn, gnu::cold]] static void _refuse(const std::string &component, const std::string &operation);

  uint64_t &_depth;
};

} // namespace Tavik
