#pragma once

#include "protocol/PackedStructView.h"
#include "protocol/SessionAPI.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::kalvostar::test
{

// flags: kind, readable, writable, flag3, inTick, atConnect, usbPolled, flag7
// In name order: "/gap/lg", "gain", "lock", "mode", "usb_sample_rate", "uwb_reset", "version".
inline constexpr PackedStructView testTable[] = {
    {"gain", {0, 1, 1, 0, 1, 1, 0, 0}, "u", 4, "volume"},
    {"mode", {0, 1, 1, 0, 1, 1, 1, 0}, "u", 4, "audio mode, polled over USB"},
    {"usb_sample_rate", {1, 1, 1, 0, 1, 1, 1, 0}, "u", 4, "sample rate"},
    {"/gap/lg", {0, 1, 1, 0, 1, 1, 0, 0}, "c", 8, "text setting"},
    {"uwb_reset", {0, 0, 1, 0, 1, 1, 0, 0}, "c", 8, "command"},
    {"version", {0, 1, 0, 0, 0, 1, 0, 0}, "c", 16, "read once at connection"},
    {"lock", {0, 1, 1, 0, 0, 0, 0, 0}, "u", 4, "outside tick and connection"},
    {"gain", {0, 0, 1, 0, 0, 0, 0, 0}, "c", 2, "a second entry of one name is skipped"},
};

inline const std::map<int, std::string_view> testParamIds = {
    {0, "mode"},  {6, "uwb_reset"}, {8, "/gap/lg"},   {17, "lock"}, {20, "usb_sample_rate"},
    {22, "mode"}, {32, "gain"},     {40, "/gap/EQ0"}, // not in the table
};

// Enough tick messages for a busy pass (a pass with many exchanges): eight
// readable and writable, two read-only, a command, and one readable and
// writable message outside the tick.
inline constexpr PackedStructView busyTable[] = {
    {"a0", {0, 1, 1, 0, 1, 0, 0, 0}, "c", 4, "rw"},  {"a1", {0, 1, 1, 0, 1, 0, 0, 0}, "u", 4, "rw"},
    {"a2", {0, 1, 1, 0, 1, 0, 0, 0}, "c", 1, "rw"},  {"a3", {0, 1, 1, 0, 1, 0, 0, 0}, "c", 32, "rw"},
    {"a4", {0, 1, 1, 0, 1, 0, 0, 0}, "c", 6, "rw"},  {"a5", {0, 1, 1, 0, 1, 0, 0, 0}, "c", 20, "rw"},
    {"a6", {0, 1, 1, 0, 1, 0, 0, 0}, "c", 64, "rw"}, {"a7", {0, 1, 1, 0, 1, 0, 0, 0}, "c", 2, "rw"},
    {"b0", {0, 1, 0, 0, 1, 0, 0, 0}, "c", 8, "ro"},  {"b1", {0, 1, 0, 0, 1, 0, 0, 0}, "c", 3, "ro"},
    {"c0", {0, 0, 1, 0, 1, 0, 0, 0}, "c", 8, "cmd"}, {"z0", {0, 1, 1, 0, 0, 0, 0, 0}, "c", 4, "outside"},
};

// Records the version steps the session calls.
class RecordingVersion : public SessionAPI::VersionImpl
{
public:
    ReturnValue waitUntilReady(SessionAPI::Impl&, IKalvostarDevice&) override
    {
        steps.push_back("waitUntilReady");
        return readyResult;
    }
    void startNotifications(SessionAPI::Impl&, IKalvostarDevice&) override { steps.push_back("startNotifications"); }
    void startMonitoring(SessionAPI::Impl&, IKalvostarDevice&) override { steps.push_back("startMonitoring"); }
    void readDeviceSettings(SessionAPI::Impl&, IKalvostarDevice&) override { steps.push_back("readDeviceSettings"); }

    ReturnValue readyResult = ReturnValue::Ok;
    std::vector<std::string> steps;
};

} // namespace norvik::kalvostar::test
