#include "Tavik_Type.h"

namespace Tavik {

Type::~Type() = default;

} // namespace Tavik
