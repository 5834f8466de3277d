/*
 * Builds and paints the link diagram from two constant tables, one that places the device icons
 * and one that gives each link its line position, picture pair and caption. The setters all end in
 * setLinkActive, which recolours the caption and switches the line of one link. It takes both
 * colours from copies that buildContent stores, so the content has to be built, with the wanted
 * look-and-feel in place, before a setter can give a caption a visible colour.
 */
#include "views/picture/ConnectionsOverviewGraph.h"

#include "ui/KalvostarLookAndFeel.h"
#include "ui/tables/OptionTables.h"
#include "views/picture/HeadphonePicture.h"

namespace
{
struct IconPlace
{
    const char* imageName;
    juce::Point<int> topLeft;
};

// Entry i places icons[i], so the order here has to follow the order in which the constructor
// fills that array.
constexpr IconPlace iconPlaces[] = {
    {"co_laptopbig_svg", {98, 129}},   {"co_K_USB_icon_svg", {293, 138}},  {"co_headphones_svg", {472, 129}},
    {"co_smartphone_svg", {649, 112}}, {"co_laptopsmall_svg", {649, 157}},
};

// The line is placed by its top left corner but the caption by its centre, because the width of a
// caption is known only once its text has been measured.
struct LinkPlace
{
    juce::Point<int> lineTopLeft;
    const char* onImage;
    const char* offImage;
    const char* caption; // null: the wireless mode's own label
    juce::Point<int> captionCentre;
};

// By ConnectionsOverviewGraph::Link.
constexpr LinkPlace linkPlaces[] = {
    {{96, 34}, "co_bdon_svg", "co_bdoff_svg", "Bluetooth data", {292, 34}},
    {{82, 178}, "co_usbaudioon_svg", "co_usbaudiooff_svg", "USB audio", {292, 284}},
    {{96, 178}, "co_usbdataon_svg", "co_usbdataoff_svg", "USB data", {292, 261}},
    {{162, 135}, "co_usbshon_svg", "co_usbshoff_svg", "USB audio", {208, 124}},
    {{329, 135}, "co_kvaon_svg", "co_kvaoff_svg", nullptr, {375, 124}},
    {{515, 134}, "co_btaon_svg", "co_btaoff_svg", "Bluetooth audio", {565, 124}},
    {{290, 158}, "co_aaon_svg", "co_aaoff_svg", "Analog audio", {292, 201}},
    {{451, 179}, "co_aaon_svg", "co_aaoff_svg", "Analog audio", {443, 223}},
};

// Takes the label from the second entry of the option table, so the caption follows the name used
// there. With fewer than two entries the label is empty and the caption is just " audio".
juce::String wirelessAudioCaptionText()
{
    const auto label = AudioModeOptions.size() > 1 ? AudioModeOptions[1].label : std::string();
    return juce::String(label) + " audio";
}
} // namespace

ConnectionsOverviewGraph::ConnectionsOverviewGraph()
    : icons{NVKickButton{norvik::overviewIcon(0), nullptr, 2}, NVKickButton{norvik::overviewIcon(1), nullptr, 2},
            NVKickButton{norvik::overviewIcon(2), nullptr, 2}, NVKickButton{norvik::overviewIcon(3), nullptr, 2},
            NVKickButton{norvik::overviewIcon(4), nullptr, 2}}
{
    // Allowed only because paint fills the whole component; JUCE then skips drawing whatever lies
    // behind it.
    setOpaque(true);
}

// The array follows the order of the enum, not the order in which the header declares the members.
// A new link needs an entry here, in getCaption and in linkPlaces. The index is not checked, and
// linkCount is not a valid link.
NVSVGLinePainter& ConnectionsOverviewGraph::getLine(Link link)
{
    NVSVGLinePainter* lines[] = {&bluetoothDataLine,     &usbAudioLine,        &usbDataLine,
                                 &transmitterUsbLine,    &wirelessAudioLine,   &bluetoothAudioLine,
                                 &transmitterAnalogLine, &headphonesAnalogLine};
    return *lines[link];
}

juce::Label& ConnectionsOverviewGraph::getCaption(Link link)
{
    juce::Label* captions[] = {&bluetoothDataCaption,     &usbAudioCaption,        &usbDataCaption,
                               &transmitterUsbCaption,    &wirelessAudioCaption,   &bluetoothAudioCaption,
                               &transmitterAnalogCaption, &headphonesAnalogCaption};
    return *captions[link];
}

void ConnectionsOverviewGraph::buildContent(MRImagesContainer* images)
{
    // Without a container every picture is an empty pointer, while positions, texts and colours
    // are still set.
    auto imageNamed = [images](const char* name)
    { return images != nullptr ? images->getImage(name) : std::shared_ptr<NVImage>(); };

    std::shared_ptr<NVImage> iconImages[std::size(iconPlaces)];
    for (size_t i = 0; i < std::size(iconPlaces); ++i)
        iconImages[i] = imageNamed(iconPlaces[i].imageName);

    // Captions get the fill colour of the area as their background, so they mask the line that
    // runs beneath them.
    const auto captionBackground = viewColour(*this, NVColours::areaBackground);
    // Stored as plain values for setLinkActive. A later change of look-and-feel reaches them only
    // when buildContent runs again.
    inactiveColour = viewColour(*this, NVColours::inactiveLink).getARGB();
    activeColour = viewColour(*this, NVColours::accentGreen).getARGB();
    const auto font = mainFont(12.0f);

    for (size_t i = 0; i < icons.size(); ++i)
    {
        icons[i].setImage({0, 0}, iconImages[i], 1);
        addAndMakeVisible(icons[i]);
        icons[i].setTopLeftPosition(iconPlaces[i].topLeft);
    }

    for (int i = 0; i < linkCount; ++i)
    {
        const auto& place = linkPlaces[i];
        auto& line = getLine(static_cast<Link>(i));
        // The inactive picture goes first here, the reverse of the field order in LinkPlace.
        line.setImages(place.lineTopLeft, imageNamed(place.offImage), imageNamed(place.onImage));
        addAndMakeVisible(line);

        auto& caption = getCaption(static_cast<Link>(i));
        const juce::String text = place.caption != nullptr ? juce::String(place.caption) : wirelessAudioCaptionText();
        caption.setFont(font);
        caption.setJustificationType(juce::Justification::centred);
        caption.setText(text, juce::dontSendNotification);
        caption.setColour(juce::Label::backgroundColourId, captionBackground);
        caption.setColour(juce::Label::textColourId, juce::Colour(inactiveColour));
        // The fraction is cut off: a text 70.6 wide gives 85, and around x = 292 the label starts
        // at 292 - 42 = 250. The extra 15 leaves room at the sides of the text.
        const int width = static_cast<int>(font.getStringWidthFloat(text) + 15.0f);
        caption.setBounds(place.captionCentre.x - width / 2, place.captionCentre.y - 8, width, 16);
        addAndMakeVisible(caption);
    }
    // Has to follow the loop, which centres every caption. The bounds stay the same; only the text
    // moves within them.
    headphonesAnalogCaption.setJustificationType(juce::Justification::centredRight);

    // Runs last so that it reaches every child added above. The mouse then finds the graph itself,
    // which carries the tooltip.
    for (auto* child : getChildren())
        child->setInterceptsMouseClicks(false, false);
}

// Does not compare with the current state, so repeating a value writes the caption colour again.
void ConnectionsOverviewGraph::setLinkActive(Link link, bool on)
{
    getCaption(link).setColour(juce::Label::textColourId, juce::Colour(on ? activeColour : inactiveColour));
    getLine(link).setActive(on);
}

void ConnectionsOverviewGraph::setBluetoothDataActive(bool on) { setLinkActive(bluetoothData, on); }
void ConnectionsOverviewGraph::setUsbAudioActive(bool on) { setLinkActive(usbAudio, on); }
void ConnectionsOverviewGraph::setUsbDataActive(bool on) { setLinkActive(usbData, on); }
void ConnectionsOverviewGraph::setTransmitterUsbActive(bool on) { setLinkActive(transmitterUsb, on); }
void ConnectionsOverviewGraph::setWirelessAudioActive(bool on) { setLinkActive(wirelessAudio, on); }
void ConnectionsOverviewGraph::setBluetoothAudioActive(bool on) { setLinkActive(bluetoothAudio, on); }
void ConnectionsOverviewGraph::setTransmitterAnalogActive(bool on) { setLinkActive(transmitterAnalog, on); }
void ConnectionsOverviewGraph::setHeadphonesAnalogActive(bool on) { setLinkActive(headphonesAnalog, on); }

void ConnectionsOverviewGraph::paint(juce::Graphics& g)
{
    g.setColour(viewColour(*this, NVColours::areaBackground));
    g.fillRect(0, 0, getWidth(), getHeight());
}
