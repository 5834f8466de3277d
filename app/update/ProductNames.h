#pragma once

#include "files/ProductFolder.h"

#include <juce_core/juce_core.h>

// The names the program shows for itself and its two products.

// "NORVIK".
juce::String getMakerName();
// "NORVIK HEADPHONES software".
juce::String getSoftwareDisplayName();
// "NORVIK NVH Wireless Studio Headphones".
juce::String getHeadphonesDisplayName();
// "NORVIK NV TX Transmitter".
juce::String getTransmitterDisplayName();
