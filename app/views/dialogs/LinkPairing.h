#pragma once
// The link configuration that forces a new pairing of transmitter and
// headphones, and its writing into both units.

#include "versions/UwbConfigList.h"

#include <functional>
#include <string>

namespace link_pairing
{

using norvik::kalvostar::UwbConfigValues;

// From the transmitter's "uwb_config" answer: the third and fourth numbers
// replaced by two different draws (draw gives 0 to 254), the others kept. An
// answer without a usable list (fewer than four numbers, a number outside 0 to
// 255, not a number) or with all numbers 0 gives the all-zero value (with a
// fifth 0 when the answer had five numbers), which is never written.
UwbConfigValues makeNewLinkConfig(const std::string& transmitterConfig, const std::function<int()>& draw);

enum class PairingWrite
{
    written,
    nothingToWrite, // the all-zero configuration
    headphonesFailed,
    transmitterFailed,
    bothFailed,
};

// Writes the configuration into the headphones, then into the transmitter
// (always both, whatever the first gives). Success only when both took it.
PairingWrite writeLinkConfig(const UwbConfigValues& config,
                             const std::function<bool(const std::string&)>& writeHeadphones,
                             const std::function<bool(const std::string&)>& writeTransmitter);

} // namespace link_pairing
