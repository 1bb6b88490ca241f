#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobGetting.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_CommitId.h"
#include "Tavik_Definitions.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tavik {

class BlobStream;
class Commit;
class CommitData;
class CommitDatabasing;
class CommitEvalAction;
class CommitHeader;
class CommitMutableState;
class CommitState;
class StreamCodecInstancing;

// The commit database that everything above storage works with, over a
// backend that only stores. It keeps its own copy of the stored definitions
// (reloaded when another writer changed them), checks every new commit before
// it is stored, caches headers and decoded commits (each commit is fetched,
// proved against its id and decoded once per facade), and evaluates the state
// at any commit from the commit graph.
//
// Every walk of the graph keeps the commits it has met and uses an explicit
// stack, so that it is linear in the history and works at any depth; a graph
// edited into a cycle ends the walk instead of looping. One thread at a time.
class CommitDatabase : public BlobGetting {
  struct Token {
    explicit Token() = default;
  };

public:
  using EvalActions = std::vector<std::shared_ptr<CommitEvalAction>>;
  // (commit, parent or merge target) edges that the evaluation does not follow.
  using PrunedEdges = std::set<std::pair<CommitId, CommitId>>;
  using EnabledMap = std::unordered_map<CommitId, bool>;

  CommitDatabase(Token, std::shared_ptr<CommitDatabasing> backend,
                 std::shared_ptr<StreamCodecInstancing> codec, std::shared_ptr<Definitions> definitions);
  ~CommitDatabase() override;

  static std::shared_ptr<CommitDatabase> createInMemory();
  static std::shared_ptr<CommitDatabase> create(const std::filesystem::path &path,
                                                const std::string &documentation);
  static std::shared_ptr<CommitDatabase> open(const std::filesystem::path &path, bool readOnly);
  static bool isCompatible(const std::filesystem::path &path);
  // Raises the codec error for a codec name the registry does not know.
  static std::shared_ptr<CommitDatabase> make(std::shared_ptr<CommitDatabasing> backend);
  // A facade over the remote backend of a server, on a Unix-domain socket
  // path or over TCP.
  static std::shared_ptr<CommitDatabase> connect(const std::filesystem::path &socketPath);
  static std::shared_ptr<CommitDatabase> connect(const std::string &host, const std::string &service);

  const std::shared_ptr<CommitDatabasing> &commitDatabasing() const { return _commitDatabasing; }
  const std::shared_ptr<StreamCodecInstancing> &streamCodecInstancing() const {
    return _streamCodecInstancing;
  }

  // Closing closes the backend; cached headers and commits are still answered.
  void close();
  bool isClosed() const;
  bool inMemory() const;
  std::filesystem::path path() const;
  std::string codecName() const;
  UUId uuid() const;
  std::string documentation() const;

  std::shared_ptr<BlobStatistics> blobStatistics() const override;
  std::set<BlobId> blobIds() const override;
  std::shared_ptr<BlobInfo> blobInfo(const BlobId &blobId) const override;
  std::vector<std::shared_ptr<BlobInfo>> blobInfos(const std::set<BlobId> &blobIds) const override;
  std::optional<Blob> blob(const BlobId &blobId) const override;
  void blobRead(int64_t rowId, void *buffer, uint64_t size) const override;
  void readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const;

  std::set<CommitId> commitIds() const;
  std::set<CommitId> headCommitIds() const;
  // The commits whose parent, respectively whose merge target, is the commit.
  std::set<CommitId> childrenCommitIds(const CommitId &commitId) const;
  std::set<CommitId> nephewCommitIds(const CommitId &commitId) const;
  std::optional<CommitId> firstCommitId() const;
  std::optional<CommitId> lastCommitId() const;
  bool commitExists(const CommitId &commitId) const;

  // The blob's id computed from layout and bytes, then stored.
  BlobId createBlob(const BlobLayout &layout, const Blob &blob);
  std::shared_ptr<BlobStream> blobStreamCreate(const BlobLayout &layout, uint64_t size);
  // A failed piece abandons the stream (closed here, deleted in the backend).
  void blobStreamAppend(const std::shared_ptr<BlobStream> &stream, const void *data, uint64_t size);
  // A failed close deletes the stream in the backend.
  BlobId blobStreamClose(const std::shared_ptr<BlobStream> &stream);

  // The facade's copy, reloaded first when the stored digest changed. The
  // object's identity is what commitMutations compares.
  std::shared_ptr<Definitions const> definitions() const;
  std::string definitionsHexDigest() const;
  // Always makes a new copy of the stored definitions afterwards.
  Definitions::ExtendInfo extendDefinitions(const std::shared_ptr<Definitions const> &other);

  // Never null; CommitErrors::missingCommitHeader for an unknown id.
  std::shared_ptr<CommitHeader> commitHeader(const CommitId &commitId) const;
  // Never null: fetched, proved against its id and decoded once.
  std::shared_ptr<Commit> commit(const CommitId &commitId) const;
  // The single head when there is one, else fastForward.
  CommitId forward(const CommitId &commitId) const;
  // Follows the smallest child, else the smallest merge commit targeting the
  // commit, until neither exists (or a commit comes round again).
  CommitId fastForward(const CommitId &commitId) const;

  // A Mutations commit of what the mutable state recorded, on its state's
  // commit. The state must be built on this facade's current definitions and
  // every blob the opcodes name must be stored.
  CommitId commitMutations(const std::string &label, const std::shared_ptr<CommitMutableState> &mutableState);
  CommitId disableCommit(const std::string &label, const CommitId &parentCommitId,
                         const CommitId &disabledCommitId);
  CommitId enableCommit(const std::string &label, const CommitId &parentCommitId,
                        const CommitId &enabledCommitId);
  // Refused when one commit is the ancestor of the other (or they are one).
  CommitId mergeCommit(const std::string &label, const CommitId &parentCommitId,
                       const CommitId &mergedCommitId);
  bool isMergeable(const CommitId &parentCommitId, const CommitId &mergedCommitId) const;
  // Merges every other head into the last commit, one chain in ascending id
  // order; answers the last merge, nothing when there is at most one head.
  std::optional<CommitId> reduceHeads();
  // Only a head can be deleted.
  void deleteCommit(const CommitId &commitId);
  // Every commit but the first.
  void resetCommits();

  std::shared_ptr<CommitState> initialState() const;
  // Whether commitId lies in the history of descendantId (a commit is its own
  // ancestor; the invalid id is everyone's). The parent line is searched
  // before the merge target, and each commit once.
  bool isAncestor(const CommitId &commitId, const CommitId &descendantId) const;

  // The documents at the commit; CommitErrors::missingCommit for an absent id.
  std::shared_ptr<CommitState> state(const CommitId &commitId) const;
  // Which commits of the history count, and every decided target.
  EnabledMap enabledByCommitId(const CommitId &commitId) const;

  EvalActions _collectEvalActions(const CommitId &commitId) const;
  PrunedEdges _pruneCommitDAG(const CommitId &commitId) const;
  EvalActions _collectEvalActions(const CommitId &commitId, const PrunedEdges &prunedEdges) const;
  EnabledMap _collectEvalStates(const CommitId &commitId, const PrunedEdges &prunedEdges) const;

private:
  void _updateDefinitionsIfNeeded() const;
  void _replaceDefinitions() const;
  bool _commitExists(const CommitId &commitId) const;
  std::shared_ptr<CommitHeader> _commitHeader(const CommitId &commitId) const;
  std::shared_ptr<Commit> _commit(const CommitId &commitId) const;
  std::shared_ptr<Commit> _fetchCommit(const CommitId &commitId) const;
  // The data of a commit that is not cached: taken from the batch read ahead
  // when it is there, else read alone; after a few read alone, the data of
  // every commit the facade lacks is read ahead in a few batches.
  std::shared_ptr<CommitData> _fetchCommitData(const CommitId &commitId) const;
  void _readAhead() const;
  // What was read ahead and not reached belongs to no state; the next walk
  // counts the commits it reads alone from none.
  void _walkEnded() const;
  bool _isAncestor(const CommitId &commitId, const CommitId &descendantId) const;
  void _createCommit(const std::shared_ptr<Commit> &commit, Blob data);
  void _deleteCommit(const CommitId &commitId);
  void _resetCommits();
  void _checkMergeable(const CommitId &parentCommitId, const CommitId &mergedCommitId) const;
  // The walk of both collections: actions when actions is given, else only
  // the enabled map, with every reached commit entered. tree when the edges
  // left by prunedEdges reach each commit once (as _pruneCommitDAG leaves them).
  void _collect(const CommitId &commitId, const PrunedEdges &prunedEdges, bool tree, EvalActions *actions,
                EnabledMap &enabled) const;

  // A proved commit with the links that the walks follow, each resolved once,
  // so that a walk over cached commits looks nothing up by id. Entries of an
  // unordered_map keep their address, so the links stay valid until an entry
  // is erased (which forgets every link).
  struct CachedCommit {
    std::shared_ptr<Commit> commit;
    CachedCommit *parent = nullptr; // null for the invalid id
    CachedCommit *target = nullptr;
    bool parentKnown = false;
    bool targetKnown = false;
    // The walk that last reached the entry, and (pruning) the entry whose
    // edge reached it first.
    uint64_t walk = 0;
    CachedCommit *from = nullptr;
    // The evaluation actions are immutable: one of each flag serves every state.
    std::shared_ptr<CommitEvalAction> actions[2];
  };
  // The walks push an edge (the commit it leaves, null for the commit they
  // start from, and whether it is the merge target) and resolve it when
  // popped, so that commits are fetched in the order the walk reaches them.
  struct WalkEdge {
    CachedCommit *owner;
    bool viaTarget;
    bool flag;
  };
  CachedCommit &_cached(const CommitId &commitId) const;
  CachedCommit *_parentOf(CachedCommit &cached) const;
  CachedCommit *_targetOf(CachedCommit &cached) const;
  void _forgetLinks() const;
  void _noteDecider(const CommitHeader &header) const;
  CachedCommit *_redecided(CachedCommit &target, bool &enabled, const CommitState &last) const;
  std::shared_ptr<CommitState> _decidedState(const CommitId &commitId, const CommitHeader &header,
                                             const CommitState &last,
                                             const std::shared_ptr<Definitions const> &definitions) const;

  std::shared_ptr<CommitDatabasing> _commitDatabasing;
  std::shared_ptr<StreamCodecInstancing> _streamCodecInstancing;
  mutable std::shared_ptr<Definitions> _definitions;
  mutable std::string _definitionsHexDigest;
  // Headers asked for alone, before their commit was fetched; a cached
  // commit's header is answered from the commit cache.
  mutable std::unordered_map<CommitId, std::shared_ptr<CommitHeader>> _commitHeaderCache;
  mutable std::unordered_map<CommitId, CachedCommit> _commitCache;
  mutable uint64_t _walks = 0;
  // Merge commits the collections have met: a state whose walk met none has
  // a history of one line.
  mutable uint64_t _mergesMet = 0;
  // The cached Disable and Enable commits of each target: every decider in
  // the history of a state this facade made is among them.
  mutable std::unordered_map<CommitId, std::vector<CommitId>> _deciders;
  // The state that state() made last. A Mutations commit on its commit takes
  // its actions with its own in front, which is what the walks would collect,
  // so that committing on the current state costs nothing per commit of the
  // history. Forgotten when commits leave the cache.
  mutable std::weak_ptr<CommitState> _lastState;
  // Commit data read ahead and not yet reached, dropped once the walk that
  // read it ends; the commits read alone since the last batch; whether the
  // backend answers the batch calls (a peer that does not is asked one commit
  // at a time).
  mutable std::unordered_map<CommitId, std::shared_ptr<CommitData>> _readAheadData;
  mutable uint32_t _readAlone = 0;
  mutable bool _readsAhead = true;
  // Commits a walk reads one at a time before the facade reads ahead in
  // batches: a walk that meets a few new commits (other writers' latest) asks
  // for those alone. Raised while walks leave most of what they read ahead
  // unreached; beside it, the commits the current walk read ahead.
  static constexpr uint32_t ReadAloneFirst = 16;
  mutable uint32_t _readAloneBefore = ReadAloneFirst;
  mutable size_t _readAheadCarried = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
