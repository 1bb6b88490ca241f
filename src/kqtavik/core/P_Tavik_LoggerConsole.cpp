// kqtavik.LoggerConsole: a threshold logger writing "TAG:message" lines to
// the process's standard output (not Python's sys.stdout).

#include "P_TavikLogger.h"

#include "Tavik_Logging.h"

P_TAVIK_DEFINE_SHARED(LoggerConsole, Tavik::LoggerConsole)

namespace P_Tavik_LoggerConsole {

PyMethodDef tp_methods[] = {
    P_TAVIK_LOGGER_METHOD_LOGGING(Tavik::LoggerConsole),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace P_Tavik_LoggerConsole

P_TAVIK_LOGGER_TYPE(P_Tavik_LoggerConsole, P_Tavik_LoggerConsole_Type, P_Tavik_LoggerConsole_AddObject,
                    LoggerConsole, Tavik::LoggerConsole, Tavik::LoggerConsole::make,
                    "LoggerConsole(level=0)\n--\n\nA class used to display a message on the console.")
