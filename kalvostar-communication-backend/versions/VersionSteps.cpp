/*
 * Carries out the steps of a session with a unit, from waiting for it to storing its settings, as
 * ordered reads and writes chosen by the variant passed in. Values go out in two ways: setValue
 * addresses the device directly, while staging only sets the session's parameter. The start steps
 * share setMeters, and the readiness wait and the probe share the state codes. Nothing is kept
 * here between calls; what lasts lives in the session. The order of writes within a step matters,
 * above all in the region change.
 */
#include "versions/VersionSteps.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

#include "versions/TextNumbers.h"
#include "versions/UwbConfigList.h"
#include "versions/VersionSettings.h"

namespace norvik::kalvostar::versions
{
namespace
{

using namespace std::chrono_literals;

// What the DSP's state machine reports in "/gap/comm_state".
constexpr int commStateReady = 10;
// Lies above the ready code, so a check for states beyond ready has to come after the check for
// this one.
constexpr int commStateNeedsUpdate = 15;

// How waitUntilReady polls "/gap/comm_state": a pause between reads, and no
// new read once this much time has passed.
constexpr auto commStatePollPause = 200ms;
// The extra millisecond lets a read at exactly 10 s still happen: if reads took no time, they
// would run at 0, 200, ... 10000 ms, 51 in all, and the check at 10200 ms would end the wait.
constexpr auto commStateWaitLimit = 10001ms;

// Reads of "/gap/lg" before the unit counts as not answering.
constexpr int loudnessGuardReads = 10;

// A decimal number read the way std::stoi reads it; 0 for an empty text, a
// text without a number or one outside the int range.
int stateNumber(const std::string& text) { return leadingInt(text).value_or(0); }

// Takes no device, unlike the setValue calls: the text goes to the session's parameter only.
void stage(SessionAPI::Impl& session, std::string_view name, const std::string& text) { session.param(name).set(text); }

// Drops the return code, so a failed read that leaves the text untouched looks the same as an
// empty answer. Callers treat empty as "no answer".
std::string read(SessionAPI::Impl& session, IKalvostarDevice& device, std::string_view name)
{
    std::string text;
    session.getValue(device, name, text);
    return text;
}

// Reads of "/gap/lg" with no pause: the unit answers when one gives a text.
bool answersLoudnessGuard(SessionAPI::Impl& session, IKalvostarDevice& device)
{
    for (int attempt = 0; attempt < loudnessGuardReads; ++attempt)
        if (!read(session, device, "/gap/lg").empty())
            return true;
    return false;
}

const char* meterRate(const SessionAPI::Impl& session) { return session.isUsbPresent() ? "20" : "50"; }

// Reads "uwb_config", puts `value` in as the fifth number and writes it back.
// A list that is not usable, or holds numbers that do not fit a byte, is
// left alone rather than replaced by zeros or a wrapped list.
void patchUwbConfig(SessionAPI::Impl& session, IKalvostarDevice& device, int value)
{
    // The all-zero list is refused along with the malformed ones, since that is also the value
    // that stands for "no list".
    auto values = parseUwbConfigListExact(read(session, device, "uwb_config"));
    if (!values || values->isEmpty())
    {
        juce::Logger::writeToLog("setUwbRegion: \"uwb_config\" holds no usable list; configuration left unchanged");
        return;
    }
    // A list of four numbers gains a fifth here: [3,9,5,1] with value 30 is written back as
    // [3,9,5,1,30]. The other four go back as they were read.
    values->value4 = static_cast<uint8_t>(value & 0xFF);
    session.setValue(device, "uwb_config", formatUwbConfigList(*values));
}

} // namespace

ReturnValue waitUntilReady(Wait variant, SessionAPI::Impl& session, IKalvostarDevice& device)
{
    if (variant != Wait::pollCommState)
        return ReturnValue::Ok;

    auto& clock = session.getClock();
    const auto start = clock.now();
    for (;;)
    {
        ReturnValue result = ReturnValue::Ok;
        int state = 0;
        // A read that throws leaves result at Ok and state at 0, so it counts as "not ready yet"
        // and is tried again. A read that returns an error code ends the wait below, unless its
        // text already gave one of the two known states.
        try
        {
            std::string text;
            result = session.getValue(device, "/gap/comm_state", text);
            state = stateNumber(text);
        }
        catch (const std::exception&)
        {
            state = 0;
        }
        if (state == commStateReady)
            return ReturnValue::Ok;
        if (state == commStateNeedsUpdate)
            return ReturnValue::FirmwareUpdateRequired;
        // States below ready, including 0 for an unreadable text, fall through to another round;
        // 11, for instance, fails at once.
        if (state > commStateReady || result != ReturnValue::Ok)
            return ReturnValue::InitialStateReadFailed;
        // The time is checked after the pause, so at least one read takes place and no read starts
        // past the limit.
        clock.sleepFor(commStatePollPause);
        if (clock.now() - start >= commStateWaitLimit)
            return ReturnValue::InitialStateReadFailed;
    }
}

void startNotifications(StartNotifications variant, Meters meters, SessionAPI::Impl& session, IKalvostarDevice& device)
{
    switch (variant)
    {
    case StartNotifications::none:
        return;
    case StartNotifications::metersAtFixedRate:
    case StartNotifications::metersAtTransportRate:
        // Goes through setMeters so that the value written follows the row; with Meters::none
        // nothing is written, but the rate is still staged.
        setMeters(meters, session, device, true);
        stage(session, "/gap/meter/rate", variant == StartNotifications::metersAtFixedRate ? "20" : meterRate(session));
        break;
    case StartNotifications::withoutMeters:
        break;
    }
    // Reached by the variants with and without meters alike; only "none" leaves earlier.
    stage(session, "config_notify", "{\"batt_rate\":10}");
    stage(session, "ident", "1");
}

void startMonitoring(StartMonitoring variant, Meters meters, SessionAPI::Impl& session, IKalvostarDevice& device)
{
    switch (variant)
    {
    case StartMonitoring::none:
        return;
    case StartMonitoring::rssiEvery30:
        session.setValue(device, "config_notify", "{\"rssi_rate\":30}");
        return;
    case StartMonitoring::metersRssiAndModeReport:
        // The meters come on before the shared report writes that follow by falling through; the
        // rate is staged, not written directly.
        setMeters(meters, session, device, true);
        stage(session, "/gap/meter/rate", meterRate(session));
        [[fallthrough]];
    case StartMonitoring::rssiAndModeReport:
        session.setValue(device, "config_notify", "{\"rssi_rate\":20}");
        session.setValue(device, "config_notify", "{\"mode_on\":0}");
        // Staged on, so the first tick after the connection switches mode reports back on.
        stage(session, "config_notify", "{\"mode_on\":1}");
        return;
    }
}

void setMeters(Meters variant, SessionAPI::Impl& session, IKalvostarDevice& device, bool on)
{
    if (variant == Meters::none)
        return;
    // Off is "0" for both variants; only the value for on differs between them.
    session.setValue(device, "/gap/meter", !on ? "0" : variant == Meters::onWrites1 ? "1" : "3");
}

bool probeResponsive(Probe variant, SessionAPI::Impl& session, IKalvostarDevice& device)
{
    switch (variant)
    {
    case Probe::none:
        return true;
    case Probe::loudnessGuard:
        return answersLoudnessGuard(session, device);
    case Probe::commStateThenLoudnessGuard:
    {
        const auto text = read(session, device, "/gap/comm_state");
        if (text.empty())
            return false;
        const int state = stateNumber(text);
        // A unit that asks for an update counts as responsive without a "/gap/lg" read; any other
        // state but ready makes the probe fail.
        if (state == commStateNeedsUpdate)
            return true;
        return state == commStateReady && answersLoudnessGuard(session, device);
    }
    }
    // Reached only with a value outside the enumerators, as each case above returns.
    return true;
}

void factoryReset(SessionAPI::Impl& session, IKalvostarDevice& device)
{
    session.setValue(device, "factory_reset", factoryResetConfirmation());
}

std::string identify(Identify variant, SessionAPI::Impl& session, IKalvostarDevice& device)
{
    switch (variant)
    {
    case Identify::none:
        return {};
    case Identify::sendIdent:
        session.setValue(device, "ident", "2");
        return {};
    case Identify::readUwbConfig:
        return read(session, device, "uwb_config");
    case Identify::sendIdentAndReadUwbConfig:
        // The signal is sent before the list is read, and its result is ignored, so a failed write
        // does not keep the caller from getting the list.
        session.setValue(device, "ident", "2");
        return read(session, device, "uwb_config");
    }
    return {};
}

void identifyOff(bool sends, SessionAPI::Impl& session, IKalvostarDevice& device)
{
    if (sends)
        session.setValue(device, "ident", "0");
}

bool setUwbConfig(bool sends, SessionAPI::Impl& session, IKalvostarDevice& device, const std::string& config)
{
    if (!sends)
        return false;
    const auto written = session.setValue(device, "uwb_config", config);
    // Sent even when the list was not written successfully; the caller gets true only if both
    // writes succeed.
    const auto reset = session.setValue(device, "uwb_reset", "1");
    return written == ReturnValue::Ok && reset == ReturnValue::Ok;
}

void setUwbRegion(Region variant, SessionAPI::Impl& session, IKalvostarDevice& device, int region, int value)
{
    if (variant == Region::none)
        return;

    const bool needsUnlock = variant == Region::unlockRegionOnly || variant == Region::unlockRegionAndConfig ||
                             variant == Region::unlockRegionAndConfigModeOff;
    std::optional<std::string> unlock;
    if (needsUnlock)
    {
        // Fetched before the first write, so a missing value ends the step with the unit untouched
        // rather than with "mode" already off.
        unlock = regionUnlockValue();
        if (!unlock)
        {
            // The unit refuses a region change without it; send none of the steps.
            juce::Logger::writeToLog("setUwbRegion failed: the region unlock value is not configured (setting " +
                                     juce::String(regionUnlockSetting) + ")");
            return;
        }
    }

    const bool togglesMode =
        variant == Region::unlockRegionAndConfigModeOff || variant == Region::regionAndConfigModeOff;
    // From here the order is: mode off, unlock value, region, list, reset, mode on. The unlock
    // value has to precede the region it unlocks, and the reset follows both configuration writes.
    if (togglesMode)
        session.setValue(device, "mode", "0");
    if (unlock)
        session.setValue(device, "pass", *unlock);
    session.setValue(device, "uwb_region", std::to_string(region));
    // If the list turns out unusable, only this patch is skipped; the reset and the return to mode
    // "1" still run.
    if (variant != Region::unlockRegionOnly)
        patchUwbConfig(session, device, value);
    session.setValue(device, "uwb_reset", "1");
    if (togglesMode)
        session.setValue(device, "mode", "1");
}

void readDeviceSettings(SettingsKeys keys, SessionAPI::Impl& session)
{
    if (keys == SettingsKeys::none)
        return;

    std::string record;
    try
    {
        // std::get throws when the parameter holds something other than text; that is caught below
        // and the settings are left as they are.
        const auto value = session.param("gap_dsp_settings").get();
        record = std::get<std::string>(value);
    }
    catch (const std::exception&)
    {
        return;
    }
    // Cuts the record at its first zero byte, so padding does not reach the JSON parser. Without
    // one, find gives npos and the whole text stays.
    record = record.substr(0, record.find('\0'));
    const juce::var json = juce::JSON::fromString(juce::String::fromUTF8(record.data(), int(record.size())));

    // A missing key, or a record that is not a JSON object, gives a void value, which the code
    // below takes as "absent".
    const auto member = [&](const char* key) { return json.getProperty(juce::Identifier(key), juce::var()); };

    // Kept in hundredths and cut toward zero: 1.5 becomes 150 and -0.125 becomes -12. Without the
    // key, both the current and the stored gain stay unchanged.
    if (const auto gain = member("/gain"); !gain.isVoid() && session.hasMessage("gain"))
    {
        const float product = static_cast<float>(static_cast<double>(gain)) * 100.0f;
        // Out of the int range (or not a number) the value saturates rather than overflowing.
        int32_t centi = 0;
        // Converting NaN or an out-of-range float to int is undefined, hence the tests before the
        // cast. The upper bound is 2^31 with >= because a float cannot represent 2147483647
        // exactly.
        if (std::isnan(product))
            centi = 0;
        else if (product >= 2147483648.0f)
            centi = std::numeric_limits<int32_t>::max();
        else if (product < -2147483648.0f)
            centi = std::numeric_limits<int32_t>::min();
        else
            centi = static_cast<int32_t>(product);
        auto gainParam = session.param("gain");
        gainParam.setCurrentValue(std::to_string(centi));
        gainParam.storeValue(std::to_string(centi));
    }

    struct Target
    {
        const char* key;
        std::string_view message;
    };
    // Pairs a key in the record with the message it fills. The slashes are part of a flat key, so
    // "/lg/thr" is not looked up inside "/lg".
    static constexpr Target targets[] = {
        {"/mute", "mute"},
        {"dim", "dim"},
        {"/lg", "/gap/lg"},
        {"/lg/thr", "/gap/lg/thr"},
        {"/mix", "/gap/mix"},
        {"/sound_profile", "/gap/sound_profile"},
        {"/spatial", "/gap/spatial"},
    };
    for (const auto& target : targets)
    {
        // Messages the session does not have are skipped, as is the spatial one unless the row
        // asks for it.
        if ((target.message == "/gap/spatial" && keys != SettingsKeys::withSpatial) ||
            !session.hasMessage(target.message))
            continue;
        const auto value = member(target.key);
        const bool present = !value.isVoid();
        const std::string text = present ? value.toString().toStdString() : std::string();
        auto param = session.param(target.message);
        // An absent key leaves the current value alone but still stores an empty text, unlike the
        // gain above, which is then not touched at all.
        if (present)
            param.setCurrentValue(text);
        param.storeValue(text);
    }
}

} // namespace norvik::kalvostar::versions
