#include "Tavik_CommitDatabase.h"

#include "Tavik_BlobIdCollector.h"
#include "Tavik_BlobStream.h"
#include "Tavik_Codec.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitDatabasing.h"
#include "Tavik_CommitErrors.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Error.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_UnwindHelper.h"
#include "Tavik_ValueOpcodeDecoder.h"
#include "Tavik_ValueProgram.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace Tavik {

const std::string CommitDatabase::Component = "Tavik.CommitDatabase";

CommitDatabase::CommitDatabase(Token, std::shared_ptr<CommitDatabasing> backend,
                               std::shared_ptr<StreamCodecInstancing> codec,
                               std::shared_ptr<Definitions> definitions)
    : _commitDatabasing(std::move(backend)), _streamCodecInstancing(std::move(codec)),
      _definitions(std::move(definitions)), _definitionsHexDigest(_definitions->hexDigest()) {}

CommitDatabase::~CommitDatabase() = default;

std::shared_ptr<CommitDatabase> CommitDatabase::createInMemory() {
  return make(CommitDatabaseSQLite::createInMemory());
}

std::shared_ptr<CommitDatabase> CommitDatabase::create(const std::filesystem::path &path,
                                                       const std::string &documentation) {
  return make(CommitDatabaseSQLite::create(path, documentation));
}

std::shared_ptr<CommitDatabase> CommitDatabase::open(const std::filesystem::path &path, bool readOnly) {
  return make(CommitDatabaseSQLite::open(path, readOnly));
}

bool CommitDatabase::isCompatible(const std::filesystem::path &path) {
  return CommitDatabaseSQLite::isCompatible(path);
}

std::shared_ptr<CommitDatabase> CommitDatabase::make(std::shared_ptr<CommitDatabasing> backend) {
  if (!backend) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  auto codec = Codec::check(backend->codecName());
  auto definitions = backend->definitions()->copy();
  return std::make_shared<CommitDatabase>(Token{}, std::move(backend), std::move(codec),
                                          std::move(definitions));
}

void CommitDatabase::close() { _commitDatabasing->close(); }
bool CommitDatabase::isClosed() const { return _commitDatabasing->isClosed(); }
bool CommitDatabase::inMemory() const {
  return _commitDatabasing->path() == std::filesystem::path("InMemory");
}
std::filesystem::path CommitDatabase::path() const { return _commitDatabasing->path(); }
std::string CommitDatabase::codecName() const { return _commitDatabasing->codecName(); }
UUId CommitDatabase::uuid() const { return _commitDatabasing->uuid(); }
std::string CommitDatabase::documentation() const { return _commitDatabasing->documentation(); }

std::shared_ptr<BlobStatistics> CommitDatabase::blobStatistics() const {
  return _commitDatabasing->blobStatistics();
}
std::set<BlobId> CommitDatabase::blobIds() const { return _commitDatabasing->blobIds(); }
std::shared_ptr<BlobInfo> CommitDatabase::blobInfo(const BlobId &blobId) const {
  return _commitDatabasing->blobInfo(blobId);
}
std::vector<std::shared_ptr<BlobInfo>> CommitDatabase::blobInfos(const std::set<BlobId> &blobIds) const {
  return _commitDatabasing->blobInfos(blobIds);
}
std::optional<Blob> CommitDatabase::blob(const BlobId &blobId) const {
  return _commitDatabasing->blob(blobId);
}
void CommitDatabase::blobRead(int64_t rowId, void *buffer, uint64_t size) const {
  _commitDatabasing->blobRead(rowId, buffer, size);
}
void CommitDatabase::readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const {
  _commitDatabasing->readBlob(blobId, buffer, size, offset);
}

std::set<CommitId> CommitDatabase::commitIds() const { return _commitDatabasing->commitIds(); }
std::set<CommitId> CommitDatabase::headCommitIds() const { return _commitDatabasing->headCommitIds(); }
std::set<CommitId> CommitDatabase::childrenCommitIds(const CommitId &commitId) const {
  return _commitDatabasing->childrenCommitIds(commitId);
}
std::set<CommitId> CommitDatabase::nephewCommitIds(const CommitId &commitId) const {
  return _commitDatabasing->nephewCommitIds(commitId);
}
std::optional<CommitId> CommitDatabase::firstCommitId() const { return _commitDatabasing->firstCommitId(); }
std::optional<CommitId> CommitDatabase::lastCommitId() const { return _commitDatabasing->lastCommitId(); }
bool CommitDatabase::commitExists(const CommitId &commitId) const { return _commitExists(commitId); }
bool CommitDatabase::_commitExists(const CommitId &commitId) const {
  return _commitDatabasing->commitExists(commitId);
}

// ---- blobs ----------------------------------------------------------------------

BlobId CommitDatabase::createBlob(const BlobLayout &layout, const Blob &blob) {
  const BlobId blobId(layout, blob);
  _commitDatabasing->createBlob(blobId, layout, blob);
  return blobId;
}

std::shared_ptr<BlobStream> CommitDatabase::blobStreamCreate(const BlobLayout &layout, uint64_t size) {
  const UUId streamId = _commitDatabasing->blobStreamCreate(layout, size);
  return BlobStream::make(streamId, layout, size);
}

void CommitDatabase::blobStreamAppend(const std::shared_ptr<BlobStream> &stream, const void *data,
                                      uint64_t size) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "blobStreamAppend");
  }
  try {
    const uint64_t offset = stream->offset();
    _commitDatabasing->blobStreamWrite(stream->streamId(), data, size, offset);
    stream->append(static_cast<const uint8_t *>(data), size);
  } catch (...) {
    stream->abandon();
    try {
      _commitDatabasing->blobStreamDelete(stream->streamId());
    } catch (...) {
      UnwindHelper::passForcedUnwind();
      // The first error is the one that tells what went wrong.
    }
    throw;
  }
}

BlobId CommitDatabase::blobStreamClose(const std::shared_ptr<BlobStream> &stream) {
  if (!stream) {
    throw ContainerErrors::unexpectedNullValue(Component, "blobStreamClose");
  }
  try {
    stream->close();
    const BlobId blobId = stream->blobId();
    _commitDatabasing->blobStreamClose(stream->streamId(), blobId);
    return blobId;
  } catch (...) {
    try {
      _commitDatabasing->blobStreamDelete(stream->streamId());
    } catch (...) {
      UnwindHelper::passForcedUnwind();
      // The first error is the one that tells what went wrong.
    }
    throw;
  }
}

// ---- definitions ----------------------------------------------------------------

void CommitDatabase::_replaceDefinitions() const {
  auto copy = _commitDatabasing->definitions()->copy();
  _definitionsHexDigest = copy->hexDigest();
  _definitions = std::move(copy);
}

void CommitDatabase::_updateDefinitionsIfNeeded() const {
  if (_commitDatabasing->definitionsHexDigest() != _definitionsHexDigest) {
    _replaceDefinitions();
  }
}

std::shared_ptr<Definitions const> CommitDatabase::definitions() const {
  _updateDefinitionsIfNeeded();
  return _definitions;
}

std::string CommitDatabase::definitionsHexDigest() const {
  _updateDefinitionsIfNeeded();
  return _definitionsHexDigest;
}

Definitions::ExtendInfo CommitDatabase::extendDefinitions(const std::shared_ptr<Definitions const> &other) {
  Definitions::ExtendInfo info = _commitDatabasing->extendDefinitions(other);
  _replaceDefinitions();
  return info;
}

// ---- commits --------------------------------------------------------------------

std::shared_ptr<CommitHeader> CommitDatabase::commitHeader(const CommitId &commitId) const {
  return _commitHeader(commitId);
}

std::shared_ptr<Commit> CommitDatabase::commit(const CommitId &commitId) const { return _commit(commitId); }

std::shared_ptr<CommitHeader> CommitDatabase::_commitHeader(const CommitId &commitId) const {
  auto found = _commitHeaderCache.find(commitId);
  if (found != _commitHeaderCache.end()) {
    return found->second;
  }
  // A cached commit's header is not kept twice: the header cache holds only
  // the headers asked for before their commit was fetched.
  auto cached = _commitCache.find(commitId);
  if (cached != _commitCache.end()) {
    return cached->second.commit->header();
  }
  auto header = _commitDatabasing->commitHeader(commitId);
  if (!header) {
    throw CommitErrors::missingCommitHeader(Component, commitId);
  }
  _commitHeaderCache.emplace(commitId, header);
  return header;
}

std::shared_ptr<Commit> CommitDatabase::_commit(const CommitId &commitId) const {
  return _cached(commitId).commit;
}

CommitDatabase::CachedCommit &CommitDatabase::_cached(const CommitId &commitId) const {
  auto found = _commitCache.find(commitId);
  if (found != _commitCache.end()) {
    return found->second;
  }
  auto commit = _fetchCommit(commitId);
  CachedCommit cached;
  cached.commit = std::move(commit);
  _noteDecider(*cached.commit->header());
  return _commitCache.emplace(commitId, std::move(cached)).first->second;
}

void CommitDatabase::_noteDecider(const CommitHeader &header) const {
  if (header.commitType() == CommitType::Disable || header.commitType() == CommitType::Enable) {
    _deciders[header.targetCommitId()].push_back(header.commitId());
  }
}

CommitDatabase::CachedCommit *CommitDatabase::_parentOf(CachedCommit &cached) const {
  if (!cached.parentKnown) {
    const CommitId &parent = cached.commit->header()->parentCommitId();
    cached.parent = parent.isValid() ? &_cached(parent) : nullptr;
    cached.parentKnown = true;
  }
  return cached.parent;
}

CommitDatabase::CachedCommit *CommitDatabase::_targetOf(CachedCommit &cached) const {
  if (!cached.targetKnown) {
    const CommitId &target = cached.commit->header()->targetCommitId();
    cached.target = target.isValid() ? &_cached(target) : nullptr;
    cached.targetKnown = true;
  }
  return cached.target;
}

void CommitDatabase::_forgetLinks() const {
  for (auto &[id, cached] : _commitCache) {
    cached.parent = cached.target = nullptr;
    cached.parentKnown = cached.targetKnown = false;
  }
}

namespace {

// A read ahead asks for the ids of the whole history: a facade that holds
// many commits reads up to this share of them alone first, about what the ids
// cost, so that a reader that follows other writers by a few hundred commits
// does not pay for the whole history on each walk.
constexpr size_t CommitDatabaseReadAloneShare = 64;
// Batches asked of a backend that is not a local file stay a modest frame: the
// first asks a few commits, each next as many as fit in about
// CommitDatabaseReadAheadBytes at the bytes a commit carried so far, and never
// more than CommitDatabaseReadAheadBatch.
constexpr size_t CommitDatabaseReadAheadFirst = 64;
constexpr size_t CommitDatabaseReadAheadBatch = 8192;
constexpr uint64_t CommitDatabaseReadAheadBytes = uint64_t(32) << 20;
// What a commit's record carries besides its data (header fields and ids).
constexpr uint64_t CommitDatabaseReadAheadRecordBytes = 128;

} // namespace

std::shared_ptr<CommitData> CommitDatabase::_fetchCommitData(const CommitId &commitId) const {
  auto found = _readAheadData.find(commitId);
  if (found == _readAheadData.end() && _readsAhead &&
      ++_readAlone > std::max<size_t>(_readAloneBefore, _commitCache.size() / CommitDatabaseReadAloneShare)) {
    _readAhead();
    found = _readAheadData.find(commitId);
  }
  if (found != _readAheadData.end()) {
    // Read after the definitions were checked for the batch.
    auto data = std::move(found->second);
    _readAheadData.erase(found);
    return data;
  }
  _updateDefinitionsIfNeeded();
  return _commitDatabasing->commitData(commitId);
}

// The data of every stored commit that the facade has not cached, read in a
// few calls that carry many commits each. Each commit is still proved against
// its id and decoded only when a walk reaches it. A peer that refuses the
// batch calls is asked one commit at a time from then on.
void CommitDatabase::_readAhead() const {
  _readAlone = 0;
  try {
    std::vector<CommitId> missing;
    for (const CommitId &commitId : _commitDatabasing->commitIds()) {
      if (_commitCache.find(commitId) == _commitCache.end() &&
          _readAheadData.find(commitId) == _readAheadData.end()) {
        missing.push_back(commitId);
      }
    }
    // Room for what the walks will enter, made once (entries keep their
    // addresses across a rehash, so the links between them stay valid).
    _readAheadData.reserve(_readAheadData.size() + missing.size());
    _commitCache.reserve(_commitCache.size() + missing.size());
    // A local file answers the whole set in one pass over its rows.
    const bool local = dynamic_cast<CommitDatabaseSQLite *>(_commitDatabasing.get()) != nullptr;
    size_t batch = local ? std::max<size_t>(missing.size(), 1) : CommitDatabaseReadAheadFirst;
    uint64_t bytes = 0;
    uint64_t records = 0;
    for (size_t begin = 0; begin < missing.size(); begin += batch) {
      if (!local && records != 0) {
        const uint64_t perRecord = std::max<uint64_t>(bytes / records, 1);
        batch = static_cast<size_t>(
            std::clamp<uint64_t>(CommitDatabaseReadAheadBytes / perRecord, 1, CommitDatabaseReadAheadBatch));
      }
      const auto end = missing.begin() + static_cast<std::ptrdiff_t>(std::min(missing.size(), begin + batch));
      const std::set<CommitId> ids(missing.begin() + static_cast<std::ptrdiff_t>(begin), end);
      for (auto &data : _commitDatabasing->commitDatas(ids)) {
        // Kept under the id the record claims, which is proved when a walk
        // takes it.
        if (data && data->header()) {
          bytes += data->data().size() + data->header()->label().size() + CommitDatabaseReadAheadRecordBytes;
          ++records;
          if (_readAheadData.emplace(data->header()->commitId(), std::move(data)).second) {
            ++_readAheadCarried;
          }
        }
      }
    }
  } catch (const Error &error) {
    // A peer that does not know a call answers that its packet is unknown,
    // or with another answer than the one asked for; every other failure is
    // the backend's, as a commit read alone would meet it.
    const bool refused =
        error.domain == "RPCErrors" && (error.code == 1 || error.code == 10 || error.code == 11);
    if (!refused) {
      throw;
    }
    _readsAhead = false;
  }
  // Checked after the batch: definitions only grow, so those stored now hold
  // every type of a commit stored before.
  _updateDefinitionsIfNeeded();
}

void CommitDatabase::_walkEnded() const {
  // A walk that reached less than half of what it read ahead (a state far
  // from the newest commits, one branch among many) would pay a pass over the
  // rest of the history on each such walk: the next walks read twice as many
  // alone before reading ahead.
  if (_readAheadCarried != 0 && _readAheadData.size() * 2 > _readAheadCarried &&
      _readAloneBefore < (uint32_t(1) << 30)) {
    _readAloneBefore *= 2;
  }
  _readAheadCarried = 0;
  _readAheadData.clear();
  _readAlone = 0;
}

std::shared_ptr<Commit> CommitDatabase::_fetchCommit(const CommitId &commitId) const {
  auto data = _fetchCommitData(commitId);
  if (!data || !data->header()) {
    throw CommitErrors::missingCommitData(Component, commitId);
  }
  const CommitId computed = Commit::commitId(data, _streamCodecInstancing);
  if (computed != commitId) {
    throw CommitErrors::corruptedCommitData(Component, computed, commitId);
  }
  // The fields are proved; the id the header claims is not part of them.
  std::shared_ptr<CommitHeader> header = data->header();
  if (header->commitId() != commitId) {
    header = CommitHeader::make(commitId, header->parentCommitId(), header->timestamp(), header->label(),
                                header->commitType(), header->targetCommitId());
  }
  std::shared_ptr<ValueProgram> program;
  if (header->commitType() == CommitType::Mutations) {
    program =
        ValueProgram::make(ValueOpcodeDecoder::decode(data->data(), _streamCodecInstancing, _definitions));
  }
  return Commit::make(std::move(header), std::move(program));
}

void CommitDatabase::_createCommit(const std::shared_ptr<Commit> &commit, Blob data) {
  const auto &header = commit->header();
  _commitDatabasing->createCommitData(CommitData::make(header, std::move(data)));
  CachedCommit cached;
  cached.commit = commit;
  if (_commitCache.emplace(header->commitId(), std::move(cached)).second) {
    _noteDecider(*header);
  }
}

CommitId CommitDatabase::commitMutations(const std::string &label,
                                         const std::shared_ptr<CommitMutableState> &mutableState) {
  if (!mutableState) {
    throw ContainerErrors::unexpectedNullValue(Component, "commitMutations");
  }
  const auto &state = mutableState->commitState();
  const CommitId parent = state->commitId();
  if (parent.isValid() && !_commitExists(parent)) {
    throw CommitErrors::missingCommit(Component, parent);
  }
  if (state->definitions().get() != _definitions.get()) {
    throw CommitErrors::notDefinitions(Component);
  }
  for (const BlobId &blobId :
       BlobIdCollector::collect(std::shared_ptr<CommitMutableState const>(mutableState))) {
    if (!_commitDatabasing->blobInfo(blobId)) {
      throw CommitErrors::missingBlob(Component, blobId);
    }
  }
  // The stored commit keeps a program of its own: the mutable state may
  // still record after this.
  auto program = ValueProgram::make(mutableState->mutations()->allOpcodes());
  Blob opcodes;
  auto commit = Commit::makeMutations(parent, label, program, _streamCodecInstancing, opcodes);
  _createCommit(commit, std::move(opcodes));
  return commit->header()->commitId();
}

CommitId CommitDatabase::disableCommit(const std::string &label, const CommitId &parentCommitId,
                                       const CommitId &disabledCommitId) {
  if (!_commitExists(parentCommitId)) {
    throw CommitErrors::missingCommit(Component, parentCommitId);
  }
  if (!_commitExists(disabledCommitId)) {
    throw CommitErrors::missingCommit(Component, disabledCommitId);
  }
  auto commit = Commit::makeDisable(parentCommitId, label, disabledCommitId, _streamCodecInstancing);
  _createCommit(commit, Blob());
  return commit->header()->commitId();
}

CommitId CommitDatabase::enableCommit(const std::string &label, const CommitId &parentCommitId,
                                      const CommitId &enabledCommitId) {
  if (!_commitExists(parentCommitId)) {
    throw CommitErrors::missingCommit(Component, parentCommitId);
  }
  if (!_commitExists(enabledCommitId)) {
    throw CommitErrors::missingCommit(Component, enabledCommitId);
  }
  auto commit = Commit::makeEnable(parentCommitId, label, enabledCommitId, _streamCodecInstancing);
  _createCommit(commit, Blob());
  return commit->header()->commitId();
}

void CommitDatabase::_checkMergeable(const CommitId &parentCommitId, const CommitId &mergedCommitId) const {
  if (!isMergeable(parentCommitId, mergedCommitId)) {
    throw CommitErrors::notMergeableCommits(Component, parentCommitId, mergedCommitId);
  }
}

CommitId CommitDatabase::mergeCommit(const std::string &label, const CommitId &parentCommitId,
                                     const CommitId &mergedCommitId) {
  if (!_commitExists(parentCommitId)) {
    throw CommitErrors::missingCommit(Component, parentCommitId);
  }
  if (!_commitExists(mergedCommitId)) {
    throw CommitErrors::missingCommit(Component, mergedCommitId);
  }
  _checkMergeable(parentCommitId, mergedCommitId);
  auto commit = Commit::makeMerge(parentCommitId, label, mergedCommitId, _streamCodecInstancing);
  _createCommit(commit, Blob());
  return commit->header()->commitId();
}

bool CommitDatabase::isMergeable(const CommitId &parentCommitId, const CommitId &mergedCommitId) const {
  return !isAncestor(parentCommitId, mergedCommitId) && !isAncestor(mergedCommitId, parentCommitId);
}

bool CommitDatabase::isAncestor(const CommitId &commitId, const CommitId &descendantId) const {
  const bool found = _isAncestor(commitId, descendantId);
  _walkEnded();
  return found;
}

bool CommitDatabase::_isAncestor(const CommitId &commitId, const CommitId &descendantId) const {
  if (commitId == descendantId) {
    return true;
  }
  if (!descendantId.isValid()) {
    return false;
  }
  CachedCommit &descendant = _cached(descendantId);
  // Every line ends at the invalid id.
  if (!commitId.isValid()) {
    return true;
  }
  // Depth first through the cached links, the parent line before the merge
  // target; a commit met once gives the same answer every time, so it is
  // searched once. An edge is followed (its commit fetched) only when popped
  // and when it does not end at the commit searched for.
  const uint64_t walk = ++_walks;
  descendant.walk = walk;
  std::vector<std::pair<CachedCommit *, bool>> stack;
  const auto pushEdges = [&stack](CachedCommit &owner) {
    switch (owner.commit->header()->commitType()) {
    case CommitType::Mutations:
    case CommitType::Disable:
    case CommitType::Enable: stack.emplace_back(&owner, false); break;
    case CommitType::Merge:
      stack.emplace_back(&owner, true);
      stack.emplace_back(&owner, false);
      break;
    default: break;
    }
  };
  pushEdges(descendant);
  while (!stack.empty()) {
    const auto [owner, viaTarget] = stack.back();
    stack.pop_back();
    const auto &header = owner->commit->header();
    const CommitId &id = viaTarget ? header->targetCommitId() : header->parentCommitId();
    if (id == commitId) {
      return true;
    }
    if (!id.isValid()) {
      continue;
    }
    CachedCommit *current = viaTarget ? _targetOf(*owner) : _parentOf(*owner);
    if (current->walk == walk) {
      continue;
    }
    current->walk = walk;
    pushEdges(*current);
  }
  return false;
}

CommitId CommitDatabase::forward(const CommitId &commitId) const {
  const auto heads = _commitDatabasing->headCommitIds();
  if (heads.size() == 1) {
    return *heads.begin();
  }
  return fastForward(commitId);
}

CommitId CommitDatabase::fastForward(const CommitId &commitId) const {
  CommitId current = commitId;
  std::unordered_set<CommitId> met{current};
  while (true) {
    auto next = _commitDatabasing->childrenCommitIds(current);
    if (next.empty()) {
      next = _commitDatabasing->nephewCommitIds(current);
    }
    if (next.empty() || !met.insert(*next.begin()).second) {
      return current;
    }
    current = *next.begin();
  }
}

std::optional<CommitId> CommitDatabase::reduceHeads() {
  const auto last = _commitDatabasing->lastCommitId();
  if (!last) {
    return std::nullopt;
  }
  auto headCommitIds = _commitDatabasing->headCommitIds();
  if (headCommitIds.size() <= 1) {
    return std::nullopt;
  }
  auto it = headCommitIds.find(*last);
  if (it == headCommitIds.cend()) {
    // A backend whose last commit is no head (an older server, or clocks
    // that went back between synchronised databases): the heads are merged
    // into the newest head instead.
    std::vector<std::shared_ptr<CommitHeader>> heads;
    heads.reserve(headCommitIds.size());
    for (const CommitId &head : headCommitIds) {
      heads.push_back(_commitHeader(head));
    }
    it = headCommitIds.find(CommitHeader::newest(heads)->commitId());
  }
  CommitId current = *it;
  headCommitIds.erase(it);
  for (const CommitId &head : headCommitIds) {
    current = mergeCommit("merge of " + head.hexString(), current, head);
  }
  return current;
}

void CommitDatabase::deleteCommit(const CommitId &commitId) {
  const auto heads = _commitDatabasing->headCommitIds();
  if (heads.count(commitId) == 0) {
    throw CommitErrors::notAHead(Component, commitId);
  }
  _deleteCommit(commitId);
}

void CommitDatabase::_deleteCommit(const CommitId &commitId) {
  _commitDatabasing->deleteCommit(commitId);
  _readAheadData.erase(commitId);
  _commitHeaderCache.erase(commitId);
  _lastState.reset();
  auto found = _commitCache.find(commitId);
  if (found != _commitCache.end()) {
    const auto &header = found->second.commit->header();
    auto deciders = _deciders.find(header->targetCommitId());
    if (deciders != _deciders.end()) {
      auto &ids = deciders->second;
      ids.erase(std::remove(ids.begin(), ids.end(), commitId), ids.end());
    }
  }
  if (_commitCache.erase(commitId) != 0) {
    _forgetLinks();
  }
}

void CommitDatabase::resetCommits() { _resetCommits(); }

void CommitDatabase::_resetCommits() {
  _commitDatabasing->resetCommits();
  _readAheadData.clear();
  _readAheadCarried = 0;
  _readAloneBefore = ReadAloneFirst;
  _commitHeaderCache.clear();
  _commitCache.clear();
  _deciders.clear();
  _lastState.reset();
}

std::shared_ptr<CommitState> CommitDatabase::initialState() const {
  auto state = CommitState::make(_definitions);
  _lastState = state;
  return state;
}

} // namespace Tavik
