/*
 * These tests check the two rolling text logs, the application log and the device text log, by the
 * exact bytes and file names they leave in a folder. A logger is pointed at the test's folder with
 * setDirectory, which picks the newest log of its kind or a new one and writes the opening line;
 * each further entry goes to that file until it is full. The fixture's clock fixes the time stamps
 * and the names of new files, so most results can be compared as whole strings. The closing line
 * comes from the destructor, which is why some tests put the logger in an inner scope before
 * reading.
 */
#include "TestEnvironment.h"

#include "files/GapLogger.h"
#include "files/KVPersistanceSettingsHandler.h"
#include "files/LogFileWriter.h"
#include "files/LogLine.h"
#include "files/Platform.h"

#include <functional>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
class LogFilesTest : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        setWallMillis(utcMillis(2025, 3, 14, 7, 26, 53, 589));
    }

    // Deleting the shared log writes its closing line, so it has to happen before the base class
    // takes the test environment down. It runs after every test here, including those that never
    // made the shared log.
    void TearDown() override
    {
        LogFileWriter::deleteInstance();
        FilesTest::TearDown();
    }

    juce::File logs() const { return getSettingsFilePath().getSiblingFile("Logs"); }

    // The file a new log of this kind gets at the test's clock (09:26:53 local).
    juce::File newFile(const char* prefix) const
    {
        return logs().getChildFile(juce::String(prefix) + "2025-03-14-09-26-53.txt");
    }

    // Plants a log of an exact size. Its age is counted back from the real time and not from the
    // test clock, since loggers compare the modification times of files.
    juce::File oldFile(const char* name, juce::int64 size, int minutesAgo)
    {
        const auto f = logs().getChildFile(name);
        writeBytes(f, std::string(static_cast<size_t>(size), 'x'));
        f.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(minutesAgo));
        return f;
    }

    // The thread column for the calling thread, so it must be called on the thread that writes the
    // line.
    static std::string tid()
    {
        return norvik::files::threadIdColumn(norvik::files::currentThreadNumericId()).toStdString();
    }

    static constexpr const char* time = "2025-03-14T09:26:53.589";
};

// A text with a line feed inside is one entry: only its first line gets the prefix, and the line
// feed becomes CR LF.
TEST_F(LogFilesTest, ApplicationLogFromFirstToLastLine)
{
    {
        LogFileWriter logger(clock);
        EXPECT_TRUE(norvik::files::getMakerFolder().getChildFile("Logs").isDirectory())
            << "the default folder is made even though the log then moves";

        logger.setDirectory(logs());
        logger.writeLine("first\nsecond");
    }

    const auto prefix = "[ " + std::string(time) + ", " + tid() + " ] ";
    EXPECT_EQ(readBytes(newFile("log-")), prefix + "======= LOGGER INITIALIZED ======\r\n" + prefix +
                                              "first\r\nsecond\r\n" + prefix + "========= LOGGER DELETED ========\r\n");
    // A single file shows that the log made just one when it moved here.
    EXPECT_EQ(logs().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// What the program's code says with juce::Logger reaches the application log.
TEST_F(LogFilesTest, JuceLogLinesGoToTheApplicationLogWhileTaken)
{
    LogFileWriter::getInstance()->setDirectory(logs());
    juce::Logger::writeToLog("before");
    LogFileWriter::takeJuceLogLines(true);
    juce::Logger::writeToLog("Update check failed: why");
    LogFileWriter::takeJuceLogLines(false);
    juce::Logger::writeToLog("after");
    // Handing the lines back leaves JUCE without a logger, so "after" does not reach the file.
    EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr);

    // The logger is still alive here, so a line has to be in the file as soon as it is written.
    const auto text = juce::String(readBytes(LogFileWriter::getInstance()->getCurrentFile()));
    EXPECT_TRUE(text.endsWith("] Update check failed: why\r\n")) << text;
    EXPECT_FALSE(text.contains("before"));
}

TEST_F(LogFilesTest, TheApplicationLogIsOnePerProcessAndComesBackAfterDeletion)
{
    auto* logger = LogFileWriter::getInstance();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(LogFileWriter::getInstance(), logger);
    logger->setDirectory(logs());
    // The path is needed after the logger is gone, so it is copied first.
    const auto file = logger->getCurrentFile();
    LogFileWriter::deleteInstance();

    // The shared log is not given the test clock, so the time can only be checked by its form: 23
    // characters, then a thread column of seven.
    const std::regex lines(R"(\[ [-0-9T:.]{23}, [ 0-9]{7} \] ======= LOGGER INITIALIZED ======\r\n)"
                           R"(\[ [-0-9T:.]{23}, [ 0-9]{7} \] ========= LOGGER DELETED ========\r\n)");
    EXPECT_TRUE(std::regex_match(readBytes(file), lines)) << readBytes(file);

    EXPECT_NE(LogFileWriter::getInstance(), nullptr);
}

// This log has no thread column. Its line end handling is finer than it looks: LF and CR LF both
// come out as CR LF, a lone CR stays as it is, and the two line feeds at the end shrink to the one
// line end of the entry.
TEST_F(LogFilesTest, DeviceTextLogFromFirstToLastLine)
{
    {
        GapLogger gap(clock);
        gap.setDirectory(logs());
        gap.writeLine("line one\nline two\r\nline three\rstill three\n\n");
    }

    const auto prefix = "[ " + std::string(time) + " ] ";
    EXPECT_EQ(readBytes(newFile("gap-log-")), prefix + "======= GAP LOGGER INITIALIZED ======\r\n" + prefix +
                                                  "line one\r\nline two\r\nline three\rstill three\r\n" + prefix +
                                                  "========= GAP LOGGER DELETED ========\r\n");
}

// The size is checked before a line is written, not after. At one byte below the limit the file is
// still chosen, and the opening line goes into it whole and past the limit; only the next line
// starts a new file, which has no opening line of its own.
TEST_F(LogFilesTest, RollsOverOnlyAfterTheFileHasReachedTheLimit)
{
    const auto almostFull = oldFile("log-2025-03-14-08-00-00.txt", RollingLogFile::maxFileSize - 1, 30);

    LogFileWriter logger(clock);
    logger.setDirectory(logs());
    ASSERT_EQ(logger.getCurrentFile(), almostFull);

    logger.writeLine("next");

    const auto initialised = "[ " + std::string(time) + ", " + tid() + " ] ======= LOGGER INITIALIZED ======\r\n";
    const auto whole = readBytes(almostFull);
    EXPECT_EQ(whole.size(), RollingLogFile::maxFileSize - 1 + initialised.size());
    EXPECT_EQ(whole.substr(whole.size() - initialised.size()), initialised);
    EXPECT_EQ(readBytes(newFile("log-")), "[ " + std::string(time) + ", " + tid() + " ] next\r\n");
}

// The newest file of a kind decides alone. If it is full, a new file is made, even when an older
// one still has room. Newest means by modification time, so the name ending in 01 beats the one
// ending in 09 when it was changed later.
TEST_F(LogFilesTest, ChoosesTheNewestFileOfItsOwnKind)
{
    struct OldFile
    {
        const char* name;
        juce::int64 size;
        int minutesAgo;
    };
    struct Case
    {
        const char* what;
        std::vector<OldFile> files;
        const char* gapChoice; // nullptr: a new file
        const char* appChoice;
    };
    const auto full = RollingLogFile::maxFileSize;
    const Case cases[] = {
        {"empty folder", {}, nullptr, nullptr},
        {"kinds stay apart",
         {{"log-2025-01-01-00-00-00.txt", 10, 20}, {"gap-log-2025-01-01-00-00-01.txt", 10, 10}},
         "gap-log-2025-01-01-00-00-01.txt",
         "log-2025-01-01-00-00-00.txt"},
        {"only the newest counts",
         {{"log-2025-01-01-00-00-00.txt", 100, 20}, {"log-2025-01-01-00-00-01.txt", full, 10}},
         nullptr,
         nullptr},
        {"newest by time, not by name",
         {{"gap-log-2025-01-01-00-00-09.txt", 5, 20}, {"gap-log-2025-01-01-00-00-01.txt", 5, 10}},
         "gap-log-2025-01-01-00-00-01.txt",
         nullptr},
        {"other files are ignored", {{"log-old.log", 5, 1}, {"notes.txt", 5, 1}}, nullptr, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        logs().deleteRecursively();
        for (const auto& f : c.files)
            oldFile(f.name, f.size, f.minutesAgo);

        // Both loggers work in the same folder at once, and the first has just written there when
        // the second chooses. The second must still pass over that fresh file, although "log-" is
        // also part of its name.
        GapLogger gap(clock);
        gap.setDirectory(logs());
        EXPECT_EQ(gap.getCurrentFile(), c.gapChoice ? logs().getChildFile(c.gapChoice) : newFile("gap-log-"));

        LogFileWriter app(clock);
        app.setDirectory(logs());
        EXPECT_EQ(app.getCurrentFile(), c.appChoice ? logs().getChildFile(c.appChoice) : newFile("log-"));
    }
}

TEST_F(LogFilesTest, RolloverWithinTheSameSecondContinuesThatFile)
{
    // Names go down to the second, so the file that would replace this full one has the very same
    // name. The log then goes on in it beyond the limit rather than losing lines.
    const auto fullFromThisSecond = oldFile("gap-log-2025-03-14-09-26-53.txt", RollingLogFile::maxFileSize, 0);
    GapLogger gap(clock);
    gap.setDirectory(logs());

    EXPECT_EQ(gap.getCurrentFile(), fullFromThisSecond);
    EXPECT_EQ(logs().getNumberOfChildFiles(juce::File::findFiles), 1);
    EXPECT_GT(fullFromThisSecond.getSize(), RollingLogFile::maxFileSize);

    // More lines in that second go on in it; the next second starts a new file.
    gap.writeLine("same second");
    EXPECT_TRUE(juce::String(readBytes(fullFromThisSecond)).endsWith("] same second\r\n"));
    clock.advance(std::chrono::seconds(1));
    gap.writeLine("next second");
    EXPECT_EQ(readBytes(logs().getChildFile("gap-log-2025-03-14-09-26-54.txt")),
              "[ 2025-03-14T09:26:54.589 ] next second\r\n");
}

TEST_F(LogFilesTest, LinesFromManyThreadsStayWhole)
{
    LogFileWriter logger(clock);
    logger.setDirectory(logs());

    constexpr int perThread = 200;
    std::vector<std::thread> threads;
    // Each thread writes only to its own slot of a list that is sized beforehand, so no lock is
    // needed.
    std::vector<std::string> ids(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &ids, &logger]
            {
                ids[static_cast<size_t>(t)] = tid();
                for (int i = 0; i < perThread; ++i)
                    logger.writeLine("thread " + juce::String(t) + " line " + juce::String(i));
            });
    for (auto& thread : threads)
        thread.join();

    const auto text = readBytes(newFile("log-"));
    // The clock does not move, so the time can stand literally in the pattern. A line torn or
    // mixed with another would not match, and neither does the opening line, so the count must be
    // exactly 4 times 200, or 800.
    const std::regex line(R"(\[ 2025-03-14T09:26:53\.589, ([ 0-9]{7}) \] thread ([0-3]) line ([0-9]+)\r\n)");
    int count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    {
        EXPECT_EQ((*it)[1].str(), ids[std::stoul((*it)[2].str())]);
        ++count;
    }
    EXPECT_EQ(count, 4 * perThread);
}

TEST_F(LogFilesTest, AFolderThatCannotBeMadeLosesTheLineAndNothingElse)
{
    // A plain file takes the folder's name, so the folder cannot be created. Logging must then
    // return quietly and leave that file as it was.
    writeBytes(logs(), "a file where the folder should be");

    GapLogger gap(clock);
    gap.setDirectory(logs());
    gap.writeLine("lost");

    EXPECT_TRUE(logs().existsAsFile());
    EXPECT_EQ(readBytes(logs()), "a file where the folder should be");
}
// Lines never go through a link or into a pipe named like the newest log:
// the log goes on in a new file of its own.
TEST_F(LogFilesTest, ALinkOrPipeAsTheNewestLogIsLeftAlone)
{
    const auto outside = home.getChildFile("outside.txt");
    writeBytes(outside, "not a log\n");
    const auto missing = home.getChildFile("missing.txt");
    const auto newest = logs().getChildFile("log-2025-03-14-09-00-00.txt");
    // The link to nothing matters because writing through it would create its target. The pipe
    // matters because opening one for writing normally waits until somebody reads.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"link to a file", [&] { ASSERT_TRUE(outside.createSymbolicLink(newest, true)); }},
        {"link to nothing", [&] { ASSERT_TRUE(missing.createSymbolicLink(newest, true)); }},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(newest.getFullPathName().toRawUTF8(), 0600), 0); }},
    };
    for (const auto& [what, plant] : cases)
    {
        SCOPED_TRACE(what);
        // The round before moved the clock on by a second, and the expected name of the new file
        // depends on it.
        setWallMillis(utcMillis(2025, 3, 14, 7, 26, 53, 589));
        logs().deleteRecursively();
        ASSERT_TRUE(logs().createDirectory().wasOk());
        plant();

        LogFileWriter logger(clock);
        logger.setDirectory(logs());
        logger.writeLine("a line");
        EXPECT_EQ(logger.getCurrentFile(), newFile("log-"));
        EXPECT_TRUE(juce::String(readBytes(newFile("log-"))).endsWith("] a line\r\n"));
        EXPECT_EQ(readBytes(outside), "not a log\n");
        EXPECT_FALSE(missing.exists());

        // Planted after the file was chosen.
        ASSERT_TRUE(newFile("log-").deleteFile());
        ASSERT_TRUE(outside.createSymbolicLink(newFile("log-"), true));
        // The name for the current second is now taken by the link, so the log needs the next
        // second to get a free name.
        clock.advance(std::chrono::seconds(1));
        logger.writeLine("next");
        EXPECT_EQ(readBytes(outside), "not a log\n");
        EXPECT_TRUE(juce::String(readBytes(logs().getChildFile("log-2025-03-14-09-26-54.txt"))).endsWith("] next\r\n"));
    }
}

TEST_F(LogFilesTest, ALongDeviceTextIsWrittenWholeWithCrLfLines)
{
    // 64 KB of lines, some ending in CR LF already, with multi-byte characters
    // next to the line feeds.
    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < 1024; ++i)
    {
        lines.push_back(std::to_string(i) + " \xc3\xa4" + std::string(50, 'x') + "\xe2\x82\xac");
        text += lines.back() + (i % 3 == 1 ? "\r\n" : "\n");
    }

    GapLogger gap(clock);
    gap.setDirectory(logs());
    gap.writeLine(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));

    std::string expected = "[ " + std::string(time) + " ] ======= GAP LOGGER INITIALIZED ======\r\n";
    expected += "[ " + std::string(time) + " ] ";
    for (const auto& line : lines)
        expected += line + "\r\n";
    EXPECT_EQ(readBytes(newFile("gap-log-")), expected);
}
} // namespace
