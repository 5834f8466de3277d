/*
 * Derives a fresh link configuration from the transmitter's answer and sends the same text to both
 * units. An unusable answer becomes the all-zero value, which writeLinkConfig refuses, so a caller
 * may pass the result straight on.
 */
#include "views/dialogs/LinkPairing.h"

namespace link_pairing
{

namespace
{
bool allZero(const UwbConfigValues& v)
{
    // A missing fifth number counts as 0.
    return v.value0 == 0 && v.value1 == 0 && v.value2 == 0 && v.value3 == 0 && v.value4.value_or(0) == 0;
}
} // namespace

UwbConfigValues makeNewLinkConfig(const std::string& transmitterConfig, const std::function<int()>& draw)
{
    // A wrapped number would pair the units on a configuration neither reported.
    const auto parsed = norvik::kalvostar::parseUwbConfigListExact(transmitterConfig);
    if (!parsed || allZero(*parsed))
    {
        UwbConfigValues zero;
        if (parsed && parsed->value4)
            zero.value4 = 0;
        return zero;
    }
    UwbConfigValues config = *parsed;
    const int a = draw();
    int b = draw();
    // Example: 1, 2, 3, 4 with draws 7, 7, 9 gives 1, 2, 7, 9. A draw that keeps returning one
    // number would never leave this loop.
    while (b == a)
        b = draw();
    config.value2 = static_cast<uint8_t>(a);
    config.value3 = static_cast<uint8_t>(b);
    return config;
}

PairingWrite writeLinkConfig(const UwbConfigValues& config,
                             const std::function<bool(const std::string&)>& writeHeadphones,
                             const std::function<bool(const std::string&)>& writeTransmitter)
{
    if (allZero(config))
        return PairingWrite::nothingToWrite;
    const std::string text = norvik::kalvostar::formatUwbConfigList(config);
    // Both results are stored first, since joining the calls with && would skip the transmitter
    // after a headphone failure.
    const bool headphonesOk = writeHeadphones(text);
    const bool transmitterOk = writeTransmitter(text);
    if (headphonesOk && transmitterOk)
        return PairingWrite::written;
    if (!headphonesOk && !transmitterOk)
        return PairingWrite::bothFailed;
    return headphonesOk ? PairingWrite::transmitterFailed : PairingWrite::headphonesFailed;
}

} // namespace link_pairing
