#pragma once

#include "files/RollingLogFile.h"

// The device-text log: "gap-log-<local time>.txt" files, lines
// "[ time ] text", trailing line feeds of the text dropped.
class GapLogger : public RollingLogFile
{
public:
    GapLogger();
    ~GapLogger() override;
};
