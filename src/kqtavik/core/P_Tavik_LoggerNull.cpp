// kqtavik.LoggerNull: a logger that discards every message.

#include "P_TavikLogger.h"

#include "Tavik_Logging.h"

P_TAVIK_DEFINE_SHARED(LoggerNull, Tavik::LoggerNull)

namespace P_Tavik_LoggerNull {

PyMethodDef tp_methods[] = {
    P_TAVIK_LOGGER_METHOD_LOGGING(Tavik::LoggerNull),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_LoggerNull

// The macro is given the namespace but not the method table, so the table must keep the name
// tp_methods and stand in that namespace before this line.
P_TAVIK_LOGGER_TYPE(P_Tavik_LoggerNull, P_Tavik_LoggerNull_Type, P_Tavik_LoggerNull_AddObject, LoggerNull,
                    Tavik::LoggerNull, Tavik::LoggerNull::make,
                    "LoggerNull(level=0)\n--\n\nA class used to discard messages.")
