/*
 * Replays opcodes through the same steps as the plain processor and writes successes and failures
 * into a trace. get refuses a null trace or a null opcode before it touches the document, then
 * lets trace->enabled() choose between full and insert-only replay.
 */
#include "Tavik_ValueProcessorTraced.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_ValueProcessorSteps.h"
#include "Tavik_ValueXArray.h"

#include <exception>

namespace Tavik {

const std::string ValueProcessorTraced::Component = "Tavik.ValueProcessorTraced";

namespace {} // namespace

void ValueProcessorTraced::get(const std::shared_ptr<ValueProcessorTrace> &trace, const ValueOpcodes &opcodes,
                               std::shared_ptr<Value> &document) {
  if (!trace) {
    throw ContainerErrors::unexpectedNullValue(Component, "get");
  }
  for (const auto &opcode : opcodes) {
    if (!opcode) {
      throw ContainerErrors::unexpectedNullValue(Component, "get");
    }
  }
  for (const auto &opcode : opcodes) {
    if (trace->enabled()) {
      // apply can return false without raising, so success is taken from its result and not from
      // the absence of an exception.
      bool applied = false;
      try {
        applied = ValueProcessorSteps::apply(Component, *opcode, document);
      } catch (const std::exception &error) {
        trace->failed(opcode, error.what());
        continue;
      }
      if (applied) {
        trace->succeded(opcode);
      }
      continue;
    }
    if (opcode->type() != ValueOpcodeType::XArray_Insert || !document) {
      continue;
    }
    const auto &insert = static_cast<const ValueOpcodeXArrayInsert &>(*opcode);
    // Insert and disable share one try block, so an opcode leaves a single step: if disabling
    // raises, the step is a failure although the position has been inserted.
    try {
      auto xarray = ValueProcessorSteps::insertTarget(Component, insert, document);
      xarray->insertPosition(insert.beforePosition(), insert.position());
      xarray->disablePosition(insert.position());
    } catch (const std::exception &error) {
      trace->failed(opcode, error.what());
      continue;
    }
    trace->succeded(opcode);
  }
}

} // namespace Tavik
