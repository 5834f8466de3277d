/*
 * Turns components into images, lays images out in rows on one sheet and writes an image to a PNG
 * file. composeSheet goes through the rows twice, first to measure the sheet and then to draw, so
 * both passes must use the same spacing.
 */
#include "render-shots/RenderShots.h"

#include <algorithm>

namespace norvik::shots
{

// An absolute argument is taken as it stands.
juce::File outputFile(const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(argument);
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    bool written = false;
    // deleteFile would take an empty folder away with it.
    if (!file.isDirectory())
    {
        // A file output stream writes at the end of an existing file.
        file.deleteFile();
        juce::FileOutputStream out(file);
        // A missing parent folder shows here as a stream that didn't open.
        written = out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
    }
    if (!written)
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
    return written;
}

std::vector<juce::Image> snapshots(juce::Component& component, std::initializer_list<float> scales)
{
    std::vector<juce::Image> images;
    for (const float scale : scales)
        images.push_back(component.createComponentSnapshot(component.getLocalBounds(), true, scale));
    return images;
}

juce::Image composeSheet(const std::vector<std::vector<juce::Image>>& rows, int gap)
{
    // With no rows at all the sheet is still a valid image of 1 by 1 pixel.
    int width = 1, height = 0;
    for (const auto& row : rows)
    {
        int rowWidth = 0, rowHeight = 0;
        for (const auto& image : row)
        {
            // The gap goes only between images: widths 10 and 20 with gap 3 make 33.
            rowWidth += (rowWidth > 0 ? gap : 0) + image.getWidth();
            rowHeight = std::max(rowHeight, image.getHeight());
        }
        width = std::max(width, rowWidth);
        height += (height > 0 ? gap : 0) + rowHeight;
    }
    juce::Image sheet(juce::Image::ARGB, width, std::max(height, 1), true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xFF3A3A3Au));
    int y = 0;
    for (const auto& row : rows)
    {
        int x = 0, rowHeight = 0;
        for (const auto& image : row)
        {
            g.drawImageAt(image, x, y);
            x += image.getWidth() + gap;
            rowHeight = std::max(rowHeight, image.getHeight());
        }
        y += rowHeight + gap;
    }
    return sheet;
}

} // namespace norvik::shots
