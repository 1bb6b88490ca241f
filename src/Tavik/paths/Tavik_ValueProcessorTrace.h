#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ValueOpcode.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavik {

// One recorded step of a traced replay: the opcode applied and, when it
// failed, the error's what() text.
class ValueProcessorTraceOpcode {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueProcessorTraceOpcode(Token, std::shared_ptr<ValueOpcode> opcode, std::optional<std::string> exception);

  static std::shared_ptr<ValueProcessorTraceOpcode> make(std::shared_ptr<ValueOpcode> opcode,
                                                         std::optional<std::string> exception);

  const std::shared_ptr<ValueOpcode> &opcode() const { return _opcode; }
  const std::optional<std::string> &exception() const { return _exception; }

private:
  std::shared_ptr<ValueOpcode> _opcode;
  std::optional<std::string> _exception;
};

// The steps of one traced replay, in the order applied. enabled says whether
// every opcode was replayed or only the position insertions (a disabled
// commit). Filled by one thread, read afterwards.
class ValueProcessorTrace {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueProcessorTrace(Token, bool enabled);

  static std::shared_ptr<ValueProcessorTrace> make(bool enabled);

  void succeded(const std::shared_ptr<ValueOpcode> &opcode);
  void failed(const std::shared_ptr<ValueOpcode> &opcode, const std::string &message);

  const std::vector<std::shared_ptr<ValueProcessorTraceOpcode>> &opcodes() const { return _opcodes; }
  bool enabled() const { return _enabled; }

private:
  const bool _enabled;
  std::vector<std::shared_ptr<ValueProcessorTraceOpcode>> _opcodes;
};

} // namespace Tavik
