// Renders every embedded picture at 1x and at 2x into one PNG for review:
// norvik-contact-sheet OUTPUT.png. Pictures are drawn the way the widgets draw
// them (drawNVImage picks the raster for the context's pixel scale; drawings
// scale as vectors); a thin frame marks each picture's logical bounds.
#include "render-shots/RenderShots.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/NVPanels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int sheetWidth = 3440;
constexpr int gap = 14;
constexpr int labelHeight = 18;

struct Entry
{
    juce::String name;
    std::shared_ptr<NVImage> image;
    int width, height;
};

// The scale goes into the context's transform and not into the rectangle, so width and height stay
// logical sizes at 1x and 2x. Drawing starts at the context's origin, which the caller moves
// first, and the saved state takes the transform back on return.
void drawPicture(juce::Graphics& g, const NVImage& image, int width, int height, float scale)
{
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::scale(scale));
    if (image.isDrawable != 0)
        image.drawable->draw(g, 1.0f);
    else
        drawNVImage(g, image.scaleSet, {0, 0, width, height});
}
} // namespace

int main(int argc, char** argv)
{
    return norvik::shots::runShotTool<KalvostarLookAndFeel>(
        argc, argv, "norvik-contact-sheet OUTPUT.png",
        [](const juce::File& output)
        {
            MRImagesContainer store;
            store.loadPendingImages();

            std::vector<Entry> entries;
            // The name has to be one the store knows, because the image is dereferenced at once to
            // get its size. Both loops below pass names from the store's own lists.
            auto add = [&](const juce::String& name)
            {
                auto image = store.getImage(name);
                entries.push_back(
                    {name, image, juce::roundToInt(image->getWidth()), juce::roundToInt(image->getHeight())});
            };
            for (const auto& [name, set] : store.getScaleSets())
                add(name);
            for (const auto& [name, drawable] : store.getDrawables())
                add(name);
            // Tallest first, so the pictures sharing a shelf are close in height and little space
            // is lost below them. Equal heights keep the order in which they were added.
            std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.height > b.height; });

            // Shelf packing: 1x and 2x side by side in each cell.
            struct Placed
            {
                const Entry* entry;
                int x, y;
            };
            // Each placement points into entries, so entries must not grow or be sorted again from
            // here on.
            std::vector<Placed> placed;
            int x = gap, y = gap + 30, shelfHeight = 0;
            for (const auto& e : entries)
            {
                // Room for the 1x picture, a gap and the 2x picture, but at least 150 for the
                // label. A width of 100 gives 314; a width of 40 gives 134 and is raised to 150.
                const int cellW = std::max(3 * e.width + gap, 150);
                const int cellH = 2 * e.height + labelHeight;
                // The test on x keeps a cell wider than the sheet from opening a new shelf when
                // its own is still empty.
                if (x + cellW > sheetWidth - gap && x > gap)
                {
                    x = gap;
                    y += shelfHeight + gap;
                    shelfHeight = 0;
                }
                placed.push_back({&e, x, y});
                x += cellW + 2 * gap;
                shelfHeight = std::max(shelfHeight, cellH);
            }
            // The loop leaves y at the top of the last shelf, so that shelf's height is still to
            // be added. With no pictures this is 44 + 0 + 14 = 58, still a valid image height.
            const int sheetHeight = y + shelfHeight + gap;

            juce::Image sheet(juce::Image::ARGB, sheetWidth, sheetHeight, true);
            juce::Graphics g(sheet);
            g.fillAll(juce::Colour(0xFF3A3A3Au));
            g.setColour(juce::Colour(0xFFD9D9D9u));
            g.setFont(mainFontBold(18.0f));
            g.drawText(juce::String(entries.size()) + " pictures, each at 1x (left) and 2x (right)", gap, 6, 1200, 24,
                       juce::Justification::centredLeft);

            for (const auto& p : placed)
            {
                const auto& e = *p.entry;
                g.setColour(juce::Colour(0xFFD9D9D9u));
                g.setFont(mainFont(12.0f));
                g.drawText(e.name + "  " + juce::String(e.width) + "x" + juce::String(e.height), p.x, p.y,
                           std::max(3 * e.width + gap, 150), labelHeight - 2, juce::Justification::centredLeft, true);
                const int top = p.y + labelHeight;
                const juce::Rectangle<int> one(p.x, top, e.width, e.height);
                const juce::Rectangle<int> two(p.x + e.width + gap, top, 2 * e.width, 2 * e.height);
                g.setColour(juce::Colour(0xFF262626u));
                g.fillRect(one);
                g.fillRect(two);
                {
                    // setOrigin is relative to the current origin. Without restoring the state,
                    // the 2x picture would be moved by the 1x picture's offset as well.
                    juce::Graphics::ScopedSaveState state(g);
                    g.setOrigin(one.getPosition());
                    drawPicture(g, *e.image, e.width, e.height, 1.0f);
                }
                {
                    juce::Graphics::ScopedSaveState state(g);
                    g.setOrigin(two.getPosition());
                    drawPicture(g, *e.image, e.width, e.height, 2.0f);
                }
                g.setColour(juce::Colour(0x60FF00FFu));
                // Grown by one pixel on each side, the one-pixel frame lies just outside the
                // picture and covers none of it.
                g.drawRect(one.expanded(1), 1);
                g.drawRect(two.expanded(1), 1);
            }

            if (!norvik::shots::writePng(sheet, output))
                return 1;
            std::cout << "contact sheet of " << entries.size() << " pictures: " << output.getFullPathName() << "\n";
            return 0;
        });
}
