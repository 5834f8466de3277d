/*
 * Runs the store against a real file below a temporary path, with a hand-moved clock and a fixed
 * time zone so that written bytes and timestamps can be compared exactly. Helpers build records
 * and units from version texts, and the raw file is read back to check its layout. Since a new
 * store starts empty, several tests use a second one on the same file to prove what was saved. The
 * rest covers damaged files, the finish check, use from two threads and which files are kept
 * aside.
 */
#include "update/firmware/FWUpdateProcessStore.h"

#include "clock/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace
{
using norvik::kalvostar::DeviceInfoRecord;
using norvik::kalvostar::DeviceVersionRecord;

DeviceVersionRecord version(const std::string& text)
{
    DeviceVersionRecord v;
    norvik::kalvostar::parseDeviceVersion(v, text);
    return v;
}

// The first text has quoted numbers and six items, the second the form the container check builds;
// they differ in API patch, 11 against 12, and in release, v1.1 against v2.4.
const std::string oldHeadphones = "[\"NVH\",\"1\",\"1\",\"11\",\"v1.1\",\"1.1.11\"]";
const std::string newHeadphones = "[\"k40\",1,1,12,\"v2.4\"]";

class FWUpdateProcessStoreTest : public ::testing::Test
{
protected:
    // In a POSIX TZ text the sign is reversed, so XST-2 lies two hours ahead of UTC; tzset makes
    // the C library take the change.
    void SetUp() override
    {
        // A fixed zone without daylight saving: UTC+2.
        ::setenv("TZ", "XST-2", 1);
        ::tzset();
        temporary.getFile().createDirectory();
        // 2025-03-14T07:26:53.589Z
        clock.setWallTime(norvik::Clock::WallTime(std::chrono::milliseconds(1741937213589)));
    }

    void TearDown() override
    {
        ::unsetenv("TZ");
        ::tzset();
    }

    // The two folders below the temporary one don't exist at first; saving creates them.
    juce::File file() const { return temporary.getFile().getChildFile("NORVIK/HEADPHONES/FWUpdateProcess.json"); }

    std::string bytes() const
    {
        juce::MemoryBlock block;
        file().loadFileAsData(block);
        return block.toString().toStdString();
    }

    static FWUpdateProcessRecord record(const juce::String& id, int type, const std::string& oldText,
                                        const std::string& newText)
    {
        FWUpdateProcessRecord r;
        r.id = id;
        r.deviceType = type;
        r.oldVersion = version(oldText);
        r.newVersion = version(newText);
        return r;
    }

    static DeviceInfoRecord unit(const std::string& address, const std::string& versionText)
    {
        DeviceInfoRecord info;
        info.bleAddress = address;
        info.version = version(versionText);
        return info;
    }

    const juce::TemporaryFile temporary;
    // Stores hold a reference to this clock; as a fixture member it outlives those made in a test
    // body.
    norvik::testing::ManualClock clock;
};

TEST_F(FWUpdateProcessStoreTest, WritesTheRecordsInKeyOrderWithTheirFiveTexts)
{
    FWUpdateProcessStore store(file(), clock);
    store.addProcess(
        record("0E:BB:00:00:00:02", 2, "[\"NVTX\",\"2\",\"0\",\"1\",\"v2.0\",\"2.0.1\"]", "[\"kusb\",2,0,3,\"v5.1\"]"));
    // 53.589 plus 1.411 seconds is 55.000, so the two stamps differ and the zero milliseconds must
    // still be written out.
    clock.advance(std::chrono::milliseconds(1411));
    store.addProcess(record("0E:AA:00:00:00:01", 0, oldHeadphones, newHeadphones));

    // The record added last comes first because its id sorts lower. Quotes inside the version
    // texts are escaped once for JSON and again for C++.
    EXPECT_EQ(bytes(),
              "{\r\n"
              "  \"fwu_processes\": [\r\n"
              "    {\r\n"
              "      \"dev_type\": \"NVH\",\r\n"
              "      \"id\": \"0E:AA:00:00:00:01\",\r\n"
              "      \"new_fw_ver\": \"[\\\"k40\\\",1,1,12,\\\"v2.4\\\"]\",\r\n"
              "      \"old_fw_ver\": \"[\\\"NVH\\\",\\\"1\\\",\\\"1\\\",\\\"11\\\",\\\"v1.1\\\",\\\"1.1.11\\\"]\",\r\n"
              "      \"timestamp\": \"2025-03-14T09:26:55.000+02:00\"\r\n"
              "    },\r\n"
              "    {\r\n"
              "      \"dev_type\": \"NV TX\",\r\n"
              "      \"id\": \"0E:BB:00:00:00:02\",\r\n"
              "      \"new_fw_ver\": \"[\\\"kusb\\\",2,0,3,\\\"v5.1\\\"]\",\r\n"
              "      \"old_fw_ver\": \"[\\\"NVTX\\\",\\\"2\\\",\\\"0\\\",\\\"1\\\",\\\"v2.0\\\",\\\"2.0.1\\\"]\",\r\n"
              "      \"timestamp\": \"2025-03-14T09:26:53.589+02:00\"\r\n"
              "    }\r\n"
              "  ]\r\n"
              "}");
}

TEST_F(FWUpdateProcessStoreTest, ReadsBackWhatItWrote)
{
    FWUpdateProcessStore store(file(), clock);
    store.addProcess(record("0E:AA:00:00:00:01", 0, oldHeadphones, newHeadphones));
    store.addProcess(record("X", 1, "", ""));

    FWUpdateProcessStore again(file(), clock);
    ASSERT_TRUE(again.load().wasOk());
    ASSERT_EQ(again.getProcesses().size(), 2u);
    // getProcesses returns a copy, so it needs a name for the reference below to stay valid.
    const auto processes = again.getProcesses();
    const auto& r = processes.at("0E:AA:00:00:00:01");
    EXPECT_EQ(r.deviceType, 0);
    EXPECT_EQ(r.oldVersion.text, oldHeadphones);
    EXPECT_EQ(r.newVersion.text, newHeadphones);
    // Only the version text is stored; these numbers show that loading parses it again.
    EXPECT_EQ(r.newVersion.apiPatch, 12);
    EXPECT_EQ(r.newVersion.fwMajor, 2);
    EXPECT_EQ(r.timestamp, 1741937213589);
    EXPECT_EQ(again.getProcesses().at("X").deviceType, 1);
}

TEST_F(FWUpdateProcessStoreTest, EmptyIdIsNotStoredButSaved)
{
    FWUpdateProcessStore store(file(), clock);
    store.addProcess(record("", 0, oldHeadphones, newHeadphones));
    EXPECT_TRUE(store.getProcesses().empty());
    EXPECT_EQ(bytes(), "{\r\n  \"fwu_processes\": []\r\n}");
}

TEST_F(FWUpdateProcessStoreTest, RemovingAnUnknownIdDoesNotRewriteTheFile)
{
    FWUpdateProcessStore store(file(), clock);
    store.addProcess(record("A", 0, oldHeadphones, newHeadphones));
    // With the file gone, a save would show by making it again.
    ASSERT_TRUE(file().deleteFile());
    store.removeProcess("B");
    EXPECT_FALSE(file().exists());
    // The record is still in memory, as removing doesn't reload, so this erases it and writes the
    // file.
    store.removeProcess("A");
    EXPECT_EQ(bytes(), "{\r\n  \"fwu_processes\": []\r\n}");
}

TEST_F(FWUpdateProcessStoreTest, LoadingKeepsTheRecordsWhenTheFileIsMissingOrBroken)
{
    FWUpdateProcessStore store(file(), clock);
    store.addProcess(record("A", 0, oldHeadphones, newHeadphones));
    ASSERT_TRUE(file().deleteFile());
    EXPECT_EQ(store.load().getErrorMessage(), "File not found");
    EXPECT_EQ(store.getProcesses().size(), 1u);

    // The unclosed array fails to parse, and load returns before it clears the map.
    file().replaceWithText("{\"fwu_processes\": [");
    EXPECT_TRUE(store.load().failed());
    EXPECT_EQ(store.getProcesses().size(), 1u);
}

// Loading is more lenient than the soundness check, which would refuse this file for its repeated
// id, the NVX name and the bare 7.
TEST_F(FWUpdateProcessStoreTest, ReadsHandWrittenFiles)
{
    file().getParentDirectory().createDirectory();
    file().replaceWithText(R"({"fwu_processes": [
        {"dev_type": "NVH", "id": "A", "new_fw_ver": "[\"k40\",1,1,11,\"v1.0\"]", "timestamp": "2025-03-14T09:26:53.589+02:00"},
        {"dev_type": "NVX", "id": "A", "new_fw_ver": "[\"k40\",1,1,12,\"v2.0\"]", "timestamp": "2025-03-14T07:26:53.589Z"},
        {"dev_type": "NV TX", "id": "B", "timestamp": "2025-03-14T03:26:53.589-04:00"},
        7
    ]})");
    FWUpdateProcessStore store(file(), clock);
    ASSERT_TRUE(store.load().wasOk());
    const auto& processes = store.getProcesses();
    // Four elements make three records: both A entries share one key, B has its own and the 7
    // lands under the empty id.
    ASSERT_EQ(processes.size(), 3u);
    // The later object of the same id wins.
    EXPECT_EQ(processes.at("A").deviceType, 3);
    EXPECT_EQ(processes.at("A").newVersion.apiPatch, 12);
    // Every offset names the same instant.
    EXPECT_EQ(processes.at("A").timestamp, 1741937213589);
    EXPECT_EQ(processes.at("B").timestamp, 1741937213589);
    EXPECT_EQ(processes.at("B").newVersion.text, "");
    // An element that is no object counts as a record of empty texts.
    EXPECT_EQ(processes.at("").deviceType, 3);
}

TEST_F(FWUpdateProcessStoreTest, UpdateFinishedOnceTheUnitRunsTheNewVersion)
{
    FWUpdateProcessStore store(file(), clock);
    // The target is API 1.1.12 with release 2.4, and each check reloads the file, so the record
    // must last there too, not just in memory.
    store.addProcess(record("0E:AA:00:00:00:01", 0, oldHeadphones, newHeadphones));

    // Another unit: no record, nothing unfinished.
    EXPECT_TRUE(store.checkUpdateFinished(unit("0E:CC:00:00:00:09", oldHeadphones)));
    // Still the old version: the record stays.
    EXPECT_FALSE(store.checkUpdateFinished(unit("0E:AA:00:00:00:01", oldHeadphones)));
    // The firmware release differs while the API matches: not finished.
    EXPECT_FALSE(
        store.checkUpdateFinished(unit("0E:AA:00:00:00:01", "[\"NVH\",\"1\",\"1\",\"12\",\"v2.3\",\"1.1.12\"]")));
    EXPECT_EQ(store.getProcesses().size(), 1u);

    // Numbers 0 to 5 match (the target version differs and does not count).
    EXPECT_TRUE(
        store.checkUpdateFinished(unit("0E:AA:00:00:00:01", "[\"NVH\",\"1\",\"1\",\"12\",\"v2.4-rc1\",\"9.9.9\"]")));
    EXPECT_TRUE(store.getProcesses().empty());
    // The removal must reach the file, or the next reload would bring the record back.
    EXPECT_EQ(bytes(), "{\r\n  \"fwu_processes\": []\r\n}");
}

TEST_F(FWUpdateProcessStoreTest, CheckReadsRecordsWrittenByAnotherStore)
{
    FWUpdateProcessStore writer(file(), clock);
    writer.addProcess(record("A", 0, oldHeadphones, newHeadphones));
    FWUpdateProcessStore reader(file(), clock);
    // The reader was never loaded by hand; without the reload inside the check it would find no
    // record and answer true.
    EXPECT_FALSE(reader.checkUpdateFinished(unit("A", oldHeadphones)));
}

// The main view asks from a unit's connect thread while the dialog adds and
// removes records on the message thread: no record is lost or torn.
TEST_F(FWUpdateProcessStoreTest, CheckFromAnotherThreadWhileRecordsChange)
{
    FWUpdateProcessStore store(file(), clock);
    std::atomic<bool> done{false};
    std::thread checker(
        [&]
        {
            // This unit has no record, so the checks remove nothing, but each reload replaces the
            // whole map. A record added but not yet saved would be lost then if adding and saving
            // were not under one lock.
            while (!done)
                store.checkUpdateFinished(unit("0E:CC:00:00:00:09", oldHeadphones));
        });
    for (int i = 0; i < 50; ++i)
    {
        store.addProcess(record("A" + juce::String(i), 0, oldHeadphones, newHeadphones));
        // Each odd step removes the even record before it, so 50 added less 25 removed leaves the
        // 25 odd ones.
        if (i % 2 == 1)
            store.removeProcess("A" + juce::String(i - 1));
    }
    done = true;
    checker.join();
    EXPECT_EQ(store.getProcesses().size(), 25u);
    FWUpdateProcessStore reader(file(), clock);
    ASSERT_TRUE(reader.load().wasOk());
    EXPECT_EQ(reader.getProcesses().size(), 25u);
}

// The file was once replaced whatever it held, as long as it parsed.
TEST_F(FWUpdateProcessStoreTest, AFileThatCouldNotBeReadBackIsKeptAsideOnSave)
{
    // The versions n and o need only be strings, as the rules don't parse them.
    const std::string soundRecord = R"({"dev_type": "NVH", "id": "A", "new_fw_ver": "n", "old_fw_ver": "o", )"
                                    R"("timestamp": "2025-03-14T09:26:53.589+02:00"})";
    struct Case
    {
        const char* what;
        std::string content;
        bool keptAside;
    };
    const Case cases[] = {
        {"records not in an array", R"({"fwu_processes":5})", true},
        {"another program's file", R"({"window": {"x": 10, "y": 20}})", true},
        {"extra member", R"({"fwu_processes": [], "version": 2})", true},
        {"array root", "[]", true},
        {"unknown record member", R"({"fwu_processes": [{"id": "A", "note": "x"}]})", true},
        {"unknown device type name", R"({"fwu_processes": [{"dev_type": "NVX", "id": "A"}]})", true},
        {"unreadable time", R"({"fwu_processes": [{"id": "A", "timestamp": "soon"}]})", true},
        {"id twice", R"({"fwu_processes": [{"id": "A"}, {"id": "A"}]})", true},
        {"record that is no object", R"({"fwu_processes": [7]})", true},
        {"not JSON", R"({"fwu_processes": [)", true},
        {"sound file", R"({"fwu_processes": [)" + soundRecord + "]}", false},
        {"unknown device type as written", R"({"fwu_processes": [{"dev_type": "Unknown", "id": "B"}]})", false},
        {"blank", " \r\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto folder = file().getParentDirectory();
        // Files kept aside by the case before would spoil the count below.
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory().wasOk());
        ASSERT_TRUE(file().replaceWithText(c.content));

        FWUpdateProcessStore store(file(), clock);
        store.load();
        // This save meets the old content and decides whether to keep it aside.
        store.addProcess(record("C", 2, oldHeadphones, newHeadphones));

        FWUpdateProcessStore reread(file(), clock);
        ASSERT_TRUE(reread.load().wasOk());
        EXPECT_EQ(reread.getProcesses().count("C"), 1u);

        const auto aside = folder.findChildFiles(juce::File::findFiles, false, "FWUpdateProcess.unreadable-*.json");
        ASSERT_EQ(aside.size(), c.keptAside ? 1 : 0);
        if (c.keptAside)
        {
            EXPECT_EQ(aside[0].loadFileAsString().toStdString(), c.content);
        }
    }
}
} // namespace
