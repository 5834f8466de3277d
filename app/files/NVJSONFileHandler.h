#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Base of the handlers of the program's JSON files. Every JSON file of the
// program is read and written through readJsonFile and writeJsonFile.
class NVJSONFileHandler
{
public:
    // Tells whether a parsed file holds only what its handler can read back;
    // a file that fails it is kept aside before it is replaced.
    using SoundnessCheck = std::function<bool(const juce::var& root)>;

    explicit NVJSONFileHandler(juce::File jsonFile);
    virtual ~NVJSONFileHandler() = default;

    NVJSONFileHandler(const NVJSONFileHandler&) = delete;
    NVJSONFileHandler& operator=(const NVJSONFileHandler&) = delete;

    // Fills the handler's fields from the file.
    virtual juce::Result load() = 0;
    // Writes the handler's fields to the file.
    virtual juce::Result save() = 0;

    // "File not found" when file is not an existing file, a failure without
    // parsing when the text nests more than 512 levels deep, else the parser's
    // result; value is changed only on success.
    static juce::Result readJsonFile(const juce::File& file, juce::var& value);

    // Writes value as the whole content of file in the multi-line layout with
    // CR LF line ends. The text goes to a temporary file beside it, is checked
    // and then renamed over the old file, so a failed or interrupted write
    // leaves the old file as it was. An old file that is not blank and either
    // does not parse or fails isSound is first renamed aside
    // ("<name>.unreadable-<local time>.json").
    static juce::Result writeJsonFile(const juce::File& file, const juce::var& value,
                                      const SoundnessCheck& isSound = {});

    juce::Result readJson(juce::var& value) const;
    juce::Result writeJson(const juce::var& value) const;

    const juce::File& getFile() const noexcept { return file; }

protected:
    juce::Result writeJson(const juce::var& value, const SoundnessCheck& isSound) const;

    const juce::File file;
};
