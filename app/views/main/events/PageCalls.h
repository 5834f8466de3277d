/*
 * Forwards calls from the handlers to pages, meters and knobs whose types are known only at
 * compile time. Each page wrapper tests with a requires expression whether the call would compile
 * and leaves it out otherwise, while the wrappers that return a value give zeros instead. The
 * meter wrappers first get the output meter through outputMeter and then test the meter itself.
 * Nothing is stored here, and the objects are passed on by reference.
 */
#pragma once
// Calls into the settings page, top bar and meters that the event and
// parameter handlers make. The pages are built apart and land one at a time:
// an operation a page does not offer yet is skipped, so that the handlers
// build against every stage of them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace main_view_events::page_calls
{

// The test has to stand in a template: it depends on Page, so a missing member makes it false
// instead of a compile error. A member that is renamed, made private or given other parameter
// types also makes it false, and the call then vanishes without a message.
template <typename Page>
void setAudioMode(Page& page, int mode)
{
    if constexpr (requires { page.setAudioMode(mode); })
        page.setAudioMode(mode);
}

template <typename Page>
void setLinkMode(Page& page, int mode)
{
    if constexpr (requires { page.setLinkMode(mode); })
        page.setLinkMode(mode);
}

template <typename Page>
void setAutoSwitch(Page& page, bool on)
{
    if constexpr (requires { page.setAutoSwitch(on); })
        page.setAutoSwitch(on);
}

template <typename Page>
void setVelvetairConnected(Page& page, bool on)
{
    if constexpr (requires { page.setVelvetairConnected(on); })
        page.setVelvetairConnected(on);
}

template <typename Page>
void setBluetoothPairing(Page& page, bool on)
{
    if constexpr (requires { page.setBluetoothPairing(on); })
        page.setBluetoothPairing(on);
}

template <typename Page>
void setBluetoothConnected(Page& page, bool on)
{
    if constexpr (requires { page.setBluetoothConnected(on); })
        page.setBluetoothConnected(on);
}

template <typename Page>
void setUwbConfigEntry(Page& page, int entry)
{
    // The two-argument form is tried first, so a page that offers both, or a default for the
    // second argument, gets true.
    if constexpr (requires { page.setUwbConfigEntry(entry, true); })
        page.setUwbConfigEntry(entry, true);
    else if constexpr (requires { page.setUwbConfigEntry(entry); })
        page.setUwbConfigEntry(entry);
}

template <typename Page>
void setUwbRegionValue(Page& page, int value)
{
    if constexpr (requires { page.setUwbRegionValue(value); })
        page.setUwbRegionValue(value);
}

template <typename Page>
void setTargetVolumes(Page& page, const std::array<float, 3>& v)
{
    // Three separate floats win over the array form when a page accepts both.
    if constexpr (requires { page.setTargetVolumes(v[0], v[1], v[2]); })
        page.setTargetVolumes(v[0], v[1], v[2]);
    else if constexpr (requires { page.setTargetVolumes(v); })
        page.setTargetVolumes(v);
}

// The stored target volumes; 0, 0, 0 while the page keeps none.
template <typename Page>
std::array<float, 3> getTargetVolumes(Page& page)
{
    if constexpr (requires { page.getTargetVolumes(); })
    {
        // The page's result may be any type with an index operator and at least three entries that
        // convert to float.
        const auto stored = page.getTargetVolumes();
        return {static_cast<float>(stored[0]), static_cast<float>(stored[1]), static_cast<float>(stored[2])};
    }
    else
        return {};
}

template <typename Page>
void fillButtonActionBoxes(Page& page, bool rebuild, bool studioActionEnabled)
{
    if constexpr (requires { page.fillButtonActionBoxes(rebuild, studioActionEnabled); })
        page.fillButtonActionBoxes(rebuild, studioActionEnabled);
}

template <typename Page>
void setBoomMicrophoneConnected(Page& page, bool connected)
{
    if constexpr (requires { page.setBoomMicrophoneConnected(connected); })
        page.setBoomMicrophoneConnected(connected);
}

template <typename Page>
void layoutCategories(Page& page)
{
    if constexpr (requires { page.layoutCategories(); })
        page.layoutCategories();
}

template <typename Page>
int getCategoryY(Page& page, int index)
{
    // A page without categories to report gives 0, which a caller cannot tell from a real position
    // of 0.
    if constexpr (requires { page.getCategoryY(index); })
        return page.getCategoryY(index);
    else
        return 0;
}

// Unit is a template parameter, so this header needs no definition of the enum. The flags and
// modes are passed by position, and bool and int convert into each other, so a swapped pair would
// still compile.
template <typename Page, typename Unit>
void updateConnectionsOverview(Page& page, Unit headphones, Unit transmitter, bool resetAll, bool clearTransmitterLinks,
                               bool updateHeadphonesMode, int headphonesMode, bool updateTransmitter,
                               int transmitterMode)
{
    if constexpr (requires {
                      page.updateConnectionsOverview(headphones, transmitter, resetAll, clearTransmitterLinks,
                                                     updateHeadphonesMode, headphonesMode, updateTransmitter,
                                                     transmitterMode);
                  })
        page.updateConnectionsOverview(headphones, transmitter, resetAll, clearTransmitterLinks, updateHeadphonesMode,
                                       headphonesMode, updateTransmitter, transmitterMode);
}

// The output level meter of the meters panel (a member or a getter).
template <typename Meters>
auto* outputMeter(Meters& meters)
{
    // Unlike the page calls this one cannot be skipped: a type with neither the member nor the
    // getter fails to compile. The getter must return a reference, as its address is taken. A
    // private member fails the test and leads to the getter.
    if constexpr (requires { meters.outputMeter; })
        return &meters.outputMeter;
    else
        return &meters.getOutputMeter();
}

template <typename Meters>
void setThresholdShown(Meters& meters, bool shown)
{
    // The test below is made on the meter's type, so the meter has to be fetched first.
    auto* meter = outputMeter(meters);
    if constexpr (requires { meter->setThresholdShown(shown); })
        meter->setThresholdShown(shown);
}

template <typename Meters>
void setThreshold(Meters& meters, float value)
{
    auto* meter = outputMeter(meters);
    if constexpr (requires { meter->setThreshold(value); })
        meter->setThreshold(value);
}

// The knob's last release in wall-clock milliseconds; 0 when unknown.
template <typename Knob>
juce::int64 lastReleaseTime(Knob* knob)
{
    // A null knob gives 0 too. To knobStillHeld a 0 against the wall clock is a release long past,
    // so only the mouse button then counts.
    if constexpr (requires { knob->getLastReleaseTime(); })
        return knob != nullptr ? knob->getLastReleaseTime() : 0;
    else
        return 0;
}

} // namespace main_view_events::page_calls
