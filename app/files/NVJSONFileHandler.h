#pragma once

#include "norvik/Clock.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <span>

// Base of the handlers of the program's JSON files. Every JSON file of the
// program is read and written through readJsonFile and writeJsonFile.
class NVJSONFileHandler
{
public:
    // Tells whether a parsed file holds only what its handler can read back;
    // a file that fails it is kept aside before it is replaced.
    using SoundnessCheck = std::function<bool(const juce::var& root)>;

    // The parser recurses once per level; our files need three.
    static constexpr int maxNestingDepth = 512;

    // clock stamps the names of files kept aside.
    explicit NVJSONFileHandler(juce::File jsonFile, norvik::Clock& wallClock = norvik::systemClock());
    virtual ~NVJSONFileHandler() = default;

    NVJSONFileHandler(const NVJSONFileHandler&) = delete;
    NVJSONFileHandler& operator=(const NVJSONFileHandler&) = delete;

    // Fills the handler's fields from the file.
    virtual juce::Result load() = 0;
    // Writes the handler's fields to the file.
    virtual juce::Result save() = 0;

    // "File not found" when file is not an existing file; a failure without
    // parsing when the parser would nest more than maxNestingDepth levels deep
    // or read past the text's end; else the parser's result. value is changed
    // only on success.
    static juce::Result readJsonFile(const juce::File& file, juce::var& value);

    // Writes value as the whole content of file in the multi-line layout with
    // CR LF line ends. The text goes to a temporary file of this call's own
    // beside it, reaches the disk, and is then renamed over the old file, and
    // the rename is made to reach the disk too: a failed or interrupted write
    // (or a power cut) leaves the old file or the new one, whole. An old file
    // that is not blank and either does not parse or fails isSound is first
    // renamed aside ("<name>.unreadable-<local time>.json"). A failure says
    // which file and why ("Permission denied", "Is a directory", "No space
    // left on device").
    static juce::Result writeJsonFile(const juce::File& file, const juce::var& value,
                                      const SoundnessCheck& isSound = {},
                                      norvik::Clock& wallClock = norvik::systemClock());

    // writeJsonFile after creating the file's folder when it is missing.
    static juce::Result writeJsonFileCreatingFolder(const juce::File& file, const juce::var& value,
                                                    const SoundnessCheck& isSound,
                                                    norvik::Clock& wallClock = norvik::systemClock());

    // A member a file's object may hold and the check its value must pass.
    struct MemberRule
    {
        juce::Identifier key;
        bool (*isValid)(const juce::var& value);
    };

    // Whether value is an object whose every member has one of the rules'
    // keys and passes that rule's check (members may be missing).
    static bool hasOnlyKnownMembers(const juce::var& value, std::span<const MemberRule> rules);

    juce::Result readJson(juce::var& value) const;
    juce::Result writeJson(const juce::var& value) const;

    const juce::File& getFile() const noexcept { return file; }

protected:
    const juce::File file;
    norvik::Clock& clock;
};
