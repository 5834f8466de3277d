#pragma once

#include "SimulatedDriverEnvironment.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace norvik::sim
{

// Tests over the simulated driver: registered once, a clean bus per test.
class SimulatedDriverTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SimulatedDriverEnvironment::registerDriver(); }
    void SetUp() override { bus().reset(); }
    void TearDown() override { bus().reset(); }

    static SimulatedUsbBus& bus() { return SimulatedDriverEnvironment::bus(); }
};

// Runs fn and expects it to throw a std::exception with exactly this text.
template <typename Fn>
void expectErrorText(Fn&& fn, const std::string& text)
{
    try
    {
        fn();
        ADD_FAILURE() << "no exception, expected: " << text;
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

} // namespace norvik::sim
