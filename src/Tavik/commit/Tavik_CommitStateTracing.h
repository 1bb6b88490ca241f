#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <vector>

namespace Tavik {

class Attachment;
class CommitHeader;
class ValueKey;
class ValueOptional;
class ValueProcessorTrace;

// One commit's part in the history of a document: the commit (null for the
// pending changes of a mutable state) and what became of each of its opcodes
// for that document. Immutable.
class CommitStateTraceProgram {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitStateTraceProgram(Token, std::shared_ptr<CommitHeader> header,
                          std::shared_ptr<ValueProcessorTrace> trace)
      : _header(std::move(header)), _trace(std::move(trace)) {}

  static std::shared_ptr<CommitStateTraceProgram> make(std::shared_ptr<CommitHeader> header,
                                                       std::shared_ptr<ValueProcessorTrace> trace) {
    return std::make_shared<CommitStateTraceProgram>(Token{}, std::move(header), std::move(trace));
  }

  const std::shared_ptr<CommitHeader> &header() const { return _header; }
  const std::shared_ptr<ValueProcessorTrace> &trace() const { return _trace; }

private:
  std::shared_ptr<CommitHeader> _header;
  std::shared_ptr<ValueProcessorTrace> _trace;
};

// How one document came to be: the document (nil when there is none) and the
// commits that contributed, oldest first. Immutable.
class CommitStateTrace {
  struct Token {
    explicit Token() = default;
  };

public:
  using Programs = std::vector<std::shared_ptr<CommitStateTraceProgram>>;

  CommitStateTrace(Token, std::shared_ptr<Attachment> attachment, std::shared_ptr<ValueKey const> key,
                   std::shared_ptr<ValueOptional> value, Programs programs)
      : _attachment(std::move(attachment)), _key(std::move(key)), _value(std::move(value)),
        _programs(std::move(programs)) {}

  static std::shared_ptr<CommitStateTrace> make(std::shared_ptr<Attachment> attachment,
                                                std::shared_ptr<ValueKey const> key,
                                                std::shared_ptr<ValueOptional> value, Programs programs) {
    return std::make_shared<CommitStateTrace>(Token{}, std::move(attachment), std::move(key),
                                              std::move(value), std::move(programs));
  }

  const std::shared_ptr<Attachment> &attachment() const { return _attachment; }
  const std::shared_ptr<ValueKey const> &key() const { return _key; }
  const std::shared_ptr<ValueOptional> &value() const { return _value; }
  const Programs &programs() const { return _programs; }

private:
  std::shared_ptr<Attachment> _attachment;
  std::shared_ptr<ValueKey const> _key;
  std::shared_ptr<ValueOptional> _value;
  Programs _programs;
};

// Tracing the history of one document of a state.
class CommitStateTracing {
public:
  virtual ~CommitStateTracing() = default;
  virtual std::shared_ptr<CommitStateTrace> trace(const std::shared_ptr<Attachment> &attachment,
                                                  const std::shared_ptr<ValueKey const> &key) const = 0;
};

} // namespace Tavik
