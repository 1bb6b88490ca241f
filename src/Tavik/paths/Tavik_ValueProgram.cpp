/*
 * Keeps three views of one growing opcode list: the whole sequence, the opcodes of each key, and
 * the keys named by Document_Set opcodes, grouped by attachment id. append fills all three, and
 * building a program from a list goes through it too, so the null check and the indexing hold for
 * both routes.
 */
#include "Tavik_ValueProgram.h"

#include "Tavik_ContainerErrors.h"

namespace Tavik {

std::shared_ptr<ValueProgram> ValueProgram::make() { return std::make_shared<ValueProgram>(Token()); }

std::shared_ptr<ValueProgram> ValueProgram::make(const ValueOpcodes &opcodes) {
  auto program = make();
  program->_allOpcodes.reserve(opcodes.size());
  for (const auto &opcode : opcodes) {
    program->append(opcode);
  }
  return program;
}

void ValueProgram::append(const std::shared_ptr<ValueOpcode> &opcode) {
  if (!opcode) {
    throw ContainerErrors::unexpectedNullValue("Tavik.ValueProgram", "append");
  }
  const ValueOpcodeKey &key = opcode->key();
  if (opcode->type() == ValueOpcodeType::Document_Set) {
    // A key set whole twice is kept once here, while both opcodes go into the lists below.
    _documentSetKeys[key.attachmentRuntimeId()].insert(key);
  }
  _opcodes[key].push_back(opcode);
  _allOpcodes.push_back(opcode);
}

bool ValueProgram::hasDocumentSet(const ValueOpcodeKey &key) const {
  auto found = _documentSetKeys.find(key.attachmentRuntimeId());
  return found != _documentSetKeys.end() && found->second.count(key) != 0;
}

const ValueProgram::KeySet &ValueProgram::documentSetKeys(const UUId &attachmentRuntimeId) const {
  // A static empty set backs the returned reference on a miss, so the lookup neither adds an entry
  // nor refers to a dead temporary.
  static const KeySet none;
  auto found = _documentSetKeys.find(attachmentRuntimeId);
  return found == _documentSetKeys.end() ? none : found->second;
}

const ValueOpcodes &ValueProgram::opcodes(const ValueOpcodeKey &key) const {
  static const ValueOpcodes none;
  auto found = _opcodes.find(key);
  return found == _opcodes.end() ? none : found->second;
}

} // namespace Tavik
