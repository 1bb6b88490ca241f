#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"
#include "Tavik_ValueOpcode.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tavik {

// The opcodes of one commit or mutable state in append order, indexed by
// document key, with the keys each attachment's Document_Set opcodes set
// whole. Grows by appends only; opcodes are shared, not copied. No locks.
class ValueProgram {
  struct Token {
    explicit Token() = default;
  };

public:
  using KeySet = std::unordered_set<ValueOpcodeKey>;
  using KeyedOpcodes = std::unordered_map<ValueOpcodeKey, ValueOpcodes>;

  explicit ValueProgram(Token) {}

  static std::shared_ptr<ValueProgram> make();
  // Every opcode of the list appended in order.
  static std::shared_ptr<ValueProgram> make(const ValueOpcodes &opcodes);

  // A null opcode raises ContainerErrors::unexpectedNullValue.
  void append(const std::shared_ptr<ValueOpcode> &opcode);

  bool hasDocumentSet(const ValueOpcodeKey &key) const;
  // The keys of the attachment set whole; an empty set when there is none.
  const KeySet &documentSetKeys(const UUId &attachmentRuntimeId) const;
  // The key's opcodes in append order; an empty list when there is none.
  const ValueOpcodes &opcodes(const ValueOpcodeKey &key) const;
  const ValueOpcodes &allOpcodes() const { return _allOpcodes; }
  // Every key with its opcodes; the keys keep their address while the
  // program lives and takes no append.
  const KeyedOpcodes &keyedOpcodes() const { return _opcodes; }

private:
  std::unordered_map<UUId, KeySet> _documentSetKeys;
  KeyedOpcodes _opcodes;
  ValueOpcodes _allOpcodes;
};

} // namespace Tavik
