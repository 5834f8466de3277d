/*
 * Runs UpdatesChecker against a local HTTPS server, a manual clock, a recording platform and a
 * temporary folder, and checks which checks start, what they report and what is left on disk. The
 * fixture builds the checker from its own fields, so a test must change a limit before it calls
 * makeChecker or download. Results come back through callbacks, so tests pump the message loop
 * until they have arrived. Two derived fixtures build on this: one runs a single download per
 * call, the other starts from a finished check that offered an installer.
 */
#include "update/checker/UpdatesChecker.h"

#include "clock/ManualClock.h"
#include "https-server/HttpsTestServer.h"
#include "message-loop/PumpUntil.h"
#include "update-platform/RecordingUpdatePlatform.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using norvik::kalvostar::SWUpdateDescription;
using norvik::testing::CannedResponse;
using norvik::testing::HttpsTestServer;
using norvik::testing::pumpUntil;

// The last field is the delay before the answer; left empty, the server answers at once.
CannedResponse jsonAnswer(std::string body) { return {200, "", {{"Content-Type", "application/json"}}, body, {}}; }

struct RecordingListener : juce::URL::DownloadTaskListener
{
    // Each call adds an entry, so a test that compares the whole vector also notices a download
    // reported twice.
    void finished(juce::URL::DownloadTask*, bool ok) override
    {
        // The tests read results on the message thread without a lock, which holds only while this
        // callback arrives there too.
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        results.push_back(ok);
    }
    void progress(juce::URL::DownloadTask*, juce::int64, juce::int64) override { ++progressCalls; }

    std::vector<bool> results;
    int progressCalls = 0;
};

// A folder of the test's own (mkdtemp: made 0700, never one that was there).
class PrivateRoot
{
public:
    PrivateRoot()
    {
        auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("norvik-updates-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        // mkdtemp writes the name it chose over the X characters, so the string must be writable
        // and is read only afterwards. On failure folder stays an empty File, which the fixture's
        // constructor reports and the destructor skips.
        if (::mkdtemp(pattern.data()) != nullptr)
            folder = juce::File(pattern);
    }
    ~PrivateRoot()
    {
        // What a test planted may point out of the folder: links are removed, never followed.
        if (folder != juce::File())
            folder.deleteRecursively(false);
    }
    // A copy would delete the same folder a second time, possibly while the first owner still uses
    // it.
    PrivateRoot(const PrivateRoot&) = delete;
    PrivateRoot& operator=(const PrivateRoot&) = delete;

    const juce::File& getFile() const { return folder; }

private:
    juce::File folder;
};

// Another local user, as the test (run as root) can make one: files handed
// to an unused user id. False where the test may not.
bool giveToAnotherUser(const juce::File& file)
{
    // Only the named entry changes hands; what lies inside a folder keeps its owner.
    constexpr uid_t stranger = 4242;
    return ::chown(file.getFullPathName().toRawUTF8(), stranger, stranger) == 0;
}

class UpdatesCheckerTest : public ::testing::Test
{
protected:
    // root is a member and so exists before this body runs. EXPECT is used because the ASSERT
    // macros return from the function, which a constructor does not allow.
    UpdatesCheckerTest() { EXPECT_TRUE(root.getFile().isDirectory()); }

    // Reads the limits below at the moment of the call, so changing them later has no effect on
    // this checker. The checker holds a pointer to clock and a callback that captures the fixture,
    // so it must be destroyed before the fixture is.
    std::unique_ptr<UpdatesChecker> makeChecker(const std::string& baseUrl)
    {
        UpdatesChecker::Options options;
        options.clock = &clock;
        options.server = UpdateServerSettings{juce::String(baseUrl) + "/api/v1", "com.example.test-app"};
        options.downloadsRoot = root.getFile();
        options.helpLink = juce::URL("https://help.example/updates");
        // Left unset, the bound that Options itself brings stays in force.
        if (maxDownloadBytes)
            options.maxDownloadBytes = *maxDownloadBytes;
        options.downloadStallLimit = stallLimit;
        options.checkDeadline = checkDeadline;
        auto checker = std::make_unique<UpdatesChecker>(platform, options);
        checker->setCheckResultCallback(
            [this](UpdatesChecker::eCheckResults result, SWUpdateDescription latest)
            {
                // Both vectors grow under one lock, so the same index in results and descriptions
                // belongs to the same check.
                const std::lock_guard lock(mutex);
                results.push_back(result);
                descriptions.push_back(latest);
            });
        return checker;
    }

    size_t resultCount()
    {
        const std::lock_guard lock(mutex);
        return results.size();
    }

    // count is the total since the test began, not the number of new results. Returns false when
    // the results do not arrive in time.
    bool waitForResults(size_t count)
    {
        return pumpUntil([&] { return resultCount() >= count; });
    }

    // Checks with the given server answer and waits for the result.
    void checkOnce(UpdatesChecker& checker)
    {
        // Taken before the check starts, so a result that arrives quickly is still counted as new.
        const auto before = resultCount();
        checker.checkForUpdates(true);
        ASSERT_TRUE(waitForResults(before + 1));
        // The result can arrive while the check still counts as running, and a check started in
        // that time would be dropped. A failed ASSERT here leaves only this helper; the calling
        // test goes on.
        ASSERT_TRUE(pumpUntil([&] { return !checker.isCheckRunning(); }));
    }

    // Three levels below root: NORVIK, Headphones and Downloads. Tests that plant a link or a file
    // higher up reach those levels through getParentDirectory.
    juce::File downloads() const { return root.getFile().getChildFile("NORVIK/Headphones/Downloads"); }

    // Tests lower these three to reach a limit quickly; they take effect at the next makeChecker.
    std::optional<juce::int64> maxDownloadBytes;
    std::chrono::milliseconds stallLimit{30000};
    std::chrono::milliseconds checkDeadline{30000};
    std::mutex mutex;
    std::vector<int> results;
    std::vector<SWUpdateDescription> descriptions;

    HttpsTestServer server;
    norvik::testing::RecordingUpdatePlatform platform;
    norvik::testing::ManualClock clock;
    const PrivateRoot root;
};

TEST_F(UpdatesCheckerTest, FirstTimerCallChecksAndReportsTheBits)
{
    // Only the headphones earn bits. The software is equal at 1.0.0, 1.1.11 is older than the
    // forced 1.2.0, and the transmitter has no version to compare with 2.0.0, so the result is
    // 0x04 | 0x20.
    server.answerAlways(jsonAnswer(R"({"cc_version":"1.0.0","k40_fw_version":"1.2.0","force_k40_fw_update":true,
        "k40_fw_link":"https://files.example/nvh.bin","kusb_fw_version":"2.0.0"})"));
    auto checker = makeChecker(server.baseUrl());
    checker->setSoftwareVersion("1.0.0");
    checker->setHeadphonesFWVersion("1.1.11");
    checker->setTransmitterFWVersion("");

    // A file of an earlier check goes first.
    ASSERT_TRUE(downloads().createDirectory());
    ASSERT_TRUE(downloads().getChildFile("nvh_1.1.0.bin").replaceWithText("old"));

    checker->setAutoCheckEnabled(true);
    checker->timerCallback();
    ASSERT_TRUE(waitForResults(1));
    // The old files are removed before the result is reported, so no further wait is needed here.
    EXPECT_FALSE(downloads().exists());

    EXPECT_EQ(results[0], UpdatesChecker::HeadphonesFWUpdateAvailable | UpdatesChecker::HeadphonesFWUpdateRequired);
    EXPECT_EQ(checker->getLastResult(), results[0]);
    EXPECT_EQ(formatVersionBytes(checker->getLatestDescription().k40Version, true), "1.2.0.0");
    // File names come from the versions in the last description, cut to three parts, and exist for
    // each of the three files even where no update was reported.
    EXPECT_EQ(checker->getHeadphonesFWFile(), downloads().getChildFile("nvh_1.2.0.bin"));
    EXPECT_EQ(checker->getTransmitterFWFile(), downloads().getChildFile("nvtx_2.0.0.bin"));
    EXPECT_EQ(checker->getInstallerFile(), downloads().getChildFile("cc_1.0.0.exe"));

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body,
              R"({"cc_version":"1.0.0.0","k40_version":"1.1.11.0","k70_version":"0.0.0.0","kusb_version":"0.0.0.0"})");
    // The next automatic calls are a minute apart; none checks again today.
    checker->timerCallback();
    // The manual clock has not moved, so this call falls in the same hour as the first one, whose
    // check already counts for the day.
    EXPECT_FALSE(checker->isCheckRunning());
}

TEST_F(UpdatesCheckerTest, WhoMayStartACheck)
{
    server.answerAlways(jsonAnswer("{}"));
    auto checker = makeChecker(server.baseUrl());

    checker->checkForUpdates(false); // automatic checks are off
    EXPECT_FALSE(checker->isCheckRunning());

    checkOnce(*checker);
    EXPECT_EQ(results.back(), UpdatesChecker::NoUpdates);

    // The delay keeps the first of the two checks running while the second is asked for.
    server.answerAlways(
        CannedResponse{200, "", {{"Content-Type", "application/json"}}, "{}", std::chrono::milliseconds(400)});
    checker->checkForUpdates(true);
    checker->checkForUpdates(true); // dropped: one check at a time
    // Two in total: one from checkOnce above and one from the pair.
    ASSERT_TRUE(waitForResults(2));
    ASSERT_TRUE(pumpUntil([&] { return !checker->isCheckRunning(); }));
    // The refused automatic check and the dropped one never reached the server.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UpdatesCheckerTest, AnAutomaticCheckLeavesAnUpdateInProgressAlone)
{
    server.answerAlways(jsonAnswer("{}"));
    auto checker = makeChecker(server.baseUrl());
    // Automatic checks are on, so only the update in progress can hold back the two calls below.
    checker->setAutoCheckEnabled(true);
    ASSERT_TRUE(downloads().createDirectory());
    const auto image = downloads().getChildFile("nvtx_2.0.0.bin");
    ASSERT_TRUE(image.replaceWithText("image"));

    checker->setUpdateInProgress(true);
    checker->checkForUpdates(false); // a unit was attached
    checker->timerCallback();        // the daily check
    EXPECT_FALSE(checker->isCheckRunning());
    EXPECT_TRUE(image.existsAsFile());

    // Asked for by the user, the check runs and still keeps the files.
    checkOnce(*checker);
    EXPECT_TRUE(image.existsAsFile());

    checker->setUpdateInProgress(false);
    // The same call that was refused above now runs, and clears the folder before it reports.
    checker->checkForUpdates(false);
    ASSERT_TRUE(waitForResults(2));
    EXPECT_FALSE(image.existsAsFile());
}

TEST_F(UpdatesCheckerTest, ServerFailureKeepsTheLastGoodDescription)
{
    server.answerAlways(jsonAnswer(R"({"kusb_fw_version":"3.0.0"})"));
    auto checker = makeChecker(server.baseUrl());
    checker->setTransmitterFWVersion("2.0.1");
    checkOnce(*checker);
    // The installed 2.0.1 is older than 3.0.0, and nothing forces the update, so the available bit
    // stands alone.
    EXPECT_EQ(results.back(), UpdatesChecker::TransmitterFWUpdateAvailable);

    server.answerAlways(CannedResponse{503, "", {}, "down", {}});
    checkOnce(*checker);
    EXPECT_EQ(results.back(), UpdatesChecker::CheckFailed);
    // A failed check hands an empty description to the callback, while getLatestDescription keeps
    // the 3.0.0 of the check before. getLastResult does follow the failure, so the two getters can
    // describe different checks.
    EXPECT_TRUE(descriptions.back().kusbVersion.isZero());
    EXPECT_EQ(formatVersionBytes(checker->getLatestDescription().kusbVersion, false), "3.0.0");
    EXPECT_EQ(checker->getLastResult(), UpdatesChecker::CheckFailed);
}

TEST_F(UpdatesCheckerTest, DestroyedWhileTheServerIsSlow)
{
    server.answerAlways(
        CannedResponse{200, "", {{"Content-Type", "application/json"}}, "{}", std::chrono::milliseconds(3000)});
    auto checker = makeChecker(server.baseUrl());
    checker->checkForUpdates(true);
    // Makes sure the request is under way, otherwise the checker could be destroyed before it had
    // anything to wait for.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    const auto started = juce::Time::getMillisecondCounter();
    // The answer is due after 3000 ms, so a destructor that waited for it would overrun the 1000
    // ms allowed below.
    checker.reset();
    // The checker does not wait for the server; no result arrives later.
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 1000u);
    EXPECT_EQ(resultCount(), 0u);
}

// A server that drips its answer forever holds neither the check nor the
// next one: the call ends at its deadline as a failed check.
TEST_F(UpdatesCheckerTest, ACheckEndsAtItsDeadlineWhateverTheServerDoes)
{
    // A valid start of a JSON object that never closes. Sent in chunks, it announces no length,
    // and the steady trickle means the connection never falls silent.
    CannedResponse dripping = jsonAnswer("{  ");
    dripping.repeatedBodyBytes = CannedResponse::endlessBody;
    dripping.trickle = std::chrono::milliseconds(100);
    dripping.chunked = true;
    server.answerAlways(dripping);
    // Must come before makeChecker, which copies it into the options; the usual 30 seconds would
    // make the test slow.
    checkDeadline = std::chrono::milliseconds(1000);
    auto checker = makeChecker(server.baseUrl());

    checkOnce(*checker);
    EXPECT_EQ(results.back(), UpdatesChecker::CheckFailed);

    // The same checker is used again, to show that the check that ran out of time no longer blocks
    // the next one.
    server.answerAlways(jsonAnswer("{}"));
    checkOnce(*checker);
    EXPECT_EQ(results.back(), UpdatesChecker::NoUpdates);
}

// The default folder is the user's own, never the temporary folder all users share.
TEST(UpdatesCheckerDownloadsRoot, IsTheUsersOwnFolder)
{
    PrivateRoot home;
    const auto runtime = home.getFile().getChildFile("run");
    ASSERT_TRUE(runtime.createDirectory());
    // An empty value removes the variable, so restoring also works for one that was not set
    // before.
    const auto set = [](const char* name, const juce::String& value)
    {
        if (value.isEmpty())
            ::unsetenv(name);
        else
            ::setenv(name, value.toRawUTF8(), 1);
    };
    // Saved before the first change. From here on the test uses EXPECT only, as an ASSERT would
    // return before the variables are restored and leave them changed for later tests.
    const juce::String saved[] = {juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {}),
                                  juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {}),
                                  juce::SystemStats::getEnvironmentVariable("HOME", {})};
    set("HOME", home.getFile().getFullPathName());

    set("XDG_RUNTIME_DIR", runtime.getFullPathName());
    set("XDG_CACHE_HOME", home.getFile().getChildFile("cache").getFullPathName());
    // The runtime folder wins over the cache folder when both are set.
    EXPECT_EQ(UpdatesChecker::defaultDownloadsRoot(), runtime);
    EXPECT_EQ(UpdatesChecker::defaultOptions().downloadsRoot, runtime);

    set("XDG_RUNTIME_DIR", runtime.getChildFile("missing").getFullPathName());
    // A runtime folder that does not exist is passed over. The cache folder is taken although it
    // does not exist either.
    EXPECT_EQ(UpdatesChecker::defaultDownloadsRoot(), home.getFile().getChildFile("cache"));

    set("XDG_RUNTIME_DIR", {});
    set("XDG_CACHE_HOME", {});
    // With neither variable set, the answer falls back to .cache in the home folder.
    EXPECT_EQ(UpdatesChecker::defaultDownloadsRoot(), home.getFile().getChildFile(".cache"));

    set("XDG_RUNTIME_DIR", saved[0]);
    set("XDG_CACHE_HOME", saved[1]);
    set("HOME", saved[2]);
}

// Folders on the way to Downloads that another user planted or owns are
// never emptied, written to or followed.
TEST_F(UpdatesCheckerTest, AFolderOfAnotherUserOrALinkIsNeverEmptied)
{
    server.answerAlways(jsonAnswer("{}"));
    const auto victim = root.getFile().getChildFile("victim-home");
    // Placed so that, once Headphones links to victim-home, the checker's own Downloads path leads
    // straight to this file.
    const auto treasure = victim.getChildFile("Downloads/thesis.pdf");
    ASSERT_TRUE(treasure.getParentDirectory().createDirectory());
    ASSERT_TRUE(treasure.replaceWithText("years of work"));
    const auto product = downloads().getParentDirectory();
    // Only NORVIK is made, because the link needs the name Headphones to be free.
    ASSERT_TRUE(product.getParentDirectory().createDirectory());

    // Headphones is a link to the victim's home.
    ASSERT_TRUE(victim.createSymbolicLink(product, true));
    auto checker = makeChecker(server.baseUrl());
    checkOnce(*checker);
    // A check normally empties Downloads, so the file survives only if the link was noticed on the
    // way.
    EXPECT_EQ(treasure.loadFileAsString(), "years of work");

    // Headphones belongs to someone else.
    ASSERT_TRUE(product.deleteFile());
    // With the link gone, this makes real folders, and the victim's are no longer involved.
    ASSERT_TRUE(downloads().createDirectory());
    const auto theirs = downloads().getChildFile("nvh_1.2.0.bin");
    ASSERT_TRUE(theirs.replaceWithText("their file"));
    // Only Headphones changes owner; Downloads and the file in it still belong to the test.
    // Looking at the last folder alone would therefore miss it.
    if (!giveToAnotherUser(product))
        GTEST_SKIP() << "this test may not hand a folder to another user";
    checkOnce(*checker);
    EXPECT_EQ(theirs.loadFileAsString(), "their file");
}

class DownloadTest : public UpdatesCheckerTest
{
protected:
    // Runs one download with a checker of its own and returns each finished call in order, so
    // {true} means exactly one success and {false} exactly one failure. Files stay between calls,
    // as the folder belongs to the fixture.
    std::vector<bool> download(const juce::String& link, const juce::File& target)
    {
        auto checker = makeChecker(server.baseUrl());
        RecordingListener listener;
        checker->startDownload(juce::URL(link), target, &listener);
        EXPECT_TRUE(pumpUntil([&] { return !listener.results.empty(); }));
        // Gives a second, unwanted finished call time to arrive before the results are returned.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return listener.results;
    }

    juce::File target() const { return downloads().getChildFile("nvh_1.2.0.bin"); }
};

TEST_F(DownloadTest, VerifiedDownloadLandsInTheDownloadsFolder)
{
    const std::string bytes(200000, 'x');
    server.serveFile("/nvh.bin", bytes);
    EXPECT_EQ(download(juce::String(server.baseUrl()) + "/nvh.bin", target()), std::vector<bool>{true});
    EXPECT_EQ(target().getSize(), static_cast<juce::int64>(bytes.size()));
}

TEST_F(DownloadTest, RefusedDownloadsLeaveNoFile)
{
    server.serveFile("/empty.bin", "");
    // Serves a good file, so the refusal can only come from the missing encryption.
    HttpsTestServer plain{HttpsTestServer::PlainHttp{}};
    plain.serveFile("/nvh.bin", "firmware");

    const std::pair<juce::String, const char*> cases[] = {
        {juce::String(server.baseUrl()) + "/missing.bin", "404 answer"},
        {juce::String(server.baseUrl()) + "/empty.bin", "empty file"},
        {juce::String(plain.baseUrl()) + "/nvh.bin", "plain HTTP"},
        {"", "no link"},
    };
    for (const auto& [link, what] : cases)
    {
        target().getParentDirectory().createDirectory();
        // Put back for each case: a refused download must also remove what was there before, even
        // when nothing was fetched, or the old file could be taken for the new one.
        target().replaceWithText("older file");
        EXPECT_EQ(download(link, target()), std::vector<bool>{false}) << what;
        EXPECT_FALSE(target().exists()) << what;
    }
}

// Another user's folder on the way, or a link there, gets no download: a
// file they own could be swapped after it was checked.
TEST_F(DownloadTest, NothingIsDownloadedIntoAFolderOfAnotherUserOrThroughALink)
{
    server.serveFile("/nvh.bin", "firmware");
    const auto link = juce::String(server.baseUrl()) + "/nvh.bin";
    const auto product = downloads().getParentDirectory();
    const auto elsewhere = root.getFile().getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    ASSERT_TRUE(product.getParentDirectory().createDirectory());

    ASSERT_TRUE(elsewhere.createSymbolicLink(product, true));
    EXPECT_EQ(download(link, target()), std::vector<bool>{false});
    // Not even a Downloads folder was made through the link.
    EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    ASSERT_TRUE(product.deleteFile());
    ASSERT_TRUE(product.createDirectory());
    // Anyone may write here, so the refusal below cannot be an ordinary permission error. It is
    // done before the folder is given away, since an ordinary user may not change the mode of
    // another's folder.
    ASSERT_TRUE(::chmod(product.getFullPathName().toRawUTF8(), 0777) == 0);
    if (!giveToAnotherUser(product))
        GTEST_SKIP() << "this test may not hand a folder to another user";
    EXPECT_EQ(download(link, target()), std::vector<bool>{false});
    // The refusal comes before any folder is made inside the foreign one.
    EXPECT_FALSE(downloads().exists());
}

// A folder that cannot be made is reported once, and nothing is fetched.
TEST_F(DownloadTest, AFolderThatCannotBeMadeIsReportedOnce)
{
    server.serveFile("/nvh.bin", "firmware");
    // NORVIK itself becomes a file, so neither Headphones nor Downloads can be made below it.
    ASSERT_TRUE(downloads().getParentDirectory().getParentDirectory().replaceWithText("a file, not a folder"));
    EXPECT_EQ(download(juce::String(server.baseUrl()) + "/nvh.bin", target()), std::vector<bool>{false});
    // The folder is prepared before the server is contacted, so a failure there costs no request.
    EXPECT_TRUE(server.requests().empty());
}

// Every folder of ours on the way ends up 0700, also one made before.
TEST_F(DownloadTest, TheDownloadsFolderIsTheUsersAlone)
{
    server.serveFile("/nvh.bin", "firmware");
    ASSERT_TRUE(downloads().createDirectory());
    // Opens up Downloads, Headphones and NORVIK in turn and stops at root, which is not the
    // checker's to change.
    for (auto folder = downloads(); folder != root.getFile(); folder = folder.getParentDirectory())
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ(download(juce::String(server.baseUrl()) + "/nvh.bin", target()), std::vector<bool>{true});
    EXPECT_EQ(target().loadFileAsString(), "firmware");
    for (auto folder = downloads(); folder != root.getFile(); folder = folder.getParentDirectory())
    {
        // lstat describes the entry itself, so a link put in place of a folder would not pass for
        // its target.
        struct stat info = {};
        ASSERT_EQ(::lstat(folder.getFullPathName().toRawUTF8(), &info), 0);
        // The mask also covers the set-id and sticky bits, so the mode must be 0700 exactly.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.getFullPathName();
    }
}

// A download that stops sending fails like any other, and leaves nothing.
TEST_F(DownloadTest, AStalledDownloadFails)
{
    CannedResponse stalled{200, "", {{"Content-Type", "application/octet-stream"}}, "firmware", {}};
    stalled.trickle = std::chrono::hours(1); // one byte, then nothing
    server.answerAlways(stalled);
    // Far below the hour between bytes, so the stall limit is what ends the download.
    stallLimit = std::chrono::milliseconds(300);
    EXPECT_EQ(download(juce::String(server.baseUrl()) + "/nvh.bin", target()), std::vector<bool>{false});
    // Counts everything in the folder, so a partial file under another name would be found too.
    EXPECT_EQ(downloads().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

// A link checked to be HTTPS stays HTTPS through every redirect.
TEST_F(DownloadTest, RedirectsMustStayOnHttps)
{
    HttpsTestServer plain{HttpsTestServer::PlainHttp{}};
    plain.serveFile("/nvh.bin", "plain firmware");
    server.serveFile("/nvh.bin", "firmware");
    const auto redirect = [](const std::string& to) { return CannedResponse{302, "", {{"Location", to}}, "", {}}; };
    // Relies on served files being answered ahead of the responder; otherwise /nvh.bin would
    // itself be redirected to /endless and the two good cases would fail.
    server.setResponder(
        [&](const norvik::testing::RecordedRequest& request)
        {
            if (request.target == "/to-plain")
                return redirect(plain.baseUrl() + "/nvh.bin");
            if (request.target == "/absolute")
                return redirect(server.baseUrl() + "/nvh.bin");
            if (request.target == "/relative/x")
                return redirect("/nvh.bin");
            // Each hop leads back to the same path, so the download has to give up by itself.
            return redirect("/endless"); // also "/endless" itself
        });
    struct Case
    {
        const char* path;
        bool ok;
    };
    for (const auto& c :
         {Case{"/absolute", true}, Case{"/relative/x", true}, Case{"/to-plain", false}, Case{"/endless", false}})
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(download(juce::String(server.baseUrl()) + c.path, target()), std::vector<bool>{c.ok});
        // The file of /relative/x is still there when /to-plain starts, so the failing cases also
        // show that an earlier good file is removed.
        EXPECT_EQ(target().existsAsFile(), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(target().loadFileAsString(), "firmware");
        }
    }
    // The redirect is refused before a connection is made, not after the plain answer has been
    // read.
    EXPECT_TRUE(plain.requests().empty());
}

// The program's own download source does not follow a redirect itself: the
// checks above see each one.
TEST(SystemDownloadSource, HandsTheRedirectBack)
{
    HttpsTestServer plain{HttpsTestServer::PlainHttp{}};
    plain.serveFile("/nvh.bin", "firmware");
    // JUCE's curl reader takes the first header for the status line: one goes before.
    plain.answerAlways(
        CannedResponse{302, "", {{"Server", "test"}, {"Location", plain.baseUrl() + "/nvh.bin"}}, "", {}});
    // Uses the real platform without a checker in front, so the rule about HTTPS does not apply
    // and the plain server can be used.
    auto source = systemUpdatePlatform().openDownload(juce::URL(juce::String(plain.baseUrl()) + "/moved"));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->open());
    EXPECT_EQ(source->statusCode(), 302);
    EXPECT_EQ(source->location(), juce::String(plain.baseUrl()) + "/nvh.bin");
    // The target of the redirect is served here, so following it would have shown up as a second
    // request.
    EXPECT_EQ(plain.requests().size(), 1u);
}

TEST_F(DownloadTest, CancelledDownloadReportsNothingMore)
{
    server.serveFile("/big.bin", std::string(2000000, 'b'));
    // Slows the download down, so that it is still running when the first progress call is seen.
    platform.chunkDelay = std::chrono::milliseconds(20);
    auto checker = makeChecker(server.baseUrl());
    RecordingListener listener;
    checker->startDownload(juce::URL(juce::String(server.baseUrl()) + "/big.bin"), target(), &listener);
    // The flag is set by the time startDownload returns, without waiting for the first bytes.
    EXPECT_TRUE(checker->isUpdateInProgress());
    // Cancelling only after some progress makes sure a transfer is really being interrupted.
    ASSERT_TRUE(pumpUntil([&] { return listener.progressCalls > 0; }));
    checker->cancelDownload();
    // Gives a call that was already queued at the moment of cancelling the chance to show up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(listener.results.empty());
    EXPECT_FALSE(checker->isUpdateInProgress());
}

TEST_F(DownloadTest, ADownloadPastTheBoundStopsAndLeavesNothing)
{
    constexpr juce::int64 bound = 256 * 1024;
    maxDownloadBytes = bound;
    struct Case
    {
        const char* what;
        std::uint64_t bodyBytes;
        bool ok;
    };
    // The bound is 262144 bytes and is itself allowed: a body of that size passes and 262145
    // fails. The first case announces no length, so it can only be caught by counting what
    // arrives.
    const Case cases[] = {
        {"endless, without a length", CannedResponse::endlessBody, false},
        {"announced past the bound", 2 * bound, false},
        {"one byte past the bound", bound + 1, false},
        {"at the bound", bound, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        target().getParentDirectory().createDirectory();
        target().replaceWithText("older file");
        // The server lives through all the cases, so its answers are counted from here.
        const auto sentBefore = server.answersSent().size();
        CannedResponse answer{200, "", {{"Content-Type", "application/octet-stream"}}, "firmware", {}};
        // Sets the length of the whole body; in the last case the saved file has exactly this
        // size.
        answer.repeatedBodyBytes = c.bodyBytes;
        server.answerAlways(answer);

        EXPECT_EQ(download(juce::String(server.baseUrl()) + "/nvh.bin", target()), std::vector<bool>{c.ok});
        EXPECT_EQ(target().existsAsFile(), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(target().getSize(), bound);
        }
        // One file is left after a success and none after a failure, under whatever name.
        EXPECT_EQ(downloads().getNumberOfChildFiles(juce::File::findFilesAndDirectories), c.ok ? 1 : 0)
            << "no partial file is left";

        // The server may finish after the client has given up. Without this wait, a late answer
        // could be counted for the next case.
        ASSERT_TRUE(server.waitForAnswersSent(sentBefore + 1, std::chrono::seconds(30)));
        // Only the endless body is sure to be cut short; a finite one may have been sent in full
        // before the client stopped reading.
        if (c.bodyBytes == CannedResponse::endlessBody)
        {
            EXPECT_FALSE(server.answersSent().back().whole);
        }
    }
}

class InstallerTest : public DownloadTest
{
protected:
    // Leaves each test with a checker that knows of installer 1.1.0 but has not downloaded it.
    // Checks are answered by the responder and /cc.exe by the served file.
    void SetUp() override
    {
        server.setResponder(
            [this](const norvik::testing::RecordedRequest&)
            { return jsonAnswer(R"({"cc_version":"1.1.0","cc_link":")" + server.baseUrl() + R"(/cc.exe"})"); });
        server.serveFile("/cc.exe", "installer");
        checker = makeChecker(server.baseUrl());
        checker->setSoftwareVersion("1.0.0");
        checkOnce(*checker);
        // A failure here keeps the test body from running on a checker without an offer.
        ASSERT_EQ(results.back(), UpdatesChecker::SoftwareUpdateAvailable);
    }

    bool downloadInstaller()
    {
        RecordingListener listener;
        // Takes no link or target: both come from the last check, so this works only after one
        // that offered the installer.
        checker->downloadInstaller(&listener);
        EXPECT_TRUE(pumpUntil([&] { return !listener.results.empty(); }));
        return listener.results.front();
    }

    // Declared in the derived class and so destroyed before the clock, server and platform of the
    // base, which it uses.
    std::unique_ptr<UpdatesChecker> checker;
};

TEST_F(InstallerTest, NotDownloadedShowsTheMessageAndKeepsRunning)
{
    EXPECT_FALSE(checker->runInstaller());
    ASSERT_EQ(platform.messages().size(), 1u);
    EXPECT_EQ(platform.messages()[0].title, "NORVIK HEADPHONES");
    EXPECT_EQ(platform.messages()[0].text, "Could not run the installer, please try again.");
    EXPECT_EQ(platform.quits(), 0);
    EXPECT_TRUE(platform.installersStarted().empty());

    // A file that merely lies there was not downloaded and checked.
    checker->getDownloadsFolder().createDirectory();
    // Has the expected name and place, so running whatever lies at that path would start it.
    checker->getInstallerFile().replaceWithText("planted");
    EXPECT_FALSE(checker->runInstaller());
    EXPECT_TRUE(platform.installersStarted().empty());
}

TEST_F(InstallerTest, DownloadedInstallerStartsAndTheProgramQuits)
{
    ASSERT_TRUE(downloadInstaller());
    EXPECT_EQ(checker->getInstallerFile().loadFileAsString(), "installer");
    EXPECT_TRUE(checker->runInstaller());
    EXPECT_EQ(platform.installersStarted(), std::vector<juce::File>{checker->getInstallerFile()});
    // Quitting is left to the platform, which only counts the request here, so the test program
    // keeps running.
    EXPECT_EQ(platform.quits(), 1);
}

TEST_F(InstallerTest, QuitsOnlyWhenTheInstallerStarted)
{
    ASSERT_TRUE(downloadInstaller());
    // The download is good and only the start fails, so the program must stay open and show its
    // message.
    platform.installerStarts = false;
    EXPECT_FALSE(checker->runInstaller());
    EXPECT_EQ(platform.quits(), 0);
    EXPECT_EQ(platform.messages().size(), 1u);
}

TEST_F(InstallerTest, ANewCheckForgetsTheDownloadedInstaller)
{
    ASSERT_TRUE(downloadInstaller());
    // The server offers the same 1.1.0 again, yet the earlier download no longer counts and would
    // have to be repeated.
    checkOnce(*checker);
    EXPECT_FALSE(checker->runInstaller());
    EXPECT_EQ(platform.quits(), 0);
}
} // namespace
