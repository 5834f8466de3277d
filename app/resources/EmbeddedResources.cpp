/*
 * Looks up compiled-in resources by identifier and keeps one shared typeface per font. A typeface
 * request first passes the byte lookup and the check of the name's ending, then reads or fills a
 * map under its mutex; the release empties that map under the same mutex.
 */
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

namespace
{
struct SharedTypefaces
{
    std::mutex lock;
    std::map<std::string, juce::Typeface::Ptr> made;
};

SharedTypefaces& sharedTypefaces()
{
    static SharedTypefaces shared;
    return shared;
}
} // namespace

juce::Typeface::Ptr getEmbeddedTypeface(const char* identifier)
{
    int size = 0;
    const char* data = getEmbeddedResource(identifier, size);
    const juce::String id(identifier);
    if (data == nullptr || !(id.endsWith("_ttf") || id.endsWith("_otf")))
        return nullptr;
    auto& shared = sharedTypefaces();
    const std::lock_guard guard(shared.lock);
    // Inserts an empty entry for a new identifier; if creation yields null, the next call tries
    // again.
    auto& typeface = shared.made[identifier];
    if (typeface == nullptr)
        typeface = juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
    return typeface;
}

void releaseEmbeddedTypefaces()
{
    auto& shared = sharedTypefaces();
    const std::lock_guard guard(shared.lock);
    shared.made.clear();
}
