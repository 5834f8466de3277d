/*
 * Replaces each proposed size with the stored one, which is zero until set.
 */
#include "views/shell/KalvoStarConstrainer.h"

void KalvoStarConstrainer::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                       const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    bounds.setSize(fixedWidth, fixedHeight);
}
