/*
 * Turns the embedded picture resources into images that can be asked for by name and screen scale.
 * Raster names are split into a base name and a scale, and their images gathered in one set per
 * base name; SVG drawings are kept whole under their full identifier. loadPendingImages fills the
 * container from the complete resource list, loadImageSets from a given list and only while the
 * container is empty. PNG pixels stay undecoded until something reads or draws them. getImage and
 * findScaleSet hand out pointers into the container's sets, so the container must outlive their
 * users.
 */
#include "ui/MRImagesContainer.h"

#include "resources/EmbeddedResources.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

namespace
{
const std::pair<const char*, float> scaleMarks[] = {{"1x", 1.0f}, {"1.5x", 1.5f}, {"2x", 2.0f}, {"2.5x", 2.5f},
                                                    {"3x", 3.0f}, {"3.5x", 3.5f}, {"4x", 4.0f}};

// JUCE's image cache is shared by the whole process; the added text keeps these keys apart from
// hashes of the bare name.
juce::int64 cacheKeyOf(const char* identifier) { return (juce::String(identifier) + "@juce_BinaryData").hashCode64(); }

// A PNG's size and whether JUCE's loader gives it an alpha channel, read
// from its chunks up to the first image data; nullopt when it is no PNG.
struct PngHeader
{
    int width = 0;
    int height = 0;
    // Decides between ARGB and RGB before a pixel is decoded.
    bool alpha = false;
};

uint32_t bigEndian32(const uint8_t* p)
{
    // PNG stores its numbers with the highest byte first: 00 00 01 2C is 300. The casts come
    // before the shifts so that a high top byte does not land in an int's sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

std::optional<PngHeader> readPngHeader(const char* data, size_t size)
{
    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // 33 bytes hold the signature (8) and the whole IHDR chunk (4 length, 4 type, 13 data, 4
    // checksum), so the fixed offsets read below are within the data.
    if (size < 33 || std::memcmp(bytes, signature, sizeof signature) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return std::nullopt;
    PngHeader header;
    const auto width = bigEndian32(bytes + 16), height = bigEndian32(bytes + 20);
    // Sizes outside 1 to 32767 are refused; embeddedPicture then leaves the bytes to JUCE's loader
    // at once.
    if (width == 0 || height == 0 || width > 0x7fff || height > 0x7fff)
        return std::nullopt;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    const uint8_t colourType = bytes[25];
    // Colour types 4 (grey) and 6 (RGB) carry an alpha channel in the pixels themselves.
    header.alpha = colourType == 4 || colourType == 6;
    // A transparency chunk before the image data gives an alpha channel too.
    for (size_t at = 8; !header.alpha && at + 8 <= size;)
    {
        const size_t length = bigEndian32(bytes + at);
        if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0)
            break;
        header.alpha = std::memcmp(bytes + at + 4, "tRNS", 4) == 0;
        // Subtracting from size cannot wrap, since the loop condition keeps at + 8 within it;
        // adding a huge length to at could.
        if (length > size - at - 8)
            break;
        // The 12 covers the length, type and checksum around the data: from IHDR at 8 with 13 data
        // bytes to the next chunk at 33.
        at += length + 12;
    }
    return header;
}

// An embedded picture whose pixels are decoded when they are first read or
// drawn: a scale the screen never asks for is never decoded, and start-up
// decodes nothing. Size and pixel format come from the file's header.
class EmbeddedPicturePixels final : public juce::ImagePixelData
{
public:
    // The bytes are not copied, so they must stay in place as long as the image lives.
    EmbeddedPicturePixels(const PngHeader& header, const char* bytes, size_t size)
        : ImagePixelData(header.alpha ? juce::Image::ARGB : juce::Image::RGB, header.width, header.height), data(bytes),
          dataSize(size)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return pixels().createLowLevelContext();
    }
    // The copy is made from the decoded picture and is not lazy itself.
    Ptr clone() override { return pixels().clone(); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }
    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // The bitmap refers to the decoded picture's memory, which the decoded member keeps alive.
        pixels().initialiseBitmapData(bitmap, x, y, mode);
    }

    // Reads a flag instead of calling pixels(), so that asking does not start the decoding.
    bool isDecoded() const { return decodedFlag.load(std::memory_order_acquire); }

private:
    // Every access to pixel data passes through here. Threads that arrive during the first
    // decoding wait for it, and the picture is not replaced afterwards, so the reference holds as
    // long as this object does.
    juce::ImagePixelData& pixels()
    {
        std::call_once(decodeOnce,
                       [this]
                       {
                           auto image = juce::ImageFileFormat::loadFrom(data, dataSize);
                           // Callers may already have read the format and size taken from the
                           // header, so the decoded picture has to match both.
                           if (image.isValid() && image.getFormat() != pixelFormat)
                               image = image.convertedToFormat(pixelFormat);
                           // Bytes the header promised but that do not decode draw as nothing.
                           if (!image.isValid() || image.getWidth() != width || image.getHeight() != height)
                               image = juce::Image(pixelFormat, width, height, true, juce::SoftwareImageType());
                           // Keeps the pixels alive after the local image is gone.
                           decoded = image.getPixelData();
                           // Set last, so that a thread that sees true in isDecoded also sees the
                           // finished picture. It is set for the empty substitute too.
                           decodedFlag.store(true, std::memory_order_release);
                       });
        return *decoded;
    }

    const char* const data;
    const size_t dataSize;
    std::once_flag decodeOnce;
    std::atomic<bool> decodedFlag{false};
    Ptr decoded;
};

// The picture of an embedded resource: decoded on first use when it is a
// PNG, at once otherwise; invalid when the bytes are no picture.
juce::Image embeddedPicture(const char* data, size_t size)
{
    // The image takes ownership of the new pixel object by reference count.
    if (const auto header = readPngHeader(data, size))
        return juce::Image(new EmbeddedPicturePixels(*header, data, size));
    return juce::ImageFileFormat::loadFrom(data, size);
}

} // namespace

juce::Image nvImageForScale(const NVScaleSet& set, float& scale)
{
    if (set.empty())
        return {};
    // Takes the smallest scale that is not below the wanted one, so a picture is shrunk rather
    // than enlarged; past the largest, the largest has to do. With 1, 2 and 3 in the set, 1.25
    // gives 2 and 4 gives 3.
    auto chosen = set.lower_bound(scale);
    if (chosen == set.end())
        chosen = std::prev(set.end());
    // Tells the caller the scale of the picture it really got. An empty set leaves the value
    // untouched.
    scale = chosen->first;
    return chosen->second;
}

// isDrawable is what getWidth and getHeight go by to choose between the drawing and the scale set.
NVImage::NVImage(std::shared_ptr<juce::Drawable> picture) : isDrawable(1), drawable(std::move(picture)) {}

// The set is borrowed from its owner, not copied.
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
    // With no 1x picture, the size is worked back from the smallest scale and cut to whole pixels:
    // 91 wide at 1.5x gives 60.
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
        // The box is a parallelogram, so the length of its top edge is the width even when the
        // drawing is rotated. A drawable that is not a composite reports 0.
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
        // The left edge gives the height in the same way.
        return box.topLeft.getDistanceFrom(box.bottomLeft);
    }
    return 0.0f;
}

MRImagesContainer::MRImagesContainer()
{
    // Only the names are noted here; loadPendingImages does the loading.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        pendingNames.emplace_back(BinaryData::namedResourceList[i]);
    extensions.addArray({".png", ".svg", ".jpg", ".jpeg"});
    // Resource identifiers have an underscore in place of the dot, so ".png" is looked for as
    // "_png".
    for (auto extension : extensions)
        resourceSuffixes.add(extension.removeCharacters("@").replace(".", "_").replace(" ", "_"));
}

MRImagesContainer::~MRImagesContainer() = default;

// Splits "logo2x_png" into the base name "logo_png" and scale 2. The suffix stays in the base
// name, so a PNG and a JPG of the same name form separate sets. On false the outputs are not
// written.
bool MRImagesContainer::parseScaledResourceName(const char* identifier, juce::String& baseName, float& scale) const
{
    const juce::String id(identifier);
    const int underscore = id.lastIndexOfChar('_');
    if (underscore < 0)
        return false;
    const auto suffix = id.substring(underscore);
    if (!resourceSuffixes.contains(suffix))
        return false;
    // No x before the suffix means a plain name, which counts as scale 1. With an x there, a known
    // mark must match: "logo5x_png" is refused.
    if (!id.contains("x" + suffix))
    {
        baseName = id;
        scale = 1.0f;
        return true;
    }
    for (const auto& [mark, value] : scaleMarks)
    {
        const int at = id.lastIndexOf(mark + suffix);
        // At least one character has to remain in front of the mark as the name.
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
    // Holders of a cached image share one pixel object, so a PNG decoded for one of them is
    // decoded for all.
    const auto hash = cacheKeyOf(identifier);
    auto cached = juce::ImageCache::getFromHashCode(hash);
    if (cached.isValid())
        return cached;

    int size = 0;
    const char* data = getEmbeddedResource(identifier, size);
    if (data == nullptr || size <= 0)
        return {};
    auto image = embeddedPicture(data, static_cast<size_t>(size));
    // Failures are not cached, so a later call tries the resource again.
    if (image.isValid())
        juce::ImageCache::addImageToCache(image, hash);
    return image;
}

int MRImagesContainer::loadPendingImages()
{
    if (pendingNames.empty())
        return 0;

    // Drawings are parsed here, on the calling thread: they take a few
    // milliseconds in all, less than starting helper threads costs at
    // start-up. Raster pictures only have their headers read here and are
    // decoded when first drawn.
    for (const auto& name : pendingNames)
    {
        // An identifier already held keeps its first drawable.
        if (!name.endsWith("_svg") || drawables.contains(name))
            continue;
        int size = 0;
        const char* data = getEmbeddedResource(name.toRawUTF8(), size);
        if (data == nullptr || size <= 0)
            continue;
        if (auto picture = juce::Drawable::createFromImageData(data, static_cast<size_t>(size)))
            drawables.emplace(name, std::shared_ptr<juce::Drawable>(std::move(picture)));
    }

    for (const auto& name : pendingNames)
    {
        juce::String baseName;
        float scale = 1.0f;
        // parseScaledResourceName accepts the _svg suffix too, so drawings are turned away here by
        // name.
        if (name.endsWith("_svg") || !parseScaledResourceName(name.toRawUTF8(), baseName, scale))
            continue;
        // This creates the set before the image is known to load, hence the removal of empty sets
        // at the end.
        auto& set = images[baseName];
        if (auto image = loadImageFromBinaryData(name.toRawUTF8()); image.isValid())
            set[scale] = image;
    }

    // An empty set left behind would make getImage return an image without a picture instead of
    // null.
    std::erase_if(images, [](const auto& entry) { return entry.second.empty(); });
    // Counts base names and drawings, not files: a picture at three scales adds 1.
    return static_cast<int>(images.size() + drawables.size());
}

bool nvImageIsDecoded(const juce::Image& image)
{
    // Does not trigger decoding. Valid images of another kind have their pixels from the start and
    // count as decoded.
    const auto* lazy = dynamic_cast<const EmbeddedPicturePixels*>(image.getPixelData());
    return image.isValid() && (lazy == nullptr || lazy->isDecoded());
}

bool MRImagesContainer::loadImageSets(const char* const* names, int count, int groups, int namesPerGroup)
{
    // The names lie group after group: with 2 groups of 3, the second starts at index 3 and count
    // must be at least 6. On false nothing has been loaded.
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
            // The group's first 1x name gives the key under which the set is stored.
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
    // Raster sets are looked up by base name, such as "logo_png", drawings by full identifier. A
    // raster result points into the container, while a drawing is shared and lives on with its
    // users. An unknown name gives null.
    if (auto set = images.find(name); set != images.end())
        return std::make_shared<NVImage>(&set->second);
    if (auto picture = drawables.find(name); picture != drawables.end())
        return std::make_shared<NVImage>(picture->second);
    return {};
}

NVScaleSet* MRImagesContainer::findScaleSet(const juce::String& baseName)
{
    // find rather than the index operator, so that asking for an unknown name adds no empty set.
    auto set = images.find(baseName);
    return set != images.end() ? &set->second : nullptr;
}
