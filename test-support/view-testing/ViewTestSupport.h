#pragma once

#include "ui/KalvostarLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVControls.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace view_testing
{

// A parent that records every area its children ask to repaint, in its own
// coordinates, without a window: JUCE tells a component's cached image about
// each repaint that passes through it.
class RepaintRecorder : public juce::Component
{
public:
    RepaintRecorder()
    {
        setCachedComponentImage(new Recorder(*this));
        setVisible(true);
    }

    ~RepaintRecorder() override { setCachedComponentImage(nullptr); }

    void clear()
    {
        areas.clear();
        whole = false;
    }

    // The smallest rectangle holding every recorded area; empty when nothing was asked for.
    juce::Rectangle<int> unionOfAreas() const
    {
        juce::Rectangle<int> all;
        for (const auto& a : areas)
            all = all.isEmpty() ? a : all.getUnion(a);
        return all;
    }

    std::vector<juce::Rectangle<int>> areas;
    bool whole = false;

private:
    class Recorder : public juce::CachedComponentImage
    {
    public:
        explicit Recorder(RepaintRecorder& o) : owner(o) {}
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override
        {
            owner.whole = true;
            owner.areas.push_back(owner.getLocalBounds());
            return true;
        }
        bool invalidate(const juce::Rectangle<int>& area) override
        {
            if (!area.isEmpty())
                owner.areas.push_back(area);
            return true;
        }
        void releaseResources() override {}

    private:
        RepaintRecorder& owner;
    };
};

// The program's images, loaded once for the whole test program.
inline MRImagesContainer& loadedImages()
{
    static MRImagesContainer store;
    static const int loaded = store.loadPendingImages();
    (void)loaded;
    return store;
}

// The program's look-and-feel as the default one for the test's lifetime, as
// the application object sets it.
struct DefaultLookAndFeel
{
    DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    KalvostarLookAndFeel lookAndFeel;
};

// Tooltips by number as "tip<n>", so a test sees which number was asked for.
inline juce::String numberedTooltip(int id) { return "tip" + juce::String(id); }

// Opaque pixels of an image area, for "was something drawn here" checks.
inline int countOpaquePixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += data.getPixelColour(x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

// Every control event as (tag, event code).
struct RecordingListener : NVControlsListener
{
    void controlEvent(NVControlBase* control, int eventCode) override { events.push_back({control->tag, eventCode}); }
    std::vector<std::pair<int, int>> events;
};

// A view under test as the main view holds it: the program's look, the
// images loaded, a listener recording control events and a repaint recorder
// as the parent.
class ViewTest : public ::testing::Test
{
protected:
    ViewTest() { images.loadPendingImages(); }

    // The recorder takes recorderArea, the view viewArea inside it.
    void placeInRecorder(juce::Component& view, juce::Rectangle<int> recorderArea, juce::Rectangle<int> viewArea)
    {
        recorder.setBounds(recorderArea);
        view.setBounds(viewArea);
        recorder.addAndMakeVisible(view);
    }

    DefaultLookAndFeel lookAndFeel;
    MRImagesContainer images;
    RecordingListener listener;
    RepaintRecorder recorder;
};

} // namespace view_testing
