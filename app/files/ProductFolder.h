#pragma once

#include <juce_core/juce_core.h>

// Name of the product's folder under the maker's folder: "Headphones", or
// "HEADPHONES" for the settings folder.
juce::String getProductFolderName(bool upperCase);
