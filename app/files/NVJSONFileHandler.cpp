#include "files/NVJSONFileHandler.h"

#include "files/FileSystem.h"
#include "files/JsonNesting.h"
#include "files/TimeText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>

namespace
{
using norvik::files::errorText;

const char* const openFailureText = "Could not create file output stream.";

juce::Result failure(const juce::String& what, const juce::File& file, int error)
{
    return juce::Result::fail(what + " " + file.getFullPathName() + ": " + errorText(error));
}

juce::Result parseJsonText(const juce::String& text, juce::var& value)
{
    using Verdict = norvik::files::JsonNesting::Verdict;
    const auto nesting = norvik::files::JsonNesting::walk(text, NVJSONFileHandler::maxNestingDepth);
    const auto where = juce::String(nesting.line) + ":" + juce::String(nesting.column) + ": error: ";

    switch (nesting.verdict)
    {
    case Verdict::tooDeep:
        return juce::Result::fail(where + "Nested deeper than " + juce::String(NVJSONFileHandler::maxNestingDepth) +
                                  " levels");
    case Verdict::endsAfterMinus:
        return juce::Result::fail(where + "Unexpected EOF in number");
    case Verdict::safe:
        break;
    }
    return juce::JSON::parse(text, value);
}

// Renames an existing file that could not be read back in full, so that
// replacing it loses nothing the user had.
juce::Result keepUnreadableFileAside(const juce::File& file, const NVJSONFileHandler::SoundnessCheck& isSound,
                                     norvik::Clock& clock)
{
    if (!file.existsAsFile())
        return juce::Result::ok();

    const auto text = file.loadFileAsString();
    if (text.trim().isEmpty())
        return juce::Result::ok();

    juce::var root;
    const bool readable = parseJsonText(text, root).wasOk() && (!isSound || isSound(root));
    if (readable)
        return juce::Result::ok();

    const auto stamp = norvik::files::fileNameTimeText(norvik::files::wallMillis(clock));
    const auto aside = file.getParentDirectory().getNonexistentChildFile(
        file.getFileNameWithoutExtension() + ".unreadable-" + stamp, file.getFileExtension(), false);

    if (const int error = norvik::files::renameOver(file, aside); error != 0)
        return failure("Could not keep the unreadable file aside as", aside, error);
    return juce::Result::ok();
}

// A name beside file that no other writer uses: other instances of the
// program have other process ids, other threads take other numbers.
juce::File temporaryName(const juce::File& file)
{
    static std::atomic<unsigned> nextNumber{0};
    return file.getSiblingFile(file.getFileName() + "." + juce::String(norvik::files::currentProcessId()) + "-" +
                               juce::String(nextNumber++) + ".tmp");
}

// Writes the text to a new temporary file beside file and waits for the disk.
juce::Result writeTemporary(const juce::File& file, const juce::MemoryOutputStream& text, juce::File& temporary)
{
    // A name can only be taken by a file left behind by a crash of an earlier
    // process with the same id.
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        temporary = temporaryName(file);
        bool created = false;
        const int error = norvik::files::writeNewFileSynced(temporary, static_cast<const char*>(text.getData()),
                                                            text.getDataSize(), created);
        if (error == 0)
            return juce::Result::ok();
        if (error == EEXIST && !created)
            continue;
        return failure(created ? "Could not write" : openFailureText, file, error);
    }
    return failure(openFailureText, file, EEXIST);
}
} // namespace

NVJSONFileHandler::NVJSONFileHandler(juce::File jsonFile, norvik::Clock& wallClock)
    : file(std::move(jsonFile)), clock(wallClock)
{
}

juce::Result NVJSONFileHandler::readJsonFile(const juce::File& file, juce::var& value)
{
    if (!file.existsAsFile())
        return juce::Result::fail("File not found");

    try
    {
        juce::var parsed;
        const auto result = parseJsonText(file.loadFileAsString(), parsed);
        if (result.wasOk())
            value = parsed;
        return result;
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail(e.what());
    }
}

juce::Result NVJSONFileHandler::writeJsonFile(const juce::File& file, const juce::var& value,
                                              const SoundnessCheck& isSound, norvik::Clock& wallClock)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail(openFailureText);
    if (file.isDirectory())
        return failure(openFailureText, file, EISDIR);

    juce::File temporary;
    try
    {
        juce::MemoryOutputStream text;
        juce::JSON::writeToStream(text, value, false, 15);

        if (const auto written = writeTemporary(file, text, temporary); written.failed())
            return written;

        if (const auto kept = keepUnreadableFileAside(file, isSound, wallClock); kept.failed())
        {
            temporary.deleteFile();
            return kept;
        }

        if (const int error = norvik::files::renameOver(temporary, file); error != 0)
        {
            temporary.deleteFile();
            return failure("Could not replace", file, error);
        }

        // The new name is only safe from a power cut once the folder is on the disk.
        if (const int error = norvik::files::syncFolder(file.getParentDirectory()); error != 0)
            return failure("Could not sync the folder of", file, error);

        return juce::Result::ok();
    }
    catch (const std::exception& e)
    {
        temporary.deleteFile();
        return juce::Result::fail(e.what());
    }
    catch (...)
    {
        temporary.deleteFile();
        return juce::Result::fail({});
    }
}

juce::Result NVJSONFileHandler::writeJsonFileCreatingFolder(const juce::File& file, const juce::var& value,
                                                            const SoundnessCheck& isSound, norvik::Clock& wallClock)
{
    if (const auto folder = file.getParentDirectory(); !folder.isDirectory())
        folder.createDirectory();
    return writeJsonFile(file, value, isSound, wallClock);
}

bool NVJSONFileHandler::hasOnlyKnownMembers(const juce::var& value, std::span<const MemberRule> rules)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return false;

    for (const auto& member : object->getProperties())
    {
        const auto rule =
            std::find_if(rules.begin(), rules.end(), [&](const MemberRule& r) { return r.key == member.name; });
        if (rule == rules.end() || !rule->isValid(member.value))
            return false;
    }
    return true;
}

juce::Result NVJSONFileHandler::readJson(juce::var& value) const { return readJsonFile(file, value); }

juce::Result NVJSONFileHandler::writeJson(const juce::var& value) const
{
    return writeJsonFile(file, value, {}, clock);
}
