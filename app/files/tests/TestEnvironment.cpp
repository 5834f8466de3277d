#include "TestEnvironment.h"

#include <cstdlib>
#include <ctime>

void FilesTest::SetUp()
{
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
    out.setPosition(0);
    out.truncate();
    ASSERT_TRUE(out.write(bytes.data(), bytes.size()));
}

std::string FilesTest::readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return {};
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}
