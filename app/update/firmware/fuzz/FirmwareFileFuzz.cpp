// Feeds arbitrary bytes to the firmware-file check, as a stream in memory and
// as a file, for every device type: it must answer without reading past the
// end, looping or crashing, and fill the record only on success.

#include "update/firmware/FirmwareFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int kind = 0; kind <= 2; ++kind)
    {
        juce::MemoryInputStream stream(data, size, false);
        FWUpdateProcessRecord record;
        const int form = checkFirmwareStream(stream, record, kind);
        if (form != -1 && form != 1 && form != 2)
            std::abort();
        if (form == -1 && (record.deviceType != 3 || !record.newVersion.text.empty()))
            std::abort();
        if (form == 2 && record.newVersion.text.empty())
            std::abort();
    }

    // Once in a while through a real file, for the file's own stream.
    if (size > 0 && data[0] == 0x21)
    {
        static const juce::File file =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("firmware-file-fuzz.bin");
        file.replaceWithData(data, size);
        FWUpdateProcessRecord record;
        checkFirmwareFile(file, record, static_cast<int>(size % 3));
    }
    return 0;
}
