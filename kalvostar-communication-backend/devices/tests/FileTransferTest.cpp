/*
 * Drives file uploads and downloads of a KalvostarDevice against a simulated unit and checks the
 * records that reach the unit, the events the listener gets and the files left on disk. An upload
 * runs on the device's own thread: an empty start, a start record, then numbered chunks go out
 * through the transport, and the finish event waits for a notification from the unit. A download
 * runs the other way, from notifications queued by the unit to a file in the download folder. USB
 * notifications are delivered when a test pumps them; over BLE the fixture can switch on a worker
 * for that. Pauses and rates are measured on a manual clock, so tests state exact times.
 */
#include "DeviceTestSupport.h"

#include "clock/ManualClock.h"
#include "devices/UploadRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace norvik::kalvostar;
using namespace norvik::kalvostar::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using R = ReturnValue;
using Op = SimTransport::Op;
using Events = IKalvostarDeviceNotificationsListener;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

namespace
{

// The view carries its own length, so zero bytes inside a binary record survive the copy.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The tail is added as bare characters, without a terminator or a length, which is how the file
// name ends a start record.
Bytes concat(Bytes head, std::string_view tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A connected unit over one half (or both), a listener, a folder for
// received files and a manual clock for waits and time stamps.
class Transfer : public ::testing::Test
{
protected:
    // With both halves USB is handed to the constructor and BLE is added afterwards. The function
    // returns void because ASSERT_EQ needs that; a failed assertion leaves this function but not
    // the calling test.
    void connect(bool withUsb, bool withBle, bool notificationWorker = false)
    {
        if (withUsb)
            usb = SimTransport::usb(unit, clock);
        if (withBle)
        {
            ble = SimTransport::ble(unit, clock);
            // Without the worker the unit's acknowledgements stay undelivered, which the stop and
            // destruction tests rely on to hold an upload at its wait.
            ble->setNotificationWorker(notificationWorker);
        }
        device = std::make_shared<KalvostarDevice>(withUsb ? usb : ble, clock);
        if (withUsb && withBle)
            device->setBLEDevice(ble);
        // Registered before the connect, so nothing the unit reports from then on is missed.
        device->setNotificationsListener(&listener);
        device->setDownloadFolder(folder);
        ASSERT_EQ(device->connect(), R::Ok);
    }

    // The listener is declared after the device and would be destroyed first, so it is detached
    // and the device dropped here. The null check serves tests that have already given up their
    // device.
    void TearDown() override
    {
        if (device != nullptr)
            device->setNotificationsListener(nullptr);
        device.reset();
        scratch.deleteRecursively();
    }

    // Byte i is (i * 7 + 1) mod 256, so neighbouring chunks differ: byte 0 is 1 and byte 497, the
    // first of the next USB chunk, is 3480 mod 256 = 152. Swapped or repeated chunks therefore
    // show when the received bytes are compared.
    juce::File fileOf(std::size_t size, const juce::String& name = "image.bin")
    {
        const auto file = scratch.getChildFile(name);
        // The folder has to exist before a file can be made in it; nothing else in the fixture
        // creates it.
        scratch.createDirectory();
        juce::MemoryBlock content(size);
        for (std::size_t i = 0; i < size; ++i)
            static_cast<uint8_t*>(content.getData())[i] = static_cast<uint8_t>(i * 7 + 1);
        // replaceWithData deletes the file for no bytes.
        EXPECT_TRUE(size == 0 ? file.deleteFile() && file.create().wasOk()
                              : file.replaceWithData(content.getData(), content.getSize()));
        return file;
    }

    // Starts the upload and waits until its thread has ended (16 MB take a
    // while in a sanitizer build).
    void uploadAndWait(const juce::File& file, int kind)
    {
        device->startUpload(file, kind);
        // A cleared flag means that sending has ended, not that the unit has confirmed the file.
        // That confirmation arrives separately as a notification.
        ASSERT_TRUE(eventually([&] { return !device->transferActive.load(); }, std::chrono::seconds(180)));
    }

    // Lists what the unit accepted, in order of arrival. Writes that the transport was told to
    // fail do not show up here, so tests that count attempts read the transport's exchanges
    // instead.
    std::vector<Bytes> uploadRecordsSent() const
    {
        std::vector<Bytes> records;
        for (const auto& set : unit->receivedSets())
            if (set.name == "upload")
                records.push_back(bytesOf(set.value));
        return records;
    }

    // Declared ahead of the transports and the device that are built with it, so it is destroyed
    // after them.
    norvik::testing::ManualClock clock;
    std::shared_ptr<norvik::sim::SimulatedUnit> unit = makeUnit();
    // The halves are kept here as well as in the device, so a test can inject failures, pump
    // notifications and look at a half after the device is gone.
    std::shared_ptr<SimTransport> usb;
    std::shared_ptr<SimTransport> ble;
    std::shared_ptr<KalvostarDevice> device;
    RecordingListener listener;
    // Unique per run: test processes run side by side.
    juce::File scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile("norvik-transfer-" + juce::Uuid().toDashedString());
    // Names the folder without creating it, so the first download has to do that. It is built from
    // scratch and must stay declared after it.
    juce::File folder = scratch.getChildFile("received");
};

} // namespace

//==============================================================================
TEST(UploadRecords, BytesOfTheRecords)
{
    // A start record is 0x11, three size bytes with the highest first, two bytes for the
    // acknowledgement interval and the name. A chunk is 0x22, three index bytes and the payload.
    // 70000 is 0x011170, hence 01 11 70 in both kinds, and an interval of 100 is 00 64.
    struct Case
    {
        const char* what;
        Bytes record;
        Bytes expected;
    };
    const uint8_t chunk[] = {0xAB, 0xCD};
    // The empty start stops after its three zero size bytes and has neither interval nor name.
    // Kind 5 has no file name, so its start record ends after the interval. 0x1234567 loses its
    // top digit and goes out as 23 45 67.
    for (const auto& c :
         {Case{"empty start", uploadRecords::emptyStart(), {0x11, 0x00, 0x00, 0x00}},
          Case{"70,000-byte firmware over USB", uploadRecords::start(70000, 100, "firmware.bin"),
               concat({0x11, 0x01, 0x11, 0x70, 0x00, 0x64}, "firmware.bin")},
          Case{"file kind without a name",
               uploadRecords::start(1000, 1, KalvostarDevice::UploadThread::fileNameFor(5)),
               {0x11, 0x00, 0x03, 0xE8, 0x00, 0x01}},
          Case{"size keeps its low 24 bits",
               uploadRecords::start(0x1234567, 1, ""),
               {0x11, 0x23, 0x45, 0x67, 0x00, 0x01}},
          Case{"chunk 70000", uploadRecords::data(70000, chunk, 2), {0x22, 0x01, 0x11, 0x70, 0xAB, 0xCD}},
          Case{"chunk 1", uploadRecords::data(1, chunk, 1), {0x22, 0x00, 0x00, 0x01, 0xAB}}})
        EXPECT_EQ(c.record, c.expected) << c.what;

    EXPECT_EQ(KalvostarDevice::UploadThread::fileNameFor(KalvostarDevice::TestImage), "test.bin");
    EXPECT_EQ(KalvostarDevice::UploadThread::fileNameFor(KalvostarDevice::Firmware), "firmware.bin");
    EXPECT_EQ(KalvostarDevice::UploadThread::fileNameFor(KalvostarDevice::UnifiedFirmware), "firmware_unified.bin");
}

// Follows one USB upload from the first record to the unit's confirmation. 1000 bytes split into
// chunks of 497, 497 and 6, which with the two start records makes five records.
TEST_F(Transfer, UsbUploadSendsTheRecordsAndReportsProgress)
{
    connect(true, false);
    const auto file = fileOf(1000);
    juce::MemoryBlock content;
    ASSERT_TRUE(file.loadFileAsData(content));
    uploadAndWait(file, KalvostarDevice::Firmware);

    // The count is asserted fatally because the lines below index into the list.
    const auto records = uploadRecordsSent();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0], uploadRecords::emptyStart());
    EXPECT_EQ(records[1], concat({0x11, 0x00, 0x03, 0xE8, 0x00, 0x64}, "firmware.bin")) << "ack interval 100 over USB";
    const auto raw = unit->receivedUpload();
    EXPECT_EQ(raw.chunkIndices.size(), 3u);
    std::vector<std::size_t> chunkSizes;
    // Chunks begin after the two start records. Four bytes of header are taken off to get the
    // payload size, and byte 3, the lowest of the index, is enough to tell chunks 0 to 2 apart.
    for (std::size_t i = 2; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i][0], 0x22);
        EXPECT_EQ(records[i][3], i - 2) << "chunk index";
        chunkSizes.push_back(records[i].size() - 4);
    }
    EXPECT_THAT(chunkSizes, ElementsAre(497u, 497u, 6u));

    // Listener events carry the full local path, while the unit was given the fixed name for the
    // kind.
    const auto path = file.getFullPathName().toStdString();
    const auto started = listener.eventsOf(Events::UploadStarted);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].ok);
    EXPECT_EQ(started[0].name, path);
    EXPECT_EQ(started[0].size, 1000u);
    // Progress counts chunks, not bytes: after two of three it is 2/3, although 994 of the 1000
    // bytes are out. The total of 1.0 is reached before the unit has confirmed anything.
    std::vector<float> progress;
    for (const auto& e : listener.eventsOf(Events::UploadProgress))
    {
        EXPECT_TRUE(e.ok);
        EXPECT_EQ(e.size, 1000u);
        progress.push_back(e.progress);
    }
    EXPECT_THAT(progress, ElementsAre(1.0f / 3.0f, 2.0f / 3.0f, 1.0f));
    EXPECT_THAT(listener.eventsOf(Events::UploadFinished), IsEmpty()) << "not before the unit says so";

    // The clock has to move before the notification is pumped, since the elapsed time ends when
    // the confirmation is handled.
    clock.advance(2s);
    usb->pumpNotifications(); // the unit's "upload_success"
    const auto finished = listener.eventsOf(Events::UploadFinished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].ok);
    EXPECT_EQ(finished[0].progress, 1.0f);
    // 1000 bytes times 0.008 is 8 kilobits, and over 2 seconds that gives a rate of 4.
    EXPECT_FLOAT_EQ(finished[0].rate, 1000 * 0.008f / 2.0f);
    EXPECT_EQ(unit->receivedUpload().bytes,
              std::string(static_cast<const char*>(content.getData()), content.getSize()));
}

// Over BLE the interval in the start record is 1, so the upload depends on acknowledgements while
// it is still sending. The worker has to deliver them, because the test thread is busy waiting for
// the end.
TEST_F(Transfer, BleUploadWaitsForTheUnitsAcknowledgements)
{
    connect(false, true, true);
    uploadAndWait(fileOf(1000), KalvostarDevice::TestImage);

    // Two start records and two chunks. BLE chunks hold up to 505 bytes here: 505 + 4 = 509 for
    // the first record and 495 + 4 = 499 for the second.
    const auto records = uploadRecordsSent();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1], concat({0x11, 0x00, 0x03, 0xE8, 0x00, 0x01}, "test.bin"));
    EXPECT_EQ(records[2].size(), 509u);
    EXPECT_EQ(records[3].size(), 499u);
    // The confirmation comes in on the worker thread and may trail the end of sending, so the test
    // waits for the event before reading it.
    ASSERT_TRUE(listener.waitFor(Events::UploadFinished));
    EXPECT_TRUE(listener.eventsOf(Events::UploadFinished)[0].ok);
}

// The size field has 24 bits, so 16,777,215 (FF FF FF) is the largest size it can state; one byte
// more would wrap to zero. An empty file is refused as well.
TEST_F(Transfer, FileSizesAtTheLimits)
{
    struct Case
    {
        std::size_t size;
        bool sent;
    };
    for (const auto& c : {Case{16'777'215, true}, Case{16'777'216, false}, Case{0, false}})
    {
        // Each size gets a new unit, so the records of the previous case do not count towards this
        // one.
        unit = makeUnit();
        usb = SimTransport::usb(unit, clock);
        device = std::make_shared<KalvostarDevice>(usb, clock);
        device->setNotificationsListener(&listener);
        ASSERT_EQ(device->connect(), R::Ok);
        uploadAndWait(fileOf(c.size), KalvostarDevice::Firmware);

        const auto records = uploadRecordsSent();
        if (c.sent)
        {
            // Guards the access to the start record, which is the second one after the empty
            // start.
            ASSERT_GE(records.size(), 2u) << c.size;
            EXPECT_EQ(Bytes(records[1].begin(), records[1].begin() + 4), (Bytes{0x11, 0xFF, 0xFF, 0xFF}));
            EXPECT_EQ(unit->receivedUpload().bytes.size(), c.size);
        }
        else
            EXPECT_THAT(records, IsEmpty()) << c.size << " is refused";
        // The next round replaces the device, and the shared listener must not stay attached to
        // the old one.
        device->setNotificationsListener(nullptr);
    }
    // The accepted file adds no finish event either, because this test does not pump the USB
    // notifications that would carry the unit's confirmation.
    EXPECT_EQ(listener.eventsOf(Events::UploadFinished).size(), 0u) << "refused sizes send no event";
}

//==============================================================================
TEST_F(Transfer, UploadOfAMissingFileReportsFailure)
{
    // Unlike a refused size, a file that cannot be found is reported to the listener as a failed
    // finish. It is noticed before the empty start, so the unit sees no record.
    connect(true, false);
    uploadAndWait(scratch.getChildFile("gone.bin"), KalvostarDevice::Firmware);

    EXPECT_THAT(uploadRecordsSent(), IsEmpty());
    const auto finished = listener.eventsOf(Events::UploadFinished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].ok);
}

// The start record is tried again as a chunk is: a re-enumeration of the bus
// (another unit restarting) holds the USB half's lock, which the stopped
// device thread left aborted, or voids its handle for a moment.
TEST_F(Transfer, StartRecordIsRetriedABoundedNumberOfTimes)
{
    // failures is the number of consecutive writes that give the failure code; completes tells
    // whether the upload gets past them.
    struct Case
    {
        const char* what;
        R failure;
        int failures;
        bool completes;
    };
    for (const auto& c : {Case{"lock held elsewhere", R::UsbLockFailed, 2, true},
                          Case{"handle voided by an enumeration", R::UsbDriverError, 1, true},
                          Case{"refused on every attempt", R::UsbWriteBinaryError, 10, false}})
    {
        SCOPED_TRACE(c.what);
        unit = makeUnit();
        connect(true, false);
        // The empty start goes through; the start record meets the failures.
        usb->failNext(Op::SetBinary, "upload", c.failure, c.failures, 1);
        // The test does not advance the clock itself, so the difference measured below is made up
        // of the pauses the upload takes on it.
        const auto before = clock.now();
        uploadAndWait(fileOf(1000), KalvostarDevice::Firmware);

        // Pauses lie between attempts, with none after the last. Two failures cost 100 ms, one
        // costs 50 ms, and ten use up the ten attempts with nine pauses, 450 ms.
        EXPECT_EQ(clock.now() - before, std::min(c.failures, 9) * 50ms) << "paced 50 ms apart";
        const auto finished = listener.eventsOf(Events::UploadFinished);
        if (c.completes)
        {
            EXPECT_EQ(unit->receivedUpload().name, "firmware.bin");
            EXPECT_EQ(unit->receivedUpload().chunkIndices.size(), 3u);
            EXPECT_THAT(finished, IsEmpty()) << "the unit reports the end";
        }
        else
        {
            // The unit has accepted the empty start alone, and giving up on the start record ends
            // the upload with progress still at zero.
            EXPECT_THAT(uploadRecordsSent(), ElementsAre(uploadRecords::emptyStart())) << "no chunk follows";
            ASSERT_EQ(finished.size(), 1u);
            EXPECT_FALSE(finished[0].ok);
            EXPECT_FLOAT_EQ(finished[0].progress, 0.0f);
        }
        // The flag has to drop on the transport after success and after failure alike.
        EXPECT_FALSE(usb->transferActive.load());
        // One listener serves the three cases, so it is detached from this device and emptied
        // before the next one starts.
        device->setNotificationsListener(nullptr);
        listener.clear();
    }
}

// Chunk 1 of three is made to fail. Three failures are survived by the fourth attempt; ten exhaust
// the limit, and the upload ends with chunk 0 as the only one received.
TEST_F(Transfer, FailedChunkIsRetriedABoundedNumberOfTimesWithPauses)
{
    struct Case
    {
        int failures;
        bool completes;
    };
    for (const auto& c : {Case{3, true}, Case{10, false}})
    {
        unit = makeUnit();
        connect(true, false);
        // Empty start, start record and chunk 0 go through; chunk 1 fails.
        usb->failNext(Op::SetBinary, "upload", R::UsbWriteBinaryError, c.failures, 3);
        const auto before = clock.now();
        uploadAndWait(fileOf(1000), KalvostarDevice::Firmware);

        // Counted from the transport's exchanges, where failed writes appear too, unlike in the
        // unit's received records.
        int attempts = 0;
        for (const auto& call : usb->exchanges())
            attempts += call == "set-binary upload" ? 1 : 0;
        // With 3 failures chunk 1 takes 4 attempts, so 3 + 4 + 1 = 8 writes in total and 150 ms of
        // pauses. With 10 failures it stops at 10 attempts, making 13 writes and 450 ms, and chunk
        // 2 is not tried.
        const int chunk1Attempts = std::min(c.failures + 1, 10);
        EXPECT_EQ(attempts, 3 + chunk1Attempts + (c.completes ? 1 : 0)) << c.failures;
        EXPECT_EQ(clock.now() - before, (chunk1Attempts - 1) * 50ms) << "paced 50 ms apart";
        EXPECT_EQ(unit->receivedUpload().chunkIndices.size(), c.completes ? 3u : 1u);
        const auto finished = listener.eventsOf(Events::UploadFinished);
        if (c.completes)
            EXPECT_THAT(finished, IsEmpty()) << "the unit reports the end";
        else
        {
            ASSERT_EQ(finished.size(), 1u);
            EXPECT_FALSE(finished[0].ok);
            // One of three chunks went through before the failure, and the finish event keeps that
            // progress.
            EXPECT_FLOAT_EQ(finished[0].progress, 1.0f / 3.0f);
        }
        device->setNotificationsListener(nullptr);
        listener.clear();
    }
}

TEST_F(Transfer, StopUploadWakesAnUploadWaitingForAnAcknowledgement)
{
    connect(false, true, false); // no notifications: the acknowledgement never arrives
    // Started directly, since uploadAndWait would sit out its whole time limit on an upload that
    // cannot end by itself.
    device->startUpload(fileOf(1000), KalvostarDevice::Firmware);
    // 1000 bytes make two BLE chunks. Once both are at the unit, the acknowledgement is what the
    // thread still lacks.
    ASSERT_TRUE(eventually([&] { return unit->receivedUpload().chunkIndices.size() == 2; }));

    // The flags are read straight after the call without waiting, so stopUpload must not return
    // before the transfer is over on the device and on its half.
    device->stopUpload();
    EXPECT_FALSE(device->transferActive.load());
    EXPECT_FALSE(ble->transferActive.load());
    EXPECT_THAT(listener.eventsOf(Events::UploadFinished), IsEmpty()) << "the caller stopped it";
    // Two chunks have reached the unit, but just one has been reported as progress when the stop
    // comes.
    EXPECT_EQ(listener.eventsOf(Events::UploadProgress).size(), 1u);
}

TEST_F(Transfer, DeviceDestroyedOnItsOwnUploadThread)
{
    connect(false, true, false);
    // Detached by hand because TearDown skips this step once the device pointer is empty.
    device->setNotificationsListener(nullptr);
    device->startUpload(fileOf(1000), KalvostarDevice::Firmware);
    ASSERT_TRUE(eventually([&] { return unit->receivedUpload().chunkIndices.size() == 2; }));

    // Only the upload thread holds the device now; the acknowledgement lets it
    // finish and drop it there.
    const std::weak_ptr<KalvostarDevice> weak = device;
    device.reset();
    // Called on the half directly, as the device is no longer reachable from the test and no
    // worker is running to deliver the acknowledgement.
    ble->uploadTick();
    // A use count of 1 leaves the fixture as sole owner of the half, which shows that the device
    // has released it as well.
    EXPECT_TRUE(eventually([&] { return weak.expired() && ble.use_count() == 1; }));
}

//==============================================================================
TEST(DownloadFileName, KeepsOnlyAUsableLastComponent)
{
    // Both kinds of slash separate components and the last one is kept. An empty result means that
    // no usable name is left: nothing after the separator, a dot name, a colon or a control
    // character.
    struct Case
    {
        std::string fromUnit;
        std::string expected;
    };
    for (const auto& c :
         {Case{"/logs/device.txt", "device.txt"}, Case{"plain.bin", "plain.bin"}, Case{"../../etc/passwd", "passwd"},
          Case{"a\\b\\c.bin", "c.bin"}, Case{"", ""}, Case{".", ""}, Case{"..", ""}, Case{"/..", ""}, Case{"dir/", ""},
          Case{"C:evil.txt", ""}, Case{std::string("x\x01y"), ""}})
        EXPECT_EQ(KalvostarDevice::safeDownloadFileName(c.fromUnit), c.expected) << c.fromUnit;
}

TEST_F(Transfer, DownloadIsWrittenIntoTheProgramsFolder)
{
    connect(true, false);
    // Announces ten bytes, which the two records of five, numbered from 0, fill exactly.
    unit->notifyTransferStart("/logs/device.txt", 10);
    unit->notifyTransferData(0, "hello");
    unit->notifyTransferData(1, "world");
    usb->pumpNotifications();
    // Half a second passes between the data and the end, which gives the rate below its elapsed
    // time.
    clock.advance(500ms);
    unit->queueNotification("sdownload_success");
    usb->pumpNotifications();

    // The directory part of the unit's path is dropped; the file lands directly in the download
    // folder.
    const auto written = folder.getChildFile("device.txt");
    EXPECT_EQ(written.loadFileAsString(), "helloworld") << "the folder is created when missing";
    // The start event carries the path as the unit sent it, the finish event the local path that
    // was written. The two data events report 5/10 and 10/10.
    const auto events = listener.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].event, Events::DownloadStarted);
    EXPECT_EQ(events[0].name, "/logs/device.txt");
    EXPECT_EQ(events[0].size, 10u);
    EXPECT_EQ(events[1].progress, 0.5f);
    EXPECT_EQ(events[2].progress, 1.0f);
    EXPECT_TRUE(events[2].ok);
    EXPECT_EQ(events[3].event, Events::DownloadFinished);
    EXPECT_TRUE(events[3].ok);
    EXPECT_EQ(events[3].name, written.getFullPathName().toStdString());
    EXPECT_EQ(events[3].size, 10u);
    EXPECT_EQ(events[3].progress, 1.0f);
    // 10 bytes times 0.008 over 0.5 seconds is 0.16.
    EXPECT_FLOAT_EQ(events[3].rate, 10 * 0.008f / 0.5f);
}

// A spoiled download ends in one failed finish event with size 0 and leaves nothing in the folder,
// even though the unit itself announces success.
TEST_F(Transfer, SpoiledDownloadsAreReportedFailedAndNotWritten)
{
    struct Case
    {
        const char* what;
        std::string name;
        uint32_t announced;
        std::vector<std::pair<uint32_t, std::string>> records;
        // True when the fault shows while data arrives, so that the last data event is already a
        // failure. False when it comes out at the end.
        bool refusedRecord;
    };
    // Each row has one fault. In the first, the nine bytes match the announced size and just the
    // jump from 1 to 3 is wrong. In the second, 60 of 100 bytes arrive in good order, so the
    // shortage cannot be seen before the end.
    const std::vector<Case> cases{
        {"out of sequence", "log.txt", 9, {{0, "abc"}, {1, "def"}, {3, "ghi"}}, true},
        {"shorter than announced", "log.txt", 100, {{0, std::string(60, 'x')}}, false},
        {"longer than announced", "log.txt", 4, {{0, "abcdef"}}, true},
        {"name that is a folder", "..", 3, {{0, "abc"}}, false},
        {"name that is a drive path", "C:x.txt", 3, {{0, "abc"}}, false},
    };
    // One device takes the cases in turn, so a failed download must not leave state behind that
    // spoils the next.
    connect(true, false);
    for (const auto& c : cases)
    {
        listener.clear();
        unit->notifyTransferStart(c.name, c.announced);
        for (const auto& [sequence, data] : c.records)
            unit->notifyTransferData(sequence, data);
        unit->queueNotification("sdownload_success");
        usb->pumpNotifications();

        const auto data = listener.eventsOf(Events::DownloadData);
        EXPECT_EQ(!data.empty() && !data.back().ok, c.refusedRecord) << c.what;
        const auto finished = listener.eventsOf(Events::DownloadFinished);
        ASSERT_EQ(finished.size(), 1u) << c.what;
        EXPECT_FALSE(finished[0].ok) << c.what;
        // With no file written there is no local path to report, so the event repeats the name the
        // unit gave.
        EXPECT_EQ(finished[0].name, c.name) << c.what;
        EXPECT_EQ(finished[0].size, 0u) << c.what;
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << c.what;
    }
    EXPECT_FALSE(scratch.getChildFile("x.txt").exists());
}
