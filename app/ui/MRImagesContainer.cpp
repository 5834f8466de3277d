#include "ui/MRImagesContainer.h"

#include "resources/EmbeddedResources.h"

namespace
{
const std::pair<const char*, float> scaleMarks[] = {{"1x", 1.0f}, {"1.5x", 1.5f}, {"2x", 2.0f}, {"2.5x", 2.5f},
                                                    {"3x", 3.0f}, {"3.5x", 3.5f}, {"4x", 4.0f}};
} // namespace

juce::Image nvImageForScale(const NVScaleSet& set, float& scale)
{
    if (set.empty())
        return {};
    auto chosen = set.lower_bound(scale);
    if (chosen == set.end())
        chosen = std::prev(set.end());
    scale = chosen->first;
    return chosen->second;
}

NVImage::NVImage(std::shared_ptr<juce::Drawable> picture) : isDrawable(1), drawable(std::move(picture)) {}

NVImage::NVImage(NVScaleSet* set) : scaleSet(set) {}

juce::Image NVImage::getImageForScale(float& scale) const
{
    return scaleSet != nullptr ? nvImageForScale(*scaleSet, scale) : juce::Image();
}

NVImage::Size NVImage::getSizeAtScale1() const
{
    if (scaleSet == nullptr || scaleSet->empty())
        return {};
    if (auto exact = scaleSet->find(1.0f); exact != scaleSet->end())
        return {exact->second.getWidth(), exact->second.getHeight()};
    const auto& [key, image] = *scaleSet->begin();
    return {static_cast<int>(static_cast<float>(image.getWidth()) / key),
            static_cast<int>(static_cast<float>(image.getHeight()) / key)};
}

float NVImage::getWidth() const
{
    if (isDrawable == 0)
        return static_cast<float>(getSizeAtScale1().width);
    if (auto* composite = dynamic_cast<juce::DrawableComposite*>(drawable.get()))
    {
        auto box = composite->getBoundingBox();
        return box.topLeft.getDistanceFrom(box.topRight);
    }
    return 0.0f;
}

float NVImage::getHeight() const
{
    if (isDrawable == 0)
        return static_cast<float>(getSizeAtScale1().height);
    if (auto* composite = dynamic_cast<juce::DrawableComposite*>(drawable.get()))
    {
        auto box = composite->getBoundingBox();
        return box.topLeft.getDistanceFrom(box.bottomLeft);
    }
    return 0.0f;
}

MRImagesContainer::MRImagesContainer()
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        pendingNames.emplace_back(BinaryData::namedResourceList[i]);
    extensions.addArray({".png", ".svg", ".jpg", ".jpeg"});
    for (auto extension : extensions)
        resourceSuffixes.add(extension.removeCharacters("@").replace(".", "_").replace(" ", "_"));
}

MRImagesContainer::~MRImagesContainer() = default;

bool MRImagesContainer::parseScaledResourceName(const char* identifier, juce::String& baseName, float& scale) const
{
    const juce::String id(identifier);
    const int underscore = id.lastIndexOfChar('_');
    if (underscore < 0)
        return false;
    const auto suffix = id.substring(underscore);
    if (!resourceSuffixes.contains(suffix))
        return false;
    if (!id.contains("x" + suffix))
    {
        baseName = id;
        scale = 1.0f;
        return true;
    }
    for (const auto& [mark, value] : scaleMarks)
    {
        const int at = id.lastIndexOf(mark + suffix);
        if (at >= 1)
        {
            baseName = id.substring(0, at) + suffix;
            scale = value;
            return true;
        }
    }
    return false;
}

juce::Image MRImagesContainer::loadImageFromBinaryData(const char* identifier) const
{
    const auto hash = (juce::String(identifier) + "@juce_BinaryData").hashCode64();
    auto cached = juce::ImageCache::getFromHashCode(hash);
    if (cached.isValid())
        return cached;

    int size = 0;
    const char* data = getEmbeddedResource(identifier, size);
    if (data == nullptr || size <= 0)
        return {};
    auto image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
    if (image.isValid())
        juce::ImageCache::addImageToCache(image, hash);
    return image;
}

int MRImagesContainer::loadPendingImages()
{
    if (pendingNames.empty())
        return 0;

    std::vector<juce::String> rasterNames;
    for (const auto& name : pendingNames)
    {
        if (!name.endsWith("_svg"))
        {
            rasterNames.push_back(name);
            continue;
        }
        int size = 0;
        const char* data = getEmbeddedResource(name.toRawUTF8(), size);
        if (data == nullptr || size <= 0)
            continue;
        if (auto picture = juce::Drawable::createFromImageData(data, static_cast<size_t>(size)))
            drawables.emplace(name, std::shared_ptr<juce::Drawable>(std::move(picture)));
    }

    for (const auto& name : rasterNames)
    {
        juce::String baseName;
        float scale = 1.0f;
        if (!parseScaledResourceName(name.toRawUTF8(), baseName, scale))
            continue;
        auto& set = images[baseName];
        auto image = loadImageFromBinaryData(name.toRawUTF8());
        if (image.isValid())
            set[scale] = image;
    }

    std::erase_if(images, [](const auto& entry) { return entry.second.empty(); });
    return static_cast<int>(images.size() + drawables.size());
}

bool MRImagesContainer::loadImageSets(const char* const* names, int count, int groups, int namesPerGroup)
{
    if (!images.empty() || !drawables.empty() || groups * namesPerGroup > count)
        return false;
    for (int g = 0; g < groups; ++g)
    {
        juce::String setName;
        NVScaleSet set;
        for (int i = 0; i < namesPerGroup; ++i)
        {
            const char* name = names[g * namesPerGroup + i];
            juce::String baseName;
            float scale = 1.0f;
            if (!parseScaledResourceName(name, baseName, scale))
                continue;
            if (scale == 1.0f && setName.isEmpty())
                setName = baseName;
            auto image = loadImageFromBinaryData(name);
            if (image.isValid())
                set[scale] = image;
        }
        images[setName] = std::move(set);
    }
    return true;
}

std::shared_ptr<NVImage> MRImagesContainer::getImage(const juce::String& name)
{
    if (auto set = images.find(name); set != images.end())
        return std::make_shared<NVImage>(&set->second);
    if (auto picture = drawables.find(name); picture != drawables.end())
        return std::make_shared<NVImage>(picture->second);
    return {};
}

NVScaleSet* MRImagesContainer::findScaleSet(const juce::String& baseName)
{
    auto set = images.find(baseName);
    return set != images.end() ? &set->second : nullptr;
}
