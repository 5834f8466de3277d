/*
 * Walks a USB configuration descriptor block, where each entry starts with its length and type, to
 * find the number of a DFU interface.
 */
#include "nvk/ConfigDescriptor.h"

namespace NVK
{

namespace
{
constexpr uint8_t interfaceDescriptorType = 4;
constexpr size_t interfaceDescriptorLength = 9;
constexpr uint8_t dfuInterfaceClass = 0xFE;
constexpr uint8_t dfuInterfaceSubclass = 1;
} // namespace

std::optional<uint8_t> findDfuInterfaceNumber(const uint8_t* bytes, size_t length)
{
    std::optional<uint8_t> found;
    size_t offset = 0;
    while (offset < length && length - offset >= 2)
    {
        const uint8_t* d = bytes + offset;
        // A zero length would never advance the offset and would loop forever.
        if (d[0] == 0)
            break;
        if (d[1] == interfaceDescriptorType)
        {
            // A truncated interface entry ends the walk before its class bytes are read.
            if (length - offset < interfaceDescriptorLength)
                break;
            if (d[5] == dfuInterfaceClass && d[6] == dfuInterfaceSubclass)
            {
                // A later match replaces an earlier one.
                found = d[2];
                offset += d[0];
                // The DFU functional descriptor follows; the step below skips it.
                if (offset >= length || length - offset < interfaceDescriptorLength)
                    break;
            }
        }
        offset += d[0];
    }
    return found;
}

} // namespace NVK
