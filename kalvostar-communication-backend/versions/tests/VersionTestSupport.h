/*
 * Lets a test drive one registered version's session against a fake device and compare what
 * happened as plain lines of text. Unit looks up the version in the registry, creates its session
 * and turns the fake's recorded calls into lines. LineRecordingListener does the same for the
 * calls a session makes on its listeners, in one list for both interfaces. ScopedSetting changes
 * an environment variable of the whole process and puts the old state back when it goes out of
 * scope.
 */
#pragma once
// Fixtures for the version-class tests: sessions built as a connecting unit
// gets them, a readable transcript of the fake unit, recording listeners.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "TableLookup.h"
#include "fake-device/FakeKalvostarDevice.h"
#include "logger/CapturingLogger.h"
#include "protocol/ApiRegistries.h"
#include "versions/DeviceStatusRecord.h"

namespace norvik::kalvostar::testing
{

using norvik::testing::FakeKalvostarDevice;

// A unit of one registered version with its session.
struct Unit
{
    // The device type is given to the fake as well as to the lookup, so both agree on it.
    Unit(int type, ApiVersion version, bool usbPresent = false) : device(type)
    {
        // The lookup may settle for another version when the wanted one is missing, hence the
        // exact comparison below.
        const auto entry = ApiVersionRegistry::getInstance().findCompatible(type, version);
        // An expectation and not an assertion, because the ASSERT macros return from the function
        // and cannot be used in a constructor. With no entry at all, the session stays null.
        EXPECT_TRUE(entry && entry->version == version) << "no registration " << version.toString();
        if (entry)
            session = SessionApiFactoryRegistry::getInstance().create(*entry, usbPresent);
    }

    // The unit's exchanges: "write name text" and "read name", in order.
    std::vector<std::string> exchanges() const
    {
        std::vector<std::string> lines;
        // Only writes and reads become lines; other recorded operations are skipped.
        for (const auto& call : device.transcript())
        {
            if (call.op == FakeKalvostarDevice::Op::Write)
                lines.push_back("write " + call.name + " " + norvik::testing::toText(call.bytes));
            else if (call.op == FakeKalvostarDevice::Op::Read)
                lines.push_back("read " + call.name);
        }
        return lines;
    }

    // Filters the exchanges down to writes and keeps their order, for tests in which the reads do
    // not matter.
    std::vector<std::string> writes() const
    {
        std::vector<std::string> lines;
        // Position 0 as the start for rfind() makes this a prefix test, so a "read" line is never
        // taken for a write.
        for (const auto& line : exchanges())
            if (line.rfind("write ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // A message's current or stored bytes up to the first zero byte.
    std::string current(std::string_view name) const { return textOf(session->getMessage(name).current); }
    std::string stored(std::string_view name) const { return textOf(session->getMessage(name).stored); }

    static std::string textOf(const std::optional<std::vector<uint8_t>>& bytes)
    {
        return bytes ? norvik::testing::toText(*bytes) : std::string("<none>");
    }

    // Mutable, so that const methods such as exchanges() get non-const access to the fake.
    // Declared before the session, it is also destroyed after it.
    mutable FakeKalvostarDevice device;
    std::unique_ptr<SessionAPI::Impl> session;
};

// Every listener and transfer call as one line.
class LineRecordingListener : public IKalvostarDeviceNotificationsListener, public IDownloadUploadEventListener
{
public:
    // The values follow the record's word order, which the expected lines rely on. %g drops
    // trailing zeros, so -2.0 prints as "-2" and 2.5 as "2.5"; the four flags are printed as
    // integers.
    void statusReceived(IKalvostarDevice*, const DeviceStatusRecord& r) override
    {
        calls.push_back(juce::String::formatted("status %g %g %g %g %g %g %g %d %d %g %g %g %d %d %g", r.inputLevelLeft,
                                                r.inputLevelRight, r.outputLevelLeft, r.outputLevelRight, r.extra4,
                                                r.extra5, r.outputMark, r.outputFlagLeft, r.outputFlagRight, r.extra9,
                                                r.extra10, r.extra11, r.inputFlagLeft, r.inputFlagRight, r.extra14)
                            .toStdString());
    }
    void batteryStatusReceived(IKalvostarDevice*, int level, bool a, bool b, bool c) override
    {
        // The three flags are joined without blanks: level 85 with true, false, true gives
        // "battery 85 101".
        calls.push_back("battery " + std::to_string(level) + " " + std::to_string(a) + std::to_string(b) +
                        std::to_string(c));
    }
    void uwbRssiReceived(IKalvostarDevice*, int value) override { calls.push_back("rssi " + std::to_string(value)); }
    // The parameter is really a pointer, and two values are read from it.
    void deviceEventReceived(IKalvostarDevice*, const int event[2]) override
    {
        calls.push_back("event " + std::to_string(event[0]) + " " + std::to_string(event[1]));
    }
    void parameterChanged(IKalvostarDevice*, const std::string& key, const std::string& value) override
    {
        calls.push_back("param " + key + "=" + value);
    }
    // Progress calls leave no line, so they do not affect a comparison of the recorded calls.
    void transferProgress(int, int, bool, const std::string&, uint32_t, float, float) override {}
    void gapLogReceived(IKalvostarDevice*, const std::string& text) override { calls.push_back("log " + text); }
    void gapFileUploadFinished(IKalvostarDevice*) override { calls.push_back("gapFileUploadFinished"); }

    void downloadStarted(std::string name, uint32_t size) override
    {
        calls.push_back("downloadStarted " + name + " " + std::to_string(size));
    }
    // Records the length but not the data: three bytes with sequence 258 give "chunk 258 3".
    void downloadChunkReceived(uint32_t sequence, const uint8_t*, uint32_t length) override
    {
        calls.push_back("chunk " + std::to_string(sequence) + " " + std::to_string(length));
    }
    void downloadFinished() override { calls.push_back("downloadFinished"); }
    void uploadFinished() override { calls.push_back("uploadFinished"); }
    void uploadTick() override { calls.push_back("uploadTick"); }

    // Grows over the listener's lifetime and is not cleared here, so a test that needs an empty
    // list uses a new listener.
    std::vector<std::string> calls;
};

// Sets an environment setting for a test's lifetime.
class ScopedSetting
{
public:
    ScopedSetting(const char* settingName, const char* value) : name(settingName)
    {
        // Copied before the variable is changed, because the text getenv() points to may not
        // survive setenv() or unsetenv().
        if (const char* old = std::getenv(name))
            previous = old;
        // A null value removes the variable for the test's lifetime, which differs from setting it
        // to an empty text.
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedSetting()
    {
        // An empty optional means that the variable did not exist before, so it is removed again
        // and not left behind empty.
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive this
    // object, as a string literal does.
    const char* name;
    std::optional<std::string> previous;
};

using norvik::testing::CapturingLogger;

} // namespace norvik::kalvostar::testing
