/*
 * Runs NVJSONFileHandler, and the settings and known-devices handlers for the pipe case, against
 * real files to pin down the text layout, the reading errors, and what is left on disk after a
 * refused, failed or killed write. The fixture names one target file in a folder that does not
 * exist at first, so a test creates the folder itself or starts with writeBytes. Faults come from
 * the operating system, not from mocks: a lowered file-size limit, a folder without write access,
 * forked processes, a named pipe. After a fault the tests compare the old bytes and look beside
 * the target for temporary files and for files kept aside.
 */
#include "TestEnvironment.h"

#include "files/KVPersistanceSettingsHandler.h"
#include "files/KnownDevicesStore.h"
#include "files/NVJSONFileHandler.h"
#include "logger/CapturingLogger.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Holds the paths and helpers the tests share. The tests depend on the exact name Data.json,
// because they spell out the names derived from it: "Data.unreadable-*.json" for files kept aside
// and "Data.json.<pid>-..." for temporary ones.
class JsonFileTest : public FilesTest
{
protected:
    // Only a path: nothing here creates the folder, and the missing-folder test relies on that.
    juce::File folder() const { return home.getChildFile("json"); }
    juce::File target() const { return folder().getChildFile("Data.json"); }

    // Text of at least 4000 * 32 = 128000 bytes, far past the 1000-byte limit the tests set, so a
    // write of it is sure to run into that limit.
    juce::var bigValue() const
    {
        juce::Array<juce::var> items;
        for (int i = 0; i < 4000; ++i)
            items.add(juce::String::repeatedString("x", 32));
        // The var takes a counted reference to the raw pointer, so nothing here deletes the
        // object.
        auto* object = new juce::DynamicObject();
        object->setProperty("items", items);
        return juce::var(object);
    }

    // The pattern matches neither Data.json itself nor its temporary files, so the count is that
    // of the files kept aside alone.
    std::vector<juce::File> asideFiles() const
    {
        std::vector<juce::File> found;
        for (const auto& f : folder().findChildFiles(juce::File::findFiles, false, "Data.unreadable-*.json"))
            found.push_back(f);
        return found;
    }

    // In a child process: the file-size signal kills it half-way through the text.
    [[noreturn]] void writeUntilTheSizeLimitKills() const
    {
        // Reads the current limits first so that the hard limit stays as it is and only the soft
        // one changes. Nothing is restored, since the process ends here.
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The kill depends on SIGXFSZ having its default action; were the signal ignored, the
        // write would return an error and the child would live on.
        NVJSONFileHandler::writeJsonFile(target(), bigValue());
        // Reached only if the signal did not come. A normal exit then fails the caller's check for
        // a death by signal, and _Exit keeps the child from running the test program's exit
        // handlers.
        std::_Exit(0);
    }

    // Sound JSON in the writer's own layout, so a save over it has no reason to keep it aside.
    static constexpr const char* oldContent = "{\r\n  \"kept\": true\r\n}";
};

// Compares the whole text byte by byte: two blanks per level, properties in the order they were
// set, and no line end after the last bracket.
TEST_F(JsonFileTest, WritesTheMultiLineLayoutWithCrLf)
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty("name", juce::String::fromUTF8("N\xc3\xa4me"));
    // An empty array stays on one line as [], unlike an empty object, which the kept-aside test
    // expects as two lines.
    inner->setProperty("empty", juce::Array<juce::var>());

    juce::Array<juce::var> list;
    list.add(1);
    list.add(juce::var(inner));

    auto* root = new juce::DynamicObject();
    root->setProperty("list", list);
    root->setProperty("ratio", 0.25);
    root->setProperty("flag", false);

    ASSERT_TRUE(folder().createDirectory().wasOk());
    ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), juce::var(root)).wasOk());

    EXPECT_EQ(readBytes(target()), "{\r\n"
                                   "  \"list\": [\r\n"
                                   "    1,\r\n"
                                   "    {\r\n"
                                   "      \"name\": \"N\\u00e4me\",\r\n"
                                   "      \"empty\": []\r\n"
                                   "    }\r\n"
                                   "  ],\r\n"
                                   "  \"ratio\": 0.25,\r\n"
                                   "  \"flag\": false\r\n"
                                   "}");
    EXPECT_TRUE(temporaryFilesBeside(target()).empty());
}

// The innermost empty array counts as level 1, so the loop wraps it depth - 1 times: depth 3 gives
// [[[]]].
juce::var nestedArrays(int depth)
{
    juce::var value = juce::Array<juce::var>();
    for (int i = 1; i < depth; ++i)
        value = juce::Array<juce::var>(value);
    return value;
}

// What the last reading case must parse to. Each text holds 600 brackets, more than the 512 levels
// allowed, so a nesting check that counted brackets inside quotes would refuse the file.
juce::var textsWithBrackets()
{
    juce::Array<juce::var> texts;
    texts.add(juce::String::repeatedString("[", 600) + "\"");
    texts.add(juce::String::repeatedString("{", 600) + "'\"");
    return texts;
}

// Covers two kinds of outcome: a failure must leave the caller's value alone, while an empty or
// blank file is a success that sets it to null.
TEST_F(JsonFileTest, ReadsOrReportsWhyNot)
{
    struct Case
    {
        const char* what;
        // What stands at the target path before the call: nothing, a folder, or a file with the
        // given bytes.
        enum
        {
            none,
            folder,
            file
        } kind;
        std::string bytes;
        bool ok;
        const char* error;        // part of the error text
        std::string expectedJson; // JSON text of the value after the call
    };
    // Texts with NUL bytes are built with an explicit length, as a plain literal would end at the
    // first NUL. The size cases straddle the bound: "[1]" plus maxFileBytes - 2 blanks is one byte
    // over, with - 3 it fits exactly. For "1:517", the four characters before the run open level
    // 1, so its 512th bracket, at column 516, opens level 513; the column reported is the one
    // after it.
    const Case cases[] = {
        {"missing file", Case::none, "", false, "File not found", "\"untouched\""},
        {"folder", Case::folder, "", false, "File not found", "\"untouched\""},
        {"syntax error", Case::file, "{ \"a\": tru }", false, "1:8: error: Syntax error", "\"untouched\""},
        {"not an object or array", Case::file, "true", false, "1:1: error: Expected '{' or '['", "\"untouched\""},
        {"empty", Case::file, "", true, "", "null"},
        {"blank", Case::file, "  \r\n", true, "", "null"},
        {"object", Case::file, "{\"a\": 1}", true, "", "{\"a\": 1}"},
        {"UTF-8 with byte-order mark", Case::file, "\xef\xbb\xbf[\"\xc3\xa4\"]", true, "", "[\"\\u00e4\"]"},
        {"UTF-16 with byte-order mark", Case::file, std::string("\xff\xfe[\0\"\0x\0\"\0]\0", 12), true, "", "[\"x\"]"},
        {"nested too deeply", Case::file, std::string(100000, '['), false, "Nested deeper than 512 levels",
         "\"untouched\""},
        {"nested to the limit", Case::file, std::string(512, '[') + std::string(512, ']'), true, "",
         juce::JSON::toString(nestedArrays(512), true).toRawUTF8()},
        // JUCE's number reader takes the character after a '-' unseen: here
        // the quote, so the brackets are no text but nesting.
        {"nested too deeply behind a minus", Case::file, "[-\"," + std::string(200000, '['), false,
         "1:517: error: Nested deeper than 512 levels", "\"untouched\""},
        // Walked through to its end for the nesting, then refused for its number.
        {"nesting behind a minus, within the limit", Case::file,
         "[-\"," + std::string(100, '[') + std::string(100, ']') + "]", false,
         "1:2: error: Number that does not read as written", "\"untouched\""},
        {"ends right after a minus", Case::file, "[1, - \r\n", false, "2:1: error: Unexpected EOF in number",
         "\"untouched\""},
        // A NUL ends JUCE's text early: the rest would be taken as blank.
        {"starts with a NUL", Case::file, std::string("\0{\"a\": 1}", 9), false, "Not a text file", "\"untouched\""},
        {"UTF-32 byte-order mark", Case::file, std::string("\xff\xfe\0\0[\0\0\0]\0\0\0", 12), false, "Not a text file",
         "\"untouched\""},
        {"NUL inside UTF-16", Case::file, std::string("\xff\xfe[\0\0\0]\0", 8), false, "Not a text file",
         "\"untouched\""},
        {"larger than the bound", Case::file,
         "[1]" + std::string(static_cast<size_t>(NVJSONFileHandler::maxFileBytes) - 2, ' '), false,
         "Larger than 4194304 bytes", "\"untouched\""},
        {"at the bound", Case::file, "[1]" + std::string(static_cast<size_t>(NVJSONFileHandler::maxFileBytes) - 3, ' '),
         true, "", "[1]"},
        {"JSON numbers", Case::file, "[-0, 0.5, -1.25e-3, 1E+2, 2147483648, -9223372036854775807]", true, "",
         "[0, 0.5, -0.00125, 100.0, 2147483648, -9223372036854775807]"},
        {"minus twice", Case::file, "[--1]", false, "1:2: error: Number that does not read as written",
         "\"untouched\""},
        {"blank after the minus", Case::file, "[- 1]", false, "1:2: error: Number", "\"untouched\""},
        {"leading zero", Case::file, "[007]", false, "1:2: error: Number", "\"untouched\""},
        {"point without digits", Case::file, "{\"a\": 1.}", false, "1:7: error: Number", "\"untouched\""},
        {"integer digits past 64 bits", Case::file, "[9223372036854775808]", false, "1:2: error: Number",
         "\"untouched\""},
        {"a million digits", Case::file, "[" + std::string(1000000, '7') + "]", false, "1:2: error: Number",
         "\"untouched\""},
        {"a million digits before a point", Case::file, "[" + std::string(1000000, '7') + ".5]", false,
         "1:2: error: Number", "\"untouched\""},
        {"exponent the reader cannot add up", Case::file, "[1e9999999999]", false, "1:2: error: Number",
         "\"untouched\""},
        {"brackets inside texts", Case::file,
         "[\"" + std::string(600, '[') + "\\\"\", '" + std::string(600, '{') + "\\'\"']", true, "",
         juce::JSON::toString(textsWithBrackets(), true).toRawUTF8()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Recursive because the case before may have left a folder at this path.
        target().deleteRecursively();
        if (c.kind == Case::folder)
            ASSERT_TRUE(target().createDirectory().wasOk());
        else if (c.kind == Case::file)
            writeBytes(target(), c.bytes);

        // A bare text cannot result from a read, which accepts only an object, an array or a blank
        // file, so an unchanged value is easy to tell.
        juce::var value("untouched");
        const auto result = NVJSONFileHandler::readJsonFile(target(), value);

        EXPECT_EQ(result.wasOk(), c.ok);
        EXPECT_TRUE(result.getErrorMessage().contains(c.error)) << result.getErrorMessage();
        // Comparing the value as JSON text checks types along with numbers: 1E+2 must show as
        // 100.0, a floating-point value, and -0 as 0.
        EXPECT_EQ(juce::JSON::toString(value, true), juce::String(c.expectedJson.c_str()));
    }
}

// The folder is deliberately not created: the writer must report the system's reason and not make
// the folder on its own.
TEST_F(JsonFileTest, MissingFolderFailsAndCreatesNothing)
{
    const auto result = NVJSONFileHandler::writeJsonFile(target(), juce::var(new juce::DynamicObject()));

    EXPECT_EQ(result.getErrorMessage(),
              "Could not create file output stream. " + target().getFullPathName() + ": No such file or directory");
    EXPECT_FALSE(folder().exists());
}

// Whatever the cause, the error must end with the path and the system's reason, the old bytes must
// survive, and no temporary file may remain.
TEST_F(JsonFileTest, AFailedWriteSaysWhyAndKeepsWhatWasThere)
{
    enum class Fault
    {
        readOnlyFolder,
        folderInTheFilesPlace,
        diskFull,
    };
    struct Case
    {
        const char* what;
        Fault fault;
        const char* error; // after the file's path
    };
    // The order matters: GTEST_SKIP leaves the whole test, so a case placed after the read-only
    // folder would not run where write access cannot be taken away.
    const Case cases[] = {
        {"a folder where the file should be", Fault::folderInTheFilesPlace, ": Is a directory"},
        // The file-size limit makes the write fail the way a full disk does.
        {"disk full", Fault::diskFull, ": File too large"},
        // Last: where write access cannot be taken, the test stops here.
        {"read-only folder", Fault::readOnlyFolder, ": Permission denied"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts afresh, because the first case leaves a folder where the next one needs a file.
        folder().deleteRecursively();
        // For the folder fault the old content lies inside the target, which makes the target
        // itself a folder that the write cannot replace.
        const auto kept = c.fault == Fault::folderInTheFilesPlace ? target().getChildFile("inside.txt") : target();
        writeBytes(kept, oldContent);

        juce::Result result = juce::Result::ok();
        const auto write = [&] { result = NVJSONFileHandler::writeJsonFile(target(), bigValue()); };

        if (c.fault == Fault::readOnlyFolder)
        {
            if (!runWithReadOnlyFolder(folder(), write))
                GTEST_SKIP() << "no way to take write access here";
        }
        else if (c.fault == Fault::diskFull)
        {
            // With the signal ignored, a write past the limit returns an error instead of killing
            // the test process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit original{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
            rlimit small = original;
            // Lowers only the soft limit; an unprivileged process could not raise a lowered hard
            // limit again.
            small.rlim_cur = 1000;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            // The limit holds for the whole process, so it is lifted right after this call, before
            // the checks below write any output.
            write();
            ::setrlimit(RLIMIT_FSIZE, &original);
            // Tests that expect a child to be killed by this signal need the default action back,
            // since a forked child inherits an ignored signal.
            std::signal(SIGXFSZ, SIG_DFL);
        }
        else
        {
            write();
        }

        EXPECT_TRUE(result.failed());
        // Only the end of the message is checked, so the words before the path may differ between
        // the faults.
        EXPECT_TRUE(result.getErrorMessage().endsWith(target().getFullPathName() + c.error))
            << result.getErrorMessage();
        EXPECT_EQ(readBytes(kept), oldContent);
        EXPECT_TRUE(temporaryFilesBeside(target()).empty());
    }
}

// Four threads and a second process replace the same file at once. Two writers sharing a temporary
// name would show as a failed write, a damaged result or a leftover file.
TEST_F(JsonFileTest, WritersOfOneFileNeverShareATemporaryFile)
{
    ASSERT_TRUE(folder().createDirectory().wasOk());
    const auto valueOf = [](int writer, int round)
    {
        // The writer and round numbers make the texts differ, and the padding makes each longer
        // than 4000 bytes.
        auto* object = new juce::DynamicObject();
        object->setProperty("writer", writer);
        object->setProperty("round", round);
        object->setProperty("padding", juce::String::repeatedString("p", 4000));
        return juce::var(object);
    };
    constexpr int rounds = 30;
    // Counts failures instead of asserting, because it also runs in the child process, which can
    // report only through its exit code.
    const auto writeRounds = [&](int writer)
    {
        int failures = 0;
        for (int round = 0; round < rounds; ++round)
            if (NVJSONFileHandler::writeJsonFile(target(), valueOf(writer, round)).failed())
                ++failures;
        return failures;
    };

    // Another instance of the program: a process of its own writing the same file.
    const pid_t otherInstance = ::fork();
    ASSERT_GE(otherInstance, 0);
    // The child must leave here, or it would go on to run the rest of the test as a second copy.
    if (otherInstance == 0)
        std::_Exit(writeRounds(99) == 0 ? 0 : 1);

    // The threads start only after the fork: a child forked from a process with running threads
    // could inherit a lock whose owner does not exist in it.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    // Each thread writes to its own element and the vector is read only after the joins, so it
    // needs no lock.
    for (int writer = 0; writer < 4; ++writer)
        threads.emplace_back([&, writer] { failures[static_cast<size_t>(writer)] = writeRounds(writer); });
    for (auto& thread : threads)
        thread.join();

    int status = 0;
    // Waits for the other process too, so that no writer is left when the file is examined.
    ASSERT_EQ(::waitpid(otherInstance, &status, 0), otherInstance);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other instance saw a failed write";
    EXPECT_EQ(failures, std::vector<int>(4, 0));

    juce::var value;
    ASSERT_TRUE(NVJSONFileHandler::readJsonFile(target(), value).wasOk());
    // The last write overall is also the last one of its writer, whichever that is, so the round
    // must be 29.
    EXPECT_EQ(static_cast<int>(value["round"]), rounds - 1) << "the file holds one writer's last value, whole";
    EXPECT_TRUE(temporaryFilesBeside(target()).empty());
}

TEST_F(JsonFileTest, CrashInTheMiddleOfAWriteLeavesTheOldFile)
{
    // Forked without re-running the test, so the child writes in this test's HOME.
    GTEST_FLAG_SET(death_test_style, "fast");
    writeBytes(target(), oldContent);

    // The process is killed by the file-size signal half-way through the text.
    EXPECT_EXIT(writeUntilTheSizeLimitKills(), ::testing::KilledBySignal(SIGXFSZ), "");

    // The parent sees the target as the dead child left it: still the old bytes, not the first
    // 1000 of the new text.
    EXPECT_EQ(readBytes(target()), oldContent);
    juce::var value;
    EXPECT_TRUE(NVJSONFileHandler::readJsonFile(target(), value).wasOk());
}

// A save moves aside what it cannot read, so that a damaged or hand-edited file is not lost, but
// replaces sound, blank and empty files without a copy.
TEST_F(JsonFileTest, ReplacingAnUnreadableFileKeepsItAside)
{
    struct Case
    {
        const char* what;
        std::string oldBytes;
        // Makes the caller's check refuse a text that parses. It is false for the broken texts, so
        // those must be kept aside for failing to read, not because of the check.
        bool failsSoundness;
        bool keptAside;
    };
    const Case cases[] = {
        {"not JSON", "{ broken", false, true},
        {"parses but the handler cannot read it", "[1, 2]", true, true},
        {"nested too deeply to parse", std::string(100000, '['), false, true},
        {"nested too deeply behind a minus", "[-\"," + std::string(200000, '['), false, true},
        {"ends right after a minus", "[-", false, true},
        {"starts with a NUL", std::string("\0{\"a\": 1}", 9), false, true},
        {"UTF-32 byte-order mark", std::string("\xff\xfe\0\0{\0\0\0}\0\0\0", 12), false, true},
        {"number the parser misreads", "{\"a\": --1}", false, true},
        {"larger than the bound", "{}" + std::string(static_cast<size_t>(NVJSONFileHandler::maxFileBytes), ' '), false,
         true},
        {"sound file", "{\"a\": 1}", false, false},
        {"blank file", "\r\n", false, false},
        {"empty file", "", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Also removes the file kept aside by the case before, which would otherwise be counted
        // again.
        folder().deleteRecursively();
        writeBytes(target(), c.oldBytes);

        const auto isSound = [&](const juce::var&) { return !c.failsSoundness; };
        ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), juce::var(new juce::DynamicObject()), isSound).wasOk());

        EXPECT_EQ(readBytes(target()), "{\r\n}");
        const auto aside = asideFiles();
        ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside)
        {
            // The old bytes must be there unchanged, including NULs and invalid text, not decoded
            // and written anew.
            EXPECT_EQ(readBytes(aside.front()), c.oldBytes);
        }
    }
}

// The handler remembers in KnownSound which state of the file was last found sound. The test
// counts calls of the soundness check to see when a save looked into the file again.
TEST_F(JsonFileTest, ASaveReadsTheFileAgainOnlyWhenItChangedSinceItWasRead)
{
    int checks = 0;
    const auto isSound = [&](const juce::var&)
    {
        ++checks;
        return true;
    };
    writeBytes(target(), oldContent);

    // The same object goes through the read and the saves; it carries the knowledge from one call
    // to the next.
    NVJSONFileHandler::KnownSound known;
    juce::var value;
    ASSERT_TRUE(NVJSONFileHandler::readJsonFile(target(), value, isSound, known).wasOk());
    EXPECT_EQ(checks, 1);
    ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), bigValue(), isSound, clock, &known).wasOk());
    ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), bigValue(), isSound, clock, &known).wasOk());
    // The first save trusts the state just read and the second the state just written, so the
    // count stays at the 1 from the read.
    EXPECT_EQ(checks, 1) << "the file read, then the file written, are known";

    // Another program's edit is checked, and kept aside when it is not sound.
    writeBytes(target(), "[\"edited\"]");
    ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), bigValue(), isSound, clock, &known).wasOk());
    // The edit was sound, so it costs one more check but is not kept aside; the count of one file
    // further down confirms that.
    EXPECT_EQ(checks, 2);
    const auto brokenEdit = std::string("{ \"edited\": ");
    writeBytes(target(), brokenEdit);
    ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), bigValue(), isSound, clock, &known).wasOk());
    // This edit does not parse, so it shows up as a file kept aside.
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(readBytes(asideFiles().front()), brokenEdit);

    // A file that did not read sound is checked at the save.
    writeBytes(target(), "[1]");
    // The read succeeds although the check says no: a refused check does not fail the call, but it
    // must clear what was known so that the next save looks again.
    ASSERT_TRUE(NVJSONFileHandler::readJsonFile(
                    target(), value, [](const juce::var&) { return false; }, known)
                    .wasOk());
    EXPECT_FALSE(known.has_value());
}

// Neither the settings nor the known units wait on a pipe in their place:
// it is refused unread, and kept aside at the next save, with the reason in the log.
TEST_F(JsonFileTest, APipeInTheFilesPlaceIsNeverOpenedForReading)
{
    // Each loads, then saves: both results.
    using LoadAndSave = std::function<std::pair<juce::Result, juce::Result>()>;
    // Each entry loads and saves through one object, as the program would, with the load done
    // first so that the save meets the pipe still in place.
    const std::pair<const char*, LoadAndSave> handlers[] = {
        {"Settings.json",
         []
         {
             KVPersistanceSettingsHandler settings;
             const auto loaded = settings.load();
             return std::pair(loaded, settings.save());
         }},
        {"KnownDevices.json",
         [this]
         {
             KnownDevicesStore store(getKnownDevicesFilePath(), clock);
             const auto loaded = store.load();
             return std::pair(loaded, store.save());
         }},
    };
    for (const auto& [name, loadAndSave] : handlers)
    {
        SCOPED_TRACE(name);
        // Both files lie in the same folder, so the settings path leads to either.
        const auto file = getSettingsFilePath().getSiblingFile(name);
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        // Opening a pipe for reading blocks until a writer appears, and none does here, so code
        // that opened it would hang the test.
        ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);

        // Made anew for each handler, so the single line expected below belongs to this load and
        // save alone.
        norvik::testing::CapturingLogger log;
        const auto [loaded, saved] = loadAndSave();
        EXPECT_TRUE(loaded.getErrorMessage().contains("Not a regular file")) << loaded.getErrorMessage();
        ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();

        struct stat info = {};
        // lstat looks at the entry itself without opening it or following a link, so it is
        // harmless even if the pipe is still there.
        ASSERT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        const auto aside = file.getParentDirectory().findChildFiles(
            juce::File::findFiles, false, file.getFileNameWithoutExtension() + ".unreadable-*.json");
        ASSERT_EQ(aside.size(), 1);
        ASSERT_EQ(::lstat(aside[0].getFullPathName().toRawUTF8(), &info), 0);
        // The entry kept aside is still a pipe: it was moved, not copied by reading from it.
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], ("Kept " + file.getFullPathName() + " aside as " + aside[0].getFileName() +
                                 ": Not a regular file: " + file.getFullPathName())
                                    .toStdString());
    }
}

// What the program writes, it reads back: a text past the read bound is not
// written, and the file before stays.
TEST_F(JsonFileTest, NoWriteGoesPastTheReadBound)
{
    // One "x" is one byte in the file, so the file grows by exactly the length given.
    const auto valueOf = [](size_t length)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("s", juce::String::repeatedString("x", static_cast<int>(length)));
        return juce::var(object);
    };
    ASSERT_TRUE(folder().createDirectory().wasOk());
    ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), valueOf(0)).wasOk());
    // The file with an empty text shows how many bytes the layout takes. In the layout the first
    // test expects that is 15, which leaves 4194304 - 15 = 4194289 characters.
    const auto atTheBound = static_cast<size_t>(NVJSONFileHandler::maxFileBytes - target().getSize());

    ASSERT_TRUE(NVJSONFileHandler::writeJsonFile(target(), valueOf(atTheBound)).wasOk());
    EXPECT_EQ(target().getSize(), NVJSONFileHandler::maxFileBytes);
    juce::var read;
    ASSERT_TRUE(NVJSONFileHandler::readJsonFile(target(), read).wasOk());
    EXPECT_EQ(read["s"].toString().length(), static_cast<int>(atTheBound));

    const auto before = readBytes(target());
    // One character more than the bound allows. The refusal must come before the target is
    // replaced, as the comparison of its bytes shows.
    const auto refused = NVJSONFileHandler::writeJsonFile(target(), valueOf(atTheBound + 1));
    EXPECT_TRUE(refused.getErrorMessage().startsWith("Not written, Larger than 4194304 bytes"))
        << refused.getErrorMessage();
    EXPECT_EQ(readBytes(target()), before);
    EXPECT_TRUE(temporaryFilesBeside(target()).empty());
}

TEST_F(JsonFileTest, LoadRemovesTemporaryFilesOfWritesWhoseProcessIsGone)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    writeBytes(target(), oldContent);

    // A writer killed half-way through its temporary file.
    const pid_t killedWriter = ::fork();
    ASSERT_GE(killedWriter, 0);
    // Does not return, so only the parent goes on from here.
    if (killedWriter == 0)
        writeUntilTheSizeLimitKills();
    int status = 0;
    // A dead child keeps its process id until it is waited for, so this wait is what makes the
    // writer truly gone before the load.
    ASSERT_EQ(::waitpid(killedWriter, &status, 0), killedWriter);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto left = temporaryFilesBeside(target());
    ASSERT_EQ(left.size(), 1u);
    // The name carries the writer's process id, which tells a leftover from a write still in
    // progress.
    EXPECT_TRUE(left.front().getFileName().startsWith("Data.json." + juce::String(killedWriter) + "-"));

    // A write of this process in progress, and files that are not ours.
    const auto ownWrite = target().getSiblingFile("Data.json." + juce::String(::getpid()) + "-77.tmp");
    // Neither may be removed: the first has no process id in its name, the second has the dead
    // writer's id but belongs to another target.
    const auto notOurs = {target().getSiblingFile("Data.json.notes.tmp"),
                          target().getSiblingFile("Other.json." + juce::String(killedWriter) + "-0.tmp")};
    writeBytes(ownWrite, "{");
    for (const auto& f : notOurs)
        writeBytes(f, "{");

    juce::var value;
    // A read does the tidying; no save is needed.
    ASSERT_TRUE(NVJSONFileHandler::readJsonFile(target(), value).wasOk());
    EXPECT_FALSE(left.front().exists());
    EXPECT_TRUE(ownWrite.existsAsFile());
    for (const auto& f : notOurs)
        EXPECT_TRUE(f.existsAsFile()) << f.getFileName();
    EXPECT_EQ(readBytes(target()), oldContent);

    // Also when the crash came before the file's first rename: there is no file yet.
    ASSERT_TRUE(target().deleteFile());
    // Puts the leftover back under the dead writer's name, this time with no target beside it.
    writeBytes(left.front(), "{");
    // The missing file is still reported as such, but the leftover must be gone all the same.
    EXPECT_EQ(NVJSONFileHandler::readJsonFile(target(), value).getErrorMessage(), "File not found");
    EXPECT_FALSE(left.front().exists());
}
} // namespace
