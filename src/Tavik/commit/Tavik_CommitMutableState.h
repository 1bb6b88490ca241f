#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_AttachmentMutating.h"
#include "Tavik_CommitStateTracing.h"
#include "Tavik_ValueOpcode.h"

#include <memory>
#include <string>

namespace Tavik {

class CommitState;
class Type;
class ValueProgram;

// Changes over a commit state, tested and recorded as opcodes; the state
// itself never changes. Reads show the state with the recorded opcodes
// applied. Nothing is stored until the commit database turns the recorded
// program into a commit whose parent is the state's commit. A refused change
// records nothing. One thread at a time.
//
// Every operation but keys first tests the key (not null, a valid instance),
// that the attachment is registered in the state's definitions and that the
// key is of its key type; the errors name the operation.
class CommitMutableState : public AttachmentMutating, public CommitStateTracing {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitMutableState(Token, std::shared_ptr<CommitState> commitState);

  static std::shared_ptr<CommitMutableState> make(std::shared_ptr<CommitState> commitState);

  const std::shared_ptr<CommitState> &commitState() const { return _commitState; }
  // What has been recorded, in order.
  const std::shared_ptr<ValueProgram> &mutations() const { return _mutations; }

  std::shared_ptr<Definitions const> definitions() override;
  // The state's keys and those set whole by a recorded opcode.
  std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) override;
  bool has(const std::shared_ptr<Attachment> &attachment,
           const std::shared_ptr<ValueKey const> &key) override;
  // Replayed on every call; nothing is cached.
  std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<ValueKey const> &key) override;

  // set and diff test the value against the attachment's document type; the
  // path operations test the path is regular and the operand against the type
  // at the path, unless the path passes through an any or a variant.
  void set(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
           const std::shared_ptr<Value const> &value) override;
  // As set, with the value handed over: a value that no one else holds is
  // recorded without a copy.
  void setTaking(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
                 std::shared_ptr<Value const> &&value);
  void diff(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
            const std::shared_ptr<Value const> &value, bool recursive) override;
  void update(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
              const std::shared_ptr<Path const> &path, const std::shared_ptr<Value const> &value) override;
  // The four set and map operations record nothing for an empty operand.
  void unionInSet(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
                  const std::shared_ptr<Path const> &path,
                  const std::shared_ptr<ValueSet const> &set) override;
  void subtractInSet(const std::shared_ptr<Attachment> &attachment,
                     const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                     const std::shared_ptr<ValueSet const> &set) override;
  void unionInMap(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
                  const std::shared_ptr<Path const> &path,
                  const std::shared_ptr<ValueMap const> &map) override;
  void subtractInMap(const std::shared_ptr<Attachment> &attachment,
                     const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                     const std::shared_ptr<ValueSet const> &keys) override;
  void updateInMap(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
                   const std::shared_ptr<Path const> &path,
                   const std::shared_ptr<ValueMap const> &map) override;
  void insertInXArray(const std::shared_ptr<Attachment> &attachment,
                      const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                      const UUId &beforePosition, const UUId &newPosition,
                      const std::shared_ptr<Value const> &value) override;
  void updateInXArray(const std::shared_ptr<Attachment> &attachment,
                      const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                      const UUId &position, const std::shared_ptr<Value const> &value) override;
  // Tests only that the path is regular.
  void removeInXArray(const std::shared_ptr<Attachment> &attachment,
                      const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                      const UUId &position) override;

  // The state's history of the document, then the recorded opcodes as a last
  // program without a header.
  std::shared_ptr<CommitStateTrace> trace(const std::shared_ptr<Attachment> &attachment,
                                          const std::shared_ptr<ValueKey const> &key) const override;

private:
  ValueOpcodeKey _checkSet(const std::shared_ptr<Attachment> &attachment,
                           const std::shared_ptr<ValueKey const> &key, const Value *value) const;
  ValueOpcodeKey _check(const std::string &name, const std::shared_ptr<Attachment> &attachment,
                        const std::shared_ptr<ValueKey const> &key) const;
  // The path is regular and steps through no set, neither in the document
  // type nor, past an any or a variant, in the document that the change
  // will meet; the type at it, null past an any or a variant.
  std::shared_ptr<Type> _typeAt(const std::string &name, const std::shared_ptr<Attachment> &attachment,
                                const ValueOpcodeKey &opcodeKey,
                                const std::shared_ptr<Path const> &path) const;
  // Refuses a path whose steps past an any or a variant go through a set of
  // the document that a change recorded now will meet.
  void _checkStoredDocument(const std::string &name, const ValueOpcodeKey &opcodeKey,
                            const std::shared_ptr<Path const> &path) const;
  bool _has(const ValueOpcodeKey &opcodeKey) const;
  std::shared_ptr<Value> _get(const ValueOpcodeKey &opcodeKey) const;
  std::shared_ptr<Value> _trace(const ValueOpcodeKey &opcodeKey, CommitStateTrace::Programs &programs) const;

  std::shared_ptr<CommitState> _commitState;
  std::shared_ptr<ValueProgram> _mutations;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
