/*
 * Builds the record of a traced replay: ValueProcessorTrace appends one ValueProcessorTraceOpcode
 * per call of succeded or failed, and the presence of an error text tells the two apart. Steps
 * share ownership of the opcodes they name instead of copying them.
 */
#include "Tavik_ValueProcessorTrace.h"

namespace Tavik {

ValueProcessorTraceOpcode::ValueProcessorTraceOpcode(Token, std::shared_ptr<ValueOpcode> opcode,
                                                     std::optional<std::string> exception)
    : _opcode(std::move(opcode)), _exception(std::move(exception)) {}

std::shared_ptr<ValueProcessorTraceOpcode>
ValueProcessorTraceOpcode::make(std::shared_ptr<ValueOpcode> opcode, std::optional<std::string> exception) {
  // make_shared needs a public constructor; the private Token keeps outside code from naming the
  // argument it takes.
  return std::make_shared<ValueProcessorTraceOpcode>(Token(), std::move(opcode), std::move(exception));
}

ValueProcessorTrace::ValueProcessorTrace(Token, bool enabled) : _enabled(enabled) {}

std::shared_ptr<ValueProcessorTrace> ValueProcessorTrace::make(bool enabled) {
  return std::make_shared<ValueProcessorTrace>(Token(), enabled);
}

void ValueProcessorTrace::succeded(const std::shared_ptr<ValueOpcode> &opcode) {
  _opcodes.push_back(ValueProcessorTraceOpcode::make(opcode, std::nullopt));
}

void ValueProcessorTrace::failed(const std::shared_ptr<ValueOpcode> &opcode, const std::string &message) {
  // Even an empty message marks a failure, because the optional then holds a value.
  _opcodes.push_back(ValueProcessorTraceOpcode::make(opcode, message));
}

} // namespace Tavik
