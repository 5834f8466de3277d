/*
 * Gives file tests a private home and helpers for bytes, times and folder permissions. SetUp
 * points HOME, the XDG folders and TZ into a known state, which is shared by the whole process,
 * and TearDown deletes the folder but leaves the variables set. Tests that change the zone or home
 * therefore rely on the next SetUp to put them right.
 */
#include "TestEnvironment.h"

#include <cstdlib>
#include <ctime>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

void FilesTest::SetUp()
{
    // createTempFile only picks an unused name; the folder itself is made in the next step.
    home = juce::File::createTempFile("home");
    ASSERT_TRUE(home.createDirectory().wasOk());
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv("XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    setTimeZone(plusTwoZone);
}

void FilesTest::TearDown() { home.deleteRecursively(); }

void FilesTest::setTimeZone(const char* posixZone)
{
    ::setenv("TZ", posixZone, 1);
    ::tzset();
}

void FilesTest::writeBytes(const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    // JUCE opens an existing file positioned at its end, so without the rewind and truncation the
    // new bytes would follow the old ones.
    out.setPosition(0);
    out.truncate();
    ASSERT_TRUE(out.write(bytes.data(), bytes.size()));
}

std::string FilesTest::readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    // A file that cannot be read gives the same empty string as an empty file.
    if (!file.loadFileAsData(block))
        return {};
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

juce::int64 FilesTest::utcMillis(int year, int month, int day, int hours, int minutes, int seconds, int millis)
{
    // juce::Time counts months from 0, and the final false makes it read the fields as UTC, not
    // local time.
    return juce::Time(year, month - 1, day, hours, minutes, seconds, millis, false).toMilliseconds();
}

void FilesTest::setWallMillis(juce::int64 millis)
{
    clock.setWallTime(norvik::Clock::WallTime(std::chrono::milliseconds(millis)));
}

std::vector<juce::File> FilesTest::temporaryFilesBeside(const juce::File& file)
{
    std::vector<juce::File> found;
    for (const auto& f : file.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false,
                                                                  file.getFileName() + ".*tmp*"))
        found.push_back(f);
    return found;
}

bool FilesTest::runWithReadOnlyFolder(const juce::File& folder, const std::function<void()>& body)
{
    const auto path = folder.getFullPathName().toRawUTF8();
    struct stat before
    {
    };
    if (::stat(path, &before) != 0 || ::chmod(path, 0555) != 0)
        return false;

    bool ran = false;
    if (::geteuid() != 0)
    {
        body();
        ran = true;
    }
    else
    {
        // Root writes anywhere; a thread whose file-system user is "nobody"
        // loses that right, for its own calls only.
        std::thread(
            [&]
            {
                constexpr uid_t nobody = 65534;
                ::setfsuid(nobody);
                // setfsuid reports no error, just the previous id. Passing -1 changes nothing and
                // so reveals whether the switch took effect.
                if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != nobody)
                    return;
                body();
                ran = true;
            })
            .join();
    }

    ::chmod(path, before.st_mode & 07777);
    // Still false if the thread could not change its file-system user and skipped body.
    return ran;
}
