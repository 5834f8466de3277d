#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

// The 1x, 2x ... images of one picture, by ascending display scale.
using NVScaleSet = std::map<float, juce::Image>;

// A picture handle for widgets and views: either a raster scale set of the
// image store (chosen by the display's pixel scale at paint time) or a shared
// SVG drawable. Valid only while the store that made it lives.
class NVImage
{
public:
    struct Size
    {
        int width = 0;
        int height = 0;
    };

    // Drawable form.
    explicit NVImage(std::shared_ptr<juce::Drawable> picture);
    // Raster form over a set owned by the image store.
    explicit NVImage(NVScaleSet* set);

    // Raster form: the image of the smallest key not below scale, else of the
    // largest key; scale becomes the chosen key. Invalid image for an empty set.
    juce::Image getImageForScale(float& scale) const;
    // Raster form: logical size at scale 1.
    Size getSizeAtScale1() const;

    float getWidth() const;
    float getHeight() const;
    juce::Rectangle<float> getBounds() const { return {0.0f, 0.0f, getWidth(), getHeight()}; }

    int isDrawable = 0;
    std::shared_ptr<juce::Drawable> drawable;
    NVScaleSet* scaleSet = nullptr;
};

// The image of set for the wanted scale by the rule of NVImage::getImageForScale.
juce::Image nvImageForScale(const NVScaleSet& set, float& scale);

// False for a picture of the store whose pixels have not been needed yet.
bool nvImageIsDecoded(const juce::Image& image);

// Loads every embedded picture once and hands them out by name: raster
// pictures as scale sets under their 1x identifier ("Button_M_png"), SVG
// drawings under their identifier ("xclose_svg"). A raster picture's pixels
// are decoded when first drawn or read, so a scale the screen never uses
// costs neither start-up time nor memory. Message thread only; the maps do
// not change after loading.
class MRImagesContainer
{
public:
    MRImagesContainer();
    virtual ~MRImagesContainer();

    // Loads explicit groups of names (the first 1x name of a group names its
    // set). False, with nothing changed, once anything is loaded or when the
    // groups ask for more names than count.
    virtual bool loadImageSets(const char* const* names, int count, int groups, int namesPerGroup);

    // Loads every pending resource; returns the number of scale sets plus drawables.
    int loadPendingImages();

    // A new handle on the set or drawable of that exact name, else empty.
    std::shared_ptr<NVImage> getImage(const juce::String& name);

    // The scale set of a base name, or null (for controls that draw a set directly).
    NVScaleSet* findScaleSet(const juce::String& baseName);

    // "Button_L2x_png" -> "Button_L_png" at 2; "Button_L_png" -> itself at 1.
    // False for other suffixes (fonts) and for an "x" before the suffix without a scale mark.
    bool parseScaledResourceName(const char* identifier, juce::String& baseName, float& scale) const;

    // One embedded image through the JUCE image cache (a PNG decodes at first
    // use); invalid when missing or not a picture.
    juce::Image loadImageFromBinaryData(const char* identifier) const;

    const juce::StringArray& getExtensions() const { return extensions; }
    const juce::StringArray& getResourceSuffixes() const { return resourceSuffixes; }
    const std::vector<juce::String>& getPendingNames() const { return pendingNames; }
    const std::map<juce::String, NVScaleSet>& getScaleSets() const { return images; }
    const std::map<juce::String, std::shared_ptr<juce::Drawable>>& getDrawables() const { return drawables; }

private:
    juce::StringArray extensions;
    juce::StringArray resourceSuffixes;
    std::map<juce::String, NVScaleSet> images;
    std::map<juce::String, std::shared_ptr<juce::Drawable>> drawables;
    std::vector<juce::String> pendingNames;

    JUCE_DECLARE_NON_COPYABLE(MRImagesContainer)
};
