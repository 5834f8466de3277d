// Tenvisk: tells the installer which of the maker's USB devices is plugged
// in. No arguments, no output; the exit code is the product id found, or 0.
#include "Tenvisk/SysfsMediaDevices.h"

int main()
{
    try
    {
        return tenvisk::findPluggedProduct("/sys", tenvisk::kVendorId);
    }
    catch (...)
    {
        // Nothing may be printed; an unexpected failure reads as "none found".
        return 0;
    }
}
