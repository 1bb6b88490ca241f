/*
 * Records changes to documents as opcodes over a commit state, and answers reads by replaying
 * them. Operations on one document first pass through _check, which turns attachment and key into
 * the opcode key used to look up both the state and the recorded program. Most path operations
 * then ask _typeAt for the type their operand must match, and the opcode is appended only after
 * these tests. Reads take the state's document, unless a recorded set replaces it whole, and run
 * the opcodes over it, so later reads and tests see earlier changes.
 */
#include "Tavik_CommitMutableState.h"

#include "Tavik_Attachment.h"
#include "Tavik_CommitState.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_Path.h"
#include "Tavik_PathErrors.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcodeHelper.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProcessor.h"
#include "Tavik_ValueProcessorTrace.h"
#include "Tavik_ValueProcessorTraced.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueSet.h"

namespace Tavik {

// Refusals of a root path or of a step through a set name Path::Component instead, so a handler
// that matches on the component meets both.
const std::string CommitMutableState::Component = "Tavik.CommitMutableState";

// Token is private and its constructor explicit, so outside code can neither name it nor pass {}
// for it; make is the way in, while std::make_shared can still reach this public constructor. The
// state is not tested here because make has already refused null.
CommitMutableState::CommitMutableState(Token, std::shared_ptr<CommitState> commitState)
    : _commitState(std::move(commitState)), _mutations(ValueProgram::make()) {}

// The null test here is what lets the other methods dereference _commitState without one.
std::shared_ptr<CommitMutableState> CommitMutableState::make(std::shared_ptr<CommitState> commitState) {
  if (!commitState) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<CommitMutableState>(Token{}, std::move(commitState));
}

std::shared_ptr<Definitions const> CommitMutableState::definitions() { return _commitState->definitions(); }

// The order of the tests matters: each pointer is tested before it is dereferenced, and the first
// failure decides the error. An invalid instance id together with a null attachment, for example,
// is reported as KeyErrors::isInvalid.
ValueOpcodeKey CommitMutableState::_check(const std::string &name,
                                          const std::shared_ptr<Attachment> &attachment,
                                          const std::shared_ptr<ValueKey const> &key) const {
  if (!key) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  if (!key->instanceId.isValid()) {
    throw KeyErrors::isInvalid(Component, name);
  }
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  // Registration is tested by runtime id, so it does not depend on the caller's attachment being
  // the same object as the one in the definitions.
  _commitState->definitions()->checkAttachment(Component, name, attachment->runtimeId);
  key->checkType(Component, name, attachment->typeKey.get());
  return ValueOpcodeKey(attachment->runtimeId, key->instanceId, key->typeConcept->runtimeId);
}

namespace {

// Operands are refused when null, like every pointer handed to the core.
void checkCommitMutableStateOperand(const std::string &name, const void *operand) {
  // Taking const void * lets one test serve paths, values, sets and maps; callers pass get().
  if (operand == nullptr) {
    throw ContainerErrors::unexpectedNullValue(CommitMutableState::Component, name);
  }
}

} // namespace

// A null result is not a failure: it means the declared type could not be followed to the end of
// the path, and callers then record their operand without testing its type.
std::shared_ptr<Type> CommitMutableState::_typeAt(const std::string &name,
                                                  const std::shared_ptr<Attachment> &attachment,
                                                  const ValueOpcodeKey &opcodeKey,
                                                  const std::shared_ptr<Path const> &path) const {
  checkCommitMutableStateOperand(name, path.get());
  if (!path->isRegular()) {
    throw PathErrors::isNotRegular(Component, name, *path);
  }
  // Replay changes the document in place, where a step through a set meets
  // only a copy of its element: such a change is refused now rather than
  // recorded and skipped.
  bool beyondBox = false;
  auto type = path->checkStoredType(name, attachment->documentType, &beyondBox);
  // The declared type cannot tell what an any or a variant holds, so only the document itself can
  // show a set further on. That costs a replay through _get, which paths that stay within the
  // declared type do not pay.
  if (beyondBox) {
    _checkStoredDocument(name, opcodeKey, path);
  }
  return type;
}

// With no document there is no stored set to meet, and the path is accepted. Callers must run this
// before they append their own opcode, or _get would already include the change under test.
void CommitMutableState::_checkStoredDocument(const std::string &name, const ValueOpcodeKey &opcodeKey,
                                              const std::shared_ptr<Path const> &path) const {
  // The change is replayed over the document that the changes recorded
  // before it make, which is the current one.
  if (auto document = _get(opcodeKey)) {
    if (auto set = path->storedSetOnTheWay(document)) {
      throw PathErrors::unsupportedType(Path::Component, name, set);
    }
  }
}

// On the recorded side only a set of the whole document counts: an update or a union recorded for
// a key that the state lacks does not make it present. Nothing recorded can hide a key that the
// state has.
bool CommitMutableState::_has(const ValueOpcodeKey &opcodeKey) const {
  return _commitState->_has(opcodeKey) || _mutations->hasDocumentSet(opcodeKey);
}

// Gives the current document, or null when there is none. The key must come from _check, since
// nothing is tested here.
std::shared_ptr<Value> CommitMutableState::_get(const ValueOpcodeKey &opcodeKey) const {
  std::shared_ptr<Value> document;
  // A recorded set replaces the whole document, so the state is not asked and replay starts from
  // null. If the state holds A and B has been set and then updated, A is never fetched and the
  // opcodes alone build the result.
  if (!_mutations->hasDocumentSet(opcodeKey)) {
    document = _commitState->_get(opcodeKey);
  }
  const ValueOpcodes &opcodes = _mutations->opcodes(opcodeKey);
  // Without opcodes for this key, the state's document is returned as it came.
  if (!opcodes.empty()) {
    ValueProcessor::get(ValueProcessor::Mode::Tolerant, true, opcodes, document);
  }
  return document;
}

// Follows the same steps as _get and must choose the same starting document, or get and trace
// would disagree. The state adds its programs first and the recorded one goes last, which keeps
// them in the order of application. After a recorded set the state's history is left out, and
// programs receives a single entry.
std::shared_ptr<Value> CommitMutableState::_trace(const ValueOpcodeKey &opcodeKey,
                                                  CommitStateTrace::Programs &programs) const {
  std::shared_ptr<Value> document;
  if (!_mutations->hasDocumentSet(opcodeKey)) {
    document = _commitState->_trace(opcodeKey, programs);
  }
  const ValueOpcodes &opcodes = _mutations->opcodes(opcodeKey);
  if (!opcodes.empty()) {
    auto trace = ValueProcessorTrace::make(true);
    ValueProcessorTraced::get(trace, opcodes, document);
    // The header is null because these opcodes do not belong to a commit yet.
    programs.push_back(CommitStateTraceProgram::make(nullptr, trace));
  }
  return document;
}

// The attachment does not go through _check here; it is handed straight to the state. Recorded
// keys are added into the very set that the state returned, so the state has to hand out one that
// may be changed.
std::shared_ptr<ValueSet> CommitMutableState::keys(const std::shared_ptr<Attachment> &attachment) {
  auto keys = _commitState->keys(attachment);
  auto definitions = _commitState->definitions();
  for (const auto &opcodeKey : _mutations->documentSetKeys(attachment->runtimeId)) {
    // An opcode key carries only ids, so turning it back into a full key takes the attachment's
    // key type and the definitions.
    keys->add(opcodeKey.toKey(attachment->typeKey, definitions));
  }
  return keys;
}

bool CommitMutableState::has(const std::shared_ptr<Attachment> &attachment,
                             const std::shared_ptr<ValueKey const> &key) {
  return _has(_check("has", attachment, key));
}

std::shared_ptr<ValueOptional> CommitMutableState::get(const std::shared_ptr<Attachment> &attachment,
                                                       const std::shared_ptr<ValueKey const> &key) {
  const ValueOpcodeKey opcodeKey = _check("get", attachment, key);
  // An absent document is not an error: the null goes into the optional.
  return ValueOptional::make(attachment->optionalDocumentType, _get(opcodeKey));
}

// Shared by set and setTaking, so the errors of both name "set". The raw pointer lets setTaking
// have its value tested without adding an owner to it.
ValueOpcodeKey CommitMutableState::_checkSet(const std::shared_ptr<Attachment> &attachment,
                                             const std::shared_ptr<ValueKey const> &key,
                                             const Value *value) const {
  const ValueOpcodeKey opcodeKey = _check("set", attachment, key);
  checkCommitMutableStateOperand("set", value);
  value->checkType(Component, "set", attachment->documentType.get());
  return opcodeKey;
}

void CommitMutableState::set(const std::shared_ptr<Attachment> &attachment,
                             const std::shared_ptr<ValueKey const> &key,
                             const std::shared_ptr<Value const> &value) {
  const ValueOpcodeKey opcodeKey = _checkSet(attachment, key, value.get());
  _mutations->append(ValueOpcodeDocumentSet::make(opcodeKey, value));
}

// The value is moved only once the tests have passed, so after a refusal the caller still holds
// it.
void CommitMutableState::setTaking(const std::shared_ptr<Attachment> &attachment,
                                   const std::shared_ptr<ValueKey const> &key,
                                   std::shared_ptr<Value const> &&value) {
  const ValueOpcodeKey opcodeKey = _checkSet(attachment, key, value.get());
  _mutations->append(ValueOpcodeDocumentSet::makeTaking(opcodeKey, std::move(value)));
}

// Compares with the document as the recorded changes leave it, not with the state's: a second diff
// on the same key records only what differs from the result of the first.
void CommitMutableState::diff(const std::shared_ptr<Attachment> &attachment,
                              const std::shared_ptr<ValueKey const> &key,
                              const std::shared_ptr<Value const> &value, bool recursive) {
  const ValueOpcodeKey opcodeKey = _check("diff", attachment, key);
  checkCommitMutableStateOperand("diff", value.get());
  value->checkType(Component, "diff", attachment->documentType.get());
  auto current = _get(opcodeKey);
  // Nothing to compare with, so the value is recorded whole, exactly as set would do.
  if (!current) {
    _mutations->append(ValueOpcodeDocumentSet::make(opcodeKey, value));
    return;
  }
  // The differences are computed once, before the first append, so the opcodes added in the loop
  // do not affect them. An empty result records nothing.
  for (const auto &opcode : ValueOpcodeHelper::diff(opcodeKey, current, value, recursive)) {
    _mutations->append(opcode);
  }
}

// A null path gets past the root test below and is refused by _typeAt, before anything
// dereferences it.
void CommitMutableState::update(const std::shared_ptr<Attachment> &attachment,
                                const std::shared_ptr<ValueKey const> &key,
                                const std::shared_ptr<Path const> &path,
                                const std::shared_ptr<Value const> &value) {
  const ValueOpcodeKey opcodeKey = _check("update", attachment, key);
  checkCommitMutableStateOperand("update", value.get());
  // Replay skips an update of the whole document (set replaces it): refused
  // now rather than recorded and lost.
  if (path && path->isRoot()) {
    throw PathErrors::unexpectedRootPath(Path::Component, "update");
  }
  if (auto type = _typeAt("update", attachment, opcodeKey, path)) {
    value->checkType(Component, "update", type.get());
  }
  _mutations->append(ValueOpcodeDocumentUpdate::make(opcodeKey, path, value));
}

void CommitMutableState::unionInSet(const std::shared_ptr<Attachment> &attachment,
                                    const std::shared_ptr<ValueKey const> &key,
                                    const std::shared_ptr<Path const> &path,
                                    const std::shared_ptr<ValueSet const> &set) {
  const ValueOpcodeKey opcodeKey = _check("unionInSet", attachment, key);
  checkCommitMutableStateOperand("unionInSet", set.get());
  // The return comes before the path is looked at, so an empty operand is accepted even with a
  // null or irregular path. Key and attachment have been tested by then. The other set and map
  // operations do the same.
  if (set->empty()) {
    return;
  }
  if (auto type = _typeAt("unionInSet", attachment, opcodeKey, path)) {
    set->checkType(Component, "unionInSet", type.get());
  }
  _mutations->append(ValueOpcodeSetUnion::make(opcodeKey, path, set));
}

void CommitMutableState::subtractInSet(const std::shared_ptr<Attachment> &attachment,
                                       const std::shared_ptr<ValueKey const> &key,
                                       const std::shared_ptr<Path const> &path,
                                       const std::shared_ptr<ValueSet const> &set) {
  const ValueOpcodeKey opcodeKey = _check("subtractInSet", attachment, key);
  checkCommitMutableStateOperand("subtractInSet", set.get());
  if (set->empty()) {
    return;
  }
  if (auto type = _typeAt("subtractInSet", attachment, opcodeKey, path)) {
    set->checkType(Component, "subtractInSet", TypeSet::cast(type).get());
  }
  // Whether the elements are present in the target is not tested before recording.
  _mutations->append(ValueOpcodeSetSubtract::make(opcodeKey, path, set));
}

void CommitMutableState::unionInMap(const std::shared_ptr<Attachment> &attachment,
                                    const std::shared_ptr<ValueKey const> &key,
                                    const std::shared_ptr<Path const> &path,
                                    const std::shared_ptr<ValueMap const> &map) {
  const ValueOpcodeKey opcodeKey = _check("unionInMap", attachment, key);
  checkCommitMutableStateOperand("unionInMap", map.get());
  if (map->empty()) {
    return;
  }
  if (auto type = _typeAt("unionInMap", attachment, opcodeKey, path)) {
    // The operand must be a map of the target's own type, keys and elements alike.
    map->checkType(Component, "unionInMap", TypeMap::cast(type).get());
  }
  _mutations->append(ValueOpcodeMapUnion::make(opcodeKey, path, map));
}

void CommitMutableState::subtractInMap(const std::shared_ptr<Attachment> &attachment,
                                       const std::shared_ptr<ValueKey const> &key,
                                       const std::shared_ptr<Path const> &path,
                                       const std::shared_ptr<ValueSet const> &keys) {
  const ValueOpcodeKey opcodeKey = _check("subtractInMap", attachment, key);
  checkCommitMutableStateOperand("subtractInMap", keys.get());
  if (keys->empty()) {
    return;
  }
  if (auto type = _typeAt("subtractInMap", attachment, opcodeKey, path)) {
    // The operand holds keys, not entries, so it is tested against the map's keysType: for a map
    // from strings to integers, a set of strings.
    keys->checkType(Component, "subtractInMap", TypeMap::cast(type)->keysType.get());
  }
  _mutations->append(ValueOpcodeMapSubtract::make(opcodeKey, path, keys));
}

// Makes the same tests as unionInMap; only the opcode differs, and with it what replay does.
void CommitMutableState::updateInMap(const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<ValueKey const> &key,
                                     const std::shared_ptr<Path const> &path,
                                     const std::shared_ptr<ValueMap const> &map) {
  const ValueOpcodeKey opcodeKey = _check("updateInMap", attachment, key);
  checkCommitMutableStateOperand("updateInMap", map.get());
  if (map->empty()) {
    return;
  }
  if (auto type = _typeAt("updateInMap", attachment, opcodeKey, path)) {
    map->checkType(Component, "updateInMap", TypeMap::cast(type).get());
  }
  _mutations->append(ValueOpcodeMapUpdate::make(opcodeKey, path, map));
}

void CommitMutableState::insertInXArray(const std::shared_ptr<Attachment> &attachment,
                                        const std::shared_ptr<ValueKey const> &key,
                                        const std::shared_ptr<Path const> &path, const UUId &beforePosition,
                                        const UUId &newPosition, const std::shared_ptr<Value const> &value) {
  const ValueOpcodeKey opcodeKey = _check("insertInXArray", attachment, key);
  checkCommitMutableStateOperand("insertInXArray", value.get());
  if (auto type = _typeAt("insertInXArray", attachment, opcodeKey, path)) {
    value->checkType(Component, "insertInXArray", TypeXArray::cast(type)->elementType.get());
  }
  // An insertion takes two opcodes: the first creates newPosition, the second stores the value
  // there. Inserting N before P with value V records insert(P, N), then update(N, V). Both are
  // built before either is appended, so a failure while building them cannot leave a position
  // without its value.
  auto insert = ValueOpcodeXArrayInsert::make(opcodeKey, path, beforePosition, newPosition);
  auto update = ValueOpcodeXArrayUpdate::make(opcodeKey, path, newPosition, value);
  // The insert has to come first, because the update addresses the position that it creates.
  _mutations->append(insert);
  _mutations->append(update);
}

// The position is not looked up in the current array before the change is recorded.
void CommitMutableState::updateInXArray(const std::shared_ptr<Attachment> &attachment,
                                        const std::shared_ptr<ValueKey const> &key,
                                        const std::shared_ptr<Path const> &path, const UUId &position,
                                        const std::shared_ptr<Value const> &value) {
  const ValueOpcodeKey opcodeKey = _check("updateInXArray", attachment, key);
  checkCommitMutableStateOperand("updateInXArray", value.get());
  if (auto type = _typeAt("updateInXArray", attachment, opcodeKey, path)) {
    value->checkType(Component, "updateInXArray", TypeXArray::cast(type)->elementType.get());
  }
  _mutations->append(ValueOpcodeXArrayUpdate::make(opcodeKey, path, position, value));
}

// Repeats the null and regularity tests of _typeAt instead of calling it, because _typeAt would
// also hold the path against the document type.
void CommitMutableState::removeInXArray(const std::shared_ptr<Attachment> &attachment,
                                        const std::shared_ptr<ValueKey const> &key,
                                        const std::shared_ptr<Path const> &path, const UUId &position) {
  const ValueOpcodeKey opcodeKey = _check("removeInXArray", attachment, key);
  checkCommitMutableStateOperand("removeInXArray", path.get());
  if (!path->isRegular()) {
    throw PathErrors::isNotRegular(Component, "removeInXArray", *path);
  }
  // The path is not tested against the type, except that a step through a
  // set, which replay always refuses, is refused now.
  bool beyondBox = false;
  if (auto set = path->setOnTheWay(attachment->documentType, &beyondBox)) {
    throw PathErrors::unsupportedType(Path::Component, "removeInXArray", set);
  }
  // A set found in the declared type has already thrown, so the document is replayed only when the
  // type alone cannot decide.
  if (beyondBox) {
    _checkStoredDocument("removeInXArray", opcodeKey, path);
  }
  _mutations->append(ValueOpcodeXArrayRemove::make(opcodeKey, path, position));
}

std::shared_ptr<CommitStateTrace>
CommitMutableState::trace(const std::shared_ptr<Attachment> &attachment,
                          const std::shared_ptr<ValueKey const> &key) const {
  const ValueOpcodeKey opcodeKey = _check("trace", attachment, key);
  CommitStateTrace::Programs programs;
  // Must stay a statement of its own: _trace fills programs, which is moved from below, and the
  // order in which function arguments are evaluated is unspecified.
  auto document = _trace(opcodeKey, programs);
  return CommitStateTrace::make(
      attachment, key, ValueOptional::make(attachment->optionalDocumentType, document), std::move(programs));
}

} // namespace Tavik
