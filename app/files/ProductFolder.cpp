/*
 * Keeps the product's folder name in one place, upper-cased on request.
 */
#include "files/ProductFolder.h"

juce::String getProductFolderName(bool upperCase)
{
    const juce::String name("Headphones");
    return upperCase ? name.toUpperCase() : name;
}
