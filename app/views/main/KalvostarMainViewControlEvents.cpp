// Control events of the main view's controls.
// Stand-in bodies until the control events are built: only the devices menu's
// choice is followed, so that units can be connected from the menu.

#include "views/main/KalvostarMainView.h"

void KalvostarMainView::controlEvent(NVControlBase* control, int)
{
    if (control != nullptr && control->tag == DevicesMenu::menuTag)
        selectHeadphones(topBar.getDevicesMenu().getSelectedDeviceId());
}

void KalvostarMainView::sendProfile(int) {}

void KalvostarMainView::sendProfileBand(int, int) {}
