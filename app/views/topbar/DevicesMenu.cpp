/*
 * Keeps a combo box in step with the device manager's units. A rebuild sorts the units into listed
 * items and remembered transmitters, adds a text and a transport icon for the listed ones, then
 * selects the unit chosen before. Item ids run from 1 without gaps and itemDevices maps the ids
 * from 2 on to units, so both must be filled in the same order. One re-entrant lock guards these
 * lists, because a selection may come from another thread than the rebuild.
 */
#include "views/topbar/DevicesMenu.h"

using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::KalvostarDevice;

DevicesMenu::DevicesMenu() : NVComboBox(controlTag) {}

DevicesMenu::~DevicesMenu()
{
    // Holders on other threads must see null before anything below goes.
    IDeviceSelectionMenu::masterReference.clear();
}

void DevicesMenu::updateDevices(norvik::kalvostar::KalvostarDeviceManager& manager)
{
    // The overload called below takes the lock again; a juce::CriticalSection allows that on the
    // thread already holding it.
    const juce::ScopedLock guard(lock);
    updateDevices(manager.getDevices());
}

void DevicesMenu::updateDevices(const DeviceMap& devices)
{
    const juce::ScopedLock guard(lock);
    // An open popup still offers the old items, whose ids may stand for other units after the
    // rebuild.
    if (isPopupActive())
        juce::PopupMenu::dismissAllActiveMenus();

    // Must be read before the lists are cleared: item ids are handed out anew, so the address is
    // what finds the same unit again.
    const auto prevId = getDeviceIdForItem(getSelectedId());
    clear(juce::dontSendNotification);
    addItem("not connected", notConnectedItemId);

    itemDevices.clear();
    transmitters.clear();
    int next = notConnectedItemId + 1;
    for (const auto& [id, unit] : devices)
    {
        if (unit == nullptr)
            continue;
        if (unit->deviceType == IKalvostarDevice::NVTX)
            transmitters.push_back(unit);
        else
            itemDevices[next++] = unit;
    }

    const auto strip = connectTypeStripAtScale1();
    for (const auto& [itemId, weak] : itemDevices)
    {
        const auto unit = weak.lock();
        if (unit == nullptr)
            continue;
        const auto id = unit->getBleAddress();
        // The 17-character id 00:11:22:33:44:55 is cut to ":44:55"; an id of six characters or
        // fewer stays whole.
        const auto tail = id.size() > 6 ? id.substr(id.size() - 6) : id;
        const auto text = cleanDeviceName(juce::String(unit->getName())) + " (" + juce::String(tail) + ")";
        const int transport = (unit->getBLEDevice() != nullptr ? IKalvostarDevice::bleTransport : 0) |
                              (unit->getUSBDevice() != nullptr ? IKalvostarDevice::usbTransport : 0);
        addDeviceItem(transport, text, strip);
    }

    // Falls back to item 1 when the earlier unit is gone, without telling the listeners.
    selectDevice(prevId, juce::dontSendNotification);
}

void DevicesMenu::selectDevice(const std::string& id, juce::NotificationType notification)
{
    const juce::ScopedLock guard(lock);
    // An empty id means no unit, even if a unit had no address yet.
    for (const auto& [itemId, weak] : itemDevices)
    {
        const auto unit = weak.lock();
        if (!id.empty() && unit != nullptr && unit->getBleAddress() == id)
        {
            setSelectedId(itemId, notification);
            return;
        }
    }
    setSelectedId(notConnectedItemId, notification);
}

std::vector<std::weak_ptr<KalvostarDevice>> DevicesMenu::getListedDevices()
{
    const juce::ScopedLock guard(lock);
    std::vector<std::weak_ptr<KalvostarDevice>> listed;
    for (const auto& entry : itemDevices)
        listed.push_back(entry.second);
    return listed;
}

std::string DevicesMenu::getDeviceIdForItem(int itemId)
{
    if (itemId == notConnectedItemId)
        return {};
    const juce::ScopedLock guard(lock);
    const auto found = itemDevices.find(itemId);
    if (found == itemDevices.end())
        return {};
    const auto unit = found->second.lock();
    return unit != nullptr ? unit->getBleAddress() : std::string();
}

std::vector<std::weak_ptr<KalvostarDevice>> DevicesMenu::getTransmitters()
{
    const juce::ScopedLock guard(lock);
    return transmitters;
}

void DevicesMenu::setConnectTypeImage(std::shared_ptr<NVImage> strip) { connectTypeImage = std::move(strip); }

juce::Image DevicesMenu::connectTypeStripAtScale1() const
{
    if (connectTypeImage == nullptr || connectTypeImage->isDrawable != 0)
        return {};
    float scale = 1.0f;
    return connectTypeImage->getImageForScale(scale);
}

juce::Image DevicesMenu::iconForTransport(const juce::Image& strip, int transport)
{
    if (!strip.isValid() || transport < 1 || transport > 3)
        return {};
    // A strip 24 pixels high gives h = 8, so transport 2 takes rows 8 to 15.
    const int h = strip.getHeight() / 3;
    return strip.getClippedImage({0, (transport - 1) * h, strip.getWidth(), h});
}

void DevicesMenu::addDeviceItem(int transport, const juce::String& text, const juce::Image& strip)
{
    juce::PopupMenu::Item item(text);
    // The next id is the item count plus one: with just "not connected" in the list the first unit
    // gets 2, the key it has in itemDevices. The item goes straight into the root menu because it
    // carries an image.
    item.itemID = getNumItems() + 1;
    item.isEnabled = true;
    item.isTicked = false;
    const auto icon = iconForTransport(strip, transport);
    if (icon.isValid())
        item.image = std::make_unique<juce::DrawableImage>(icon);
    getRootMenu()->addItem(std::move(item));
}

juce::String DevicesMenu::cleanDeviceName(const juce::String& name)
{
    // Matching is case-sensitive and stops at the first spelling found: "Data data" becomes
    // "data", and "metadata unit" becomes "meta unit".
    if (name.contains("Data"))
        return name.replace("Data", "").trim();
    if (name.contains("data"))
        return name.replace("data", "").trim();
    return name.trim();
}
