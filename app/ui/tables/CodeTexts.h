#pragma once

#include "core/ReturnValue.h"

#include <string>

// Texts that the window shows and logs for numbers of the device layer.
// Stateless; safe on any thread.

// "OK" .. "Functionality not implemented" for 0 to 29, else "Unknown".
const char* resultCodeText(int code);
inline const char* resultCodeText(norvik::kalvostar::ReturnValue code)
{
    return resultCodeText(static_cast<int>(code));
}

// "NVH", "NVR", "NV TX", else "Unknown".
std::string deviceTypeName(int type);

// "EU", "NA", "JPN/KR", "CN", "AUS" for 1 to 5, else "Default".
std::string uwbRegionName(int region);
