// The transfer side of the logical device: files received from the unit as
// notification records, and files sent to it with the "upload" message.

#include "devices/KalvostarDevice.h"
#include "devices/OneShotThreads.h"
#include "devices/UploadRecords.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace norvik::kalvostar
{

using Events = IKalvostarDeviceNotificationsListener;

// The template body has to be in view wherever it is instantiated, so it stands ahead of its uses
// here, including those in ProgressRelay. Call the listener through it and not directly, or a
// listener that has just been replaced could still be called.
template <typename Call>
void KalvostarDevice::withListener(Call&& call)
{
    listenerGate.with(std::forward<Call>(call));
}

// Milliseconds since the epoch of the wall clock, which can be set while a transfer runs. The
// difference of two readings may therefore be zero or negative.
int64_t KalvostarDevice::wallMilliseconds() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

// kbit/s; 0 when no time has passed, rather than an infinite rate.
float KalvostarDevice::rateSince(int64_t startMs, uint64_t bytes) const
{
    const auto elapsedMs = wallMilliseconds() - startMs;
    // A wall clock set back during the transfer gives a negative time and also ends here.
    if (elapsedMs <= 0)
        return 0.0f;
    // Bytes times 0.008 are kilobits, and milliseconds times 0.001 are seconds: 125000 bytes in
    // 2000 ms are 1000 kbit in 2 s, so 500.
    return static_cast<float>(static_cast<double>(bytes) * 0.008 / (static_cast<double>(elapsedMs) * 0.001));
}

// The callers copy what they report while holding the download or upload record mutex and release
// it before calling this, so the listener runs with neither held. Keep that order: both mutexes
// are non-recursive, and a listener that came back into the device could otherwise block on them.
void KalvostarDevice::sendTransferProgress(int event, bool ok, const std::string& name, uint64_t size, float progress,
                                           float rate)
{
    withListener(
        [&](Events& listener)
        { listener.transferProgress(event, deviceType, ok, name, static_cast<uint32_t>(size), progress, rate); });
}

void KalvostarDevice::setDownloadFolder(const juce::File& folder)
{
    // downloadFinished copies the folder under the same mutex, so a folder set in the middle of a
    // transfer already applies to the file being received.
    const std::lock_guard lock(downloadMutex);
    downloadFolder = folder;
}

//==============================================================================
void KalvostarDevice::downloadStarted(std::string name, uint32_t size)
{
    {
        // The whole state is replaced under one lock, so a chunk can't meet the new name with the
        // old counters. A start that arrives during another download discards the bytes received
        // so far and clears an earlier failure.
        const std::lock_guard lock(downloadMutex);
        downloadName = name;
        downloadSize = size;
        downloadNextSequence = 0;
        downloadReceived = 0;
        downloadFailed = false;
        // Sized once to the announced length; the bounds check in downloadChunkReceived compares
        // with downloadSize and relies on the buffer being exactly that long.
        downloadBuffer.assign(size, 0);
        downloadStartMs = wallMilliseconds();
    }
    sendTransferProgress(Events::DownloadStarted, true, name, size, 0.0f, 0.0f);
}

void KalvostarDevice::downloadChunkReceived(uint32_t sequence, const uint8_t* data, uint32_t length)
{
    bool taken = false;
    std::string name;
    uint64_t size = 0;
    float progress = 0.0f;
    {
        const std::lock_guard lock(downloadMutex);
        // A record out of order, or one running past the announced size, spoils the file.
        taken = !downloadFailed && sequence == downloadNextSequence && downloadReceived + length <= downloadSize &&
                (length == 0 || data != nullptr);
        // With 10 bytes announced, chunks 0 and 1 of 4 bytes each bring the count to 8; a chunk 2
        // of 4 bytes would make 12 and is refused. The sum is formed in 64 bits, so a large length
        // can't wrap past the check. After one refusal, downloadFailed keeps later chunks out
        // until the next downloadStarted.
        if (taken)
        {
            // An empty chunk uses up a sequence number too, though it adds no bytes.
            ++downloadNextSequence;
            // An empty chunk may come with a null pointer, which must not reach memcpy.
            if (length > 0)
                std::memcpy(downloadBuffer.data() + downloadReceived, data, length);
            downloadReceived += length;
        }
        else
            downloadFailed = true;
        name = downloadName;
        size = downloadSize;
        // An announced size of zero reports 0 instead of dividing by it.
        progress = downloadSize > 0 ? static_cast<float>(downloadReceived) / static_cast<float>(downloadSize) : 0.0f;
    }
    // A refused chunk is still reported, with ok false and the progress reached before it.
    sendTransferProgress(Events::DownloadData, taken, name, size, progress, 0.0f);
}

std::string KalvostarDevice::safeDownloadFileName(const std::string& nameFromUnit)
{
    // Both separators count on every platform: "a/b\c.bin" gives "c.bin", and "logs/" gives an
    // empty name, which is then unusable.
    const auto slash = nameFromUnit.find_last_of("/\\");
    auto name = slash == std::string::npos ? nameFromUnit : nameFromUnit.substr(slash + 1);
    // The cast to unsigned matters where char is signed: bytes from 0x80 up, as in UTF-8 names,
    // would be negative there and pass for control characters.
    const bool unusable =
        name.empty() || name == "." || name == ".." ||
        std::any_of(name.begin(), name.end(), [](char c) { return c == ':' || static_cast<unsigned char>(c) < 0x20; });
    return unusable ? std::string() : name;
}

bool KalvostarDevice::writeDownload(const juce::File& file, const std::vector<uint8_t>& bytes) const
{
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;
    juce::FileOutputStream out(file, 16384);
    if (!out.openedOk())
        return false;
    // JUCE opens an existing file with the position at its end. Without the rewind and the
    // truncation the new bytes would follow the old content.
    out.setPosition(0);
    if (!out.truncate().wasOk())
        return false;
    // An empty vector may have a null data pointer, so nothing is written and the result is an
    // empty file.
    if (!bytes.empty() && !out.write(bytes.data(), bytes.size()))
        return false;
    // Small writes may still sit in the stream's buffer; flushing first lets the status below
    // include an error from the actual disk write.
    out.flush();
    return out.getStatus().wasOk();
}

void KalvostarDevice::downloadFinished()
{
    std::string name;
    std::vector<uint8_t> bytes;
    bool complete = false;
    int64_t startMs = 0;
    juce::File folder;
    {
        const std::lock_guard lock(downloadMutex);
        name = downloadName;
        // Too few bytes spoil the file as well: 8 received of 10 announced is incomplete even if
        // no chunk was refused. A file announced with size zero is complete without any chunk.
        complete = !downloadFailed && downloadReceived == downloadSize;
        // Copied so that the slow disk write below runs without the mutex.
        if (complete)
            bytes = downloadBuffer;
        startMs = downloadStartMs;
        folder = downloadFolder;
    }
    // The unit names the file; only its last component is used, inside our own folder.
    const auto fileName = safeDownloadFileName(name);
    // An empty folder or file name still yields a juce::File here; the checks that follow reject
    // it. writeDownload comes last in that condition, so nothing touches the disk unless the
    // earlier checks have passed.
    const auto file = folder.getChildFile(juce::String(fileName));
    if (!complete || fileName.empty() || folder == juce::File() || !file.isAChildOf(folder) ||
        !writeDownload(file, bytes))
    {
        sendTransferProgress(Events::DownloadFinished, false, name, 0, 0.0f, 0.0f);
        return;
    }
    // Success reports the full path on disk, whereas a failure reports the name as the unit sent
    // it.
    sendTransferProgress(Events::DownloadFinished, true, file.getFullPathName().toStdString(), bytes.size(), 1.0f,
                         rateSince(startMs, bytes.size()));
}

//==============================================================================
void KalvostarDevice::uploadStarted()
{
    std::string path;
    uint64_t size = 0;
    {
        const std::lock_guard lock(uploadRecordMutex);
        // The start time is kept in the record because uploadFinished works out the rate from it.
        uploadRecord.startMs = wallMilliseconds();
        path = uploadRecord.path.toStdString();
        size = uploadRecord.data.getSize();
    }
    sendTransferProgress(Events::UploadStarted, true, path, size, 0.0f, 0.0f);
}

void KalvostarDevice::uploadFinished()
{
    std::string path;
    uint64_t size = 0;
    int64_t startMs = 0;
    {
        const std::lock_guard lock(uploadRecordMutex);
        path = uploadRecord.path.toStdString();
        size = uploadRecord.data.getSize();
        startMs = uploadRecord.startMs;
    }
    // This is where an upload is reported as successful; sendChunks reports only failure, so
    // chunks that were merely written don't count as a finished file.
    sendTransferProgress(Events::UploadFinished, true, path, size, 1.0f, rateSince(startMs, size));
}

// Failure uses the same event as success, with ok false, so a listener has to look at the flag and
// not just the event. It takes uploadRecordMutex, which the caller must not hold.
void KalvostarDevice::reportUploadFailed(float progress)
{
    std::string path;
    uint64_t size = 0;
    {
        const std::lock_guard lock(uploadRecordMutex);
        path = uploadRecord.path.toStdString();
        size = uploadRecord.data.getSize();
    }
    sendTransferProgress(Events::UploadFinished, false, path, size, progress, 0.0f);
}

void KalvostarDevice::uploadTick()
{
    // A wake-up is not an exchange with the unit: it is passed on even when the
    // lock is not obtained, since a lost one would stall a BLE upload.
    const TimedMutexLock lock(transportLock);
    // With both transports present and USB active, BLE gets no tick. With BLE as the sole
    // transport it gets one even if no transport is marked active.
    const auto present = transports();
    // The upload goes to the active transport, so its acknowledgements must too.
    if (present.ble != nullptr && (present.kind == bleTransport || activeTransport.load() == bleTransport))
        present.ble->uploadTick();
}

void KalvostarDevice::upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                             juce::Thread* thread)
{
    // Without an active transport nothing is sent and no error comes back; sendChunks notices it
    // because its relay never sees full progress.
    if (const auto transport = activeTransportPtr())
        transport->upload(record, listener, thread);
}

void KalvostarDevice::startUpload(juce::File file, int fileKind)
{
    // stopUpload takes this mutex again on the same thread, which is why it is recursive.
    const std::lock_guard control(uploadControl);
    if (uploadThread != nullptr)
        stopUpload();
    // Must follow stopUpload, which clears the flag.
    setTransferActive(true);
    // The thread gets a weak pointer, so a running upload does not keep the device alive between
    // its steps.
    uploadThread = std::make_unique<UploadThread>(weak_from_this(), std::move(file), fileKind);
    uploadThread->start();
}

void KalvostarDevice::stopUpload()
{
    using namespace std::chrono_literals;
    const std::lock_guard control(uploadControl);
    if (uploadThread != nullptr && uploadThread->isRunning())
    {
        // Signalled before the tick below, so that a transport woken by it finds the exit flag
        // already set.
        uploadThread->signalStop();
        if (uploadThread->isCurrentThread())
        {
            // Stopped from its own thread (the device may be destroyed there):
            // it cannot join itself, so it is joined once it has ended.
            OneShotThreads::adopt(std::move(uploadThread));
        }
        else
        {
            // Wakes a transport that waits for an acknowledgement.
            uploadTick();
            // Polls for up to 100 ms to let the upload end by itself before its lock attempts are
            // aborted.
            const auto start = clock.now();
            while (uploadThread->isRunning() && clock.now() - start < 100ms)
                clock.sleepFor(1ms);
            // Still sending: its pending lock attempts on the USB half give up at once.
            if (uploadThread->isRunning())
                if (const auto usb = transports().usb)
                    usb->abortPendingLocks();
            uploadThread->stop();
        }
    }
    // Cleared even when no upload was running.
    setTransferActive(false);
}

//==============================================================================
// Passes the transport's progress on to the device's guarded listener and
// notes whether the last chunk was reported.
class KalvostarDevice::UploadThread::ProgressRelay : public IKalvostarDeviceNotificationsListener
{
public:
    explicit ProgressRelay(KalvostarDevice& d) : device(d) {}

    bool allChunksWritten() const { return lastProgress >= 1.0f; }
    float progress() const { return lastProgress; }

    void transferProgress(int event, int type, bool ok, const std::string& name, uint32_t size, float progress,
                          float rate) override
    {
        // Refused or failed progress events are passed on but do not move lastProgress, so
        // allChunksWritten stays false after them.
        if (event == UploadProgress && ok)
            lastProgress = progress;
        device.withListener([&](Events& listener)
                            { listener.transferProgress(event, type, ok, name, size, progress, rate); });
    }

    void statusReceived(IKalvostarDevice* d, const DeviceStatusRecord& status) override
    {
        device.withListener([&](Events& listener) { listener.statusReceived(d, status); });
    }
    void batteryStatusReceived(IKalvostarDevice* d, int level, bool a, bool b, bool c) override
    {
        device.withListener([&](Events& listener) { listener.batteryStatusReceived(d, level, a, b, c); });
    }
    void uwbRssiReceived(IKalvostarDevice* d, int value) override
    {
        device.withListener([&](Events& listener) { listener.uwbRssiReceived(d, value); });
    }
    void deviceEventReceived(IKalvostarDevice* d, const int event[2]) override
    {
        device.withListener([&](Events& listener) { listener.deviceEventReceived(d, event); });
    }
    void parameterChanged(IKalvostarDevice* d, const std::string& key, const std::string& value) override
    {
        device.withListener([&](Events& listener) { listener.parameterChanged(d, key, value); });
    }
    void gapLogReceived(IKalvostarDevice* d, const std::string& text) override
    {
        device.withListener([&](Events& listener) { listener.gapLogReceived(d, text); });
    }
    void gapFileUploadFinished(IKalvostarDevice* d) override
    {
        device.withListener([&](Events& listener) { listener.gapFileUploadFinished(d); });
    }

private:
    // A plain reference is enough: the relay lives on the stack of sendChunks, while send holds
    // the device.
    KalvostarDevice& device;
    float lastProgress = 0.0f;
};

KalvostarDevice::UploadThread::UploadThread(std::weak_ptr<KalvostarDevice> d, juce::File f, int kind)
    : device(std::move(d)), file(std::move(f)), fileKind(kind),
      worker(threadName, [this](norvik::WorkerThread&) { run(); })
{
}

// The join has to come before the members go, since the worker's job uses this object. The thread
// can't join itself, so stopUpload hands the object to OneShotThreads when called on that thread.
KalvostarDevice::UploadThread::~UploadThread() { stop(); }

void KalvostarDevice::UploadThread::start() { worker.start(); }

void KalvostarDevice::UploadThread::signalStop()
{
    // Two flags for two readers: the transports poll exitFlag, while stopRequested asks the
    // worker. Setting just one would leave either the transport or the steps of send running.
    exitFlag.signalThreadShouldExit();
    worker.signalStop();
}

void KalvostarDevice::UploadThread::stop()
{
    signalStop();
    worker.stop();
}

bool KalvostarDevice::UploadThread::isRunning() const { return worker.isRunning(); }

bool KalvostarDevice::UploadThread::isCurrentThread() const { return threadId.load() == std::this_thread::get_id(); }

bool KalvostarDevice::UploadThread::stopRequested() const { return worker.shouldStop(); }

std::string KalvostarDevice::UploadThread::fileNameFor(int kind)
{
    switch (kind)
    {
    case TestImage:
        return "test.bin";
    case Firmware:
        return "firmware.bin";
    case UnifiedFirmware:
        return "firmware_unified.bin";
    default:
        return {};
    }
}

void KalvostarDevice::UploadThread::run()
{
    // Stored before any step runs, because a step may release the last owner of the device and so
    // reach isCurrentThread on this thread.
    threadId = std::this_thread::get_id();
    send();
}

void KalvostarDevice::UploadThread::send()
{
    // Each step holds the device only for itself, so a device that all its
    // other owners dropped ends the upload at the next step.
    auto dev = device.lock();
    if (dev == nullptr)
        return;
    if (readFile(*dev) && nextStep(dev) && clearEarlierTransfer(*dev) && nextStep(dev) && sendStartRecord(*dev) &&
        nextStep(dev))
        sendChunks(*dev);
    // Reached after success, failure and stop alike. The pointer is empty only when nextStep found
    // the device gone; on a stop request nextStep returns before letting go of it, so the flag is
    // still cleared.
    if (dev != nullptr)
        dev->setTransferActive(false);
}

bool KalvostarDevice::UploadThread::nextStep(std::shared_ptr<KalvostarDevice>& dev)
{
    if (stopRequested())
        return false;
    // Letting go before locking again is the point: if this was the last reference, the device is
    // destroyed here and the lock below yields null. Locking first would keep it alive.
    dev.reset();
    dev = device.lock();
    return dev != nullptr && dev->isConnected();
}

bool KalvostarDevice::UploadThread::readFile(KalvostarDevice& dev)
{
    if (!dev.isConnected() || fileKind == NoFile)
        return false;
    if (!file.existsAsFile())
    {
        dev.reportUploadFailed(0.0f);
        return false;
    }
    if (!dev.isConnected())
        return false;
    const auto size = file.getSize();
    // Sizes from 1 up to one below the limit pass; the later narrowing to 32 bits in
    // sendStartRecord comes after this check.
    if (size <= 0 || static_cast<uint64_t>(size) >= uploadRecords::sizeLimit)
        return false;

    juce::MemoryBlock content;
    // The comparison catches a file that changed its length between the size query and the load.
    const bool read = file.loadFileAsData(content) && content.getSize() == static_cast<size_t>(size);
    {
        // The inner block releases the mutex before reportUploadFailed takes it again. The path is
        // stored even when reading failed, so that the report names this file, with size 0.
        const std::lock_guard lock(dev.uploadRecordMutex);
        dev.uploadRecord.path = file.getFullPathName();
        dev.uploadRecord.data = read ? std::move(content) : juce::MemoryBlock();
    }
    if (!read)
        dev.reportUploadFailed(0.0f);
    return read;
}

bool KalvostarDevice::UploadThread::clearEarlierTransfer(KalvostarDevice& dev)
{
    // Comes after readFile, since it reports the path and size from the record, and before the
    // first write, so the rate includes the time spent on the start records.
    dev.uploadStarted();
    // Its answer is not looked at: it only clears what the unit may hold from
    // an earlier transfer.
    dev.setValueBinary("upload", uploadRecords::emptyStart());
    return true;
}

bool KalvostarDevice::UploadThread::sendStartRecord(KalvostarDevice& dev)
{
    // 100 whenever USB is present, even alongside BLE; 1 otherwise. The same value goes into the
    // upload record and the start record, so the transport and the unit work with one interval.
    const uint64_t ackInterval = (dev.transports().kind & usbTransport) != 0 ? 100 : 1;
    uint64_t size = 0;
    {
        const std::lock_guard lock(dev.uploadRecordMutex);
        dev.uploadRecord.ackInterval = ackInterval;
        size = dev.uploadRecord.data.getSize();
    }
    const auto startRecord = uploadRecords::start(static_cast<uint32_t>(size), ackInterval, fileNameFor(fileKind));
    // Tried again as a chunk is: a re-enumeration of the bus (another unit
    // restarting) holds the USB half's lock or voids its handle for a moment.
    if (writeUploadRecord(dev, startRecord, &exitFlag, UploadChunking{}, dev.clock))
        return true;
    // A requested stop is not reported as a failure.
    if (!stopRequested())
        dev.reportUploadFailed(0.0f);
    return false;
}

void KalvostarDevice::UploadThread::sendChunks(KalvostarDevice& dev)
{
    ProgressRelay relay(dev);
    // An exception from the transport ends like an upload that gave up: it is swallowed here, and
    // the progress check below reports the failure unless the last chunk had already been written.
    try
    {
        // The record is passed by reference, so its data must stay unchanged until this call
        // returns.
        dev.upload(dev.uploadRecord, &relay, &exitFlag);
    }
    catch (...)
    {
    }
    // A transport gives up on a chunk after a bounded number of attempts; the
    // window then hears of it instead of waiting for "upload_success".
    if (!relay.allChunksWritten() && !stopRequested())
        dev.reportUploadFailed(relay.progress());
}

} // namespace norvik::kalvostar
