#pragma once

#include "FakeDialogUnit.h"
#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace dialog_testing
{

using view_testing::loadedImages;

// A dialog of both units over two fake units, made afresh for each test.
template <typename Dialog>
class TwoUnitDialogTest : public testing::Test
{
protected:
    // "Next" as the user clicks it; then what the click posted runs.
    void next()
    {
        dialog->getNextButton().triggerClick();
        pump();
    }
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    FakeDialogUnit headphones;
    FakeDialogUnit transmitter;
    std::unique_ptr<Dialog> dialog = std::make_unique<Dialog>(loadedImages(), &headphones, &transmitter);
};

} // namespace dialog_testing
