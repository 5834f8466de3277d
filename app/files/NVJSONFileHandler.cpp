/*
 * Reads and replaces JSON files so that a bad file is reported and a failed save does not cost the
 * old content. A read goes from bytes to text, then through a nesting check to JUCE's parser, and
 * stops at the first step that fails. A write puts the new text in a temporary file, moves an
 * unreadable old file aside, then renames the temporary into place and syncs the folder; that
 * order is what protects the old file. The two sides share a file stamp, KnownSound, by which a
 * save can skip reading the old file again.
 */
#include "files/NVJSONFileHandler.h"

#include "files/FileSystem.h"
#include "files/JsonNesting.h"
#include "files/TimeText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <limits>
#include <set>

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
    // The walk must come before the parser, which recurses once per level and could exhaust the
    // stack on deep input. Its messages begin with the place, as in "3:14: error: ".
    const auto nesting = norvik::files::JsonNesting::walk(text, NVJSONFileHandler::maxNestingDepth);
    const auto where = juce::String(nesting.line) + ":" + juce::String(nesting.column) + ": error: ";

    switch (nesting.verdict)
    {
    case Verdict::tooDeep:
        return juce::Result::fail(where + "Nested deeper than " + juce::String(NVJSONFileHandler::maxNestingDepth) +
                                  " levels");
    case Verdict::endsAfterMinus:
        return juce::Result::fail(where + "Unexpected EOF in number");
    case Verdict::misreadNumber:
        return juce::Result::fail(where + "Number that does not read as written");
    case Verdict::safe:
        break;
    }
    return juce::JSON::parse(text, value);
}

// The file's bytes as text: UTF-16 with a byte-order mark, else UTF-8 with or
// without one. A NUL (which also starts a UTF-32 byte-order mark) would end
// the text early and hide the rest, so such bytes are no text.
bool decodeText(const juce::MemoryBlock& bytes, juce::String& text)
{
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    const auto size = bytes.getSize();
    // Without one of these two byte-order marks the bytes count as UTF-8, where a single zero byte
    // is enough to refuse them.
    const bool utf16 = size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
    if (utf16)
    {
        if (size % 2 != 0)
            return false;
        // Starts behind the mark and steps by whole 16-bit units, because one zero byte is normal
        // in UTF-16 ("A" is 41 00) and only a zero pair is a NUL. The bytes FF FE 00 00, a UTF-32
        // mark, fail at the first pair.
        for (size_t i = 2; i < size; i += 2)
            if (data[i] == 0 && data[i + 1] == 0)
                return false;
    }
    else if (std::find(data, data + size, 0) != data + size)
    {
        return false;
    }
    text = juce::String::createStringFromData(data, static_cast<int>(size));
    return true;
}

juce::String tooLargeText(const juce::File& file)
{
    return "Larger than " + juce::String(NVJSONFileHandler::maxFileBytes) + " bytes: " + file.getFullPathName();
}

struct ReadFile
{
    juce::Result result = juce::Result::ok();
    juce::var value;
    norvik::files::FileStamp stamp;
};

ReadFile readAndParse(const juce::File& file)
{
    ReadFile read;
    juce::MemoryBlock bytes;
    // The stamp is filled by the same call as the bytes, and readJsonFile later hands it on as
    // KnownSound.
    const int error = norvik::files::readWholeFile(file, NVJSONFileHandler::maxFileBytes, bytes, read.stamp);
    if (error == EFBIG)
        read.result = juce::Result::fail(tooLargeText(file));
    else if (error == EINVAL)
        read.result = juce::Result::fail("Not a regular file: " + file.getFullPathName());
    else if (error != 0)
        read.result = failure("Could not read", file, error);
    else if (juce::String text; !decodeText(bytes, text))
        read.result = juce::Result::fail("Not a text file: " + file.getFullPathName());
    else
        read.result = parseJsonText(text, read.value);
    return read;
}

// A blank file parses to a void value and passes without asking isSound, as there is nothing in it
// to lose. With no check given, whatever parses is accepted.
bool isReadable(const ReadFile& read, const NVJSONFileHandler::SoundnessCheck& isSound)
{
    return read.result.wasOk() && (read.value.isVoid() || !isSound || isSound(read.value));
}

// Renames an existing file that could not be read back in full, so that
// replacing it loses nothing the user had.
juce::Result keepUnreadableFileAside(const juce::File& file, const NVJSONFileHandler::SoundnessCheck& isSound,
                                     const NVJSONFileHandler::KnownSound* known, norvik::Clock& clock)
{
    if (!file.existsAsFile())
        return juce::Result::ok();
    // An unchanged stamp means the handler has already read or written this very content, so the
    // full read and parse below is skipped.
    if (known != nullptr && known->has_value() && norvik::files::stampOf(file) == *known)
        return juce::Result::ok();

    const auto read = readAndParse(file);
    if (isReadable(read, isSound))
        return juce::Result::ok();

    const auto stamp = norvik::files::fileNameTimeText(norvik::files::wallMillis(clock));
    // A second file kept within the same time stamp gets another free name instead of replacing
    // the first one.
    const auto aside = file.getParentDirectory().getNonexistentChildFile(
        file.getFileNameWithoutExtension() + ".unreadable-" + stamp, file.getFileExtension(), false);

    // A failure here makes writeJsonFile give up, so the unreadable file stays under its own name
    // rather than being overwritten.
    if (const int error = norvik::files::renameOver(file, aside); error != 0)
        return failure("Could not keep the unreadable file aside as", aside, error);
    juce::Logger::writeToLog("Kept " + file.getFullPathName() + " aside as " + aside.getFileName() + ": " +
                             (read.result.failed() ? read.result.getErrorMessage()
                                                   : juce::String("it holds what the program cannot read back")));
    return juce::Result::ok();
}

const char* const temporarySuffix = ".tmp";

// A name beside file that no other writer uses: other instances of the
// program have other process ids, other threads take other numbers.
juce::File temporaryName(const juce::File& file)
{
    // Shared by all threads of the process; process 4711 writing settings.json gets
    // settings.json.4711-0.tmp, then settings.json.4711-1.tmp.
    static std::atomic<unsigned> nextNumber{0};
    return file.getSiblingFile(file.getFileName() + "." + juce::String(norvik::files::currentProcessId()) + "-" +
                               juce::String(nextNumber++) + temporarySuffix);
}

// The process id in the name of one of our temporary files of file, else 0.
int writerOfTemporary(const juce::File& file, const juce::File& candidate)
{
    // Must stay in step with temporaryName: settings.json.4711-3.tmp leaves "4711-3" between
    // prefix and suffix, and the result is 4711. A name of any other shape gives 0, which protects
    // it from removal.
    const auto name = candidate.getFileName();
    const auto prefix = file.getFileName() + ".";
    if (!name.startsWith(prefix) || !name.endsWith(temporarySuffix))
        return 0;
    const auto middle = name.substring(prefix.length(), name.length() - juce::String(temporarySuffix).length());
    const auto processId = middle.upToFirstOccurrenceOf("-", false, false);
    const auto number = middle.fromFirstOccurrenceOf("-", false, false);
    // Nine digits at most keep getIntValue within the range of an int.
    const auto allDigits = [](const juce::String& t)
    { return t.isNotEmpty() && t.length() <= 9 && t.containsOnly("0123456789"); };
    if (!allDigits(processId) || !allDigits(number))
        return 0;
    return processId.getIntValue();
}

// A write killed half-way leaves its temporary file; once its process is gone
// no one will rename or remove it.
void removeLeftoverTemporaries(const juce::File& file)
{
    // The wildcard only narrows the listing, since it also matches files that are not ours;
    // writerOfTemporary decides.
    for (const auto& candidate : file.getParentDirectory().findChildFiles(
             juce::File::findFiles, false, file.getFileName() + ".*" + temporarySuffix, juce::File::FollowSymlinks::no))
    {
        const int writer = writerOfTemporary(file, candidate);
        // Files with our own process id are spared because another thread may be writing one right
        // now.
        if (writer != 0 && writer != norvik::files::currentProcessId() && !norvik::files::processIsRunning(writer))
            candidate.deleteFile();
    }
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
        // Only a name that was already taken is worth another try; the next round draws a new
        // number. Other errors, such as a full disk, are reported at once.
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
    KnownSound ignored;
    return readJsonFile(file, value, {}, ignored);
}

juce::Result NVJSONFileHandler::readJsonFile(const juce::File& file, juce::var& value, const SoundnessCheck& isSound,
                                             KnownSound& known)
{
    // Cleared before anything can fail, so that each early return and each exception leaves no
    // stamp behind.
    known.reset();
    try
    {
        // Also when a crash came before the file's first rename.
        removeLeftoverTemporaries(file);
        if (!file.existsAsFile())
            return juce::Result::fail("File not found");

        auto read = readAndParse(file);
        if (read.result.failed())
            return read.result;
        // A file that parses but fails isSound is still handed to the caller with success. Only
        // known stays empty, which makes the next save examine the file again and keep it aside.
        if (isReadable(read, isSound))
            known = read.stamp;
        value = std::move(read.value);
        return juce::Result::ok();
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail(e.what());
    }
}

juce::Result NVJSONFileHandler::writeJsonFile(const juce::File& file, const juce::var& value,
                                              const SoundnessCheck& isSound, norvik::Clock& wallClock,
                                              KnownSound* known)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail(openFailureText);
    if (file.isDirectory())
        return failure(openFailureText, file, EISDIR);

    // Declared outside the try so that the handlers below can delete it.
    juce::File temporary;
    try
    {
        juce::MemoryOutputStream text;
        // The false asks for the multi-line layout; 15 is the largest number of decimal places
        // written for a floating-point value.
        juce::JSON::writeToStream(text, value, false, 15);
        // What is written must read back: the old file stays instead.
        if (static_cast<juce::int64>(text.getDataSize()) > maxFileBytes)
            return juce::Result::fail("Not written, " + tooLargeText(file));

        // The new text is on the disk before the old file is touched, so running out of space here
        // leaves the old file as it was.
        if (const auto written = writeTemporary(file, text, temporary); written.failed())
            return written;

        // Has to come before the rename below, which would destroy the unreadable content. If it
        // fails, the temporary file is dropped and the old one stays.
        if (const auto kept = keepUnreadableFileAside(file, isSound, known, wallClock); kept.failed())
        {
            temporary.deleteFile();
            return kept;
        }

        if (const int error = norvik::files::renameOver(temporary, file); error != 0)
        {
            temporary.deleteFile();
            return failure("Could not replace", file, error);
        }
        // Set before the folder is synced, because the new file is already in place by then. A
        // failure of that sync therefore reports an error although file holds the new content.
        if (known != nullptr)
            *known = norvik::files::stampOf(file);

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
                                                            const SoundnessCheck& isSound, norvik::Clock& wallClock,
                                                            KnownSound* known)
{
    // The result of createDirectory is not looked at: without the folder no temporary file can be
    // created, and writeJsonFile reports that.
    if (const auto folder = file.getParentDirectory(); !folder.isDirectory())
        folder.createDirectory();
    return writeJsonFile(file, value, isSound, wallClock, known);
}

bool NVJSONFileHandler::hasOnlyKnownMembers(const juce::var& value, std::span<const MemberRule> rules)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return false;

    // An object without members passes; one unknown key or one bad value is enough to fail.
    for (const auto& member : object->getProperties())
    {
        const auto rule =
            std::find_if(rules.begin(), rules.end(), [&](const MemberRule& r) { return r.key == member.name; });
        if (rule == rules.end() || !rule->isValid(member.value))
            return false;
    }
    return true;
}

bool NVJSONFileHandler::isArrayOfRecords(const juce::var& root, const juce::Identifier& arrayKey,
                                         std::span<const MemberRule> rules, const juce::Identifier& keyMember)
{
    auto* object = root.getDynamicObject();
    if (object == nullptr || object->getProperties().size() != 1)
        return false;

    // There is exactly one member at this point, so finding an array under arrayKey also proves
    // that no other key is present.
    const auto* elements = object->getProperty(arrayKey).getArray();
    if (elements == nullptr)
        return false;

    // Keys are compared as text, so 1 and "1" count as the same, and two records that both lack
    // keyMember clash.
    std::set<juce::String> keys;
    for (const auto& element : *elements)
        if (!hasOnlyKnownMembers(element, rules) || !keys.insert(element.getProperty(keyMember, {}).toString()).second)
            return false;
    return true;
}

bool NVJSONFileHandler::isIntNumber(const juce::var& value)
{
    if (value.isInt())
        return true;
    if (!value.isInt64())
        return false;
    // Compared in 64 bits before anyone narrows it: 3000000000 is refused, while a small number
    // that is merely stored as 64-bit passes. Doubles such as 5.0 and booleans have been turned
    // away above.
    const auto number = static_cast<juce::int64>(value);
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
}

juce::Result NVJSONFileHandler::readJson(juce::var& value) const { return readJsonFile(file, value); }

// Passes neither a check nor a stamp, so the old file is read again on each call and is kept aside
// only when it does not parse.
juce::Result NVJSONFileHandler::writeJson(const juce::var& value) const
{
    return writeJsonFile(file, value, {}, clock);
}
