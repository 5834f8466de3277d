#include "files/GapLogger.h"

GapLogger::GapLogger() : RollingLogFile({"gap-log-", false, true}, "======= GAP LOGGER INITIALIZED ======") {}

GapLogger::~GapLogger() { writeLine("========= GAP LOGGER DELETED ========"); }
