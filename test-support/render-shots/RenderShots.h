#pragma once
// What the tools that render components into PNG files for review share: JUCE
// set up with the program's look, the sheet of snapshots and the PNG file.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <iostream>
#include <vector>

namespace norvik::shots
{

// JUCE's GUI side initialised, with a Look as the default look and feel for
// as long as the session lives.
template <typename Look>
class ShotSession
{
public:
    ShotSession() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~ShotSession() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    ShotSession(const ShotSession&) = delete;
    ShotSession& operator=(const ShotSession&) = delete;

private:
    juce::ScopedJuceInitialiser_GUI initialiser;
    Look look;
};

// The file a tool's argument names, relative to the working folder.
juce::File outputFile(const juce::String& argument);

// Replaces the file with the image as PNG. False, with a line on stderr, when
// it could not be written.
bool writePng(const juce::Image& image, const juce::File& file);

// Snapshots of the whole component, one per scale.
std::vector<juce::Image> snapshots(juce::Component& component, std::initializer_list<float> scales = {1.0f, 2.0f});

// The images of each row left to right, the rows top to bottom, gap pixels
// apart, on a dark grey background.
juce::Image composeSheet(const std::vector<std::vector<juce::Image>>& rows, int gap);

// The start of a tool that takes one output path: "usage: " + usage and 2
// unless there is exactly one argument; otherwise a ShotSession for the time
// of render, which gets the output file and gives the exit code.
template <typename Look>
int runShotTool(int argc, char** argv, const char* usage, const std::function<int(const juce::File&)>& render)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << usage << "\n";
        return 2;
    }
    const ShotSession<Look> session;
    return render(outputFile(argv[1]));
}

} // namespace norvik::shots
