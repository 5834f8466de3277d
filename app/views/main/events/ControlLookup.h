#pragma once
// Finding the main view's controls by their tag, so that the event and
// parameter handlers need no list of the pages' members.

#include "ui/NVControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace main_view_events
{

// The first component under the roots (each searched depth-first, in child
// order) that carries this control tag. Cached; a control that has gone is
// looked up again.
class ControlLookup
{
public:
    void setRoots(std::vector<juce::Component*> searchRoots);

    juce::Component* find(int tag);

    template <typename T>
    T* find(int tag)
    {
        return dynamic_cast<T*>(find(tag));
    }

private:
    std::vector<juce::Component::SafePointer<juce::Component>> roots;
    std::map<int, juce::Component::SafePointer<juce::Component>> cache;
};

// The component under root whose control part is this control; null when none.
// NVControlBase has no virtual functions, so the component is found by address.
juce::Component* componentOfControl(juce::Component& root, const NVControlBase* control);

} // namespace main_view_events
