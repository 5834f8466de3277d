#include "ui/MRImagesContainer.h"

#include "resources/EmbeddedResources.h"

#include <norvik/WorkerThread.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
const std::pair<const char*, float> scaleMarks[] = {{"1x", 1.0f}, {"1.5x", 1.5f}, {"2x", 2.0f}, {"2.5x", 2.5f},
                                                    {"3x", 3.0f}, {"3.5x", 3.5f}, {"4x", 4.0f}};

juce::int64 cacheKeyOf(const char* identifier) { return (juce::String(identifier) + "@juce_BinaryData").hashCode64(); }

// One resource to decode off the loading thread. Workers write only image and
// svg; the loading thread reads them after the workers have joined.
struct DecodeJob
{
    const char* data = nullptr;
    size_t size = 0;
    bool isSvg = false;
    bool cached = false; // the loading thread put image into the JUCE cache
    juce::Image image;
    std::unique_ptr<juce::XmlElement> svg;

    void run()
    {
        // The order Drawable::createFromImageData tries: an image format first, then SVG text.
        image = juce::ImageFileFormat::loadFrom(data, size);
        if (isSvg && !image.isValid())
            svg = juce::parseXMLIfTagMatches(juce::String::createStringFromData(data, static_cast<int>(size)), "svg");
    }
};

// Runs every job once, on the calling thread and up to three helpers that
// take the next job as they finish one; returns after all have joined.
void runDecodeJobs(std::vector<DecodeJob>& jobs)
{
    const auto cores = static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency()));
    const size_t threads = std::min({jobs.size(), cores, size_t{4}});
    std::atomic<size_t> next{0};
    auto drain = [&jobs, &next]
    {
        for (size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1))
            jobs[i].run();
    };
    std::vector<std::unique_ptr<norvik::WorkerThread>> helpers;
    for (size_t t = 1; t < threads; ++t)
    {
        helpers.push_back(std::make_unique<norvik::WorkerThread>("Image decode " + std::to_string(t),
                                                                 [&drain](norvik::WorkerThread&) { drain(); }));
        helpers.back()->start();
    }
    drain();
    for (auto& helper : helpers)
        helper->stop();
}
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
    const auto hash = cacheKeyOf(identifier);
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

    // Collect what needs decoding here, decode it on a few threads, then fill
    // the maps here in list order, so the result is that of a decode one by one.
    struct Raster
    {
        juce::String baseName;
        float scale = 1.0f;
        juce::int64 cacheKey = 0;
        juce::Image cached;
        size_t job = 0; // index into jobs when not cached
    };
    std::vector<DecodeJob> jobs;
    jobs.reserve(pendingNames.size());
    std::vector<std::pair<juce::String, size_t>> svgs;
    std::vector<Raster> rasters;
    std::map<juce::String, size_t> queued;
    constexpr size_t none = ~size_t{0};

    auto queue = [&](const juce::String& name, bool isSvg) -> size_t
    {
        if (auto found = queued.find(name); found != queued.end())
            return found->second;
        int size = 0;
        const char* data = getEmbeddedResource(name.toRawUTF8(), size);
        size_t index = none;
        if (data != nullptr && size > 0)
        {
            index = jobs.size();
            jobs.push_back({data, static_cast<size_t>(size), isSvg, false, {}, {}});
        }
        queued.emplace(name, index);
        return index;
    };

    for (const auto& name : pendingNames)
    {
        if (name.endsWith("_svg"))
        {
            // An identifier already held keeps its first drawable: nothing to decode.
            if (!drawables.contains(name))
                svgs.emplace_back(name, queue(name, true));
            continue;
        }
        Raster raster;
        if (!parseScaledResourceName(name.toRawUTF8(), raster.baseName, raster.scale))
            continue;
        raster.cacheKey = cacheKeyOf(name.toRawUTF8());
        raster.cached = juce::ImageCache::getFromHashCode(raster.cacheKey);
        raster.job = raster.cached.isValid() ? none : queue(name, false);
        rasters.push_back(std::move(raster));
    }

    runDecodeJobs(jobs);

    for (auto& [name, job] : svgs)
    {
        if (job == none || drawables.contains(name))
            continue;
        auto& decoded = jobs[job];
        std::unique_ptr<juce::Drawable> picture;
        if (decoded.image.isValid())
            picture = std::make_unique<juce::DrawableImage>(decoded.image);
        else if (decoded.svg != nullptr)
            picture = juce::Drawable::createFromSVG(*decoded.svg);
        if (picture != nullptr)
            drawables.emplace(name, std::shared_ptr<juce::Drawable>(std::move(picture)));
    }

    for (auto& raster : rasters)
    {
        auto& set = images[raster.baseName];
        auto image = raster.cached;
        if (!image.isValid() && raster.job != none)
        {
            auto& decoded = jobs[raster.job];
            image = decoded.image;
            if (image.isValid() && !decoded.cached)
                juce::ImageCache::addImageToCache(image, raster.cacheKey);
            decoded.cached = true;
        }
        if (image.isValid())
            set[raster.scale] = image;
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
