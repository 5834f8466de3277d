#pragma once

#include "views/dialogs/KVDlgBase.h"

#include <atomic>

// The dark overlay that tells the user a unit needs a firmware update first,
// with "Cancel" and "Update". Not a modal window: the main view keeps it as a
// child sized to itself and switches it with updateVisibility.
class ForceUpdateSplash : public KVDlgBase
{
public:
    static constexpr int cancelResult = 1;
    static constexpr int updateResult = 2;
    static constexpr int overlayColourId = 0x0500001A;

    explicit ForceUpdateSplash(MRImagesContainer& images);
    ~ForceUpdateSplash() override;

    // Shown while either unit needs an update, brought to the front without focus.
    void updateVisibility();

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void resetDialog() override {}
    void dialogClosed() override {}

    NVKickButton& getCancelButton() { return cancelButton; }
    NVKickButton& getUpdateButton() { return updateButton; }

    // Set by the main view, also from its connect handlers off the message thread.
    std::atomic<bool> headphonesUpdateRequired{false};
    std::atomic<bool> transmitterUpdateRequired{false};

private:
    NVKickButton cancelButton{norvik::ControlTag::none, nullptr, 2};
    NVKickButton updateButton{norvik::ControlTag::none, nullptr, 2};

    JUCE_DECLARE_NON_COPYABLE(ForceUpdateSplash)
};
