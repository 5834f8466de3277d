#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's own colour ids, 0x05000000 to 0x0500001A; views read them with
// findColour on their effective look-and-feel (opaque black where it lacks one).
namespace NVColours
{
constexpr int firstId = 0x05000000;
constexpr int lastId = 0x0500001A;
constexpr int id(int n) { return firstId + n; }

constexpr int mainText = 0x05000000;
constexpr int highlightText = 0x05000001;
constexpr int accentGreen = 0x05000002;
constexpr int errorText = 0x05000004;
constexpr int panelBackground = 0x05000005;
constexpr int areaBackground = 0x05000006;
constexpr int inactiveLink = 0x05000019;
} // namespace NVColours

// "D9D9D9", "#515151", "#4C000000": ARGB; fewer than 8 digits means opaque. A
// JUCE colour name wins. Never fails: characters that are not hex digits are skipped.
juce::Colour colourFromHexString(const juce::String& text);

// Fonts by typeface name; the look-and-feel in use maps the names onto the embedded typefaces.
juce::Font mainFont(float height);     // "Helvetica Now Text", plain
juce::Font mainFontBold(float height); // "Helvetica Now Text", bold
juce::Font interFont(float height);    // "Inter", plain

// The program's default look-and-feel: the embedded typefaces, the palette and its scroll bars.
class KalvostarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KalvostarLookAndFeel();

    // For a program that makes this look-and-feel the default before its
    // first text and keeps it so: JUCE lists the system's fonts, opening every
    // font file, when the first typeface is made, also one from memory; this
    // one maps every font name onto the embedded typefaces and needs none of
    // them. Call before the first typeface; the list is then made of the
    // fonts folder beside the program (unless JUCE_FONT_PATH names folders).
    static void listOnlyTheProgramsFonts();

    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool isVertical,
                       int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Font getLabelFont(juce::Label& label) override;
    // Text editors get a caret that blinks only while they have the focus.
    juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override;

    juce::Typeface::Ptr getRegularTypeface() const { return regularTypeface; }
    juce::Typeface::Ptr getBoldTypeface() const { return boldTypeface; }
    juce::Typeface::Ptr getInterTypeface() const { return interTypeface; }

private:
    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr boldTypeface;
    juce::Typeface::Ptr interTypeface;
};
