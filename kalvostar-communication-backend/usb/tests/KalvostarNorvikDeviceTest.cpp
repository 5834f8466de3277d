/*
 * Runs the device class against a simulated unit on a simulated bus and checks values, busy
 * retries, status mapping, failures and the notification worker. Each test scripts the unit
 * (values, busy answers, answer faults, queued notifications), calls the device, then compares the
 * outcome with what the unit, the listener or the pause recorder noted. Worker tests cross
 * threads: the listener collects payloads under a mutex, and the tests wait for a condition with a
 * time limit. They wait for a first pause before queueing what must arrive, because the worker
 * drops what is pending when it starts.
 */
#include "SimulatedUsbUnitFixture.h"

#include "nvk/Exceptions.h"

#include <atomic>
#include <condition_variable>
#include <stdexcept>

using namespace usbtest;
using norvik::kalvostar::KalvostarNorvikDeviceNotificationsListener;
namespace sim = norvik::sim;
namespace usbResult = norvik::kalvostar::usbResult;

namespace
{

// Copies each payload with its explicit length, so zero bytes survive. The mutex covers received
// because the worker thread appends while the test thread reads.
struct Listener : KalvostarNorvikDeviceNotificationsListener
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> received;

    void notificationReceived(const uint8_t* data, uint64_t length) override
    {
        std::lock_guard lock(mutex);
        received.emplace_back(reinterpret_cast<const char*>(data), length);
        changed.notify_all();
    }

    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex);
        return received;
    }

    // Returns whatever has arrived once count payloads are there or 5 seconds have passed, so a
    // missing notification shows up as a failed comparison and not as a hang.
    std::vector<std::string> await(size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() >= count; });
        return received;
    }
};

// Records like Listener, then throws: the worker must log it and go on.
struct ThrowingListener : Listener
{
    void notificationReceived(const uint8_t* data, uint64_t length) override
    {
        // Recorded before the throw, so await still sees the payload.
        Listener::notificationReceived(data, length);
        throw std::runtime_error("listener fault");
    }
};

// Polls about once a millisecond for up to 5 seconds. The condition is tested before the deadline,
// so one that already holds returns true without sleeping.
template <typename Pred>
bool eventually(Pred pred)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Plugs one headphones unit per test and opens it. The recorder's clock is put in before any
// worker runs, as setClock demands, so both the busy pauses and the worker's pauses land in
// pauses.
class KalvostarNorvikDevice : public SimulatedUsbUnitTest
{
protected:
    void SetUp() override
    {
        SimulatedUsbUnitTest::SetUp();
        unit = bus().plug(headphones());
        device = openDevice(*unit);
        device->setClock(pauses.clock);
    }

    std::shared_ptr<sim::SimulatedUnit> unit;
    std::shared_ptr<norvik::kalvostar::KalvostarHeadphonesNorvikDevice> device;
    PauseRecorder pauses;
};

} // namespace

TEST_F(KalvostarNorvikDevice, GetsAndSetsValuesByName)
{
    // The length is given because the literal holds zero bytes; built from the pointer alone, the
    // string would end after the first byte.
    unit->setValue("gain", std::string("\x30\x00\x00\x00", 4));
    std::string out;
    EXPECT_EQ(device->getValue("gain", out), 0);
    EXPECT_EQ(out, std::string("\x30\x00\x00\x00", 4));

    EXPECT_EQ(device->setValue("mute", std::string("\x01\x00\x00\x00", 4)), 0);
    EXPECT_EQ(*unit->value("mute"), std::string("\x01\x00\x00\x00", 4));

    const uint8_t blob[] = {9, 0, 8};
    EXPECT_EQ(device->setValueBinary("configex", blob, sizeof blob), 0);
    EXPECT_EQ(unit->receivedSets().back().value, std::string("\x09\x00\x08", 3));
    EXPECT_TRUE(pauses.snapshot().empty());
}

// Pins the retry bound for all three operations: 49 busy answers and a value take 50 reads with 49
// pauses, and a 50th busy answer ends the attempt without a further pause.
TEST_F(KalvostarNorvikDevice, BusyAnswersAreReadAtMostFiftyTimes)
{
    struct Case
    {
        const char* what;
        int busyAnswers;
        int expected;
        int reads;
    };
    const std::vector<Case> cases{{"busy 49 times, then the value", 49, 0, 50},
                                  {"busy 50 times", 50, usbResult::stillBusy, 50},
                                  {"busy without end", 1000, usbResult::stillBusy, 50}};
    using Op = std::function<int()>;
    const std::vector<std::pair<const char*, Op>> operations{
        {"get",
         [&]
         {
             std::string out;
             return device->getValue("gain", out);
         }},
        {"set", [&] { return device->setValue("gain", std::string(4, '\0')); }},
        {"binary set",
         [&]
         {
             const uint8_t b[] = {1};
             return device->setValueBinary("gain", b, 1);
         }},
    };
    for (const auto& [name, op] : operations)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            pauses.pauses.clear();
            const auto readsBefore = unit->answersRead();
            // Set anew each round: the endless case uses up only 50 of its 1000 busy answers, and
            // the rest must not reach the next operation.
            unit->setBusyAnswers(c.busyAnswers);
            EXPECT_EQ(op(), c.expected);
            EXPECT_EQ(unit->answersRead() - readsBefore, static_cast<size_t>(c.reads));
            EXPECT_EQ(pauses.snapshot(), std::vector<int>(c.reads - 1, 3)); // 3 ms apart
        }
}

// Each row gives the result expected of a get, a set and a binary set for one spoiled answer; the
// fault's fields are type, length and status, and an empty one keeps the unit's own. The low 16
// bits of the status select busy and DSP error: 0x1000D ends in 0x000D, which is 13, and 0x10002
// ends in 2.
TEST_F(KalvostarNorvikDevice, AnswerStatusesMapToResults)
{
    struct Case
    {
        const char* what;
        sim::AnswerFault fault;
        int get, set, binary;
    };
    using F = sim::AnswerFault;
    constexpr int busy = usbResult::stillBusy, dsp = usbResult::dspError, malformed = usbResult::malformed;
    // Each fault spoils the answer the unit would give: a value answer for a
    // get, a set answer (type 2, length 4) for the sets.
    const std::vector<Case> cases{
        {"status answer 13", F{6, std::nullopt, 13}, dsp, dsp, dsp},
        {"status 13 in the high half ignored", F{6, std::nullopt, 0x1000D}, dsp, dsp, dsp},
        {"status answer 5", F{6, std::nullopt, 5}, 5, 5, 5},
        {"busy in the low half, read until used up", F{6, std::nullopt, 0x10002}, busy, busy, busy},
        {"unit status 9", F{std::nullopt, std::nullopt, 9}, 9, 9, 9},
        {"status answer claiming success", F{6, std::nullopt, 0}, malformed, malformed, malformed},
        {"unexpected type claiming success", F{1, std::nullopt, 0}, malformed, malformed, malformed},
        {"set answer of length 6, status 9", F{2, 6, 9}, 9, 9, 9},
        {"set answer of length 6 claiming success", F{2, 6, 0}, malformed, malformed, malformed},
        // A set answer of another length claims success: malformed too.
        {"length 0", F{std::nullopt, 0, std::nullopt}, malformed, malformed, malformed},
        {"length 600", F{std::nullopt, 600, std::nullopt}, malformed, malformed, malformed},
        {"length 2", F{std::nullopt, 2, std::nullopt}, malformed, malformed, malformed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string out = "unchanged";
        unit->setAnswerFault(c.fault);
        const int get = device->getValue("gain", out);
        EXPECT_EQ(get, c.get);
        if (get == busy)
        {
            EXPECT_EQ(out, "unchanged");
        }
        else if (get == malformed)
        {
            // Two paths end here: a bad length throws in deserialize before the value is assigned,
            // while a wrong type claiming success may have emptied out. The end of the test pins
            // the first.
            EXPECT_TRUE(out == "unchanged" || out.empty());
        }
        else if (get != usbResult::done)
        {
            EXPECT_TRUE(out.empty());
        }
        unit->setAnswerFault(c.fault);
        EXPECT_EQ(device->setValue("gain", std::string(4, '\0')), c.set);
        unit->setAnswerFault(c.fault);
        const uint8_t b[] = {1};
        EXPECT_EQ(device->setValueBinary("gain", b, 1), c.binary);
    }

    // A length error leaves the value alone.
    std::string out = "kept";
    unit->setAnswerFault(F{std::nullopt, 0, std::nullopt});
    EXPECT_EQ(device->getValue("gain", out), malformed);
    EXPECT_EQ(out, "kept");
}

TEST_F(KalvostarNorvikDevice, FailedBinarySetHandsOnAStatusNotification)
{
    Listener listener;
    device->setNotificationsListener(&listener);
    const uint8_t b[] = {1};

    // The status also goes to the debugger output (standard error here).
    unit->setAnswerFault(sim::AnswerFault{2, 4, 9});
    testing::internal::CaptureStderr();
    EXPECT_EQ(device->setValueBinary("gain", b, 1), 9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KalvostarNorvikDevice::setValueBinary() - gattStatus 9\n");
    // Read without the mutex: no worker runs, and the status notification arrives on the calling
    // thread.
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0], std::string("\x01\x09\x00\x00\x00", 5));

    // Only a proper set answer makes one; a plain set never does.
    testing::internal::CaptureStderr();
    unit->setAnswerFault(sim::AnswerFault{2, 6, 9});
    EXPECT_EQ(device->setValueBinary("gain", b, 1), 9);
    unit->setAnswerFault(sim::AnswerFault{2, 4, 9});
    EXPECT_EQ(device->setValue("gain", "x"), 9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(listener.received.size(), 1u);

    // A status beyond int's range is written in unsigned decimal.
    unit->setAnswerFault(sim::AnswerFault{2, 4, 0xFFFF0009u});
    testing::internal::CaptureStderr();
    device->setValueBinary("gain", b, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KalvostarNorvikDevice::setValueBinary() - gattStatus 4294901769\n");
    // 0xFFFF0009 is 4294901769 unsigned and would print as -65527 from an int; its wire bytes are
    // 09 00 FF FF, low byte first.
    EXPECT_EQ(listener.snapshot().back(), std::string("\x01\x09\x00\xFF\xFF", 5));
}

// A getValue first writes its request and then fetches the answer, so the one call meets faults of
// either transfer. The driver's error must reach the caller, unlike a unit status, which becomes a
// result.
TEST_F(KalvostarNorvikDevice, DriverFailuresPassOut)
{
    struct Case
    {
        const char* what;
        std::function<void()> fault;
        const char* error;
    };
    const std::vector<Case> cases{
        {"set transfers nothing", [] { bus().setZeroTransfer(true); }, "THESYCON: MEM SET failed."},
        {"set fails", [] { bus().setCallStatus("AudioControlRequestSet", sim::status::injectedFailure); },
         "THESYCON: MEM SET failed."},
        {"get fails", [] { bus().setCallStatus("AudioControlRequestGet", sim::status::injectedFailure); },
         "THESYCON: MEM GET failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.fault();
        std::string out;
        try
        {
            device->getValue("gain", out);
            ADD_FAILURE() << "no exception";
        }
        catch (const NVK::Exceptions::USBBackendException& e)
        {
            EXPECT_STREQ(e.what(), c.error);
        }
        bus().setZeroTransfer(false);
        bus().setCallStatus("AudioControlRequestSet", sim::status::ok);
        bus().setCallStatus("AudioControlRequestGet", sim::status::ok);
    }

    device->close();
    std::string out;
    EXPECT_THROW(device->getValue("gain", out), std::runtime_error); // not open in APP mode
    // The 7 and the 99 are markers: a failed read has to leave both alone.
    uint8_t buffer[512] = {7};
    uint64_t length = 99;
    device->readNotification(buffer, length); // never raises
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(buffer[0], 7);
}

TEST_F(KalvostarNorvikDevice, ReadsNotificationRecords)
{
    uint8_t buffer[512];
    uint64_t length = 99;
    device->readNotification(buffer, length);
    EXPECT_EQ(length, 0u);

    unit->notifyKeyValue("mute", "1");
    device->readNotification(buffer, length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "\x06mute=1");

    // A record claiming more than it can carry is not read past its end.
    std::vector<uint8_t> overlong(512, 0x41);
    // A notification record, type 5, with length 0x0200 = 512: less the 4 status bytes it claims
    // 508 payload bytes, more than the 504 that fit after offset 8.
    overlong[0] = 5, overlong[1] = 0, overlong[2] = 0x00, overlong[3] = 0x02;
    unit->queueRawNotificationRecord(overlong);
    device->readNotification(buffer, length);
    EXPECT_EQ(length, 0u);
}

// Follows one worker through its start-up drain, an idle stretch, a run of two notifications and a
// restart, judged by the pauses it takes.
TEST_F(KalvostarNorvikDevice, WorkerDrainsThenHandsOnWithItsPauses)
{
    Listener listener;
    device->setNotificationsListener(&listener);
    unit->queueNotifications({"stale 1", "stale 2", "stale 3"});
    device->setWorkerIntervals(1, 2, 3); // no worker yet: no effect
    device->startWorker();

    ASSERT_TRUE(eventually([&] { return unit->pendingNotifications() == 0 && pauses.snapshot().size() >= 2; }));
    EXPECT_TRUE(listener.snapshot().empty()); // dropped by the drain
    EXPECT_EQ(pauses.snapshot().front(), 10); // idle pause of a fresh worker

    device->setWorkerIntervals(5, 11, 13);
    const auto before = pauses.snapshot().size();
    unit->queueNotifications({"first", "second"});
    EXPECT_EQ(listener.await(2), (std::vector<std::string>{"first", "second"}));
    // Five pauses cover the four of the expected run plus one idle pause that may come first.
    ASSERT_TRUE(eventually([&] { return pauses.snapshot().size() >= before + 5; }));
    device->stopWorker();

    const auto all = pauses.snapshot();
    const std::vector<int> after(all.begin() + before, all.end());
    // Possibly one idle pause before the run was seen, then 5 after each
    // notification, 11 after the run, 13 while idle.
    const std::vector<int> expectedRun{5, 5, 11, 13};
    const auto run = std::search(after.begin(), after.end(), expectedRun.begin(), expectedRun.end());
    EXPECT_NE(run, after.end());
    // Before the run only idle pauses may occur, 10 if taken under the old intervals and 13 under
    // the new.
    EXPECT_TRUE(std::all_of(after.begin(), run, [](int p) { return p == 13 || p == 10; }));

    // A restart begins again with 5, 10 and 10; stopped, nothing polls.
    pauses.pauses.clear();
    device->startWorker();
    ASSERT_TRUE(eventually([&] { return !pauses.snapshot().empty(); }));
    device->stopWorker();
    EXPECT_EQ(pauses.snapshot().front(), 10);
    const auto count = pauses.snapshot().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pauses.snapshot().size(), count);
}

// Sends a run of two and then a separate third, so the worker must survive a throw both within a
// run and across runs.
TEST_F(KalvostarNorvikDevice, AListenerThatThrowsDoesNotEndTheWorker)
{
    ThrowingListener listener;
    device->setNotificationsListener(&listener);
    device->startWorker();
    ASSERT_TRUE(eventually([&] { return !pauses.snapshot().empty(); })); // past its start-up drain

    unit->queueNotifications({"first", "second"});
    EXPECT_EQ(listener.await(2), (std::vector<std::string>{"first", "second"}));
    unit->queueNotifications({"third"});
    EXPECT_EQ(listener.await(3).size(), 3u);
    // The device holds a plain pointer to the listener, so the worker is joined before the
    // listener goes out of scope.
    device->stopWorker();
}
