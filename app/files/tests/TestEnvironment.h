#pragma once

#include "clock/ManualClock.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// Each test gets a fresh, empty HOME (and XDG folders inside it), a fixed
// time zone and a manual clock, so the program's folders, file names and time
// texts are predictable.
class FilesTest : public ::testing::Test
{
protected:
    // A fixed zone without daylight saving: UTC+2, offset text "+02:00".
    static constexpr const char* plusTwoZone = "XST-2";

    void SetUp() override;
    void TearDown() override;

    static void setTimeZone(const char* posixZone);
    static void writeBytes(const juce::File& file, const std::string& bytes);
    static std::string readBytes(const juce::File& file);

    // Milliseconds since 1970 of a UTC calendar time (month 1 to 12).
    static juce::int64 utcMillis(int year, int month, int day, int hours, int minutes, int seconds, int millis);
    void setWallMillis(juce::int64 millis);

    // The files a JSON write leaves beside file while it works.
    static std::vector<juce::File> temporaryFilesBeside(const juce::File& file);

    // Runs body where folder cannot be written to: a read-only folder (for
    // root, on a thread whose file-system user is not root). False when this
    // system cannot make that happen.
    static bool runWithReadOnlyFolder(const juce::File& folder, const std::function<void()>& body);

    juce::File home;
    norvik::testing::ManualClock clock;
};
