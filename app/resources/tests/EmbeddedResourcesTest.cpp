/*
 * Compares the compiled-in resources with a hand-kept table of pictures and fonts, then tests the
 * lookups built on them. The table tests establish that the set of names is complete and that
 * their hashes differ, which a lookup by hash depends on. Further tests decode the pictures, check
 * the fonts' headers, and follow a shared typeface from its first request through release to its
 * second making. The typeface store is shared by the whole process, so its tests must not assume
 * that it starts empty.
 */
#include "resources/EmbeddedResources.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
struct Picture
{
    const char* id;
    int width, height;
};

// Every picture of the table with its logical size (PNG pixels, SVG root width
// and height), as the views lay them out.
const Picture pictures[] = {
    {"co_usbaudiooff_svg", 423, 109},
    {"co_usbaudioon_svg", 423, 109},
    {"co_usbdataoff_svg", 397, 88},
    {"co_usbdataon_svg", 397, 88},
    {"co_btaoff_svg", 87, 6},
    {"co_btaon_svg", 87, 6},
    {"co_kvaoff_svg", 99, 7},
    {"co_kvaon_svg", 99, 7},
    {"co_aaoff_svg", 7, 35},
    {"co_aaon_svg", 7, 35},
    {"co_usbshoff_svg", 97, 7},
    {"co_usbshon_svg", 97, 7},
    {"co_bdoff_svg", 381, 50},
    {"co_bdon_svg", 381, 50},
    {"co_laptopsmall_svg", 53, 33},
    {"co_smartphone_svg", 23, 39},
    {"co_K_USB_icon_svg", 34, 30},
    {"co_headphones_svg", 65, 79},
    {"co_laptopbig_svg", 94, 59},
    {"Analog_out_scale_svg", 248, 32},
    {"battery_svg", 21, 72},
    {"Edit_fill_svg", 12, 12},
    {"Loudness_Guard_scale_svg", 250, 39},
    {"SliderHandle_svg", 12, 32},
    {"UWB_strength_svg", 19, 90},
    {"xclose_svg", 24, 48},
    {"K70_icon_white_svg", 55, 68},
    {"K70_icon_svg", 55, 68},
    {"in_mtr_scale_svg", 14, 165},
    {"out_mtr_scale_svg", 14, 166},
    {"bt_error_svg", 16, 22},
    {"btn_press_ab_svg", 11, 30},
    {"btn_press_media_svg", 11, 19},
    {"btn_press_power_svg", 11, 19},
    {"comm_error_hp_svg", 34, 19},
    {"comm_error_tx_svg", 34, 19},
    {"QuestionMark_svg", 20, 40},
    {"spEditDlgIconA_svg", 23, 26},
    {"Button_L_png", 124, 56},
    {"Button_L2x_png", 248, 112},
    {"Button_NH_png", 124, 168},
    {"Button_NH2x_png", 248, 336},
    {"Button_M_png", 100, 56},
    {"Button_M2x_png", 200, 112},
    {"Button_Mgr_png", 100, 56},
    {"Button_Mgr2x_png", 200, 112},
    {"Button_S_png", 64, 56},
    {"Button_S2x_png", 128, 112},
    {"CheckForUpdatesGreen_png", 276, 56},
    {"CheckForUpdatesGreen2x_png", 552, 112},
    {"close_btn_png", 12, 12},
    {"close_btn2x_png", 24, 24},
    {"close_win_png", 12, 12},
    {"close_win2x_png", 24, 24},
    {"menu_L_png", 244, 28},
    {"menu_L2x_png", 488, 56},
    {"menu_S_png", 164, 28},
    {"menu_S2x_png", 328, 56},
    {"menu_selector_png", 244, 28},
    {"menu_selector2x_png", 488, 56},
    {"menu_XL_png", 324, 28},
    {"menu_XL2x_png", 648, 56},
    {"MUTE_png", 64, 56},
    {"MUTE2x_png", 128, 112},
    {"sound_profile_btn_off_png", 100, 52},
    {"sound_profile_btn_off2x_png", 200, 104},
    {"sound_profile_btn_on_png", 100, 52},
    {"sound_profile_btn_on2x_png", 200, 104},
    {"CLEARHALL_feedback_png", 28, 56},
    {"CLEARHALL_feedback2x_png", 56, 112},
    {"CLEARHALL_ONOFF_png", 34, 36},
    {"CLEARHALL_ONOFF2x_png", 68, 72},
    {"volume_wheel_png", 153, 154},
    {"volume_wheel2x_png", 306, 306},
    {"TrayMac_png", 128, 128},
    {"TrayWin_png", 128, 128},
    {"UniversalIconMac_png", 512, 512},
    {"UniversalIconWin_png", 256, 256},
    {"K70_icon_white_png", 55, 68},
    {"K70_icon_white2x_png", 110, 136},
    {"K70_icon_png", 55, 68},
    {"K70_icon2x_png", 110, 136},
    {"clip_off_png", 10, 8},
    {"clip_off2x_png", 20, 16},
    {"clip_on_png", 8, 6},
    {"clip_on2x_png", 16, 12},
    {"co_meter_off_png", 14, 172},
    {"co_meter_off2x_png", 28, 344},
    {"co_meter_on_png", 12, 170},
    {"co_meter_on2x_png", 24, 340},
    {"meter_off_png", 10, 172},
    {"meter_off2x_png", 20, 344},
    {"meter_on_png", 8, 170},
    {"meter_on2x_png", 16, 340},
    {"battery_png", 21, 96},
    {"battery2x_png", 42, 192},
    {"btn_folder_png", 28, 56},
    {"btn_folder2x_png", 56, 112},
    {"connect_type_png", 24, 72},
    {"ConnectOverlay_png", 1096, 576},
    {"ConnectOverlay2x_png", 2192, 1152},
    {"K40L_png", 303, 350},
    {"K40L2x_png", 606, 700},
    {"K40R_png", 202, 350},
    {"K40R2x_png", 404, 700},
    {"NORVIK_logo_png", 93, 20},
    {"NORVIK_logo2x_png", 186, 40},
    {"Line_99_png", 1, 14},
    {"Line_992x_png", 2, 28},
    {"LockButtons_png", 32, 49},
    {"LockButtons2x_png", 63, 97},
    {"ProgressBar_B_png", 172, 10},
    {"ProgressBar_B2x_png", 344, 20},
    {"ProgressBar_F_png", 170, 8},
    {"ProgressBar_F2x_png", 340, 16},
    {"Rectangle_1466_png", 844, 608},
    {"Rectangle_14662x_png", 1688, 1216},
    {"studio_png", 712, 234},
    {"studio2x_png", 1424, 468},
    {"sync_btn_png", 28, 56},
    {"sync_btn2x_png", 56, 112},
    {"UWB_strength_png", 19, 85},
    {"UWB_strength2x_png", 38, 170},
};

// Serves both the completeness check and the font check, so a new font has to be added here as
// well as to the resources.
const char* const fonts[] = {"HelveticaNowTextBold_ttf", "HelveticaNowTextRegular_ttf", "InterRegular_ttf"};

// Repeats the lookup's own hash so that the tests can look for collisions. The sum wraps at 32
// bits, and the cast to signed char makes a byte such as 0x80 count as -128 on platforms where
// plain char is unsigned too. For "ab" it gives 97 * 31 + 98 = 3105.
uint32_t identifierHash(const char* s)
{
    uint32_t h = 0;
    for (; *s != 0; ++s)
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
    return h;
}

// An unknown identifier gives null and size 0, hence an empty text, which then fails to parse as
// XML in the caller.
juce::String resourceText(const char* id)
{
    int size = 0;
    auto* data = getEmbeddedResource(id, size);
    return juce::String::fromUTF8(data, size);
}
} // namespace

TEST(EmbeddedResources, TableHoldsExactlyTheProgramsResources)
{
    // 85 PNG pictures, 38 SVG pictures and 3 fonts. Adding or removing a resource means changing
    // this number, the ones below and the table together.
    ASSERT_EQ(BinaryData::namedResourceListSize, 126);
    std::set<std::string> expected(std::begin(fonts), std::end(fonts));
    for (auto& p : pictures)
        expected.insert(p.id);
    // Guards the table itself: a name entered twice would collapse in the set and leave fewer than
    // 126.
    ASSERT_EQ(expected.size(), 126u);

    std::set<std::string> listed;
    std::set<uint32_t> hashes;
    int png = 0, svg = 0, ttf = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string id = BinaryData::namedResourceList[i];
        listed.insert(id);
        hashes.insert(identifierHash(id.c_str()));
        // ends_with gives a bool, which adds 1 or 0 to the count.
        png += id.ends_with("_png");
        svg += id.ends_with("_svg");
        ttf += id.ends_with("_ttf");
    }
    // With 126 entries in the list and 126 distinct names expected, equality also rules out a name
    // listed twice.
    EXPECT_EQ(listed, expected);
    // Two names with one hash would make one of them unreachable, since the lookup could not tell
    // them apart.
    EXPECT_EQ(hashes.size(), 126u) << "the lookup compares hashes only";
    EXPECT_EQ(png, 85);
    EXPECT_EQ(svg, 38);
    EXPECT_EQ(ttf, 3);
}

TEST(EmbeddedResources, EveryPictureHasItsLogicalSize)
{
    for (auto& p : pictures)
    {
        SCOPED_TRACE(p.id);
        int size = 0;
        auto* data = getEmbeddedResource(p.id, size);
        // ASSERT leaves the whole test, not just this round, so the pictures after a missing one
        // are not checked in that run.
        ASSERT_NE(data, nullptr);
        ASSERT_GT(size, 0);
        if (juce::String(p.id).endsWith("_svg"))
        {
            // An SVG has no pixels to count, so its size is read from the root element. The
            // viewBox must agree with it, as in "0 0 21 72" for battery_svg; otherwise the drawing
            // would be scaled within its own frame.
            auto xml = juce::parseXML(resourceText(p.id));
            ASSERT_NE(xml, nullptr);
            EXPECT_EQ(xml->getIntAttribute("width"), p.width);
            EXPECT_EQ(xml->getIntAttribute("height"), p.height);
            EXPECT_EQ(xml->getStringAttribute("viewBox"),
                      "0 0 " + juce::String(p.width) + " " + juce::String(p.height));
        }
        else
        {
            // Decoding the whole image, not just its header, also shows that the embedded bytes
            // form a picture JUCE can load.
            auto image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
            ASSERT_TRUE(image.isValid());
            // A 2x picture has a row of its own because it is not always exactly double:
            // volume_wheel_png is 153 by 154 but its 2x form 306 by 306, and LockButtons_png is 32
            // by 49 but its 2x form 63 by 97.
            EXPECT_EQ(image.getWidth(), p.width);
            EXPECT_EQ(image.getHeight(), p.height);
        }
    }
}

TEST(EmbeddedResources, FontsAreOpenTypeFilesReachableByNameAndConstant)
{
    for (auto* id : fonts)
    {
        SCOPED_TRACE(id);
        int size = 0;
        auto* data = getEmbeddedResource(id, size);
        ASSERT_NE(data, nullptr);
        ASSERT_GT(size, 1000);
        // This tag opens an OpenType file with CFF outlines. The _ttf ending of the identifiers
        // does not tell the outline format.
        EXPECT_EQ(juce::String(data, 4), "OTTO");
    }
    int size = 0;
    // Compares addresses, not content: the lookup has to return the compiled-in array itself, so
    // no caller has anything to free.
    EXPECT_EQ(getEmbeddedResource("InterRegular_ttf", size), BinaryData::InterRegular_ttf);
    EXPECT_EQ(size, BinaryData::InterRegular_ttfSize);
    EXPECT_EQ(getEmbeddedResource("TrayWin_png", size), BinaryData::TrayWin_png);
    EXPECT_EQ(size, BinaryData::TrayWin_pngSize);
}

TEST(EmbeddedResources, EachFontIsOneTypefaceForTheWholeProgram)
{
    // The family name comes from the font data and need not resemble the identifier; two of the
    // fonts even share one.
    const std::pair<const char*, const char*> families[] = {{"HelveticaNowTextRegular_ttf", "TeX Gyre Heros"},
                                                            {"HelveticaNowTextBold_ttf", "TeX Gyre Heros"},
                                                            {"InterRegular_ttf", "Inter"}};
    for (const auto& [id, family] : families)
    {
        SCOPED_TRACE(id);
        const auto typeface = getEmbeddedTypeface(id);
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), family);
        EXPECT_EQ(getEmbeddedTypeface(id), typeface) << "shared, not made again";
    }
    // The regular and bold fonts report the same family name, so comparing the objects is what
    // shows that they are kept apart.
    EXPECT_NE(getEmbeddedTypeface("HelveticaNowTextBold_ttf"), getEmbeddedTypeface("HelveticaNowTextRegular_ttf"));
    // The first two exist but lack a font ending, the third has the ending but no data, and the
    // empty and null identifiers are turned away before the lookup.
    for (const char* notAFont : {"TrayWin_png", "xclose_svg", "no_such_ttf", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(getEmbeddedTypeface(notAFont), nullptr) << (notAFont != nullptr ? notAFont : "null");
}

TEST(EmbeddedResources, ReleasedTypefacesAreLetGoAndMadeAgainWhenAskedFor)
{
    // Held to the end of the test on purpose: while this reference lives, the old object keeps its
    // address, so the later comparison cannot be fooled by a new typeface made in the same place.
    const auto before = getEmbeddedTypeface("InterRegular_ttf");
    ASSERT_NE(before, nullptr);
    // Compared with the count after the release instead of a fixed number, as JUCE may hold
    // references of its own.
    const int references = before->getReferenceCount();
    releaseEmbeddedTypefaces();
    EXPECT_EQ(before->getReferenceCount(), references - 1) << "the store holds it no more";
    const auto after = getEmbeddedTypeface("InterRegular_ttf");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->getName(), "Inter");
}

TEST(EmbeddedResources, MissingNamesGiveNothing)
{
    // Near misses count as unknown: a different case, a dot for the underscore and a trailing
    // space each change the hash.
    const char* const names[] = {nullptr, "", "no_such_png", "volume_wheel_PNG", "Button_M.png", "Button_M_png "};
    for (auto* name : names)
    {
        SCOPED_TRACE(name == nullptr ? "(null)" : name);
        // Starts at a value other than 0 so that the check below proves the lookup wrote the size
        // even when it found nothing.
        int size = 123;
        EXPECT_EQ(getEmbeddedResource(name, size), nullptr);
        EXPECT_EQ(size, 0);
    }
}

// In the hash, "nu" contributes 110 * 31 + 117 = 3527 and "oV" contributes 111 * 31 + 86 = 3527,
// so both names end at the same value. A name that is not in the table can therefore still return
// a picture.
TEST(EmbeddedResources, LookupGoesByHashNotByText)
{
    // n+1 and u-31 keep the hash of menu_S_png.
    ASSERT_EQ(identifierHash("meoV_S_png"), identifierHash("menu_S_png"));
    int size = 0, expectedSize = 0;
    EXPECT_EQ(getEmbeddedResource("meoV_S_png", size), getEmbeddedResource("menu_S_png", expectedSize));
    EXPECT_EQ(size, expectedSize);
    // Without this, two failed lookups would pass as well, both giving null and size 0.
    EXPECT_GT(size, 0);
}
