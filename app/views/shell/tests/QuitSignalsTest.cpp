/*
 * Checks how blockQuitSignals and QuitSignalWatcher work together: blocked signals stay pending
 * until a watcher takes them, and child programs do not inherit the block. Each child process
 * blocks the signals first, acts, and reports through its exit code and a line on stderr, which
 * the parent matches. Codes other than 0 tell which step went wrong. The children leave through
 * _Exit, so no destructor of a running watcher gets in the way of the result.
 */
#include "views/shell/QuitSignals.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Each case runs in a process of its own (a death test): blocking signals and
// sending them must not touch the test runner.

namespace
{
// Bounds the wait for the callback, which normally ends the process first. Without a signal the
// child leaves with code 3 instead of hanging the run.
[[noreturn]] void waitToBeEnded()
{
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::fputs("no signal arrived\n", stderr);
    std::_Exit(3);
}
} // namespace

TEST(QuitSignals, EachQuitSignalReachesTheWatcherInsteadOfEndingTheProcess)
{
    // The threadsafe style starts the test binary afresh for the child instead of only forking, so
    // threads of the runner cannot leave it in a half-copied state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                blockQuitSignals();
                QuitSignalWatcher watcher(
                    [](int received)
                    {
                        // Linux limits a thread name to 15 characters and the terminating null,
                        // and QuitSignalWatch is exactly 15 long.
                        char name[16] = {};
                        pthread_getname_np(pthread_self(), name, sizeof(name));
                        std::fprintf(stderr, "heard %d on %s\n", received, name);
                        std::_Exit(quitSignalsBlocked() ? 0 : 2);
                    });
                if (!watcher.isWatching())
                    std::_Exit(4);
                // To the whole process, as `kill PID` sends it.
                ::kill(::getpid(), signalNumber);
                waitToBeEnded();
            },
            ::testing::ExitedWithCode(0), "heard " + std::to_string(signalNumber) + " on QuitSignalWatch");
    }
}

TEST(QuitSignals, ASignalBeforeTheWatcherStartsWaitsForIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SIGTERM is sent while nobody is listening. If it were not blocked, its default action would
    // end the child here, and the exit code 0 from the callback would never be seen.
    EXPECT_EXIT(
        {
            blockQuitSignals();
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QuitSignalWatcher watcher(
                [](int received)
                {
                    std::fprintf(stderr, "heard %d\n", received);
                    std::_Exit(0);
                });
            waitToBeEnded();
        },
        ::testing::ExitedWithCode(0), "heard " + std::to_string(SIGTERM));
}

TEST(QuitSignals, AStoppedWatcherLeavesLaterSignalsPending)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The inner scope destroys the watcher before the signal is sent. A callback that still ran
    // would end the child with code 5, and a signal taken by a leftover thread would show up as
    // lost.
    EXPECT_EXIT(
        {
            blockQuitSignals();
            {
                QuitSignalWatcher watcher([](int) { std::_Exit(5); });
            }
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sigset_t pending;
            sigpending(&pending);
            std::fputs(sigismember(&pending, SIGTERM) == 1 ? "pending\n" : "lost\n", stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "pending");
}

TEST(QuitSignals, ProgramsStartedLaterCanBeEndedBySignals)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A blocked mask normally passes through fork and exec, which would leave a child deaf to
    // SIGTERM. The child prints its own mask in hexadecimal. Signal n is bit n - 1, so signals 1,
    // 2 and 15 give 0x4003, and none of those bits may be set. An empty line fails too, since it
    // would otherwise read as mask 0.
    EXPECT_EXIT(
        {
            blockQuitSignals();
            juce::ChildProcess child;
            if (!child.start(juce::StringArray{"sh", "-c", "grep SigBlk /proc/self/status"}))
                std::_Exit(4);
            const auto line = child.readAllProcessOutput().fromFirstOccurrenceOf(":", false, false).trim();
            const auto mask = line.getHexValue64();
            // Bits of SIGHUP, SIGINT and SIGTERM.
            const juce::int64 quitBits = (1 << (SIGHUP - 1)) | (1 << (SIGINT - 1)) | (1 << (SIGTERM - 1));
            std::fprintf(stderr, "child mask %s\n", line.toRawUTF8());
            std::_Exit(line.isNotEmpty() && (mask & quitBits) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "child mask");
}
