#pragma once

#include "files/RollingLogFile.h"

// The device-text log: "gap-log-<local time>.txt" files, lines
// "[ time ] text", trailing line feeds of the text dropped.
class GapLogger : public RollingLogFile
{
public:
    explicit GapLogger(norvik::Clock& wallClock = norvik::systemClock());
    ~GapLogger() override;
};
