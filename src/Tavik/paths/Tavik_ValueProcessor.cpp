/*
 * Replays opcodes onto a document held through a shared pointer, which the steps change in place
 * or replace. ValueProcessor::get walks the list in order: a full replay hands each opcode to
 * ValueProcessorSteps::apply, while an insert-only replay goes through insertTarget, then inserts
 * and disables the position itself. Container steps find their target through the opcode's path,
 * and the check helpers confirm its type code before the pointer is cast down. Errors leave the
 * steps as exceptions, and get decides by mode whether they end the replay.
 */
#include "Tavik_ValueProcessor.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_Path.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_Value.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueProcessorSteps.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueXArray.h"

#include <exception>

namespace Tavik {

const std::string ValueProcessor::Component = "Tavik.ValueProcessor";

namespace {

// The name under which a path that cannot be changed in place is refused.
const std::string Replay = "replay";

// The type code is compared first because static_pointer_cast tests nothing at run time. A
// mismatch raises unexpectedType with the value's own type and the expected name. value must not
// be null, since it is dereferenced at once.
template <class T>
std::shared_ptr<T> check(const std::string &component, const std::string &operation, TypeCode code,
                         const std::string &expected, const std::shared_ptr<Value> &value) {
  if (value->typeCode() != code) {
    throw TypeErrors::unexpectedType(component, operation, value->type(), expected);
  }
  return std::static_pointer_cast<T>(value);
}

std::shared_ptr<ValueSet> checkSet(const std::string &component, const std::shared_ptr<Value> &value) {
  return check<ValueSet>(component, "checkSet", TypeCode::Set, Lexicon::Set, value);
}

std::shared_ptr<ValueMap> checkMap(const std::string &component, const std::shared_ptr<Value> &value) {
  return check<ValueMap>(component, "checkMap", TypeCode::Map, Lexicon::Map, value);
}

std::shared_ptr<ValueXArray> checkXArray(const std::string &component, const std::shared_ptr<Value> &value) {
  return check<ValueXArray>(component, "checkXArray", TypeCode::XArray, Lexicon::XArray, value);
}

// The cast is unchecked, so a caller must have matched opcode.type() to T first.
template <class T> const T &opcodeAs(const ValueOpcode &opcode) { return static_cast<const T &>(opcode); }

} // namespace

bool ValueProcessorSteps::apply(const std::string &component, const ValueOpcode &opcode,
                                std::shared_ptr<Value> &document) {
  // Handled ahead of the null test because this is the one kind that can create the document; an
  // existing document is replaced whole.
  if (opcode.type() == ValueOpcodeType::Document_Set) {
    document = Value::copy(opcodeAs<ValueOpcodeDocumentSet>(opcode).value());
    return true;
  }
  if (!document) {
    return false;
  }
  switch (opcode.type()) {
  case ValueOpcodeType::Document_Update: {
    const auto &update = opcodeAs<ValueOpcodeDocumentUpdate>(opcode);
    update.path()->set(document, Value::copy(update.value()));
    return true;
  }
  case ValueOpcodeType::Set_Union: {
    const auto &o = opcodeAs<ValueOpcodeSetUnion>(opcode);
    checkSet(component, o.path()->atStored(document, Replay))->unionUpdate(o.value());
    return true;
  }
  case ValueOpcodeType::Set_Subtract: {
    const auto &o = opcodeAs<ValueOpcodeSetSubtract>(opcode);
    checkSet(component, o.path()->atStored(document, Replay))->differenceUpdate(o.value());
    return true;
  }
  case ValueOpcodeType::Map_Union: {
    const auto &o = opcodeAs<ValueOpcodeMapUnion>(opcode);
    checkMap(component, o.path()->atStored(document, Replay))->update(o.value()->copy());
    return true;
  }
  case ValueOpcodeType::Map_Subtract: {
    const auto &o = opcodeAs<ValueOpcodeMapSubtract>(opcode);
    checkMap(component, o.path()->atStored(document, Replay))->discardKeys(o.value());
    return true;
  }
  case ValueOpcodeType::Map_Update: {
    const auto &o = opcodeAs<ValueOpcodeMapUpdate>(opcode);
    checkMap(component, o.path()->atStored(document, Replay))->updateKeys(o.value()->copy());
    return true;
  }
  case ValueOpcodeType::XArray_Insert: {
    const auto &o = opcodeAs<ValueOpcodeXArrayInsert>(opcode);
    insertTarget(component, o, document)->insertPosition(o.beforePosition(), o.position());
    return true;
  }
  case ValueOpcodeType::XArray_Update: {
    const auto &o = opcodeAs<ValueOpcodeXArrayUpdate>(opcode);
    auto xarray = checkXArray(component, o.path()->atStored(document, Replay));
    // Tested before the write, so a disabled position is left as it is, and false tells the caller
    // that nothing was applied although nothing failed.
    if (xarray->isDisabled(o.position())) {
      return false;
    }
    xarray->set(o.position(), Value::copy(o.value()));
    return true;
  }
  case ValueOpcodeType::XArray_Remove: {
    const auto &o = opcodeAs<ValueOpcodeXArrayRemove>(opcode);
    checkXArray(component, o.path()->atStored(document, Replay))->remove(o.position());
    return true;
  }
  // Document_Set has returned above, so only a number outside the named kinds lands here.
  default: return false;
  }
}

// Insert-only replay calls this as well, so it resolves and checks the target just as apply does.
std::shared_ptr<ValueXArray> ValueProcessorSteps::insertTarget(const std::string &component,
                                                               const ValueOpcodeXArrayInsert &opcode,
                                                               const std::shared_ptr<Value> &document) {
  return checkXArray(component, opcode.path()->atStored(document, Replay));
}

void ValueProcessor::get(Mode mode, bool applyAll, const ValueOpcodes &opcodes,
                         std::shared_ptr<Value> &document) {
  const bool strict = mode == Mode::Strict;
  for (const auto &opcode : opcodes) {
    if (!opcode) {
      throw ContainerErrors::unexpectedNullValue(Component, "get");
    }
  }
  for (const auto &opcode : opcodes) {
    if (applyAll) {
      try {
        // The returned bool is dropped because a skip without error lets the replay go on in both
        // modes.
        ValueProcessorSteps::apply(Component, *opcode, document);
      } catch (const std::exception &) {
        if (strict) {
          throw;
        }
      }
      continue;
    }
    // The null test is made here because insert-only replay bypasses apply, which makes it for a
    // full replay.
    if (opcode->type() != ValueOpcodeType::XArray_Insert || !document) {
      continue;
    }
    const auto &insert = opcodeAs<ValueOpcodeXArrayInsert>(*opcode);
    // Declared outside the try block because the disabling step below needs the same array.
    std::shared_ptr<ValueXArray> xarray;
    try {
      xarray = ValueProcessorSteps::insertTarget(Component, insert, document);
      xarray->insertPosition(insert.beforePosition(), insert.position());
    } catch (const std::exception &) {
      if (strict) {
        throw;
      }
      continue;
    }
    // An error here does not undo the insert above: Tolerant mode moves on to the next opcode with
    // the position still inserted.
    try {
      xarray->disablePosition(insert.position());
    } catch (const std::exception &) {
      if (strict) {
        throw;
      }
    }
  }
}

} // namespace Tavik
