#include "resources/EmbeddedResources.h"

#include <map>
#include <mutex>
#include <string>

const char* getEmbeddedResource(const char* identifier, int& size)
{
    size = 0;
    if (identifier == nullptr || identifier[0] == 0)
        return nullptr;
    return BinaryData::getNamedResource(identifier, size);
}

juce::Typeface::Ptr getEmbeddedTypeface(const char* identifier)
{
    int size = 0;
    const char* data = getEmbeddedResource(identifier, size);
    const juce::String id(identifier);
    if (data == nullptr || !(id.endsWith("_ttf") || id.endsWith("_otf")))
        return nullptr;
    static std::mutex lock;
    static std::map<std::string, juce::Typeface::Ptr> made;
    const std::lock_guard guard(lock);
    auto& typeface = made[identifier];
    if (typeface == nullptr)
        typeface = juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
    return typeface;
}
