#pragma once

#include "update/firmware/FWUpdateProcessStore.h"

#include <juce_core/juce_core.h>

// What checkFirmwareFile answers.
enum FirmwareFileForm : int
{
    notFirmwareFile = -1,
    plainFirmwareFile = 1,
    containerFirmwareFile = 2,
};

// Whether the file is a firmware image for the device type `kind` (0 K40
// headphones, 1 K70, 2 KUSB transmitter): -1 if not; 1 for a plain image
// (record's device type set); 2 for a container (device type and new
// firmware version set from the file). The record is written only on success.
// Whatever lengths the file's headers claim, nothing past its end is read.
int checkFirmwareFile(const juce::File& file, FWUpdateProcessRecord& record, int kind);

// The same check over a stream that can seek (a file's, or bytes in memory).
int checkFirmwareStream(juce::InputStream& stream, FWUpdateProcessRecord& record, int kind);
