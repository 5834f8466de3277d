/*
 * Tests a simulated unit through its public calls and through raw records at memory address 0 for
 * requests and 1 for notifications. The helpers build a request record, write it and cut the
 * answer to its stated length, or take the next notification's payload. Firmware tests assemble
 * container images from sections, upload them in chunks or by DFU, and then poll, since a restart
 * after an upload comes from fetching notifications and not from time passing. A test makes its
 * own units, so no state passes from one test to another.
 */
#include "sim/SimulatedUnit.h"

#include <gtest/gtest.h>

using namespace norvik::sim;
using Bytes = std::vector<uint8_t>;

namespace
{

// Two units made here share the serial number SN42, so a test that needs distinct identities must
// change it.
UnitConfig unitAt(DeviceKind kind, FirmwareApi api)
{
    UnitConfig c;
    c.kind = kind;
    c.firmwareApi = api;
    c.serialNumber = "SN42";
    return c;
}

// The header is the type's low byte, a zero, and the payload length with its low byte first. A get
// of serial_no is 3, 0, 9, 0 and the nine characters, 13 bytes in all.
Bytes request(uint16_t type, const std::string& payload)
{
    Bytes r(4 + payload.size());
    r[0] = static_cast<uint8_t>(type);
    r[2] = static_cast<uint8_t>(payload.size());
    r[3] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), r.begin() + 4);
    return r;
}

// Writes and reads at address 0. The answer is cut to its header plus the stated length, but to no
// more than the 512 bytes read: a stated length of 600 would otherwise make resize add bytes the
// unit never sent.
Bytes answerTo(SimulatedUnit& unit, const Bytes& record)
{
    unit.memoryWrite(0, record.data(), record.size());
    Bytes answer(512);
    unit.memoryRead(0, answer.data(), answer.size());
    const size_t length = answer[2] | (answer[3] << 8);
    answer.resize(std::min<size_t>(4 + length, 512));
    return answer;
}

// Payload bytes begin at 8, after the 4-byte header and 4 more bytes the length includes. A length
// of 11 therefore gives the 7 bytes from 8 to 14; a length of 4 or less, or a type other than 5,
// gives an empty result.
Bytes nextNotification(SimulatedUnit& unit)
{
    Bytes record(512);
    unit.memoryRead(1, record.data(), record.size());
    const size_t length = record[2] | (record[3] << 8);
    if (record[0] != 5 || length <= 4)
        return {};
    return Bytes(record.begin() + 8, record.begin() + 4 + static_cast<long>(length));
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

} // namespace

TEST(SimulatedUnit, IdentityValuesForItsApiVersion)
{
    // unitAt sets no release, and the release text then follows the first two API numbers: v1.1
    // for 1.1.11, v1.0 for 1.0.4 below.
    SimulatedUnit headphones(unitAt(DeviceKind::Headphones, {1, 1, 11}));
    EXPECT_EQ(headphones.value("version"), R"(["NVH","1","1","11","v1.1","1.1.11"])");
    EXPECT_EQ(headphones.value("serial_no"), "SN42");
    EXPECT_EQ(headphones.value("regulatory_region"), "1");
    EXPECT_EQ(headphones.value("/gap/comm_state"), "10");
    EXPECT_EQ(headphones.value("gain"), std::string(4, '\0'));
    EXPECT_FALSE(headphones.value("pass")); // only in 1.0.12 to 1.0.14

    SimulatedUnit older(unitAt(DeviceKind::Headphones, {1, 0, 12}));
    EXPECT_TRUE(older.value("pass"));
    EXPECT_FALSE(older.value("/gap/comm_state"));

    SimulatedUnit transmitter(unitAt(DeviceKind::Transmitter, {1, 0, 4}));
    EXPECT_EQ(transmitter.value("version"), R"(["NVTX","1","0","4","v1.0","1.0.4"])");
    EXPECT_FALSE(transmitter.value("mute"));
}

TEST(SimulatedUnit, EachUnitHasItsOwnBleAddress)
{
    // The address joins a unit's USB and BLE halves: units must not share it.
    UnitConfig a = unitAt(DeviceKind::Headphones, {1, 1, 11});
    UnitConfig b = unitAt(DeviceKind::Transmitter, {1, 1, 11});
    b.serialNumber = "SN43";
    UnitConfig chosen = a;
    chosen.bleAddress = "0E:00:00:00:00:07";

    const auto first = *SimulatedUnit(a).value("mac_ble_adv");
    EXPECT_EQ(first.size(), 17u);
    EXPECT_EQ(first.substr(0, 3), "0E:");
    EXPECT_EQ(*SimulatedUnit(a).value("mac_ble_adv"), first); // stable for a serial number
    EXPECT_NE(*SimulatedUnit(b).value("mac_ble_adv"), first);
    // chosen has the same serial number as a, so this shows that a configured address wins over
    // the derived one.
    EXPECT_EQ(SimulatedUnit(chosen).value("mac_ble_adv"), "0E:00:00:00:00:07");
}

TEST(SimulatedUnit, AnswersRequestRecords)
{
    SimulatedUnit unit(unitAt(DeviceKind::Headphones, {1, 1, 11}));
    struct Case
    {
        const char* what;
        Bytes request;
        Bytes answer;
    };
    // The first answer byte is 4 for a value, 2 for a completed set and 6 for a refusal, whose
    // status follows the header: 1 for an unknown name, 22 for a malformed record. The length 8 of
    // the first answer is 4 status bytes and SN42. The explicit 6 in the set keeps the zero byte
    // and the value after it, where a plain literal would end at the zero.
    const std::vector<Case> cases{
        {"get by name", request(3, "serial_no"), {4, 0, 8, 0, 0, 0, 0, 0, 'S', 'N', '4', '2'}},
        {"get of an unknown name", request(3, "nothing"), {6, 0, 4, 0, 1, 0, 0, 0}},
        {"set by name", request(1, std::string("mute\0\x01", 6)), {2, 0, 4, 0, 0, 0, 0, 0}},
        {"set without the name's zero byte", request(1, "mute"), {6, 0, 4, 0, 22, 0, 0, 0}},
        {"length beyond the record", {3, 0, 40, 0, 'g'}, {6, 0, 4, 0, 22, 0, 0, 0}},
        {"unknown record type", request(9, "gain"), {6, 0, 4, 0, 22, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerTo(unit, c.request), c.answer) << c.what;
    // The malformed set came after the good one and must not have changed the value.
    EXPECT_EQ(unit.value("mute"), std::string(1, '\x01'));
    EXPECT_EQ(unit.receivedRequests().size(), cases.size());

    // A busy answer leaves the request waiting: two reads give status 2 and the third gives the
    // value without a new write.
    unit.setBusyAnswers(2);
    unit.memoryWrite(0, request(3, "serial_no").data(), 13);
    Bytes answer(512);
    for (int i = 0; i < 2; ++i)
    {
        unit.memoryRead(0, answer.data(), answer.size());
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 8), (Bytes{6, 0, 4, 0, 2, 0, 0, 0}));
    }
    unit.memoryRead(0, answer.data(), answer.size());
    EXPECT_EQ(answer[0], 4);

    // The type is left alone, while the stated length becomes 600, which is 0x0258 and so reads 58
    // 02, and the status becomes 13. The second, 8-byte read shows that the answer can be read
    // again.
    unit.setAnswerFault({std::nullopt, 600, 13});
    EXPECT_EQ(answerTo(unit, request(3, "serial_no")).size(), 512u);
    Bytes spoiled(8);
    unit.memoryRead(0, spoiled.data(), spoiled.size());
    EXPECT_EQ(spoiled, (Bytes{4, 0, 0x58, 0x02, 13, 0, 0, 0}));
}

TEST(SimulatedUnit, NotificationFormsInQueueOrder)
{
    SimulatedUnit unit(unitAt(DeviceKind::Headphones, {1, 1, 11}));
    unit.notifyKeyValue("mute", "1");
    unit.notifyEvent(7, 1);
    // -200 is 0xFF38, seen as 38 FF at offset 2. With two bytes for each value the eighth starts
    // at 2 + 7 * 2 = 16, where the -1 is checked.
    unit.notifyStatusRecord({-200, 0, 0, 0, 0, 0, 0, -1});
    unit.notifyMeter(0x13, 255, 0, 0, 0, 0);
    unit.notifyBattery(85, true, false, true);
    unit.notifyRssi(63);
    unit.notifyLogText("dsp says hi");
    unit.notifyTransferStart("ab", 65536);
    unit.notifyTransferData(2, "xyz");

    EXPECT_EQ(nextNotification(unit), bytesOf("\x06mute=1"));
    EXPECT_EQ(nextNotification(unit), (Bytes{0, 7, 1, 0, 0}));
    const auto status = nextNotification(unit);
    ASSERT_EQ(status.size(), 32u);
    EXPECT_EQ(Bytes(status.begin(), status.begin() + 4), (Bytes{2, 1, 0x38, 0xFF}));
    EXPECT_EQ(status[16], 0xFF);
    EXPECT_EQ(nextNotification(unit), (Bytes{2, 6, 0x13, 255, 0, 0, 0, 0}));
    EXPECT_EQ(nextNotification(unit), bytesOf("sstatus_batt 85 x 1 x 0 x 1"));
    EXPECT_EQ(nextNotification(unit), bytesOf("sstatus_uwb_rssi 63"));
    // The literal is split because d is a hexadecimal digit and would be taken into the escape
    // before it.
    EXPECT_EQ(nextNotification(unit), bytesOf("\x02\x05"
                                              "dsp says hi"));
    EXPECT_EQ(nextNotification(unit), (Bytes{4, '3', 1, 0, 0, 'a', 'b'}));
    EXPECT_EQ(nextNotification(unit), (Bytes{4, 'D', 0, 0, 2, 'x', 'y', 'z'}));
    EXPECT_TRUE(nextNotification(unit).empty());
    EXPECT_EQ(unit.pendingNotifications(), 0u);
}

TEST(SimulatedUnit, RestartsAreObserved)
{
    UnitConfig config = unitAt(DeviceKind::Headphones, {1, 1, 11});
    config.dfuOutcome = DfuOutcome::Succeed;
    SimulatedUnit unit(config);
    int restarts = 0;
    unit.setRestartObserver([&] { ++restarts; });
    unit.rebootInto(true);
    EXPECT_TRUE(unit.inDfuMode());
    unit.startDfuDownload(Bytes(8, 1), 0);
    // The loop has no limit, so a download that failed to reach the done state would hang here.
    while (unit.pollDfu().state != SimulatedUnit::dfuStateDone)
        ;
    EXPECT_FALSE(unit.inDfuMode());
    EXPECT_EQ(restarts, 3); // reboot, into the loader, back after the download
    EXPECT_EQ(unit.generation(), 3u);
}

TEST(SimulatedUnit, RequestsByNameAndUploads)
{
    SimulatedUnit unit(unitAt(DeviceKind::Headphones, {1, 1, 11}));
    std::string value;
    EXPECT_EQ(unit.answerGet("serial_no", value), 0u);
    EXPECT_EQ(value, "SN42");
    EXPECT_EQ(unit.answerGet("no such message", value), SimulatedUnit::statusUnknownMessage);
    EXPECT_EQ(unit.answerSet("gain", std::string("\x05\x00", 2)), 0u);
    EXPECT_EQ(unit.value("gain"), std::string("\x05\x00", 2));
    EXPECT_EQ(unit.answerSet("no such message", "1"), SimulatedUnit::statusUnknownMessage);

    // A 5-byte file announced with an acknowledgement every chunk, sent as 3 + 2 bytes.
    EXPECT_EQ(unit.answerSet("upload", std::string("\x11\x00\x00\x05\x00\x01"
                                                   "f.bin",
                                                   11)),
              0u);
    EXPECT_EQ(unit.answerSet("upload", std::string("\x22\x00\x00\x00"
                                                   "abc",
                                                   7)),
              0u);
    // With an interval of 1 the remainder is 0 for chunk 0 too; the index > 0 test is what keeps
    // it silent.
    EXPECT_FALSE(unit.takeNotificationPayload().has_value()) << "no acknowledgement after chunk 0";
    unit.answerSet("upload", std::string("\x22\x00\x00\x01"
                                         "de",
                                         6));
    EXPECT_EQ(unit.takeNotificationPayload(), bytesOf("supload_success")) << "the last chunk's acknowledgement";
    EXPECT_FALSE(unit.takeNotificationPayload().has_value());

    const auto upload = unit.receivedUpload();
    EXPECT_EQ(upload.name, "f.bin");
    EXPECT_EQ(upload.size, 5u);
    EXPECT_EQ(upload.ackInterval, 1u);
    EXPECT_EQ(upload.chunkIndices, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(upload.bytes, "abcde");
    EXPECT_TRUE(upload.complete);
}

namespace
{
// A section of a firmware container: 64-byte header, then its data.
Bytes section(uint16_t kind, const std::string& product, const uint8_t (&api)[3], const uint8_t (&release)[2],
              size_t dataSize)
{
    // Data bytes are 0x5A and the header starts as zeros, so fields not set below, such as byte 10
    // of the kind, read as 0.
    Bytes s(64 + dataSize, 0x5A);
    std::fill(s.begin(), s.begin() + 64, 0);
    const uint32_t magic = 0x123aa321;
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<uint8_t>(magic >> (8 * i));
    s[9] = static_cast<uint8_t>(kind);
    std::copy(api, api + 3, s.begin() + 12);
    std::copy(release, release + 2, s.begin() + 15);
    std::copy_n("PRID", 4, s.begin() + 18);
    // The name must fit into bytes 22 to 55, since the data length at 56 is written after it.
    std::copy(product.begin(), product.end(), s.begin() + 22);
    for (int i = 0; i < 4; ++i)
        s[56 + static_cast<size_t>(i)] = static_cast<uint8_t>(dataSize >> (8 * i));
    return s;
}

// Sends the image as the program does: a start record, then 3-byte-indexed chunks.
void uploadByName(SimulatedUnit& unit, const std::string& name, const Bytes& image)
{
    const auto size = static_cast<uint32_t>(image.size());
    std::string start{
        '\x11', static_cast<char>(size >> 16), static_cast<char>(size >> 8), static_cast<char>(size), '\x00', '\x01'};
    unit.answerSet("upload", start + name);
    constexpr size_t chunk = 200;
    // The chunk index counts records and not bytes. An image of 908 bytes goes as four chunks of
    // 200 and a last one of 108.
    for (size_t at = 0, index = 0; at < image.size(); at += chunk, ++index)
    {
        std::string record{'\x22', static_cast<char>(index >> 16), static_cast<char>(index >> 8),
                           static_cast<char>(index)};
        record.append(image.begin() + static_cast<long>(at),
                      image.begin() + static_cast<long>(std::min(image.size(), at + chunk)));
        unit.answerSet("upload", record);
    }
}

Bytes headphonesImage(const std::string& product, const uint8_t (&api)[3], const uint8_t (&release)[2])
{
    // The release in the first section is 0, 0 and the real one sits behind a section of kind 7,
    // so a version read from the wrong section shows up. The sections start at 0, 80 and 844.
    Bytes image = section(0, product, api, {0, 0}, 16);
    const auto payload = section(7, "", {0, 0, 0}, {0, 0}, 700);
    const auto productSection = section(1, product, {0, 0, 0}, release, 0);
    image.insert(image.end(), payload.begin(), payload.end());
    image.insert(image.end(), productSection.begin(), productSection.end());
    return image;
}
} // namespace

TEST(SimulatedUnit, FirmwareUploadRestartsWithTheNewVersion)
{
    SimulatedUnit unit(unitAt(DeviceKind::Headphones, {1, 1, 6}));
    unit.setValue("gain", std::string("\x07\x00", 2));
    int restarts = 0;
    unit.setRestartObserver([&] { ++restarts; });

    uploadByName(unit, "firmware_unified.bin", headphonesImage("k40", {1, 1, 11}, {2, 4}));
    // The install is done with the last chunk, before a single notification is fetched.
    EXPECT_EQ(unit.firmwareInstalls(), 1);
    // Acknowledgements first, then the success; the unit restarts a few
    // notification requests after the success was fetched.
    bool sawSuccess = false;
    int polls = 0;
    while (restarts == 0 && polls < 100)
    {
        ++polls;
        const auto payload = unit.takeNotificationPayload();
        if (payload == bytesOf("supload_success"))
            sawSuccess = true;
        EXPECT_TRUE(restarts == 0 || sawSuccess);
    }
    EXPECT_TRUE(sawSuccess);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(unit.generation(), 1u);
    EXPECT_EQ(unit.value("version"), R"(["NVH","1","1","11","v2.4","1.1.11"])");
    EXPECT_EQ(unit.versionText(), *unit.value("version"));
    // The new firmware starts from its defaults; the identity stays.
    EXPECT_EQ(unit.value("gain").value_or("x").find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(unit.value("serial_no"), "SN42");

    // No further restart.
    for (int i = 0; i < 20; ++i)
        unit.takeNotificationPayload();
    EXPECT_EQ(restarts, 1);
}

TEST(SimulatedUnit, OtherFilesAndForeignImagesKeepTheVersion)
{
    struct Case
    {
        const char* what;
        DeviceKind kind;
        std::string name;
        Bytes image;
        bool restarts;
    };
    // The name decides whether the unit restarts, the content whether the version changes. The
    // first image would be valid but has no firmware name; the other two restart the unit although
    // the one names another product and the other has no section header.
    const Case cases[] = {
        {"a test image", DeviceKind::Headphones, "test.bin", headphonesImage("k40", {1, 1, 11}, {2, 4}), false},
        {"a transmitter image in headphones", DeviceKind::Headphones, "firmware_unified.bin",
         section(0, "kusb", {1, 1, 11}, {5, 1}, 100), true},
        {"a plain image", DeviceKind::Transmitter, "firmware.bin", Bytes(400, 0x11), true},
    };
    for (const auto& c : cases)
    {
        SimulatedUnit unit(unitAt(c.kind, {1, 1, 2}));
        const auto before = unit.versionText();
        int restarts = 0;
        unit.setRestartObserver([&] { ++restarts; });
        uploadByName(unit, c.name, c.image);
        for (int i = 0; i < 30; ++i)
            unit.takeNotificationPayload();
        EXPECT_EQ(restarts, c.restarts ? 1 : 0) << c.what;
        EXPECT_EQ(unit.versionText(), before) << c.what;
    }
}

TEST(SimulatedUnit, TransmitterImageOverUsbRecords)
{
    SimulatedUnit unit(unitAt(DeviceKind::Transmitter, {1, 1, 2}));
    int restarts = 0;
    unit.setRestartObserver([&] { ++restarts; });
    const auto image = section(0, "kusb", {1, 1, 11}, {5, 1}, 300);
    // The same upload, as set records over the memory interface.
    const auto set = [&](const std::string& value)
    { return answerTo(unit, request(1, std::string("upload") + '\0' + value)); };
    const auto size = static_cast<uint32_t>(image.size());
    // Built by appending: g++ 12 warns falsely on a temporary plus a literal here.
    std::string start{'\x11', 0, static_cast<char>(size >> 8), static_cast<char>(size), 0, 1};
    start.append("firmware_unified.bin");
    set(start);
    set(std::string{'\x22', 0, 0, 0} + std::string(image.begin(), image.end()));
    // The whole image went as chunk 0 in one record, which completes the upload. Fetching over the
    // memory interface drives the restart just as takeNotificationPayload does.
    for (int i = 0; i < 10 && restarts == 0; ++i)
        nextNotification(unit);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(unit.value("version"), R"(["NVTX","1","1","11","v5.1","1.1.11"])");
}

TEST(SimulatedUnit, DfuDownloadInstallsTheImagesVersion)
{
    SimulatedUnit unit(unitAt(DeviceKind::Transmitter, {1, 1, 2}));
    // A transmitter's release is read from the first section, so a single section is enough.
    unit.startDfuDownload(section(0, "kusb", {1, 1, 11}, {5, 1}, 64), 0);
    while (unit.pollDfu().state != SimulatedUnit::dfuStateDone)
        ;
    EXPECT_EQ(unit.value("version"), R"(["NVTX","1","1","11","v5.1","1.1.11"])");
    EXPECT_EQ(unit.firmwareInstalls(), 1);
}
