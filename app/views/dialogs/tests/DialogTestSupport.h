#pragma once

#include "FakeDialogUnit.h"
#include "ui/MRImagesContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace dialog_testing
{

// The program's images, loaded once for every dialog test.
inline MRImagesContainer& images()
{
    static MRImagesContainer store;
    static const int loaded = store.loadPendingImages();
    (void)loaded;
    return store;
}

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
    std::unique_ptr<Dialog> dialog = std::make_unique<Dialog>(images(), &headphones, &transmitter);
};

} // namespace dialog_testing
