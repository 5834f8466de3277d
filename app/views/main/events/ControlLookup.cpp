/*
 * Walks component trees to find a control by its tag or by its address; tag hits are kept as weak
 * pointers, so a deleted control leads to a new search.
 */
#include "views/main/events/ControlLookup.h"

namespace main_view_events
{

namespace
{
juce::Component* searchTag(juce::Component& component, int tag)
{
    if (const auto* tagged = dynamic_cast<const NVControlBase*>(&component); tagged != nullptr && tagged->tag == tag)
        return &component;
    for (auto* child : component.getChildren())
        if (auto* found = searchTag(*child, tag))
            return found;
    return nullptr;
}
} // namespace

void ControlLookup::setRoots(std::vector<juce::Component*> searchRoots)
{
    roots.clear();
    for (auto* root : searchRoots)
        roots.emplace_back(root);
    // Cached controls may lie outside the new roots, so they are dropped with the old ones.
    cache.clear();
}

juce::Component* ControlLookup::find(int tag)
{
    if (const auto it = cache.find(tag); it != cache.end() && it->second != nullptr)
        return it->second.getComponent();
    for (auto& root : roots)
        if (root != nullptr)
            if (auto* found = searchTag(*root, tag))
            {
                cache[tag] = found;
                return found;
            }
    // A miss is not cached: the next call searches the trees again.
    return nullptr;
}

juce::Component* componentOfControl(juce::Component& root, const NVControlBase* control)
{
    // Components without a control part cast to null below, so a null control would match the
    // first of them.
    if (control == nullptr)
        return nullptr;
    if (dynamic_cast<const NVControlBase*>(&root) == control)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = componentOfControl(*child, control))
            return found;
    return nullptr;
}

} // namespace main_view_events
