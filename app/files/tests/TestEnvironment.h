#pragma once

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <string>

// Each test gets a fresh, empty HOME (and XDG folders inside it) and a fixed
// time zone, so the program's folders and time texts are predictable.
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

    juce::File home;
};
