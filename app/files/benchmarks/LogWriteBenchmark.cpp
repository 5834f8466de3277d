// What the two logs cost the threads that write them, each beside a plain
// write(2) of the same bytes measured in the same run.
//
//   build/benchmarks/norvik_log_write_benchmark [seconds per figure, default 2]

#include "files/GapLogger.h"
#include "files/LogFileWriter.h"
#include "files/RollingLogFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

constexpr int writerThreads = 4;

// A typical application log line and the bytes the logger makes of it.
const juce::String appText = "DeviceThread NVH tick: result 0 (OK), 58 parameters, 3 changed";
const std::string appLineBytes = "[ 2025-03-14T09:26:53.589,  123456 ] " + appText.toStdString() + "\r\n";

// A 64 KB device text: 1024 lines of 63 characters and a line feed.
juce::String deviceText()
{
    juce::String text;
    for (int i = 0; i < 1024; ++i)
        text << juce::String(i).paddedLeft('0', 6) << juce::String::repeatedString("d", 57) << "\n";
    return text;
}

struct Figure
{
    double perSecond;
    long count;
};

// Runs body on `threads` threads until `budget` has passed or `maxUnits`
// were done (which keeps the disk space a run takes small); body does one unit.
template <typename Body>
Figure runFor(Seconds budget, long maxUnits, int threads, Body body)
{
    std::atomic<bool> stop{false};
    std::atomic<long> total{0};
    std::vector<std::thread> workers;
    const auto start = SteadyClock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&]
            {
                while (!stop.load(std::memory_order_relaxed) && total.fetch_add(1) < maxUnits)
                    body();
            });
    while (SteadyClock::now() - start < budget && total.load() < maxUnits)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    for (auto& w : workers)
        w.join();
    const Seconds elapsed = SteadyClock::now() - start;
    const auto done = std::min(total.load(), maxUnits);
    return {static_cast<double>(done) / elapsed.count(), done};
}

int openAppend(const juce::File& file)
{
    return ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write(fd, data, size);
        if (n <= 0)
            std::abort();
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void print(const char* what, const char* unit, Figure measured, Figure floor)
{
    std::printf("%-28s %9.0f %s/s (%7.1f us)   floor %9.0f %s/s (%7.1f us)   ratio %6.1fx   [%ld and %ld]\n", what,
                measured.perSecond, unit, 1e6 / measured.perSecond, floor.perSecond, unit, 1e6 / floor.perSecond,
                floor.perSecond / measured.perSecond, measured.count, floor.count);
}

// The floor of the device text: the same bytes with one write(2) each, into
// files that start afresh at the log's size limit as the log's files do.
class RollingFloorFile
{
public:
    explicit RollingFloorFile(juce::File folderForFiles) : folder(std::move(folderForFiles)) { roll(); }
    ~RollingFloorFile() { ::close(fd); }

    void write(const std::string& bytes)
    {
        if (written >= RollingLogFile::maxFileSize)
            roll();
        writeAll(fd, bytes.data(), bytes.size());
        written += static_cast<juce::int64>(bytes.size());
    }

private:
    void roll()
    {
        if (fd >= 0)
            ::close(fd);
        fd = openAppend(folder.getChildFile("gap-floor-" + juce::String(files++) + ".txt"));
        written = 0;
    }

    const juce::File folder;
    int fd = -1;
    int files = 0;
    juce::int64 written = 0;
};
} // namespace

int main(int argc, char** argv)
{
    const Seconds budget(argc > 1 ? std::atof(argv[1]) : 2.0);
    constexpr long maxLines = 400000;
    constexpr long maxTexts = 3000;

    // The loggers' default folder lives under HOME: keep it out of the user's.
    const auto home = juce::File::createTempFile("log-benchmark");
    home.createDirectory();
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    const auto logs = home.getChildFile("Logs");
    const auto floorFolder = home.getChildFile("floor");
    floorFolder.createDirectory();

    std::printf("Log writes on %s, up to %.1f s per figure\n", home.getFullPathName().toRawUTF8(), budget.count());

    {
        auto* logger = LogFileWriter::getInstance();
        logger->setDirectory(logs);
        const auto lines = runFor(budget, maxLines, writerThreads, [&] { logger->writeLine(appText); });

        const int fd = openAppend(floorFolder.getChildFile("app-floor.txt"));
        const auto floor =
            runFor(budget, maxLines, writerThreads, [&] { writeAll(fd, appLineBytes.data(), appLineBytes.size()); });
        print("application log, 4 threads", "lines", lines, floor);

        // The same from one thread: what a line costs without waiting for the lock.
        const auto oneThread = runFor(budget, maxLines, 1, [&] { logger->writeLine(appText); });
        const auto oneThreadFloor =
            runFor(budget, maxLines, 1, [&] { writeAll(fd, appLineBytes.data(), appLineBytes.size()); });
        ::close(fd);
        print("application log, 1 thread", "lines", oneThread, oneThreadFloor);
        LogFileWriter::deleteInstance();
    }

    {
        const auto text = deviceText();
        GapLogger gap;
        gap.setDirectory(logs);
        const auto texts = runFor(budget, maxTexts, 1, [&] { gap.writeLine(text); });

        // The same bytes as the logger writes: every line feed as CR LF.
        const auto bytes =
            ("[ 2025-03-14T09:26:53.589 ] " + text.trimCharactersAtEnd("\n").replace("\n", "\r\n") + "\r\n")
                .toStdString();
        RollingFloorFile floorFile(floorFolder);
        const auto floor = runFor(budget, maxTexts, 1, [&] { floorFile.write(bytes); });
        print("device text of 64 KB", "texts", texts, floor);
    }

    home.deleteRecursively();
    return 0;
}
