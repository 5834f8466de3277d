#include "resources/EmbeddedResources.h"

const char* getEmbeddedResource(const char* identifier, int& size)
{
    size = 0;
    if (identifier == nullptr || identifier[0] == 0)
        return nullptr;
    return BinaryData::getNamedResource(identifier, size);
}
