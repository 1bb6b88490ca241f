/*
 * Answers which documents exist, and what they hold, after a list of commit actions has been
 * applied. _check turns an attachment and a key into one opcode key, _start finds where that
 * document's evaluation begins in _evalActions, and _get or _trace runs the opcodes from there
 * down to index 0, carrying one document value along. get() caches its results by opcode key,
 * while has(), keys() and trace() work from the actions on each call.
 */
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

CommitState::CommitState(Token, const CommitId &commitId, std::shared_ptr<Definitions const> definitions,
                         EvalActions evalActions)
    : _commitId(commitId), _evalActions(std::move(evalActions)), _definitions(std::move(definitions)) {}

std::shared_ptr<CommitState> CommitState::make(std::shared_ptr<Definitions const> definitions) {
  return std::make_shared<CommitState>(Token{}, CommitId::Invalid(), std::move(definitions), EvalActions{});
}

std::shared_ptr<CommitState> CommitState::make(const CommitId &commitId,
                                               std::shared_ptr<Definitions const> definitions,
                                               EvalActions evalActions) {
  // Later methods use action->program() without a null test, so a missing action or program is
  // refused here.
  for (const auto &action : evalActions) {
    if (!action || !action->program()) {
      throw ContainerErrors::unexpectedNullValue(Component, "make");
    }
  }
  return std::make_shared<CommitState>(Token{}, commitId, std::move(definitions), std::move(evalActions));
}

// Entry check shared by has(), get() and trace(); name is the method to report in errors. The null
// tests come first because the later steps read through both pointers. The result combines the
// attachment, instance and concept ids.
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
  for (const auto &action : _evalActions) {
    // Disabled actions add no keys, the same condition _start applies.
    if (!action->enabled()) {
      continue;
    }
    for (const auto &opcodeKey : action->program()->documentSetKeys(attachment->runtimeId)) {
      keys->add(opcodeKey.toKey(attachment->typeKey, _definitions));
    }
  }
  return keys;
}

// Finds the lowest index of an enabled action that has a document set for the key. With two such
// actions at 1 and 4 the answer is 1, and actions 2 and up take no part in the evaluation. No
// match means the document does not exist.
std::optional<size_t> CommitState::_start(const ValueOpcodeKey &opcodeKey) const {
  for (size_t index = 0; index < _evalActions.size(); ++index) {
    const auto &action = _evalActions[index];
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
  // Counts down without wrapping size_t: with *start at 2, index begins at 3, the test lowers it,
  // and the body runs for 2, 1 and 0.
  for (size_t index = *start + 1; index-- > 0;) {
    const auto &action = _evalActions[index];
    const ValueOpcodes &opcodes = action->program()->opcodes(opcodeKey);
    if (!opcodes.empty()) {
      // Disabled actions are not skipped here; the processor receives the flag along with their
      // opcodes.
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
  // An absent document is cached too, as an optional made from a null value, so asking again skips
  // the search. Callers get a copy because the cached object serves later calls.
  auto optional = ValueOptional::make(attachment->optionalDocumentType, _get(opcodeKey));
  _documentCache.emplace(opcodeKey, optional);
  return optional->copy();
}

// Three get() calls for one key give 3 requests and 2 hits, so about 0.67.
float CommitState::cacheHitRate() const {
  if (_cacheRequests == 0) {
    return 0.0f;
  }
  return static_cast<float>(_cacheHits) / static_cast<float>(_cacheRequests);
}

// Follows the same steps as _get but with the tracing processor; the two must stay in step for a
// trace to explain what get() returns. Programs are added in evaluation order, the one at start
// first.
std::shared_ptr<Value> CommitState::_trace(const ValueOpcodeKey &opcodeKey,
                                           CommitStateTrace::Programs &programs) const {
  std::shared_ptr<Value> document;
  const auto start = _start(opcodeKey);
  if (!start) {
    return document;
  }
  for (size_t index = *start + 1; index-- > 0;) {
    const auto &action = _evalActions[index];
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
