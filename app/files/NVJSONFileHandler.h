#pragma once

#include "files/FileSystem.h"
#include "norvik/Clock.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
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
    // Far beyond any file of ours (a thousand known units take 300 KiB);
    // a larger one is not read.
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

    // The file as last read sound (or blank) or written by its handler: a
    // save over that same file needs not read it again to know that nothing
    // of it would be lost.
    using KnownSound = std::optional<norvik::files::FileStamp>;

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
    // reading when it is larger than maxFileBytes, and without opening it
    // when it is no regular file (a pipe, a device); a failure without parsing
    // when it is no text (a NUL, a UTF-32 byte-order mark), when the parser
    // would nest more than maxNestingDepth levels deep or read past the
    // text's end, or when it would read a number as another; else the
    // parser's result. An empty or white-space file reads as a void value.
    // value is changed only on success. Leftover temporary files of earlier
    // writes of file whose process is gone are removed first.
    static juce::Result readJsonFile(const juce::File& file, juce::var& value);

    // readJsonFile that also sets known to the file's stamp when it read as
    // blank or passes isSound, and clears it otherwise.
    static juce::Result readJsonFile(const juce::File& file, juce::var& value, const SoundnessCheck& isSound,
                                     KnownSound& known);

    // Writes value as the whole content of file in the multi-line layout with
    // CR LF line ends. The text goes to a temporary file of this call's own
    // beside it, reaches the disk, and is then renamed over the old file, and
    // the rename is made to reach the disk too: a failed or interrupted write
    // (or a power cut) leaves the old file or the new one, whole. An old file
    // that is not blank (empty or white space) and does not read as
    // readJsonFile reads it, or fails isSound, is first renamed aside
    // ("<name>.unreadable-<local time>.json"), unless it is still the file
    // known names; the log says why. A text larger than maxFileBytes is not
    // written (the old file stays): every file written reads back. After a
    // write, known names the new file. A failure says
    // which file and why ("Permission denied", "Is a directory", "No space
    // left on device").
    static juce::Result writeJsonFile(const juce::File& file, const juce::var& value,
                                      const SoundnessCheck& isSound = {},
                                      norvik::Clock& wallClock = norvik::systemClock(), KnownSound* known = nullptr);

    // writeJsonFile after creating the file's folder when it is missing.
    static juce::Result writeJsonFileCreatingFolder(const juce::File& file, const juce::var& value,
                                                    const SoundnessCheck& isSound,
                                                    norvik::Clock& wallClock = norvik::systemClock(),
                                                    KnownSound* known = nullptr);

    // A member a file's object may hold and the check its value must pass.
    struct MemberRule
    {
        juce::Identifier key;
        bool (*isValid)(const juce::var& value);
    };

    // Whether value is an object whose every member has one of the rules'
    // keys and passes that rule's check (members may be missing).
    static bool hasOnlyKnownMembers(const juce::var& value, std::span<const MemberRule> rules);

    // Whether root is an object whose one member is arrayKey, an array of
    // objects that pass hasOnlyKnownMembers and differ in keyMember (a text;
    // missing, it counts as empty).
    static bool isArrayOfRecords(const juce::var& root, const juce::Identifier& arrayKey,
                                 std::span<const MemberRule> rules, const juce::Identifier& keyMember);

    // A number the parser gave as a 32-bit int (written without a point or
    // an exponent, and in range).
    static bool isIntNumber(const juce::var& value);

    juce::Result readJson(juce::var& value) const;
    juce::Result writeJson(const juce::var& value) const;

    const juce::File& getFile() const noexcept { return file; }

protected:
    const juce::File file;
    norvik::Clock& clock;
};
