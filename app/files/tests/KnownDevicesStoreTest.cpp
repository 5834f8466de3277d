/*
 * These tests drive the known-devices store through real files in a test home folder and compare
 * both its records and the exact bytes it writes. Most build a store in memory from small records,
 * save it, and read the file back with a second store, so that what was written is judged apart
 * from what the first store remembers. A clock held by the fixture supplies the last_seen stamps,
 * which makes whole records and file texts comparable. The time text functions are tested here as
 * well, because a time that cannot be read back would make the next save set the file aside.
 */
#include "TestEnvironment.h"

#include "files/KnownDevicesStore.h"
#include "files/NVJSONFileHandler.h"
#include "files/TimeText.h"

#include <limits>
#include <optional>
#include <thread>
#include <vector>

// Found by argument-dependent lookup, so it lives beside the record type.
void PrintTo(const KnownDeviceRecord& r, std::ostream* os)
{
    *os << "{" << r.win_bt_mac_addr << ", uuid " << r.mac_bt_uuid << ", " << r.name << ", " << r.serial << ", seen "
        << r.last_seen << ", connected " << r.last_connected << ", type " << r.device_type << ", auto "
        << r.auto_connect << "}";
}

namespace
{
// Makes a record whose name follows from the address: unit("A1") is named "unit A1". The serial
// and last_seen keep their defaults. The type defaults to 0 here, while a default record has type
// 3, so a 3 in an expectation shows that the value came from the default record and not from this
// helper.
KnownDeviceRecord unit(const char* address, const char* uuid = "", int type = 0, juce::int64 lastConnected = 0,
                       bool autoConnect = false)
{
    KnownDeviceRecord r;
    r.win_bt_mac_addr = address;
    r.mac_bt_uuid = uuid;
    r.name = juce::String("unit ") + address;
    r.device_type = type;
    r.last_connected = lastConnected;
    r.auto_connect = autoConnect;
    return r;
}

class KnownDevicesStoreTest : public FilesTest
{
protected:
    // The wall time is 07:26:53.589 UTC. The expected texts show it as 09:26:53.589+02:00, because
    // the tests run two hours ahead of UTC unless they set another zone.
    void SetUp() override
    {
        FilesTest::SetUp();
        setWallMillis(utcMillis(2025, 3, 14, 7, 26, 53, 589));
    }

    juce::File file() const { return getKnownDevicesFilePath(); }

    // Builds a store holding exactly these records (last_seen set by the clock).
    std::unique_ptr<KnownDevicesStore> storeWith(const std::vector<KnownDeviceRecord>& records)
    {
        auto store = std::make_unique<KnownDevicesStore>(getKnownDevicesFilePath(), clock);
        // Going through updateDevice means that a last_seen given by the test is overwritten, a
        // record with an empty address is dropped, and two records with one address end up as one.
        // Nothing is on disk yet; a test that needs the file must call save or another method that
        // writes.
        for (const auto& r : records)
            store->updateDevice(r);
        return store;
    }

    // Lists the unsound files that a save has moved out of the way. Only the store's own folder is
    // searched, not its subfolders.
    std::vector<juce::File> asideFiles() const
    {
        std::vector<juce::File> found;
        for (const auto& f :
             file().getParentDirectory().findChildFiles(juce::File::findFiles, false, "KnownDevices.unreadable-*.json"))
            found.push_back(f);
        return found;
    }
};

TEST_F(KnownDevicesStoreTest, LivesBesideTheSettingsFile)
{
    EXPECT_EQ(file(), home.getChildFile(".config/NORVIK/HEADPHONES/KnownDevices.json"));
}

// Pins the file format byte for byte: CR LF line ends, none after the last brace, members in
// alphabetical order and quotes in names escaped. Records come out in key order, so the
// transmitter ending in 01 precedes the headphones ending in 02 although it was added second. A
// last_connected of 0 is still written as a time, which is 02:00 on 1 January 1970 in this zone.
TEST_F(KnownDevicesStoreTest, SaveWritesTheGoldenFile)
{
    KnownDeviceRecord headphones = unit("AA:BB:CC:00:00:02", "{0000-2}", 0, utcMillis(2025, 1, 2, 10, 0, 0, 5));
    headphones.name = "NVH \"studio\"";
    headphones.serial = "S2";
    KnownDeviceRecord transmitter = unit("AA:BB:CC:00:00:01", "", 2, 0, true);
    transmitter.name = "NV TX";
    transmitter.serial = "T1";

    auto store = storeWith({headphones, transmitter});
    ASSERT_TRUE(store->save().wasOk());

    EXPECT_EQ(readBytes(file()), "{\r\n"
                                 "  \"known_devices\": [\r\n"
                                 "    {\r\n"
                                 "      \"auto_connect\": true,\r\n"
                                 "      \"device_type\": 2,\r\n"
                                 "      \"last_connected\": \"1970-01-01T02:00:00.000+02:00\",\r\n"
                                 "      \"last_seen\": \"2025-03-14T09:26:53.589+02:00\",\r\n"
                                 "      \"mac_bt_uuid\": \"\",\r\n"
                                 "      \"name\": \"NV TX\",\r\n"
                                 "      \"serial\": \"T1\",\r\n"
                                 "      \"win_bt_mac_addr\": \"AA:BB:CC:00:00:01\"\r\n"
                                 "    },\r\n"
                                 "    {\r\n"
                                 "      \"auto_connect\": false,\r\n"
                                 "      \"device_type\": 0,\r\n"
                                 "      \"last_connected\": \"2025-01-02T12:00:00.005+02:00\",\r\n"
                                 "      \"last_seen\": \"2025-03-14T09:26:53.589+02:00\",\r\n"
                                 "      \"mac_bt_uuid\": \"{0000-2}\",\r\n"
                                 "      \"name\": \"NVH \\\"studio\\\"\",\r\n"
                                 "      \"serial\": \"S2\",\r\n"
                                 "      \"win_bt_mac_addr\": \"AA:BB:CC:00:00:02\"\r\n"
                                 "    }\r\n"
                                 "  ]\r\n"
                                 "}");

    // A store made without arguments uses the standard path and so finds the same file. Comparing
    // whole records also proves that the times survive to the millisecond.
    KnownDevicesStore reread;
    ASSERT_TRUE(reread.load().wasOk());
    EXPECT_EQ(reread.getDevices(), store->getDevices());
}

// Checks reading and writing against fixed texts. Zone strings follow the POSIX rule, where a
// positive number lies west of UTC: YST3:30 is three and a half hours behind, so
// 06:30:00.250-03:30 is 10:00:00.250 UTC. A text without an offset is read as UTC whatever the
// local zone is.
TEST_F(KnownDevicesStoreTest, TimeTexts)
{
    struct Case
    {
        const char* zone;
        const char* text;
        juce::int64 millis;
        bool writtenSo; // millis is also written as text
        // Unreadable text also converts to 0, which is the epoch as well, so the number alone
        // cannot tell the two apart. This flag is what isTimeText must answer.
        bool readable = true;
    };
    // The offset text carries whole minutes only. For LMT-0:19:32 the local time is therefore
    // written with +00:19 and the 32 seconds are left out of both parts: 00:19:00 minus 19 minutes
    // gives 0 again. With HALF0:30 the hour part of the offset is zero, so the minus sign has to
    // come from the minutes.
    const Case cases[] = {
        {plusTwoZone, "2025-03-14T10:00:00.000+02:00", utcMillis(2025, 3, 14, 8, 0, 0, 0), true},
        {plusTwoZone, "2025-03-14T10:00:00.000Z", utcMillis(2025, 3, 14, 10, 0, 0, 0), false},
        {plusTwoZone, "2025-03-14T10:00:00.000", utcMillis(2025, 3, 14, 10, 0, 0, 0), false},
        {plusTwoZone, "1970-01-01T02:00:00.000+02:00", 0, true},
        {"UTC0", "1970-01-01T00:00:00.000Z", 0, true},
        {"UTC0", "2025-07-01T23:59:59.999Z", utcMillis(2025, 7, 1, 23, 59, 59, 999), true},
        {"YST3:30", "2025-03-14T06:30:00.250-03:30", utcMillis(2025, 3, 14, 10, 0, 0, 250), true},
        {"UTC0", "1969-12-31T21:00:00.000-03:00", 0, false},
        // Before 1970, and offsets JUCE's own writer gets wrong.
        {"UTC0", "1969-12-31T23:59:59.999Z", -1, true},
        {"YST3:30", "1969-12-31T20:29:59.000-03:30", -1000, true},
        {plusTwoZone, "1960-01-01T02:00:00.000+02:00", utcMillis(1960, 1, 1, 0, 0, 0, 0), true},
        {"UTC0", "0001-01-02T00:00:00.000Z", utcMillis(1, 1, 2, 0, 0, 0, 0), true},
        {"HALF0:30", "1969-12-31T23:30:00.000-00:30", 0, true},
        // Local mean time of old zone rules: an offset with seconds.
        {"LMT-0:19:32", "1970-01-01T00:19:00.000+00:19", 0, true},
        {"UTC0", "1970-01-01", 0, false},
        {"UTC0", "yesterday", 0, false, false},
        {"UTC0", "", 0, false, false},
        {"UTC0", "1970", 0, false, false},
        {"UTC0", "1970-01-01T00:00:00.000 UTC", 0, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The zone must be set before the conversions, since toTimeText writes local time. Reading
        // depends on the text alone.
        setTimeZone(c.zone);
        EXPECT_EQ(norvik::files::fromTimeText(c.text), c.millis);
        EXPECT_EQ(norvik::files::isTimeText(c.text), c.readable);
        if (c.writtenSo)
        {
            EXPECT_EQ(norvik::files::toTimeText(c.millis), juce::String(c.text));
        }
    }
}

// A round trip through every pairing of these zones and times, for values where the exact text
// matters less than getting the same millisecond back.
TEST_F(KnownDevicesStoreTest, EveryTimeIsWrittenAsTextThatReadsBack)
{
    const char* zones[] = {"UTC0", plusTwoZone, "YST3:30", "HALF0:30", "LMT-0:19:32", "CET-1CEST,M3.5.0,M10.5.0/3"};
    // The negative values lie on both sides of a second and of a day, where division that rounds
    // towards zero would go wrong: -1 has to become 23:59:59.999 of the day before, and -1001
    // belongs to the second before -1000. The two October times both read 02:30 in CET, so only
    // the offsets, +02:00 and then +01:00, keep them apart.
    const juce::int64 times[] = {
        utcMillis(1, 1, 2, 0, 0, 0, 0),
        utcMillis(1900, 1, 1, 0, 0, 0, 0) - 1,
        -86400001,
        -1001,
        -1000,
        -999,
        -1,
        0,
        1,
        999,
        utcMillis(2024, 3, 31, 1, 0, 0, 0) - 1, // the last of winter time in CET
        utcMillis(2024, 10, 27, 0, 30, 0, 0),   // the first of the two 02:30 in CET
        utcMillis(2024, 10, 27, 1, 30, 0, 0),   // and the second
        utcMillis(9998, 12, 30, 23, 59, 59, 999),
    };
    for (const auto* zone : zones)
    {
        setTimeZone(zone);
        for (const auto millis : times)
        {
            const auto text = norvik::files::toTimeText(millis);
            EXPECT_EQ(norvik::files::fromTimeText(text), millis) << zone << " " << text;
            EXPECT_TRUE(norvik::files::isTimeText(text)) << zone << " " << text;
        }
    }

    // Times no calendar text of four-digit years carries: the nearest that does.
    setTimeZone("UTC0");
    // Extreme values are clamped rather than overflowing. The limits lie a day inside the years 1
    // and 9999, so shifting them by a zone offset of less than a day still leaves a four-digit
    // year.
    EXPECT_EQ(norvik::files::toTimeText(std::numeric_limits<juce::int64>::min()), "0001-01-02T00:00:00.000Z");
    EXPECT_EQ(norvik::files::toTimeText(std::numeric_limits<juce::int64>::max()), "9999-12-30T23:59:59.999Z");
}

// A time before the epoch must not make the file count as unsound, or the next save would set the
// file aside and start another.
TEST_F(KnownDevicesStoreTest, TimesBefore1970KeepTheFileSound)
{
    // A clock set back, and a hand-edited time.
    setWallMillis(utcMillis(1960, 1, 1, 0, 0, 0, 0));
    auto store = storeWith({unit("A1", "", 0, -1)});
    ASSERT_TRUE(store->save().wasOk());
    // One millisecond before the epoch is 23:59:59.999 UTC on 31 December 1969, which two hours
    // further east is already 1 January 1970, 01:59:59.999.
    EXPECT_TRUE(juce::String(readBytes(file())).contains("\"last_connected\": \"1970-01-01T01:59:59.999+02:00\""));
    EXPECT_TRUE(juce::String(readBytes(file())).contains("\"last_seen\": \"1960-01-01T02:00:00.000+02:00\""));

    KnownDevicesStore reread(getKnownDevicesFilePath(), clock);
    ASSERT_TRUE(reread.load().wasOk());
    EXPECT_EQ(reread.getDevices(), store->getDevices());

    // An unsound file is moved only when the store saves after loading it, so the check for files
    // set aside needs this second update and save.
    reread.updateDevice(unit("A2"));
    ASSERT_TRUE(reread.save().wasOk());
    EXPECT_TRUE(asideFiles().empty()) << "the file was read back in full, so nothing is set aside";
}

// Loading is lenient at two levels. A file that cannot be parsed, is too large or has the wrong
// outer shape gives no records at all. Inside a readable list, each bad member falls back to its
// default while the rest of the record is kept.
TEST_F(KnownDevicesStoreTest, LoadTakesWhatIsSoundInTheFile)
{
    // The "all members" case writes this one instant in two ways, as 10:00 with +02:00 and as
    // 08:00 with Z, and both must load as the same number.
    const auto later = utcMillis(2025, 3, 14, 8, 0, 0, 0);
    KnownDeviceRecord full;
    full.name = "N";
    full.mac_bt_uuid = "U";
    full.win_bt_mac_addr = "A1";
    full.serial = "S";
    full.last_seen = later;
    full.last_connected = later;
    full.device_type = 2;
    full.auto_connect = true;

    // What remains of a record when only its address can be used. The cases with missing, mistyped
    // and out-of-range members all come down to it.
    KnownDeviceRecord onlyKey;
    onlyKey.win_bt_mac_addr = "A1";

    struct Case
    {
        const char* what;
        // The optional keeps a file that does not exist apart from one that exists and is empty.
        std::optional<std::string> content; // none: no file
        std::vector<KnownDeviceRecord> expected;
    };
    // The oversized case is valid JSON followed by as many spaces as the bound allows bytes, so
    // only its length can be the reason for refusing it. An element that is not an object still
    // yields a default record, stored under the empty key.
    const Case cases[] = {
        {"no file", std::nullopt, {}},
        {"not JSON", "known_devices: none", {}},
        {"nested too deeply behind a minus", "{\"known_devices\": [-\"," + std::string(200000, '['), {}},
        {"a million-digit device type",
         "{\"known_devices\": [{\"device_type\": " + std::string(1000000, '9') + ", \"win_bt_mac_addr\": \"A1\"}]}",
         {}},
        {"larger than the bound",
         "{\"known_devices\": [{\"win_bt_mac_addr\": \"A1\"}]}" +
             std::string(static_cast<size_t>(NVJSONFileHandler::maxFileBytes), ' '),
         {}},
        {"blank", "", {}},
        {"array root", "[{\"win_bt_mac_addr\": \"A1\"}]", {}},
        {"records not in an array", "{\"known_devices\": {\"win_bt_mac_addr\": \"A1\"}}", {}},
        {"empty list", "{\"known_devices\": []}", {}},
        {"all members",
         "{\"known_devices\": [{\"auto_connect\": true, \"device_type\": 2, "
         "\"last_connected\": \"2025-03-14T10:00:00.000+02:00\", \"last_seen\": \"2025-03-14T08:00:00.000Z\", "
         "\"mac_bt_uuid\": \"U\", \"name\": \"N\", \"serial\": \"S\", \"win_bt_mac_addr\": \"A1\"}]}",
         {full}},
        {"missing members", "{\"known_devices\": [{\"win_bt_mac_addr\": \"A1\"}]}", {onlyKey}},
        {"mistyped members",
         "{\"known_devices\": [{\"auto_connect\": 1, \"device_type\": \"2\", \"last_connected\": 5, "
         "\"last_seen\": \"soon\", \"mac_bt_uuid\": {}, \"name\": [\"N\"], \"serial\": null, "
         "\"win_bt_mac_addr\": \"A1\"}]}",
         {onlyKey}},
        {"device type out of range",
         "{\"known_devices\": [{\"device_type\": 1e300, \"win_bt_mac_addr\": \"A1\"}]}",
         {onlyKey}},
        {"record that is not an object", "{\"known_devices\": [7]}", {KnownDeviceRecord{}}},
        {"same key twice, later wins",
         "{\"known_devices\": [{\"name\": \"first\", \"win_bt_mac_addr\": \"A1\"}, "
         "{\"name\": \"N\", \"serial\": \"S\", \"win_bt_mac_addr\": \"A1\"}]}",
         {[]
          {
              KnownDeviceRecord r;
              r.win_bt_mac_addr = "A1";
              r.name = "N";
              r.serial = "S";
              return r;
          }()}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The file of the round before has to go, or the "no file" case would load it.
        file().deleteFile();
        if (c.content)
            writeBytes(file(), *c.content);

        KnownDevicesStore store;
        // The result is not checked, because the cases differ in whether the file is readable and
        // only the records taken from it are compared.
        store.load();

        std::vector<KnownDeviceRecord> loaded;
        for (const auto& [key, record] : store.getDevices())
        {
            // The map key always has to repeat the record's own address, also for the junk
            // element, where both are empty.
            EXPECT_EQ(key, record.win_bt_mac_addr);
            loaded.push_back(record);
        }
        EXPECT_EQ(loaded, c.expected);

        // Loading again changes nothing.
        store.load();
        EXPECT_EQ(store.getDevices().size(), c.expected.size());
    }
}

// Loading adds and replaces but does not delete: a unit that is missing from the file stays in the
// store.
TEST_F(KnownDevicesStoreTest, LoadMergesAndNeverRemoves)
{
    auto store = storeWith({unit("A1"), unit("A2")});
    ASSERT_TRUE(store->save().wasOk());

    writeBytes(file(), "{\"known_devices\": [{\"name\": \"edited\", \"win_bt_mac_addr\": \"A2\"}]}");
    ASSERT_TRUE(store->load().wasOk());

    const auto devices = store->getDevices();
    ASSERT_EQ(devices.size(), 2u);
    // The clock has not moved, so a freshly built A1 has the same last_seen and the whole records
    // can be compared.
    EXPECT_EQ(devices.at("A1"), storeWith({unit("A1")})->getDevices().at("A1"));
    EXPECT_EQ(devices.at("A2").name, "edited");
    // A record from the file replaces the stored one as a whole. The edited text has no device
    // type, so A2 goes from 0 to the default 3 instead of keeping its old value.
    EXPECT_EQ(devices.at("A2").device_type, 3);
}

// The search first goes by uuid through the records and only then by address. A probe with uuid A
// and address X therefore finds Y, which holds that uuid, although X exists.
TEST_F(KnownDevicesStoreTest, FindDevice)
{
    // Z has no uuid on purpose. A probe without a uuid must skip the uuid pass, or the probe for
    // address X would match a record whose uuid is empty too.
    auto store = storeWith({unit("X", "B"), unit("Y", "A"), unit("Z", "")});
    // A record under the empty key only comes from a file element that is not an object.
    writeBytes(file(), "{\"known_devices\": [\"junk\"]}");
    store->load();

    struct Case
    {
        const char* what;
        const char* uuid;
        const char* address;
        const char* found; // address of the record found
        int foundType;
    };
    const Case cases[] = {
        {"uuid pass first", "A", "X", "Y", 0},
        {"unknown uuid falls back to the address", "C", "Z", "Z", 0},
        {"no uuid: address", "", "X", "X", 0},
        {"empty probe finds the empty key", "", "", "", 3},
        {"nothing matches: default record", "C", "W", "", 3},
        {"case matters", "", "x", "", 3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KnownDeviceRecord probe;
        probe.mac_bt_uuid = c.uuid;
        probe.win_bt_mac_addr = c.address;
        const auto found = store->findDevice(probe);
        EXPECT_EQ(found.win_bt_mac_addr, juce::String(c.found));
        EXPECT_EQ(found.device_type, c.foundType);
    }
}

// An update replaces the stored record except for two fields: auto_connect stays as it was stored,
// and last_seen comes from the clock. For an address not yet known, the given auto_connect is
// taken over, as A2 shows.
TEST_F(KnownDevicesStoreTest, UpdateDeviceKeepsTheStoredAutoConnectChoice)
{
    auto store = storeWith({unit("A1", "", 0, 0, false), unit("A2", "", 0, 0, true)});

    // Moving the clock makes the new stamp differ from the first one, so a last_seen left
    // unchanged would be noticed.
    clock.advance(std::chrono::seconds(1));
    KnownDeviceRecord seenAgain = unit("A1", "U1", 2, 77, true);
    seenAgain.last_seen = 5;
    store->updateDevice(seenAgain);
    // A uuid alone is not enough. Without an address there is no key, so this record is dropped
    // and the size stays at two.
    store->updateDevice(unit("", "U9"));

    const auto devices = store->getDevices();
    ASSERT_EQ(devices.size(), 2u);
    KnownDeviceRecord expected = seenAgain;
    expected.auto_connect = false;
    expected.last_seen = norvik::files::wallMillis(clock);
    EXPECT_EQ(devices.at("A1"), expected);
    EXPECT_TRUE(devices.at("A2").auto_connect);
}

// The call saves by itself, even for an unknown unit, so the outcome is read from the file by
// another store.
TEST_F(KnownDevicesStoreTest, SetAutoConnect)
{
    struct Case
    {
        const char* what;
        const char* id;
        // True gives the unit auto-connect and takes it from the others; false clears it for this
        // unit and leaves the others alone. An id that is not known changes no flag, not even with
        // true.
        bool exclusive;
        std::vector<bool> expected; // auto_connect of A1, A2, A3 afterwards
    };
    const Case cases[] = {
        {"exclusive choice", "A2", true, {false, true, false}},
        {"clearing one", "A3", false, {true, false, false}},
        {"unknown unit", "A9", true, {true, false, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // isAutoConnect reloads the file, so leftovers from the round before could get into this
        // store. Starting without a file also means that the successful load below proves this
        // round's write.
        file().deleteFile();
        auto store = storeWith({unit("A1", "", 0, 0, true), unit("A2"), unit("A3", "", 0, 0, true)});

        store->setAutoConnect(c.id, c.exclusive);

        KnownDevicesStore reread;
        ASSERT_TRUE(reread.load().wasOk()) << "the file is written in every case";
        std::vector<bool> flags;
        // The map runs in key order, so the flags arrive as A1, A2, A3, matching the expected
        // list.
        for (const auto& [key, record] : reread.getDevices())
            flags.push_back(record.auto_connect);
        EXPECT_EQ(flags, c.expected);
        EXPECT_EQ(store->isAutoConnect("A1"), c.expected[0]);
        EXPECT_FALSE(store->isAutoConnect("A9"));
    }
}

// Transmitters (type 2 here) are passed over however recent they are: T1 at 900 loses to H2 at
// 700. A time of zero or below counts as never connected. On equal times the first key stays, so
// H1 wins although it was added second.
TEST_F(KnownDevicesStoreTest, MostRecentRecordIsTheLastConnectedHeadphones)
{
    struct Case
    {
        const char* what;
        std::vector<KnownDeviceRecord> records;
        const char* expected;
    };
    const Case cases[] = {
        {"only transmitters", {unit("T1", "", 2, 500), unit("T2", "", 2, 900)}, ""},
        {"headphones never connected", {unit("H1", "", 0, 0), unit("H2", "", 0, -5)}, ""},
        {"latest headphones", {unit("H1", "", 0, 300), unit("H2", "", 0, 700), unit("T1", "", 2, 900)}, "H2"},
        {"equal times: first in key order", {unit("H2", "", 0, 700), unit("H1", "", 0, 700)}, "H1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto found = storeWith(c.records)->getMostRecentRecord();
        EXPECT_EQ(found.win_bt_mac_addr, juce::String(c.expected));
        if (found.win_bt_mac_addr.isEmpty())
        {
            // When no record qualifies, the answer is a complete default record and not just one
            // with an empty address.
            EXPECT_EQ(found, KnownDeviceRecord{});
        }
    }
}

TEST_F(KnownDevicesStoreTest, ResetLastConnectedAndClearAll)
{
    auto store = storeWith({unit("H1", "", 0, 300), unit("H2", "", 0, 700)});
    // No save follows, so the zeros read back below show that this call writes the file itself.
    store->resetLastConnected();

    KnownDevicesStore reread;
    reread.load();
    EXPECT_EQ(reread.getDevices().size(), 2u);
    for (const auto& [key, record] : reread.getDevices())
        EXPECT_EQ(record.last_connected, 0);

    EXPECT_TRUE(store->clearAll().wasOk());
    EXPECT_TRUE(store->getDevices().empty());
    EXPECT_FALSE(file().exists());

    EXPECT_TRUE(store->clearAll().wasOk()) << "a missing file counts as deleted";
    EXPECT_TRUE(store->getDevices().empty());
    EXPECT_FALSE(file().exists());
}

// Deleting must apply to a plain file only. Here the path of the JSON file is a folder, and
// clearing has to fail without touching what lies inside.
TEST_F(KnownDevicesStoreTest, ClearAllRemovesOnlyAFile)
{
    // A folder in the file's place, with something of the user's in it.
    const auto inside = file().getChildFile("photos/holiday.jpg");
    writeBytes(inside, "picture");
    auto store = storeWith({unit("A1")});

    const auto result = store->clearAll();

    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("is a folder")) << result.getErrorMessage();
    EXPECT_TRUE(store->getDevices().empty()) << "the store forgets its records all the same";
    EXPECT_EQ(readBytes(inside), "picture");
    EXPECT_FALSE(home.getChildFile(".local/share/Trash").exists()) << "nothing went to the recycle bin";

    // Saving must not replace the folder either. The message ends with the path and the system's
    // own text for the error.
    const auto saved = store->save();
    EXPECT_TRUE(saved.getErrorMessage().endsWith(file().getFullPathName() + ": Is a directory"))
        << saved.getErrorMessage();
    EXPECT_EQ(readBytes(inside), "picture");
}

TEST_F(KnownDevicesStoreTest, AReloadDoesNotUndoAnUnsavedUpdate)
{
    auto store = storeWith({unit("A1")});
    ASSERT_TRUE(store->save().wasOk());

    // The file still holds the name "unit A1". If a reload merged that over the newer record in
    // memory, the save after it would write the old name back and the change would be lost.
    KnownDeviceRecord renamed = unit("A1");
    renamed.name = "renamed";
    store->updateDevice(renamed);
    store->isAutoConnect("A1"); // reloads the older file
    ASSERT_TRUE(store->save().wasOk());

    KnownDevicesStore reread;
    reread.load();
    EXPECT_EQ(reread.findDevice(unit("A1")).name, "renamed");
}

// Three threads each update and save a unit of their own, while a fourth keeps resetting and
// reloading. If a save could write an older state over a newer one, or a reload bring back an
// older record, a final serial below 40 would show it.
TEST_F(KnownDevicesStoreTest, UpdatesFromManyThreadsAllReachTheFile)
{
    KnownDevicesStore store;
    constexpr int rounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&store, t]
            {
                for (int i = 1; i <= rounds; ++i)
                {
                    // The temporary string lives until the end of this statement, and unit copies
                    // its text, so the raw pointer does not outlast it.
                    KnownDeviceRecord r = unit(juce::String(t).toRawUTF8());
                    r.serial = juce::String(i);
                    store.updateDevice(r);
                    store.save();
                }
            });
    threads.emplace_back(
        [&store]
        {
            for (int i = 0; i < rounds; ++i)
            {
                store.resetLastConnected();
                store.isAutoConnect("0");
            }
        });
    for (auto& thread : threads)
        thread.join();

    KnownDevicesStore reread;
    ASSERT_TRUE(reread.load().wasOk());
    ASSERT_EQ(reread.getDevices().size(), 3u);
    for (const auto& [key, record] : reread.getDevices())
        EXPECT_EQ(record.serial, juce::String(rounds)) << key;
}

// Whatever a load could not take over in full would be lost when the store writes its own version.
// The first save after such a load therefore keeps the old file under another name.
TEST_F(KnownDevicesStoreTest, AFileThatCouldNotBeReadIsKeptAsideOnSave)
{
    struct Case
    {
        const char* what;
        std::string content;
        bool keptAside;
    };
    // The limits are those of int: -2147483648 fits and the file counts as sound, while 2147483648
    // is one too many. In the last case 21:00 at -03:00 is exactly the epoch, so a time of 0 that
    // was really written must not be taken for unreadable text.
    const Case cases[] = {
        {"not JSON", "{\"known_devices\": [", true},
        {"a million-digit device type",
         "{\"known_devices\": [{\"device_type\": " + std::string(1000000, '9') + ", \"win_bt_mac_addr\": \"A1\"}]}",
         true},
        {"device type the parser misreads",
         "{\"known_devices\": [{\"device_type\": --1, \"win_bt_mac_addr\": \"A1\"}]}", true},
        {"device type with a point", "{\"known_devices\": [{\"device_type\": 2.0, \"win_bt_mac_addr\": \"A1\"}]}",
         true},
        {"device type past int", "{\"known_devices\": [{\"device_type\": 2147483648, \"win_bt_mac_addr\": \"A1\"}]}",
         true},
        {"larger than the bound",
         "{\"known_devices\": []}" + std::string(static_cast<size_t>(NVJSONFileHandler::maxFileBytes), ' '), true},
        {"ends right after a minus", "{\"known_devices\": [-", true},
        {"record that is not an object", "{\"known_devices\": [7]}", true},
        {"mistyped member", "{\"known_devices\": [{\"device_type\": \"2\", \"win_bt_mac_addr\": \"A1\"}]}", true},
        {"unknown member", "{\"known_devices\": [{\"colour\": \"red\", \"win_bt_mac_addr\": \"A1\"}]}", true},
        {"same key twice", "{\"known_devices\": [{\"win_bt_mac_addr\": \"A1\"}, {\"win_bt_mac_addr\": \"A1\"}]}", true},
        {"unreadable time text", "{\"known_devices\": [{\"last_seen\": \"yesterday\", \"win_bt_mac_addr\": \"A1\"}]}",
         true},
        {"sound file", "{\"known_devices\": [{\"device_type\": 2, \"win_bt_mac_addr\": \"A1\"}]}", false},
        {"lowest device type", "{\"known_devices\": [{\"device_type\": -2147483648, \"win_bt_mac_addr\": \"A1\"}]}",
         false},
        {"epoch written in another zone",
         "{\"known_devices\": [{\"last_connected\": \"1969-12-31T21:00:00.000-03:00\", "
         "\"last_seen\": \"1970-01-01T00:00:00.000Z\", \"win_bt_mac_addr\": \"A1\"}]}",
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The clock stands still, so each round would use the same name for its aside file.
        // Removing the whole folder keeps the count below to this round.
        file().getParentDirectory().deleteRecursively();
        writeBytes(file(), c.content);

        KnownDevicesStore store(getKnownDevicesFilePath(), clock);
        store.load();
        store.updateDevice(unit("B1"));
        ASSERT_TRUE(store.save().wasOk());

        KnownDevicesStore reread;
        ASSERT_TRUE(reread.load().wasOk());
        EXPECT_EQ(reread.findDevice(unit("B1")).win_bt_mac_addr, "B1");

        const auto aside = asideFiles();
        // The count is asserted before the first element is used, so an empty list ends the test
        // instead of being indexed.
        ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside)
        {
            // The name carries the local time of the test clock down to the second, and the bytes
            // are kept exactly, including those that did not parse.
            EXPECT_EQ(aside[0].getFileName(), "KnownDevices.unreadable-2025-03-14-09-26-53.json");
            EXPECT_EQ(readBytes(aside[0]), c.content);
        }
    }
}

// Once deleted, the shared store is not made again: getInstance then returns null, and callers
// have to expect that. An update that was not saved is lost with the store.
TEST_F(KnownDevicesStoreTest, SingletonIsMadeOnceAndGoneAfterDeletion)
{
    auto* store = KnownDevicesStore::getInstance();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(KnownDevicesStore::getInstance(), store);
    EXPECT_EQ(store->getFile(), getKnownDevicesFilePath());

    store->updateDevice(unit("A1"));
    KnownDevicesStore::deleteInstance();
    EXPECT_FALSE(getKnownDevicesFilePath().exists()) << "destroying the store writes nothing";
    EXPECT_EQ(KnownDevicesStore::getInstance(), nullptr);
}
} // namespace
