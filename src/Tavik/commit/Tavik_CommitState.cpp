#include "Tavik_CommitState.h"

#include "Tavik_Attachment.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessor.h"
#include "Tavik_ValueProcessorTrace.h"
#include "Tavik_ValueProcessorTraced.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueSet.h"

namespace Tavik {

const std::string CommitState::Component = "Tavik.CommitState";

struct CommitState::ActionChunk {
  static constexpr size_t Capacity = 256;
  ChunkPtr older;
  // The slots of older that belong to the states made on this chunk.
  size_t olderCount = 0;
  // The slots handed out: a state extends the chunk in place only when it
  // holds every slot handed out so far.
  std::atomic<size_t> claimed{0};
  std::shared_ptr<CommitEvalAction> slots[Capacity];

  ActionChunk() = default;
  ActionChunk(const ActionChunk &) = delete;
  ActionChunk &operator=(const ActionChunk &) = delete;
  // A long history lets go of its chunks one after the other, not nested.
  ~ActionChunk() {
    ChunkPtr next = std::move(older);
    while (next && next.use_count() == 1) {
      ChunkPtr after = std::move(next->older);
      next.reset();
      next = std::move(after);
    }
  }
};

CommitState::CommitState(Token, const CommitId &commitId, std::shared_ptr<Definitions const> definitions,
                         EvalActions evalActions)
    : _commitId(commitId), _definitions(std::move(definitions)) {
  _size = evalActions.size();
  _evalActions = std::move(evalActions);
  _listed = true;
}

void CommitState::_chunk() const {
  if (_chunked.load(std::memory_order_acquire)) {
    return;
  }
  std::lock_guard<std::mutex> lock(_listMutex);
  if (_chunked.load(std::memory_order_relaxed)) {
    return;
  }

  for (size_t index = _evalActions.size(); index-- > 0;) {
    _append(_tip, _tipCount, _evalActions[index]);
  }
  _chunked.store(true, std::memory_order_release);
}

void CommitState::_append(const ChunkPtr &tip, size_t tipCount,
                          std::shared_ptr<CommitEvalAction> action) const {
  if (tip && tipCount < ActionChunk::Capacity) {
    size_t expected = tipCount;
    if (tip->claimed.compare_exchange_strong(expected, tipCount + 1)) {
      tip->slots[tipCount] = std::move(action);
      _tip = tip;
      _tipCount = tipCount + 1;
      return;
    }
  }
  auto chunk = std::make_shared<ActionChunk>();
  chunk->older = tip;
  chunk->olderCount = tipCount;
  chunk->claimed = 1;
  chunk->slots[0] = std::move(action);
  _tip = std::move(chunk);
  _tipCount = 1;
}

const CommitState::EvalActions &CommitState::_actions() const {
  if (!_listed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(_listMutex);
    if (!_listed.load(std::memory_order_relaxed)) {
      _evalActions.reserve(_size);
      size_t count = _tipCount;
      for (const ActionChunk *chunk = _tip.get(); chunk != nullptr; chunk = chunk->older.get()) {
        for (size_t slot = count; slot-- > 0;) {
          _evalActions.push_back(chunk->slots[slot]);
        }
        count = chunk->olderCount;
      }
      _listed.store(true, std::memory_order_release);
    }
  }
  return _evalActions;
}

std::shared_ptr<CommitState> CommitState::make(std::shared_ptr<Definitions const> definitions) {
  return std::make_shared<CommitState>(Token{}, CommitId::Invalid(), std::move(definitions), EvalActions{});
}

std::shared_ptr<CommitState> CommitState::make(const CommitId &commitId,
                                               std::shared_ptr<Definitions const> definitions,
                                               EvalActions evalActions) {
  for (const auto &action : evalActions) {
    if (!action || !action->program()) {
      throw ContainerErrors::unexpectedNullValue(Component, "make");
    }
  }
  return std::make_shared<CommitState>(Token{}, commitId, std::move(definitions), std::move(evalActions));
}

std::shared_ptr<CommitState> CommitState::make(const CommitId &commitId,
                                               std::shared_ptr<Definitions const> definitions,
                                               std::shared_ptr<CommitEvalAction> action,
                                               const CommitState &base) {
  if (!action || !action->program()) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  base._chunk();
  auto state = std::make_shared<CommitState>(Token{}, commitId, std::move(definitions), EvalActions{});
  state->_listed = false;
  state->_chunked = true;
  state->_append(base._tip, base._tipCount, std::move(action));
  state->_size = base._size + 1;
  return state;
}

ValueOpcodeKey CommitState::_check(const std::string &name, const std::shared_ptr<Attachment> &attachment,
                                   const std::shared_ptr<ValueKey const> &key) const {
  if (!key) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  _definitions->checkAttachment(Component, name, attachment->runtimeId);
  key->checkType(Component, name, attachment->typeKey.get());
  if (!key->instanceId.isValid()) {
    throw KeyErrors::isInvalid(Component, name);
  }
  return ValueOpcodeKey(attachment->runtimeId, key->instanceId, key->typeConcept->runtimeId);
}

std::shared_ptr<ValueSet> CommitState::keys(const std::shared_ptr<Attachment> &attachment) {
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, "keys");
  }
  _definitions->checkAttachment(Component, "keys", attachment->runtimeId);
  auto keys = ValueSet::make(attachment->keysType);
  for (const auto &action : _actions()) {
    if (!action->enabled()) {
      continue;
    }
    for (const auto &opcodeKey : action->program()->documentSetKeys(attachment->runtimeId)) {
      keys->add(opcodeKey.toKey(attachment->typeKey, _definitions));
    }
  }
  return keys;
}

std::optional<size_t> CommitState::_start(const ValueOpcodeKey &opcodeKey) const {
  const EvalActions &actions = _actions();
  for (size_t index = 0; index < actions.size(); ++index) {
    const auto &action = actions[index];
    if (action->enabled() && action->program()->hasDocumentSet(opcodeKey)) {
      return index;
    }
  }
  return std::nullopt;
}

bool CommitState::_has(const ValueOpcodeKey &opcodeKey) const { return _start(opcodeKey).has_value(); }

bool CommitState::has(const std::shared_ptr<Attachment> &attachment,
                      const std::shared_ptr<ValueKey const> &key) {
  return _has(_check("has", attachment, key));
}

std::shared_ptr<Value> CommitState::_get(const ValueOpcodeKey &opcodeKey) const {
  std::shared_ptr<Value> document;
  const auto start = _start(opcodeKey);
  if (!start) {
    return document;
  }
  const EvalActions &actions = _actions();
  for (size_t index = *start + 1; index-- > 0;) {
    const auto &action = actions[index];
    const ValueOpcodes &opcodes = action->program()->opcodes(opcodeKey);
    if (!opcodes.empty()) {
      ValueProcessor::get(ValueProcessor::Mode::Tolerant, action->enabled(), opcodes, document);
    }
  }
  return document;
}

std::shared_ptr<ValueOptional> CommitState::get(const std::shared_ptr<Attachment> &attachment,
                                                const std::shared_ptr<ValueKey const> &key) {
  const ValueOpcodeKey opcodeKey = _check("get", attachment, key);
  ++_cacheRequests;
  auto found = _documentCache.find(opcodeKey);
  if (found != _documentCache.end()) {
    ++_cacheHits;
    return found->second->copy();
  }
  auto optional = ValueOptional::make(attachment->optionalDocumentType, _get(opcodeKey));
  _documentCache.emplace(opcodeKey, optional);
  return optional->copy();
}

float CommitState::cacheHitRate() const {
  if (_cacheRequests == 0) {
    return 0.0f;
  }
  return static_cast<float>(_cacheHits) / static_cast<float>(_cacheRequests);
}

std::shared_ptr<Value> CommitState::_trace(const ValueOpcodeKey &opcodeKey,
                                           CommitStateTrace::Programs &programs) const {
  std::shared_ptr<Value> document;
  const auto start = _start(opcodeKey);
  if (!start) {
    return document;
  }
  const EvalActions &actions = _actions();
  for (size_t index = *start + 1; index-- > 0;) {
    const auto &action = actions[index];
    const ValueOpcodes &opcodes = action->program()->opcodes(opcodeKey);
    if (opcodes.empty()) {
      continue;
    }
    auto trace = ValueProcessorTrace::make(action->enabled());
    ValueProcessorTraced::get(trace, opcodes, document);
    programs.push_back(CommitStateTraceProgram::make(action->header(), trace));
  }
  return document;
}

std::shared_ptr<CommitStateTrace> CommitState::trace(const std::shared_ptr<Attachment> &attachment,
                                                     const std::shared_ptr<ValueKey const> &key) const {
  const ValueOpcodeKey opcodeKey = _check("trace", attachment, key);
  CommitStateTrace::Programs programs;
  auto document = _trace(opcodeKey, programs);
  return CommitStateTrace::make(
      attachment, key, ValueOptional::make(attachment->optionalDocumentType, document), std::move(programs));
}

} // namespace Tavik
