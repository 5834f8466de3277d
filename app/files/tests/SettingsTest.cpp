/*
 * Checks how the settings handler finds, writes and reads its JSON file, byte for byte where the
 * format matters. The tests run in the temporary home that FilesTest sets up, plant file content
 * with writeBytes, let a handler load or save, and compare its four stored switches as one
 * Switches value. The later tests follow an unreadable file: loading it fails, the defaults stay,
 * and the next save moves its bytes to a file beside the new one.
 */
#include "TestEnvironment.h"

#include "files/KVPersistanceSettingsHandler.h"

#include <cstdlib>

namespace
{
class SettingsTest : public FilesTest
{
};

struct Switches
{
    bool tooltips, onboarding, autoCheck, usageData;
    bool operator==(const Switches&) const = default;
};

// The order must match the fields of Switches: tooltips, onboarding, automatic check, usage data.
// All four are bool, so the compiler would not notice a swap.
Switches switchesOf(const KVPersistanceSettingsHandler& s)
{
    return {s.tooltipsEnabled, s.onboardingShown, s.autoCheckForUpdates, s.sendUsageData};
}

// GoogleTest finds this overload by argument-dependent lookup and prints a failed comparison as
// four digits, such as {1010} for the constructor's values.
void PrintTo(const Switches& s, std::ostream* os)
{
    *os << "{" << s.tooltips << s.onboarding << s.autoCheck << s.usageData << "}";
}

TEST_F(SettingsTest, LivesInTheProgramFolderOfTheCurrentHome)
{
    EXPECT_EQ(getSettingsFilePath(), home.getChildFile(".config/NORVIK/HEADPHONES/Settings.json"));

    // The path has to follow the environment at the time of the call; a path cached by the first
    // call above would fail here.
    const auto otherHome = home.getChildFile("other");
    ::setenv("HOME", otherHome.getFullPathName().toRawUTF8(), 1);
    ::setenv("XDG_CONFIG_HOME", otherHome.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(getSettingsFilePath(), otherHome.getChildFile(".config/NORVIK/HEADPHONES/Settings.json"));
}

TEST_F(SettingsTest, SaveWritesTheGoldenFileCreatingItsFolders)
{
    KVPersistanceSettingsHandler settings;
    // Two levels up from Settings.json is the NORVIK folder. As it does not exist yet, the save
    // below has to create more than the file's direct parent.
    ASSERT_FALSE(getSettingsFilePath().getParentDirectory().getParentDirectory().exists());

    ASSERT_TRUE(settings.save().wasOk());
    EXPECT_EQ(readBytes(getSettingsFilePath()), "{\r\n"
                                                "  \"auto_check_for_updates\": true,\r\n"
                                                "  \"onboarding_shown\": false,\r\n"
                                                "  \"send_usagedata\": false,\r\n"
                                                "  \"tooltips_enabled\": true\r\n"
                                                "}");

    // Assigned without a save of its own, yet expected in the file below: the setters write out
    // all four switches, not just the one they change.
    settings.onboardingShown = true;
    // This switch has no key in either expected text, so changing it must leave no trace in the
    // file.
    settings.fwUpdateCheck = false;
    ASSERT_TRUE(settings.setSendUsageData(true).wasOk());
    ASSERT_TRUE(settings.setAutoCheckForUpdates(false).wasOk());
    EXPECT_EQ(readBytes(getSettingsFilePath()), "{\r\n"
                                                "  \"auto_check_for_updates\": false,\r\n"
                                                "  \"onboarding_shown\": true,\r\n"
                                                "  \"send_usagedata\": true,\r\n"
                                                "  \"tooltips_enabled\": true\r\n"
                                                "}");
}

TEST_F(SettingsTest, LoadTakesWhatTheFileHolds)
{
    // In the order of Switches: tooltips on, onboarding not shown, automatic check on, usage data
    // off. A load that finds no file or malformed JSON leaves these untouched.
    const Switches constructorValues{true, false, true, false};
    struct Case
    {
        const char* what;
        const char* content; // nullptr: no file
        Switches expected;
    };
    // Content that parses but lacks a key does not keep the constructor's value: tooltips fall
    // back to true and the other three to false, so an empty file turns the automatic check off.
    // Keys count at the root only, and other types are converted: 0 gives false, while "1" and
    // [true] give true.
    const Case cases[] = {
        {"no file", nullptr, constructorValues},
        {"syntax error", "{ \"tooltips_enabled\": false, ", constructorValues},
        {"not JSON at all", "tooltips_enabled=false", constructorValues},
        {"empty file", "", {true, false, false, false}},
        {"array root", "[]", {true, false, false, false}},
        {"switches inside an object member",
         "{\"Settings\": {\"auto_check_for_updates\": true, \"tooltips_enabled\": false}}",
         {true, false, false, false}},
        {"numbers and texts",
         "{\"tooltips_enabled\": 0, \"auto_check_for_updates\": \"1\"}",
         {false, false, true, false}},
        {"all four set",
         "{\"auto_check_for_updates\": false, \"onboarding_shown\": true, "
         "\"send_usagedata\": true, \"tooltips_enabled\": false}",
         {false, true, false, true}},
        {"odd value types",
         "{\"onboarding_shown\": [true], \"send_usagedata\": null, \"x\": {}}",
         {true, true, false, false}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Lets a case without a file stand anywhere in the table, whatever the round before it
        // wrote.
        getSettingsFilePath().deleteFile();
        if (c.content != nullptr)
            writeBytes(getSettingsFilePath(), c.content);

        KVPersistanceSettingsHandler settings;
        // Set to the opposite of what a reset would be noticed by: the check after the load shows
        // that reading the file leaves this switch alone.
        settings.fwUpdateCheck = false;
        settings.load();

        EXPECT_EQ(switchesOf(settings), c.expected);
        EXPECT_FALSE(settings.fwUpdateCheck);
    }
}

TEST_F(SettingsTest, ABrokenFileIsKeptAsideWhenItIsReplaced)
{
    const std::string broken = "{ \"tooltips_enabled\": false, ";
    writeBytes(getSettingsFilePath(), broken);

    KVPersistanceSettingsHandler settings;
    settings.load();
    ASSERT_TRUE(settings.setSendUsageData(true).wasOk());

    KVPersistanceSettingsHandler reread;
    ASSERT_TRUE(reread.load().wasOk());
    // The broken text said false for the tooltips, but true is stored: nothing is salvaged from a
    // file that fails to parse, and the save writes the defaults plus the one change.
    EXPECT_EQ(switchesOf(reread), (Switches{true, false, true, true}));

    const auto aside = getSettingsFilePath().getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                                                 "Settings.unreadable-*.json");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readBytes(aside[0]), broken);

    // Once the file is well-formed again, saving keeps nothing more aside.
    ASSERT_TRUE(reread.save().wasOk());
    // The two are Settings.json and the copy set aside earlier.
    EXPECT_EQ(getSettingsFilePath().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 2);
}

// Bytes in front of a sound file (a NUL, a UTF-32 byte-order mark) once made
// it read as blank, and the next save replaced it without a copy.
TEST_F(SettingsTest, AFileThatIsNoTextIsKeptAsideByteForByte)
{
    const std::string sound = "{\"auto_check_for_updates\": false, \"onboarding_shown\": true}";
    // The lengths are given explicitly because a string built from a plain literal would end at
    // its first NUL and lose the very bytes under test.
    const std::pair<const char*, std::string> cases[] = {
        {"NUL in front", std::string(1, '\0') + sound},
        {"UTF-32 byte-order mark", std::string("\xff\xfe\0\0", 4) + sound},
        {"number the parser misreads", "{\"tooltips_enabled\": --1}"},
    };
    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE(what);
        // Removes the whole folder, since a copy set aside by the previous case would break the
        // count of one below.
        getSettingsFilePath().getParentDirectory().deleteRecursively();
        writeBytes(getSettingsFilePath(), bytes);

        KVPersistanceSettingsHandler settings;
        EXPECT_TRUE(settings.load().failed());
        EXPECT_EQ(switchesOf(settings), (Switches{true, false, true, false})) << "the defaults stay";
        ASSERT_TRUE(settings.setSendUsageData(true).wasOk());

        const auto aside = getSettingsFilePath().getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                                                     "Settings.unreadable-*.json");
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readBytes(aside[0]), bytes);
    }
}
} // namespace
