/*
 * Each name is put together anew at every call from the maker name and fixed words; only the
 * software name takes in the product folder's name.
 */
#include "update/ProductNames.h"

juce::String getMakerName() { return "NORVIK"; }

juce::String getSoftwareDisplayName() { return getMakerName() + " " + getProductFolderName(true) + " software"; }

juce::String getHeadphonesDisplayName() { return getMakerName() + " " + "NVH" + " Wireless Studio Headphones"; }

juce::String getTransmitterDisplayName() { return getMakerName() + " NV TX Transmitter"; }
