#include "update/checker/UpdatesChecker.h"

#include "clock/ManualClock.h"
#include "https-server/HttpsTestServer.h"
#include "message-loop/PumpUntil.h"
#include "update-platform/RecordingUpdatePlatform.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <optional>

namespace
{
using norvik::kalvostar::SWUpdateDescription;
using norvik::testing::CannedResponse;
using norvik::testing::HttpsTestServer;
using norvik::testing::pumpUntil;

CannedResponse jsonAnswer(std::string body) { return {200, "", {{"Content-Type", "application/json"}}, body, {}}; }

struct RecordingListener : juce::URL::DownloadTaskListener
{
    void finished(juce::URL::DownloadTask*, bool ok) override
    {
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        results.push_back(ok);
    }
    void progress(juce::URL::DownloadTask*, juce::int64, juce::int64) override { ++progressCalls; }

    std::vector<bool> results;
    int progressCalls = 0;
};

class UpdatesCheckerTest : public ::testing::Test
{
protected:
    UpdatesCheckerTest() { root.getFile().createDirectory(); }

    std::unique_ptr<UpdatesChecker> makeChecker(const std::string& baseUrl)
    {
        UpdatesChecker::Options options;
        options.clock = &clock;
        options.server = UpdateServerSettings{juce::String(baseUrl) + "/api/v1", "com.example.test-app"};
        options.downloadsRoot = root.getFile();
        options.helpLink = juce::URL("https://help.example/updates");
        if (maxDownloadBytes)
            options.maxDownloadBytes = *maxDownloadBytes;
        auto checker = std::make_unique<UpdatesChecker>(platform, options);
        checker->setCheckResultCallback(
            [this](UpdatesChecker::eCheckResults result, SWUpdateDescription latest)
            {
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

    bool waitForResults(size_t count)
    {
        return pumpUntil([&] { return resultCount() >= count; });
    }

    // Checks with the given server answer and waits for the result.
    void checkOnce(UpdatesChecker& checker)
    {
        const auto before = resultCount();
        checker.checkForUpdates(true);
        ASSERT_TRUE(waitForResults(before + 1));
        ASSERT_TRUE(pumpUntil([&] { return !checker.isCheckRunning(); }));
    }

    juce::File downloads() const { return root.getFile().getChildFile("NORVIK/Headphones/Downloads"); }

    std::optional<juce::int64> maxDownloadBytes;
    std::mutex mutex;
    std::vector<int> results;
    std::vector<SWUpdateDescription> descriptions;

    HttpsTestServer server;
    norvik::testing::RecordingUpdatePlatform platform;
    norvik::testing::ManualClock clock;
    const juce::TemporaryFile root;
};

TEST_F(UpdatesCheckerTest, FirstTimerCallChecksAndReportsTheBits)
{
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
    EXPECT_FALSE(downloads().exists());

    EXPECT_EQ(results[0], UpdatesChecker::HeadphonesFWUpdateAvailable | UpdatesChecker::HeadphonesFWUpdateRequired);
    EXPECT_EQ(checker->getLastResult(), results[0]);
    EXPECT_EQ(formatVersionBytes(checker->getLatestDescription().k40Version, true), "1.2.0.0");
    EXPECT_EQ(checker->getHeadphonesFWFile(), downloads().getChildFile("nvh_1.2.0.bin"));
    EXPECT_EQ(checker->getTransmitterFWFile(), downloads().getChildFile("nvtx_2.0.0.bin"));
    EXPECT_EQ(checker->getInstallerFile(), downloads().getChildFile("cc_1.0.0.exe"));

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body,
              R"({"cc_version":"1.0.0.0","k40_version":"1.1.11.0","k70_version":"0.0.0.0","kusb_version":"0.0.0.0"})");
    // The next automatic calls are a minute apart; none checks again today.
    checker->timerCallback();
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

    server.answerAlways(
        CannedResponse{200, "", {{"Content-Type", "application/json"}}, "{}", std::chrono::milliseconds(400)});
    checker->checkForUpdates(true);
    checker->checkForUpdates(true); // dropped: one check at a time
    ASSERT_TRUE(waitForResults(2));
    ASSERT_TRUE(pumpUntil([&] { return !checker->isCheckRunning(); }));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UpdatesCheckerTest, AnAutomaticCheckLeavesAnUpdateInProgressAlone)
{
    server.answerAlways(jsonAnswer("{}"));
    auto checker = makeChecker(server.baseUrl());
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
    EXPECT_EQ(results.back(), UpdatesChecker::TransmitterFWUpdateAvailable);

    server.answerAlways(CannedResponse{503, "", {}, "down", {}});
    checkOnce(*checker);
    EXPECT_EQ(results.back(), UpdatesChecker::CheckFailed);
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
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    const auto started = juce::Time::getMillisecondCounter();
    checker.reset();
    // The checker does not wait for the server; no result arrives later.
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 1000u);
    EXPECT_EQ(resultCount(), 0u);
}

class DownloadTest : public UpdatesCheckerTest
{
protected:
    std::vector<bool> download(const juce::String& link, const juce::File& target)
    {
        auto checker = makeChecker(server.baseUrl());
        RecordingListener listener;
        checker->startDownload(juce::URL(link), target, &listener);
        EXPECT_TRUE(pumpUntil([&] { return !listener.results.empty(); }));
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
        target().replaceWithText("older file");
        EXPECT_EQ(download(link, target()), std::vector<bool>{false}) << what;
        EXPECT_FALSE(target().exists()) << what;
    }
}

TEST_F(DownloadTest, CancelledDownloadReportsNothingMore)
{
    server.serveFile("/big.bin", std::string(2000000, 'b'));
    platform.chunkDelay = std::chrono::milliseconds(20);
    auto checker = makeChecker(server.baseUrl());
    RecordingListener listener;
    checker->startDownload(juce::URL(juce::String(server.baseUrl()) + "/big.bin"), target(), &listener);
    EXPECT_TRUE(checker->isUpdateInProgress());
    ASSERT_TRUE(pumpUntil([&] { return listener.progressCalls > 0; }));
    checker->cancelDownload();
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
        const auto sentBefore = server.answersSent().size();
        CannedResponse answer{200, "", {{"Content-Type", "application/octet-stream"}}, "firmware", {}};
        answer.repeatedBodyBytes = c.bodyBytes;
        server.answerAlways(answer);

        EXPECT_EQ(download(juce::String(server.baseUrl()) + "/nvh.bin", target()), std::vector<bool>{c.ok});
        EXPECT_EQ(target().existsAsFile(), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(target().getSize(), bound);
        }
        EXPECT_EQ(downloads().getNumberOfChildFiles(juce::File::findFilesAndDirectories), c.ok ? 1 : 0)
            << "no partial file is left";

        ASSERT_TRUE(server.waitForAnswersSent(sentBefore + 1, std::chrono::seconds(30)));
        if (c.bodyBytes == CannedResponse::endlessBody)
        {
            EXPECT_FALSE(server.answersSent().back().whole);
        }
    }
}

class InstallerTest : public DownloadTest
{
protected:
    void SetUp() override
    {
        server.setResponder(
            [this](const norvik::testing::RecordedRequest&)
            { return jsonAnswer(R"({"cc_version":"1.1.0","cc_link":")" + server.baseUrl() + R"(/cc.exe"})"); });
        server.serveFile("/cc.exe", "installer");
        checker = makeChecker(server.baseUrl());
        checker->setSoftwareVersion("1.0.0");
        checkOnce(*checker);
        ASSERT_EQ(results.back(), UpdatesChecker::SoftwareUpdateAvailable);
    }

    bool downloadInstaller()
    {
        RecordingListener listener;
        checker->downloadInstaller(&listener);
        EXPECT_TRUE(pumpUntil([&] { return !listener.results.empty(); }));
        return listener.results.front();
    }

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
    EXPECT_EQ(platform.quits(), 1);
}

TEST_F(InstallerTest, QuitsOnlyWhenTheInstallerStarted)
{
    ASSERT_TRUE(downloadInstaller());
    platform.installerStarts = false;
    EXPECT_FALSE(checker->runInstaller());
    EXPECT_EQ(platform.quits(), 0);
    EXPECT_EQ(platform.messages().size(), 1u);
}

TEST_F(InstallerTest, ANewCheckForgetsTheDownloadedInstaller)
{
    ASSERT_TRUE(downloadInstaller());
    checkOnce(*checker);
    EXPECT_FALSE(checker->runInstaller());
    EXPECT_EQ(platform.quits(), 0);
}
} // namespace
