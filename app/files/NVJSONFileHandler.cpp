#include "files/NVJSONFileHandler.h"

#include "files/Clock.h"
#include "files/TimeText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace
{
const char* const openFailureText = "Could not create file output stream.";

// The parser recurses once per level of nesting, so a damaged file of many
// thousands of brackets would overflow the stack; our files need three levels.
constexpr int maxNestingDepth = 512;

// Counts brackets outside strings the way the parser reads them; a count past
// the limit means the parser would go at least that deep.
bool nestsTooDeeply(const juce::String& text)
{
    int depth = 0;
    juce::juce_wchar quote = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }
    return false;
}

juce::Result parseJsonText(const juce::String& text, juce::var& value)
{
    if (nestsTooDeeply(text))
        return juce::Result::fail("Nested deeper than " + juce::String(maxNestingDepth) + " levels");
    return juce::JSON::parse(text, value);
}

juce::String describeErrno(const juce::String& what, const juce::File& file, int error)
{
    return what + " " + file.getFullPathName() + ": " + juce::String(std::strerror(error));
}

// Renames an existing file that could not be read back in full, so that
// replacing it loses nothing the user had.
juce::Result keepUnreadableFileAside(const juce::File& file, const NVJSONFileHandler::SoundnessCheck& isSound)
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

    const auto stamp = norvik::files::fileNameTimeText(norvik::files::now());
    const auto aside = file.getParentDirectory().getNonexistentChildFile(
        file.getFileNameWithoutExtension() + ".unreadable-" + stamp, file.getFileExtension(), false);

    if (std::rename(file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail(describeErrno("Could not keep the unreadable file aside as", aside, errno));

    return juce::Result::ok();
}

// Writes value into target and checks that every byte reached the file.
juce::Result writeCheckedFile(const juce::File& target, const juce::var& value)
{
    target.deleteFile();

    juce::FileOutputStream out(target, 32768);
    if (!out.openedOk())
        return juce::Result::fail(openFailureText);

    out.setPosition(0);
    out.truncate();
    juce::JSON::writeToStream(out, value, false, 15);
    out.flush();

    if (out.getStatus().failed())
        return out.getStatus();
    if (target.getSize() != out.getPosition())
        return juce::Result::fail("Could not write all of " + target.getFullPathName());

    return juce::Result::ok();
}
} // namespace

NVJSONFileHandler::NVJSONFileHandler(juce::File jsonFile) : file(std::move(jsonFile)) {}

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
                                              const SoundnessCheck& isSound)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory() || !file.getParentDirectory().isDirectory())
        return juce::Result::fail(openFailureText);

    const auto temporary = file.getSiblingFile(file.getFileName() + ".tmp");

    try
    {
        if (const auto written = writeCheckedFile(temporary, value); written.failed())
        {
            temporary.deleteFile();
            return written;
        }

        if (const auto kept = keepUnreadableFileAside(file, isSound); kept.failed())
        {
            temporary.deleteFile();
            return kept;
        }

        // rename() replaces the old file in one step: a reader sees either
        // the old or the new content, never a part.
        if (std::rename(temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        {
            const int error = errno;
            temporary.deleteFile();
            return juce::Result::fail(describeErrno("Could not replace", file, error));
        }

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
                                                            const SoundnessCheck& isSound)
{
    if (const auto folder = file.getParentDirectory(); !folder.isDirectory())
        folder.createDirectory();
    return writeJsonFile(file, value, isSound);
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

juce::Result NVJSONFileHandler::writeJson(const juce::var& value) const { return writeJsonFile(file, value); }
