/*
 * Checks the link diagram against its own table of expected places, pictures and captions, so a
 * slip in the table of the implementation shows up here. The fixture builds one graph with real
 * pictures, and the tests read it through getLine, getCaption and getIcon. Colours are compared
 * with the look-and-feel rather than with fixed values, except where the look-and-feel lacks them.
 */
#include "views/picture/ConnectionsOverviewGraph.h"

#include "ui/KalvostarLookAndFeel.h"

#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace
{
using Link = ConnectionsOverviewGraph::Link;
using Setter = void (ConnectionsOverviewGraph::*)(bool);
using view_testing::loadedImages;

// Holds a pointer to the public setter, so that one loop can call each of them and catch a setter
// wired to the wrong link.
struct LinkCase
{
    Link link;
    Setter setter;
    juce::Point<int> lineTopLeft;
    const char* offImage;
    const char* caption;
    juce::Point<int> captionCentre;
};

// Only the inactive picture is listed: it is the one that shows after building, and the line has
// to have its size.
const LinkCase links[] = {
    {Link::bluetoothData,
     &ConnectionsOverviewGraph::setBluetoothDataActive,
     {96, 34},
     "co_bdoff_svg",
     "Bluetooth data",
     {292, 34}},
    {Link::usbAudio,
     &ConnectionsOverviewGraph::setUsbAudioActive,
     {82, 178},
     "co_usbaudiooff_svg",
     "USB audio",
     {292, 284}},
    {Link::usbData,
     &ConnectionsOverviewGraph::setUsbDataActive,
     {96, 178},
     "co_usbdataoff_svg",
     "USB data",
     {292, 261}},
    {Link::transmitterUsb,
     &ConnectionsOverviewGraph::setTransmitterUsbActive,
     {162, 135},
     "co_usbshoff_svg",
     "USB audio",
     {208, 124}},
    {Link::wirelessAudio,
     &ConnectionsOverviewGraph::setWirelessAudioActive,
     {329, 135},
     "co_kvaoff_svg",
     "Velvetair audio",
     {375, 124}},
    {Link::bluetoothAudio,
     &ConnectionsOverviewGraph::setBluetoothAudioActive,
     {515, 134},
     "co_btaoff_svg",
     "Bluetooth audio",
     {565, 124}},
    {Link::transmitterAnalog,
     &ConnectionsOverviewGraph::setTransmitterAnalogActive,
     {290, 158},
     "co_aaoff_svg",
     "Analog audio",
     {292, 201}},
    {Link::headphonesAnalog,
     &ConnectionsOverviewGraph::setHeadphonesAnalogActive,
     {451, 179},
     "co_aaoff_svg",
     "Analog audio",
     {443, 223}},
};

// The graph is a member declared after the look-and-feel and is therefore destroyed before it.
class Graph : public testing::Test
{
protected:
    Graph()
    {
        // Has to come before buildContent, which reads the colours once and keeps them.
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        graph.setBounds(0, 0, 650, 320);
        graph.buildContent(&loadedImages());
    }
    ~Graph() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    // Reads the colour from the label itself, so it sees what was really set and not the graph's
    // stored copy.
    juce::Colour captionColour(Link link) { return graph.getCaption(link).findColour(juce::Label::textColourId); }

    KalvostarLookAndFeel lookAndFeel;
    ConnectionsOverviewGraph graph;
};
} // namespace

// Covers the state right after building: every line inactive, every caption in the inactive
// colour.
TEST_F(Graph, PlacesEachLinkLineAndCaption)
{
    const auto font = mainFont(12.0f);
    for (const auto& c : links)
    {
        SCOPED_TRACE(c.caption);
        auto& line = graph.getLine(c.link);
        const auto off = loadedImages().getImage(c.offImage);
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(line.getBounds(),
                  juce::Rectangle<int>(c.lineTopLeft.x, c.lineTopLeft.y, static_cast<int>(off->getWidth()),
                                       static_cast<int>(off->getHeight())));
        EXPECT_FALSE(line.isActive());

        auto& caption = graph.getCaption(c.link);
        EXPECT_EQ(caption.getText(), c.caption);
        // The same rounding as in buildContent: a text 70.6 wide gives a label of 85, which starts
        // 42 left of the centre.
        const int width = static_cast<int>(font.getStringWidthFloat(c.caption) + 15.0f);
        EXPECT_EQ(caption.getBounds(),
                  juce::Rectangle<int>(c.captionCentre.x - width / 2, c.captionCentre.y - 8, width, 16));
        EXPECT_EQ(caption.findColour(juce::Label::backgroundColourId),
                  lookAndFeel.findColour(NVColours::areaBackground))
            << "masks the line under it";
        EXPECT_EQ(captionColour(c.link), lookAndFeel.findColour(NVColours::inactiveLink));
        // The caption of the headphones' analog link is the one exception to centred text.
        EXPECT_EQ(caption.getJustificationType(),
                  c.link == Link::headphonesAnalog ? juce::Justification::centredRight : juce::Justification::centred);
    }
}

// The icons carry the tags 69 to 73, while getIcon counts from 0.
TEST_F(Graph, PlacesTheFiveDeviceIconsWhichIgnoreTheMouse)
{
    const juce::Point<int> places[] = {{98, 129}, {293, 138}, {472, 129}, {649, 112}, {649, 157}};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        auto& icon = graph.getIcon(i);
        EXPECT_EQ(icon.tag, 69 + i);
        EXPECT_EQ(icon.getPosition(), places[i]);
        EXPECT_GT(icon.getWidth(), 0);
        // Both start as true, so the false values expected below can come only from the call.
        bool self = true, children = true;
        icon.getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self);
        EXPECT_FALSE(children);
    }
    // A click anywhere lands on the graph itself, whose tooltip then shows.
    graph.setVisible(true);
    EXPECT_EQ(graph.getComponentAt(graph.getIcon(0).getBounds().getCentre()), &graph);
    EXPECT_EQ(graph.getComponentAt(graph.getCaption(Link::usbData).getBounds().getCentre()), &graph);
}

// 69 is the tag of the first icon and not an index, so it has to be refused too. Negative values
// become huge when converted to size_t and fail the same range check.
TEST_F(Graph, AnIconIndexOutsideTheFiveIsRefused)
{
    for (const int index : {-1, 5, 69, std::numeric_limits<int>::min()})
        EXPECT_THROW(graph.getIcon(index), std::out_of_range) << index;
}

// After each switch all eight links are compared, so a setter that also touches a neighbour is
// caught. Switching off again at the end gives the next case a graph with no active link.
TEST_F(Graph, EachSetterSwitchesItsOwnLinkOnly)
{
    const auto active = lookAndFeel.findColour(NVColours::accentGreen);
    const auto inactive = lookAndFeel.findColour(NVColours::inactiveLink);
    for (const auto& c : links)
    {
        SCOPED_TRACE(c.caption);
        (graph.*c.setter)(true);
        for (const auto& other : links)
        {
            const bool on = other.link == c.link;
            EXPECT_EQ(graph.getLine(other.link).isActive(), on) << other.caption;
            EXPECT_EQ(captionColour(other.link), on ? active : inactive) << other.caption;
        }
        (graph.*c.setter)(false);
        EXPECT_FALSE(graph.getLine(c.link).isActive());
        EXPECT_EQ(captionColour(c.link), inactive);
    }
}

// The red stands for a colour changed from outside. If the setter returned early because the link
// is already active, the red would remain.
TEST_F(Graph, TheSameValueAgainStillRewritesTheCaptionColour)
{
    graph.setUsbDataActive(true);
    graph.getCaption(Link::usbData).setColour(juce::Label::textColourId, juce::Colours::red);
    graph.setUsbDataActive(true);
    EXPECT_EQ(captionColour(Link::usbData), lookAndFeel.findColour(NVColours::accentGreen));
    EXPECT_TRUE(graph.getLine(Link::usbData).isActive());
}

// Both lines use the same two pictures, so with one on and one off they have to look different. If
// they shared their state, the snapshots would be equal.
TEST_F(Graph, TheTwoAnalogLinksShareTheirPicturesButNotTheirState)
{
    graph.setHeadphonesAnalogActive(true);
    graph.setTransmitterAnalogActive(false);

    auto& on = graph.getLine(Link::headphonesAnalog);
    auto& off = graph.getLine(Link::transmitterAnalog);
    // Equal sizes are needed because the loop reads both snapshots at the same coordinates.
    ASSERT_EQ(on.getLocalBounds(), off.getLocalBounds());
    const auto onImage = on.createComponentSnapshot(on.getLocalBounds(), false, 1.0f);
    const auto offImage = off.createComponentSnapshot(off.getLocalBounds(), false, 1.0f);
    int differing = 0;
    for (int y = 0; y < onImage.getHeight(); ++y)
        for (int x = 0; x < onImage.getWidth(); ++x)
            differing += onImage.getPixelAt(x, y) != offImage.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differing, 0);
    EXPECT_EQ(captionColour(Link::headphonesAnalog), lookAndFeel.findColour(NVColours::accentGreen));
    EXPECT_EQ(captionColour(Link::transmitterAnalog), lookAndFeel.findColour(NVColours::inactiveLink));
}

// Does without the fixture, which would set a look-and-feel that has the colours.
TEST(GraphWithoutOurColours, ReadsOpaqueBlackForColoursTheLookAndFeelLacks)
{
    juce::LookAndFeel_V4 plain;
    ConnectionsOverviewGraph graph;
    // Set before buildContent, because the colours are looked up there.
    graph.setLookAndFeel(&plain);
    graph.setBounds(0, 0, 650, 320);
    graph.buildContent(&loadedImages());
    EXPECT_EQ(graph.getActiveColour(), juce::Colour(0xFF000000u));
    EXPECT_EQ(graph.getInactiveColour(), juce::Colour(0xFF000000u));
    // Active and inactive are both black here, so the switch leaves the text black instead of
    // making it transparent.
    graph.setBluetoothAudioActive(true);
    EXPECT_EQ(graph.getCaption(Link::bluetoothAudio).findColour(juce::Label::textColourId), juce::Colour(0xFF000000u));
    // Detached while the look-and-feel still exists.
    graph.setLookAndFeel(nullptr);
}

// An opaque component has to cover all its pixels. The point near the bottom left corner is clear
// of icons, lines and captions, so it shows the fill alone.
TEST_F(Graph, PaintsItsWholeArea)
{
    const auto image = graph.createComponentSnapshot(graph.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(graph.isOpaque());
    EXPECT_EQ(image.getPixelAt(1, 318), lookAndFeel.findColour(NVColours::areaBackground));
}
