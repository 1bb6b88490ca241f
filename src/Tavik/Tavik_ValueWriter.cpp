#include "Tavik_ValueWriter.h"

#include "Tavik_PanicErrors.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_Value.h"

namespace Tavik::ValueWriter {

namespace {
const std::string Component = "Tavik.ValueWriter";
}

void write(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamWriting> &) {
  if (!value) {
    throw TypeErrors::unexpectedNullType(Component, "write");
  }
  // Each kind's case arrives with its value class.
  throw PanicErrors::unhandledType(Component, "write", value->type());
}

} // namespace Tavik::ValueWriter
