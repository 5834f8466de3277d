#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace NVK
{

// Walks a USB configuration descriptor for the DFU interface (class 0xFE,
// subclass 1) and returns its interface number. A zero length or a
// descriptor that runs past the end ends the walk quietly.
std::optional<uint8_t> findDfuInterfaceNumber(const uint8_t* bytes, size_t length);

} // namespace NVK
