/*
 * Tests the per-user lock, the channel between copies, the guard that joins the two, the folder
 * check and the text form of the instance id. Locks work on real files in a temporary folder of
 * each test's own, and two objects in one process mostly play the two copies; one test uses a
 * separate process instead. Messages arrive on the channel's thread, so an inbox gathers them and
 * the test thread waits on it.
 */
#include "views/shell/InstanceSettings.h"
#include "views/shell/SingleInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Picks a free path but makes nothing there: a test can leave it missing, make a folder or put a
// file in its place. Whatever is there at the end is deleted.
class TempFolder
{
public:
    TempFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     // ctest starts these tests as processes of their own, often in the same
                     // millisecond: the name must not be one another test can have at once.
                     .getNonexistentChildFile("norvik-instance-test-" + juce::String(getpid()) + "-" +
                                                  juce::String(juce::Time::getHighResolutionTicks()),
                                              "", false))
    {
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

// Collects what a channel hears, for waiting on from the test thread.
struct Inbox
{
    // Guards messages, which the channel's thread fills while the test thread waits.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<juce::String> messages;

    InstanceChannel::Receiver receiver()
    {
        return [this](const juce::String& text)
        {
            std::lock_guard lock(mutex);
            messages.push_back(text);
            arrived.notify_all();
        };
    }

    bool waitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        // The condition is checked before the first wait, so messages that came earlier count too.
        // False after ten seconds without enough of them.
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() >= count; });
    }
};

// Two calls with the same base are meant to give different names. Two ends that should meet must
// share the result of one call.
juce::String uniqueName(const char* base)
{
    return juce::String(base) + "-" + juce::String(juce::Time::getHighResolutionTicks());
}
} // namespace

TEST(UserInterProcessLock, IsHeldByOneHolderAtATime)
{
    TempFolder temp;
    UserInterProcessLock first(temp.folder, "NORVIK HEADPHONES");
    UserInterProcessLock second(temp.folder, "NORVIK HEADPHONES");
    // Same folder, but another name and so another lock: it must be free while the first is held.
    UserInterProcessLock other(temp.folder, "another name");

    EXPECT_TRUE(first.enter(0));
    EXPECT_TRUE(first.enter(0)) << "entering again while held";
    // Holders exclude each other by object, not by process, which is what lets the guard tests
    // below run in one process.
    EXPECT_FALSE(second.enter(0));
    EXPECT_FALSE(second.enter(30)) << "a time-out that runs out";
    EXPECT_TRUE(other.enter(0));

    first.exit();
    EXPECT_TRUE(second.enter(0));
}

TEST(UserInterProcessLock, IsReleasedWhenItsHolderGoes)
{
    TempFolder temp;
    UserInterProcessLock waiting(temp.folder, "lock");
    {
        // The inner scope ends without a call to exit(), so only the destructor can let go of the
        // lock.
        UserInterProcessLock holder(temp.folder, "lock");
        ASSERT_TRUE(holder.enter(0));
        EXPECT_FALSE(waiting.enter(0));
    }
    EXPECT_TRUE(waiting.enter(0));
}

TEST(UserInterProcessLock, SeesALockHeldByAnotherProcess)
{
    TempFolder temp;
    UserInterProcessLock lock(temp.folder, "held elsewhere");
    // The flock program does not make missing folders, so folder and lock file are made here
    // first.
    ASSERT_TRUE(temp.folder.createDirectory());
    ASSERT_TRUE(lock.getLockFile().create());

    // The holder says when it holds the lock (a file of its own): probing with
    // our own lock before that could take it first and make the holder give up.
    const auto holding = temp.folder.getChildFile("holding");
    juce::ChildProcess holder;
    // With -o the command started by flock does not inherit the lock. Killing flock therefore
    // frees it, even if the sleep lives on.
    if (!holder.start(juce::StringArray{"flock", "-o", lock.getLockFile().getFullPathName(), "sh", "-c",
                                        "touch \"$0\"; exec sleep 20", holding.getFullPathName()},
                      0))
        GTEST_SKIP() << "no flock program";
    // Waits at most 1000 * 10 ms, about ten seconds, and stops early when the holder has ended.
    for (int i = 0; i < 1000 && !holding.exists() && holder.isRunning(); ++i)
        juce::Thread::sleep(10);
    ASSERT_TRUE(holding.exists());
    EXPECT_FALSE(lock.enter(0));
    holder.kill();
    holder.waitForProcessToFinish(5000);
    // A time-out instead of 0 leaves room for the lock to be freed a little after the kill.
    EXPECT_TRUE(lock.enter(2000));
}

TEST(UserInterProcessLock, FailsWhenItsFolderCannotBeMade)
{
    TempFolder temp;
    ASSERT_TRUE(temp.folder.create()); // a file where the folder should be
    UserInterProcessLock lock(temp.folder.getChildFile("below"), "x");
    EXPECT_FALSE(lock.enter(0));
    temp.folder.deleteFile();
}

// A link, or a pipe, in the lock file's place is never gone through: no
// target is made or locked, and the reason is the folder's problem.
TEST(UserInterProcessLock, NeverGoesThroughALinkOrIntoAPipe)
{
    TempFolder temp;
    ASSERT_TRUE(temp.folder.createDirectory());
    UserInterProcessLock lock(temp.folder, "NORVIK HEADPHONES");
    const auto outside = temp.folder.getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory());
    const auto missingTarget = outside.getChildFile("made-by-the-lock");
    const auto existingTarget = outside.getChildFile("a-file");
    ASSERT_TRUE(existingTarget.replaceWithText("kept"));

    // The first link points to nothing, where going through it could make the file; the second
    // points to a real file, which could be locked or changed.
    for (const auto& target : {missingTarget, existingTarget})
    {
        SCOPED_TRACE(target.getFileName());
        // Removes the link of the round before, not the file it points to.
        lock.getLockFile().deleteFile();
        ASSERT_TRUE(target.createSymbolicLink(lock.getLockFile(), true));
        EXPECT_FALSE(lock.enter(0));
        EXPECT_TRUE(lock.getProblem().contains(lock.getLockFile().getFullPathName())) << lock.getProblem();
    }
    EXPECT_FALSE(missingTarget.exists());
    EXPECT_EQ(existingTarget.loadFileAsString(), "kept");

    lock.getLockFile().deleteFile();
    // Opening a pipe that has nobody at its other end can block, so this also checks that a
    // time-out of 0 returns.
    ASSERT_EQ(::mkfifo(lock.getLockFile().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(lock.enter(0));
    EXPECT_EQ(lock.getProblem(), lock.getLockFile().getFullPathName() + " is not a file");
}

TEST(ProgramFolder, IsMadeWhenMissingAndSaysWhatStandsInTheWay)
{
    TempFolder temp;
    const auto nested = temp.folder.getChildFile("a/b/NORVIK/HEADPHONES");
    // None of the four levels exists yet, nor does the temporary folder above them.
    EXPECT_EQ(prepareWritableFolder(nested), "");
    EXPECT_TRUE(nested.isDirectory());
    EXPECT_EQ(prepareWritableFolder(nested), "") << "an existing folder";

    const auto file = temp.folder.getChildFile("config");
    ASSERT_TRUE(file.create());
    // Once the file is the folder asked for, once it stands two levels above it. Both times the
    // message names the file, not the folder asked for.
    for (const auto& folder : {file, file.getChildFile("NORVIK/HEADPHONES")})
        EXPECT_EQ(prepareWritableFolder(folder), file.getFullPathName() + " is a file, not a folder")
            << folder.getFullPathName();
}

TEST(SingleInstanceGuard, AnUnusableFolderIsAProblemNotASecondCopy)
{
    TempFolder temp;
    ASSERT_TRUE(temp.folder.create()); // a file where the folder should be
    Inbox inbox;
    SingleInstanceGuard guard(temp.folder.getChildFile("HEADPHONES"), "NORVIK HEADPHONES");
    // False alone does not tell a broken folder from a running copy; the problem text does.
    EXPECT_FALSE(guard.claimOrHandOver("", inbox.receiver()));
    EXPECT_EQ(guard.getProblem(), temp.folder.getFullPathName() + " is a file, not a folder");

    // A copy that finds the lock held by a running one has no problem: it hands over.
    TempFolder good;
    SingleInstanceGuard first(good.folder, "NORVIK HEADPHONES");
    SingleInstanceGuard second(good.folder, "NORVIK HEADPHONES");
    ASSERT_TRUE(first.claimOrHandOver("", inbox.receiver()));
    EXPECT_FALSE(second.claimOrHandOver("again", inbox.receiver()));
    EXPECT_EQ(second.getProblem(), "");
    temp.folder.deleteFile();
}

TEST(InstanceChannel, CarriesACommandLineToTheListener)
{
    Inbox inbox;
    InstanceChannel listener(uniqueName("carries"));
    ASSERT_TRUE(listener.listen(inbox.receiver()));

    InstanceChannel sender(uniqueName("carries"));
    // Even with a listener running in the same process, a channel only reaches the one that shares
    // its name.
    EXPECT_FALSE(sender.send("to nobody")) << "a differently named channel has no listener";

    const auto name = uniqueName("carries");
    InstanceChannel listening(name);
    Inbox second;
    ASSERT_TRUE(listening.listen(second.receiver()));
    InstanceChannel copy(name);
    ASSERT_TRUE(copy.send("--open \"a file\""));
    // An empty command line, as from a plain second start, must arrive as a message of its own.
    ASSERT_TRUE(copy.send(""));
    ASSERT_TRUE(second.waitFor(2));
    EXPECT_EQ(second.messages[0], "--open \"a file\"");
    EXPECT_EQ(second.messages[1], "");
    std::lock_guard lock(inbox.mutex);
    EXPECT_TRUE(inbox.messages.empty());
}

TEST(InstanceChannel, CutsAnOverlongMessageAndKeepsListening)
{
    const auto name = uniqueName("overlong");
    Inbox inbox;
    InstanceChannel listener(name);
    ASSERT_TRUE(listener.listen(inbox.receiver()));

    InstanceChannel copy(name);
    // Sends 3 * 4096 = 12288 one-byte characters, of which 4096 may arrive. The result of send is
    // not checked, as the test is about what the listener gets.
    copy.send(juce::String::repeatedString("x", 3 * InstanceChannel::maxMessageBytes));
    copy.send("after");
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.messages[0].length(), InstanceChannel::maxMessageBytes);
    // The cut-off rest must not turn up as a message, and the listener must still take the next
    // connection.
    EXPECT_EQ(inbox.messages[1], "after");
}

TEST(InstanceChannel, OneNameHasOneListener)
{
    const auto name = uniqueName("one");
    Inbox inbox;
    InstanceChannel first(name);
    InstanceChannel second(name);
    ASSERT_TRUE(first.listen(inbox.receiver()));
    EXPECT_FALSE(second.listen(inbox.receiver()));
    // Stopping gives the name back, so the second channel, refused before, can now listen with the
    // same object.
    first.stop();
    EXPECT_FALSE(InstanceChannel(name).send("x")) << "stopped";
    EXPECT_TRUE(second.listen(inbox.receiver()));
}

TEST(SingleInstanceGuard, TheSecondCopyHandsItsCommandLineToTheFirst)
{
    TempFolder temp;
    Inbox firstInbox;
    Inbox secondInbox;
    SingleInstanceGuard first(temp.folder, "NORVIK HEADPHONES");
    SingleInstanceGuard second(temp.folder, "NORVIK HEADPHONES");

    ASSERT_TRUE(first.claimOrHandOver("", firstInbox.receiver()));
    EXPECT_FALSE(second.claimOrHandOver("second start", secondInbox.receiver()));
    ASSERT_TRUE(firstInbox.waitFor(1));
    EXPECT_EQ(firstInbox.messages[0], "second start");
    // The refused copy hands its text over and never hears it itself.
    EXPECT_TRUE(secondInbox.messages.empty());
}

TEST(SingleInstanceGuard, ACopyAfterTheFirstEndedRunsAsTheFirst)
{
    TempFolder temp;
    Inbox inbox;
    {
        // The end of this scope frees both lock and channel name; the later guard needs both to
        // become the first copy.
        SingleInstanceGuard first(temp.folder, "NORVIK HEADPHONES");
        ASSERT_TRUE(first.claimOrHandOver("", inbox.receiver()));
    }
    SingleInstanceGuard later(temp.folder, "NORVIK HEADPHONES");
    EXPECT_TRUE(later.claimOrHandOver("", inbox.receiver()));
}

TEST(InstanceSettings, TheGuidHasItsOneTextForm)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // One valid text, then variations that each break a rule. The one with the misplaced dash
    // still has 36 characters and four dashes, so checking length and dash count alone would let
    // it through.
    const Case cases[] = {
        {"0000F00D-0000-4000-8000-00000000AB1E", true},
        {"0000f00d-0000-4000-8000-00000000ab1e", false},   // lower case
        {"{0000F00D-0000-4000-8000-00000000AB1E}", false}, // braces
        {"0000F00D00004000800000000000AB1E", false},       // no dashes
        {"0000F00D-0000-4000-8000-00000000AB1", false},    // short
        {"0000F00D-0000-4000-8000-00000000AB1G", false},   // not hex
        {"0000F00D-00004-000-8000-00000000AB1E", false},   // dash misplaced
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isInstanceGuidText(c.text), c.valid) << c.text;
    // The program's own id must pass the same check.
    EXPECT_TRUE(isInstanceGuidText(applicationInstanceGuid()));
}
