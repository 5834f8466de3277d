#pragma once
// The tags that the main window's controls carry: 0 to 58 act on unit
// parameters, 63 and above on the view. A tagged control is made with one of
// these, and controlEvent reads it back as the control's int tag, so the views
// that make the controls and the one that reads them share this list.

namespace norvik
{

enum class ControlTag : int
{
    // A control without an id of its own.
    none = -1,
    loudnessGuard = 0,
    loudnessGuardThreshold = 1,
    targetVolumeA = 2,
    targetVolumeB = 3,
    targetVolumeC = 4,
    // Sound-profile buttons, one per slot (profileButton).
    profileTransparent = 5,
    profileEnhancedBass = 6,
    profileEnhancedHighs = 7,
    profileCustom1 = 8,
    profileCustom2 = 9,
    profileCustom3 = 10,
    // Monitoring switches: the "/gap/mix" mode is tag - 10 (mixSwitch).
    mono = 11,
    swapLR = 12,
    sideMono = 13,
    sideStereo = 14,
    studioMonitors = 15,
    bluetoothPairing = 16,
    lockMode = 17,
    voiceFeedback = 18,
    autoTurnOff = 19,
    autoPairing = 20,
    headphonesSampleRate = 21,
    headphonesBufferSize = 22,
    wirelessConnectivity = 23,
    transmitterAudioConnection = 24,
    transmitterAnalogLevel = 25,
    transmitterSampleRate = 26,
    transmitterBufferSize = 27,
    disableFallback = 28,
    buttonConfigReset = 29,
    // Button-assignment boxes (assignmentBox); 34 to 37 stay hidden.
    assignmentASingle = 30,
    assignmentADouble = 31,
    assignmentBSingle = 32,
    assignmentBDouble = 33,
    assignmentLast = 37,
    boomMute = 39,
    headphonesManualUpdate = 41,
    transmitterManualUpdate = 42,
    factoryReset = 43,
    forcePairing = 44,
    autoCheckForUpdates = 45,
    sendUsageData = 46,
    privacyPolicyLink = 47,
    registrationLink = 48,
    onlineSupportLink = 49,
    checkForUpdates = 50,
    wirelessProfile = 51,
    multiUnitMode = 52,
    wirelessProfileHelp = 53,
    multiUnitHelp = 54,
    volumeKnob = 55,
    mute = 56,
    dim = 57,
    // First of the view actions; the six section buttons start here (sectionButton).
    firstViewAction = 63,
    sectionLast = 68,
    // The connections overview's icons (overviewIcon) have no action.
    firstOverviewIcon = 69,
    lastOverviewIcon = 73,
    logo = 74,
    feedback = 75,
    devicesMenu = 76,
    scannerReset = 77,
    debugSwitch = 78,
    // Edit buttons of the custom profiles (editButton).
    editCustom1 = 79,
    editCustom2 = 80,
    editCustom3 = 81,
    editorClose = 82,
    editorReset = 83,
    // The editor's band switches (bandSwitch).
    firstBandSwitch = 84,
    lastBandSwitch = 88,
};

constexpr int asInt(ControlTag tag) { return static_cast<int>(tag); }

constexpr bool inRange(int tag, ControlTag first, ControlTag last) { return tag >= asInt(first) && tag <= asInt(last); }

constexpr ControlTag tagAfter(ControlTag first, int i) { return static_cast<ControlTag>(asInt(first) + i); }

// Profile slot 0 to 5 <-> its button.
constexpr ControlTag profileButton(int slot) { return tagAfter(ControlTag::profileTransparent, slot); }
constexpr int profileSlotOfButton(int tag) { return tag - asInt(ControlTag::profileTransparent); }

// "/gap/mix" mode 1 to 4 <-> its monitoring switch.
constexpr ControlTag mixSwitch(int mode) { return tagAfter(ControlTag::mono, mode - 1); }
constexpr int mixModeOfSwitch(int tag) { return tag - asInt(ControlTag::mono) + 1; }

// Target volume button -> its index 0 to 2.
constexpr int targetVolumeIndex(int tag) { return tag - asInt(ControlTag::targetVolumeA); }

// Assignment box i (0 to 7).
constexpr ControlTag assignmentBox(int i) { return tagAfter(ControlTag::assignmentASingle, i); }

// Section i of the settings page <-> its menu button.
constexpr ControlTag sectionButton(int i) { return tagAfter(ControlTag::firstViewAction, i); }
constexpr int sectionOfButton(int tag) { return tag - asInt(ControlTag::firstViewAction); }

// Icon i (0 to 4) of the connections overview.
constexpr ControlTag overviewIcon(int i) { return tagAfter(ControlTag::firstOverviewIcon, i); }

// Custom slot 3 to 5 <-> its edit button.
constexpr ControlTag editButton(int slot) { return tagAfter(ControlTag::editCustom1, slot - 3); }
constexpr int slotOfEditButton(int tag) { return tag - asInt(ControlTag::editCustom1) + 3; }

// Band 0 to 4 <-> the editor's switch.
constexpr ControlTag bandSwitch(int band) { return tagAfter(ControlTag::firstBandSwitch, band); }
constexpr int bandOfSwitch(int tag) { return tag - asInt(ControlTag::firstBandSwitch); }

} // namespace norvik
