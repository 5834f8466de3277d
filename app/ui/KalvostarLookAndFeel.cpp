/*
 * Gives the program its fonts, colours, scroll bars and caret. mainFont, mainFontBold and
 * interFont make fonts that carry just a typeface name; JUCE asks getTypefaceForFont to turn the
 * name into one of the three embedded typefaces that the constructor loads. The text button, combo
 * box, popup menu and label methods go a step further and return fonts bound to the typeface
 * itself through boundTo. The constructor also fills the palette, which views read back by id. On
 * Linux listOnlyTheProgramsFonts has to run before the constructor, because loading a typeface is
 * what makes JUCE list its fonts.
 */
#include "ui/KalvostarLookAndFeel.h"

#include "resources/EmbeddedResources.h"
#include "ui/NVCaret.h"

#include <cstdlib>

namespace
{
// getTypefaceForFont compares against the same two names that the font makers below use, so a
// changed name stays in step on both sides.
const juce::String mainTypefaceName("Helvetica Now Text");
const juce::String interTypefaceName("Inter");

// A font of this typeface at the given size in points; the font itself when there is no typeface.
juce::Font boundTo(const juce::Typeface::Ptr& typeface, const juce::Font& font, float points)
{
    if (typeface == nullptr)
        return font;
    // A font built from a typeface starts at JUCE's default size, so the size has to be set again.
    // Other traits of the font passed in, such as an underline, do not carry over.
    return juce::Font(typeface).withPointHeight(points);
}
} // namespace

// A leading # is dropped, then the text is tried as a colour name and last read as hex digits.
// "#4C000000" gives black with alpha 0x4C, 76 of 255.
juce::Colour colourFromHexString(const juce::String& text)
{
    auto digits = text.startsWith("#") ? text.substring(1) : text;
    // A name is known when the lookup ignores its fallback.
    const auto named = juce::Colours::findColourForName(digits, juce::Colour(0x01020304u));
    // Two lookups with different fallbacks agree just when the name was found. One lookup could
    // not tell a missing name from a colour that equals its fallback.
    if (named == juce::Colours::findColourForName(digits, juce::Colour(0x05060708u)))
        return named;
    // Alpha comes first, so "D9D9D9" becomes "ffD9D9D9", an opaque grey.
    if (digits.length() < 8)
        digits = "ff" + digits;
    return juce::Colour(static_cast<juce::uint32>(digits.getHexValue32()));
}

// The height of these three is JUCE's font height, not points; boundTo is what works in points.
juce::Font mainFont(float height) { return juce::Font(mainTypefaceName, height, juce::Font::plain); }
juce::Font mainFontBold(float height) { return juce::Font(mainTypefaceName, height, juce::Font::bold); }
juce::Font interFont(float height) { return juce::Font(interTypefaceName, height, juce::Font::plain); }

void KalvostarLookAndFeel::listOnlyTheProgramsFonts()
{
#if JUCE_LINUX
    // Folders that the user has set win, and the later unsetenv must not remove them.
    if (std::getenv("JUCE_FONT_PATH") != nullptr)
        return;
    const auto folder =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("fonts");
    ::setenv("JUCE_FONT_PATH", folder.getFullPathName().toRawUTF8(), 0);
    // JUCE reads the setting once, for the list the first typeface makes; the
    // setting then goes, so that no program we start inherits it.
    getEmbeddedTypeface("InterRegular_ttf");
    ::unsetenv("JUCE_FONT_PATH");
#endif
}

KalvostarLookAndFeel::KalvostarLookAndFeel()
{
    regularTypeface = getEmbeddedTypeface("HelveticaNowTextRegular_ttf");
    boldTypeface = getEmbeddedTypeface("HelveticaNowTextBold_ttf");
    interTypeface = getEmbeddedTypeface("InterRegular_ttf");
    // Without the embedded font, JUCE's own sans-serif default stays in place.
    if (regularTypeface != nullptr)
        setDefaultSansSerifTypeface(regularTypeface);

    // The palette; the program writes several of these as colour texts.
    setColour(0x05000000, colourFromHexString("D9D9D9"));
    setColour(0x05000001, colourFromHexString("4982D8"));
    setColour(0x05000002, colourFromHexString("96BE0D"));
    // Id 0x05000003 gets no colour here, so looking it up yields the opaque black of a missing id.
    setColour(0x05000004, colourFromHexString("#FF7676"));
    setColour(0x05000005, colourFromHexString("1C1C1C"));
    setColour(0x05000006, colourFromHexString("1B1B1B"));
    setColour(0x05000007, colourFromHexString("5C5C5C"));
    setColour(0x05000008, colourFromHexString("000000"));
    setColour(0x05000009, colourFromHexString("707070"));
    setColour(0x0500000A, colourFromHexString("FF7676"));
    setColour(0x0500000B, juce::Colour(juce::uint8(0), juce::uint8(0), juce::uint8(0), juce::uint8(200)));
    setColour(0x0500000C, juce::Colour(juce::uint8(255), juce::uint8(255), juce::uint8(255)));
    setColour(0x0500000D, colourFromHexString("111111"));
    setColour(0x0500000E, colourFromHexString("202020"));
    setColour(0x0500000F, colourFromHexString("9E9E9E"));
    setColour(0x05000010, colourFromHexString("5C5C5C"));
    setColour(0x05000011, colourFromHexString("#515151"));
    setColour(0x05000012, colourFromHexString("#4C000000"));
    setColour(0x05000013, colourFromHexString("#282828"));
    setColour(0x05000014, colourFromHexString("#ACACAC"));
    setColour(0x05000015, colourFromHexString("#474747"));
    setColour(0x05000016, colourFromHexString("#646464"));
    setColour(0x05000017, colourFromHexString("202020"));
    // The accent green 96BE0D again, as 150, 190, 13, with alpha 178 of 255, about 70 percent.
    setColour(0x05000018, juce::Colour(juce::uint8(150), juce::uint8(190), juce::uint8(13), juce::uint8(178)));
    setColour(0x05000019, colourFromHexString("#8C8C8C"));
    setColour(0x0500001A, juce::Colour(juce::uint8(0), juce::uint8(0), juce::uint8(0), juce::uint8(221)));

    // JUCE's own ids, so that stock widgets match the palette. The values are repeated rather than
    // read from the ids above, so a palette change has to be made in both places.
    setColour(juce::Label::textColourId, colourFromHexString("D9D9D9"));
    setColour(juce::TextButton::textColourOffId, colourFromHexString("D9D9D9"));
    setColour(juce::TextButton::textColourOnId, colourFromHexString("96BE0D"));
    setColour(juce::ScrollBar::thumbColourId, colourFromHexString("#8C8C8C"));
    setColour(juce::HyperlinkButton::textColourId, colourFromHexString("D9D9D9"));
}

void KalvostarLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                         bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);

    // The quarter-opaque gradient runs along the bar. The black fill that follows is one pixel
    // smaller on each side, which leaves the gradient visible as a thin frame.
    juce::ColourGradient track(juce::Colour(0x40FFFFFFu), isVertical ? 0.0f : fx, isVertical ? fy : 0.0f,
                               juce::Colour(0x40707070u), isVertical ? 0.0f : fw, isVertical ? fh : 0.0f, false);
    g.setGradientFill(track);
    g.fillRoundedRectangle(fx, fy, fw, fh, fw * 0.5f);

    const auto innerW = static_cast<float>(std::max(width - 2, 0));
    const auto innerH = static_cast<float>(std::max(height - 2, 0));
    g.setColour(juce::Colour(0xFF000000u));
    g.fillRoundedRectangle(fx + 1.0f, fy + 1.0f, innerW, innerH, innerW * 0.5f);

    auto thumb = bar.findColour(juce::ScrollBar::thumbColourId, false);
    if (isMouseOver)
    {
        // Moves a channel a fifth of the way to white: 0x8C is 140, and 255 - 115 * 0.8 gives 163.
        // Alpha is left as it was.
        auto lighten = [](juce::uint8 v) { return static_cast<juce::uint8>(255.0 - (255.0 - v) * 0.8); };
        thumb = juce::Colour(lighten(thumb.getRed()), lighten(thumb.getGreen()), lighten(thumb.getBlue()),
                             thumb.getAlpha());
    }

    // The thumb keeps two pixels clear on each side, so a thumbSize of 40 is drawn 36 long. The
    // limits at 0 keep a tiny bar or thumb from getting a negative size.
    juce::Rectangle<int> area =
        isVertical ? juce::Rectangle<int>(x + 2, thumbStart + 2, std::max(width - 4, 0), std::max(thumbSize - 4, 0))
                   : juce::Rectangle<int>(thumbStart + 2, y + 2, std::max(thumbSize - 4, 0), std::max(height - 4, 0));
    g.setColour(thumb);
    g.fillRoundedRectangle(area.toFloat(), static_cast<float>(area.getWidth()) * 0.5f);
}

juce::Typeface::Ptr KalvostarLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    if (name == mainTypefaceName)
        return font.isBold() ? boldTypeface : regularTypeface;
    if (name == interTypefaceName)
        return interTypeface;
    // Other names fall back to the regular typeface, bold or not, so no system font is picked.
    return regularTypeface;
}

juce::Font KalvostarLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    // Always 12 points, whatever the button's height.
    return boundTo(regularTypeface, mainFont(12.0f), 12.0f);
}

juce::Font KalvostarLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return boundTo(regularTypeface, mainFont(12.0f), 12.0f);
}

juce::Font KalvostarLookAndFeel::getPopupMenuFont()
{
    const auto font = mainFont(12.0f);
    // Here 12 is a font height that is converted to points, unlike getComboBoxFont, which asks for
    // 12 points outright.
    return boundTo(getTypefaceForFont(font), font, font.getHeightInPoints());
}

juce::Font KalvostarLookAndFeel::getLabelFont(juce::Label& label)
{
    const auto font = label.getFont();
    // The label's own name, weight and size are kept; the name and weight choose the embedded
    // typeface.
    return boundTo(getTypefaceForFont(font), font, font.getHeightInPoints());
}

juce::CaretComponent* KalvostarLookAndFeel::createCaretComponent(juce::Component* keyFocusOwner)
{
    // JUCE takes ownership of the returned caret.
    return new NVCaret(keyFocusOwner);
}
