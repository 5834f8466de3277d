#pragma once
// The parameter ids that the views and the middlewares share; each API
// version maps a subset of them to message names (ParamIdRows.h).

namespace norvik
{

enum class ParameterId : int
{
    mode = 0,
    modeRemote = 1,
    uwbStatus = 2,
    statusUwbConn = 3,
    uwbConfig = 4,
    uwbRegion = 5,
    uwbReset = 6,
    soundProfile = 7,
    loudnessGuard = 8,
    loudnessGuardThreshold = 9,
    targetVolume = 10,
    targetVolumeCfg = 11,
    spatial = 12,
    btDiscover = 13,
    btStatus = 14,
    statusBtConn = 15,
    mix = 16,
    lock = 17,
    vpEnable = 18,
    autoShutdown = 19,
    usbSampleRate = 20,
    usbBufferSize = 21,
    transmitterMode = 22,
    transmitterGain = 23,
    transmitterUsbSampleRate = 24,
    transmitterUsbBufferSize = 25,
    buttonConfig = 27,
    // No unit reports these two yet; the view has rows for them.
    boomMicrophone = 28,
    boomMute = 30,
    gain = 32,
    mute = 33,
    dim = 34,
    meters = 35,
    meterRate = 36,
    power = 37,
    configex = 38,
    gapDebug = 39,
    // "/gap/EQ0" to "/gap/EQ2" (customProfile), then their bands (eqBand).
    eq0 = 40,
    eq1 = 41,
    eq2 = 42,
    eq0Band0 = 43,
    eq0Band1 = 44,
    eq0Band2 = 45,
    eq0Band3 = 46,
    eq0Band4 = 47,
    eq1Band0 = 48,
    eq1Band1 = 49,
    eq1Band2 = 50,
    eq1Band3 = 51,
    eq1Band4 = 52,
    eq2Band0 = 53,
    eq2Band1 = 54,
    eq2Band2 = 55,
    eq2Band3 = 56,
    eq2Band4 = 57,
    // The highest id; the middleware has a value slot for each id up to it.
    last = eq2Band4,
};

constexpr int asInt(ParameterId id) { return static_cast<int>(id); }

constexpr int firstCustomSlot = 3;
constexpr int lastCustomSlot = 5;
constexpr int eqBandsPerProfile = 5;

constexpr bool isCustomSlot(int slot) { return slot >= firstCustomSlot && slot <= lastCustomSlot; }

// The stored profile of custom slot 3 to 5 <-> its id.
constexpr int customProfile(int slot) { return asInt(ParameterId::eq0) - firstCustomSlot + slot; }
constexpr int slotOfCustomProfile(int id) { return id - customProfile(0); }

// Band 0 to 4 of custom slot 3 to 5.
constexpr int eqBand(int slot, int band)
{
    return asInt(ParameterId::eq0Band0) + eqBandsPerProfile * (slot - firstCustomSlot) + band;
}

} // namespace norvik
