/*
 * Checks the store that turns embedded resources into pictures: bitmaps grouped by scale under one
 * base name, and SVG drawables. Most lookups go through one store that is loaded once and shared,
 * while tests of construction, parsing and explicit groups build their own. The tests follow a
 * picture from its resource name, through the choice of a scale, to its pixels, which are decoded
 * when it is first drawn. No test may draw a picture of the shared store, because one of them
 * expects all of its bitmaps to be still undecoded.
 */
#include "ui/MRImagesContainer.h"

#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

namespace
{
// The function statics load the store on the first call and keep it for the whole run. The count
// is compared on each call, so a bad load shows in every test that uses the store. 83 is the 45
// scale sets plus the 38 drawables.
MRImagesContainer& loadedStore()
{
    static MRImagesContainer store;
    static const int loaded = store.loadPendingImages();
    EXPECT_EQ(loaded, 83);
    return store;
}

// Keys come back in the set's own iteration order, which the comparisons with {1, 2} rely on.
std::vector<float> keysOf(const NVScaleSet& set)
{
    std::vector<float> keys;
    for (const auto& [key, image] : set)
        keys.push_back(key);
    return keys;
}
} // namespace

TEST(ImageStore, ConstructionDecodesNothing)
{
    MRImagesContainer store;
    EXPECT_EQ(store.getPendingNames().size(), 126u);
    EXPECT_EQ(store.getExtensions(), juce::StringArray({".png", ".svg", ".jpg", ".jpeg"}));
    EXPECT_EQ(store.getResourceSuffixes(), juce::StringArray({"_png", "_svg", "_jpg", "_jpeg"}));
    EXPECT_TRUE(store.getScaleSets().empty());
    // The same name gives a picture once the store is loaded, so null here shows that construction
    // alone fills nothing.
    EXPECT_EQ(store.getImage("Button_M_png"), nullptr);
}

TEST(ImageStore, LoadingGroupsScaleVariantsAndDrawables)
{
    auto& store = loadedStore();
    EXPECT_EQ(store.getScaleSets().size(), 45u);
    EXPECT_EQ(store.getDrawables().size(), 38u);
    int withTwo = 0, withOne = 0;
    for (const auto& [name, set] : store.getScaleSets())
    {
        // A set must hold 1x alone or 1x with 2x. A lone 2x or another scale fails with the set's
        // name.
        if (keysOf(set) == std::vector<float>{1.0f, 2.0f})
            ++withTwo;
        else if (keysOf(set) == std::vector<float>{1.0f})
            ++withOne;
        else
            ADD_FAILURE() << name;
    }
    EXPECT_EQ(withTwo, 40);
    EXPECT_EQ(withOne, 5);

    // Loading again decodes again and ends the same.
    MRImagesContainer second;
    // Both calls return 83, not 0 or 166 for the second: a repeated load neither skips the
    // resources nor adds to the count.
    EXPECT_EQ(second.loadPendingImages(), 83);
    EXPECT_EQ(second.loadPendingImages(), 83);
}

TEST(ImageStore, ScaleChoiceAtDisplayScales)
{
    auto image = loadedStore().getImage("Button_M_png");
    ASSERT_NE(image, nullptr);
    // A picture is either a bitmap with a scale set or a drawable without one; the drawable test
    // below checks the other half.
    ASSERT_EQ(image->isDrawable, 0);
    ASSERT_NE(image->scaleSet, nullptr);
    EXPECT_EQ(image->getSizeAtScale1().width, 100);
    EXPECT_EQ(image->getSizeAtScale1().height, 56);
    EXPECT_FLOAT_EQ(image->getWidth(), 100.0f);

    struct Case
    {
        float display, chosen;
        int width;
    };
    // The smallest stored scale that is not below the display's is taken, or else the largest.
    // With 1x and 2x stored, 1.25 goes up to 2, and 3 has to make do with 2.
    const Case cases[] = {{0.5f, 1.0f, 100}, {1.0f, 1.0f, 100}, {1.25f, 2.0f, 200},
                          {1.5f, 2.0f, 200}, {2.0f, 2.0f, 200}, {3.0f, 2.0f, 200}};
    for (const auto& c : cases)
    {
        // In and out: the display scale goes in and the scale of the chosen picture comes back, so
        // each round needs a fresh copy.
        float scale = c.display;
        auto picked = image->getImageForScale(scale);
        EXPECT_FLOAT_EQ(scale, c.chosen) << c.display;
        EXPECT_EQ(picked.getWidth(), c.width) << c.display;
    }

    // With nothing to choose from, the image is invalid and the caller's scale stays as it was.
    NVScaleSet empty;
    float scale = 1.5f;
    EXPECT_FALSE(NVImage(&empty).getImageForScale(scale).isValid());
    EXPECT_FLOAT_EQ(scale, 1.5f);
}

TEST(ImageStore, SizeAtScaleOneFromTheSmallestKey)
{
    // Without a 1x picture the size is derived from the 2x one and cut to whole pixels: 63 / 2 =
    // 31.5 gives 31, 97 / 2 = 48.5 gives 48.
    NVScaleSet onlyDouble{{2.0f, juce::Image(juce::Image::ARGB, 63, 97, true)}};
    const auto size = NVImage(&onlyDouble).getSizeAtScale1();
    EXPECT_EQ(size.width, 31);
    EXPECT_EQ(size.height, 48);

    NVScaleSet none;
    EXPECT_EQ(NVImage(&none).getSizeAtScale1().width, 0);
}

TEST(ImageStore, NamesThatGiveNothing)
{
    auto& store = loadedStore();
    // A 2x variant is filed under its base name, a font is no picture, and the lookup needs the
    // exact case and the suffix.
    for (const char* name : {"Button_M2x_png", "InterRegular_ttf", "", "button_m_png", "Button_M"})
        EXPECT_EQ(store.getImage(name), nullptr) << name;
}

TEST(ImageStore, DrawablesKeepTheirSvgSize)
{
    auto close = loadedStore().getImage("xclose_svg");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->isDrawable, 1);
    EXPECT_EQ(close->scaleSet, nullptr);
    EXPECT_FLOAT_EQ(close->getWidth(), 24.0f);
    EXPECT_FLOAT_EQ(close->getHeight(), 48.0f);
    EXPECT_EQ(close->getBounds(), juce::Rectangle<float>(0, 0, 24, 48));
    // Handles share the one drawable of the store.
    EXPECT_EQ(loadedStore().getImage("xclose_svg")->drawable, close->drawable);
}

TEST(ImageStore, ParsingScaledNames)
{
    MRImagesContainer store;
    struct Case
    {
        const char* id;
        bool ok;
        const char* base;
        float scale;
    };
    // The scale is one digit, or a decimal such as 1.5, right before the x: "Line_992x" is Line_99
    // at 2, not Line_ at 992. A final x without a number is refused, as are an upper-case suffix
    // and a name with nothing left before the scale.
    const Case cases[] = {
        {"menu_XL_png", true, "menu_XL_png", 1.0f},
        {"volume_wheel2x_png", true, "volume_wheel_png", 2.0f},
        {"Button_L2x_png", true, "Button_L_png", 2.0f},
        {"Line_992x_png", true, "Line_99_png", 2.0f},
        {"icon1.5x_png", true, "icon_png", 1.5f},
        {"icon3x_svg", true, "icon_svg", 3.0f},
        {"comm_error_tx_svg", false, "", 0.0f},
        {"InterRegular_ttf", false, "", 0.0f},
        {"Button_M_PNG", false, "", 0.0f},
        {"nounderscore", false, "", 0.0f},
        {"2x_png", false, "", 0.0f},
    };
    for (const auto& c : cases)
    {
        juce::String base;
        float scale = 0.0f;
        EXPECT_EQ(store.parseScaledResourceName(c.id, base, scale), c.ok) << c.id;
        // A refused name promises nothing about the outputs, so the base and scale in the false
        // rows are not compared.
        if (c.ok)
        {
            EXPECT_EQ(base, c.base) << c.id;
            EXPECT_FLOAT_EQ(scale, c.scale) << c.id;
        }
    }
}

TEST(ImageStore, ExplicitGroups)
{
    const char* names[] = {"Button_L_png", "Button_L2x_png", "sync_btn2x_png", "sync_btn_png"};
    MRImagesContainer tooFew;
    // Two groups of two pictures need four names; three are refused.
    EXPECT_FALSE(tooFew.loadImageSets(names, 3, 2, 2));

    MRImagesContainer store;
    ASSERT_TRUE(store.loadImageSets(names, 4, 2, 2));
    ASSERT_NE(store.findScaleSet("Button_L_png"), nullptr);
    EXPECT_EQ(keysOf(*store.findScaleSet("Button_L_png")), (std::vector<float>{1.0f, 2.0f}));
    // The 2x name comes first in this pair, yet the keys read 1, 2: the order of the names within
    // a group does not matter.
    EXPECT_EQ(keysOf(*store.findScaleSet("sync_btn_png")), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_FALSE(store.loadImageSets(names, 4, 2, 2)) << "a loaded store takes no more groups";
    EXPECT_EQ(store.getScaleSets().size(), 2u);
}

TEST(ImageStore, DecodingOneResource)
{
    MRImagesContainer store;
    auto image = store.loadImageFromBinaryData("LockButtons2x_png");
    // The raw pixel size of the 2x file, not halved as getSizeAtScale1 would do.
    EXPECT_EQ(image.getWidth(), 63);
    EXPECT_EQ(image.getHeight(), 97);
    EXPECT_FALSE(store.loadImageFromBinaryData("no_such_png").isValid());
    EXPECT_FALSE(store.loadImageFromBinaryData("InterRegular_ttf").isValid());
}

TEST(ImageStore, PicturesDecodeWhenFirstDrawnAndDrawAsADirectDecode)
{
    auto& store = loadedStore();
    for (const auto& [name, set] : store.getScaleSets())
        for (const auto& [scale, image] : set)
            EXPECT_FALSE(nvImageIsDecoded(image)) << name << " at " << scale << ": loading decodes no pixels";

    for (const char* id : {"Button_M_png", "Button_M2x_png", "LockButtons2x_png", "TrayWin_png"})
    {
        int size = 0;
        const char* data = getEmbeddedResource(id, size);
        ASSERT_NE(data, nullptr) << id;
        // The reference: the same bytes decoded by JUCE at once.
        const auto direct = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
        const auto picture = store.loadImageFromBinaryData(id);
        ASSERT_TRUE(picture.isValid()) << id;
        EXPECT_EQ(picture.getFormat(), direct.getFormat()) << id;
        EXPECT_EQ(picture.getBounds(), direct.getBounds()) << id;

        // Draws on an opaque grey ground, so a difference in transparency shows up in the colours
        // too.
        auto drawn = [&direct](const juce::Image& source)
        {
            juce::Image canvas(juce::Image::ARGB, direct.getWidth(), direct.getHeight(), true);
            juce::Graphics g(canvas);
            g.fillAll(juce::Colours::darkgrey);
            g.drawImageAt(source, 0, 0);
            return canvas;
        };
        const auto ours = drawn(picture), theirs = drawn(direct);
        EXPECT_TRUE(nvImageIsDecoded(picture)) << id;
        // Counted, not asserted per pixel, so a bad picture gives one failure with the extent of
        // the damage.
        int differing = 0;
        for (int y = 0; y < ours.getHeight(); ++y)
            for (int x = 0; x < ours.getWidth(); ++x)
                differing += ours.getPixelAt(x, y) != theirs.getPixelAt(x, y);
        EXPECT_EQ(differing, 0) << id;
    }
    EXPECT_FALSE(nvImageIsDecoded(store.findScaleSet("battery_png")->at(2.0f))) << "an undrawn picture stays as it was";
}
