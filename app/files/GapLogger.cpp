/*
 * Hands the base class the name prefix and opening line, and writes a closing line on destruction.
 */
#include "files/GapLogger.h"

GapLogger::GapLogger(norvik::Clock& wallClock)
    : RollingLogFile({"gap-log-", false, true}, "======= GAP LOGGER INITIALIZED ======", wallClock)
{
}

GapLogger::~GapLogger() { writeLine("========= GAP LOGGER DELETED ========"); }
