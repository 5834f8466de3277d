// Which Bluetooth stack the simulated units leave in place.

#include "views/main/simulated/SimulatedUnitsSetup.h"

#include "SimpleBLE/Backend.h"
#include "Simulated/SimulatedBackend.h"

#include <gtest/gtest.h>

namespace
{

// A stack that is none of the real ones, to see whether it was replaced.
class MarkerStack : public SimpleBLE::Backends::BackendBase
{
public:
    // The checks look only at which stack object is current, so these two answers are just the
    // least the interface accepts.
    bool bluetooth_enabled() override { return false; }
    std::optional<std::vector<std::shared_ptr<SimpleBLE::Backends::AdapterBase>>> get_adapters() override
    {
        return std::nullopt;
    }
};

} // namespace

TEST(SimulatedUnitsSetup, TheSimulatedRadioReplacesTheStackOnlyWhenAsked)
{
    namespace backends = SimpleBLE::Backends;
    const auto marker = std::make_shared<MarkerStack>();
    // The call hands back the stack that was in place, kept so that the last line can restore it.
    const auto previous = backends::replace(marker);

    for (const bool simulatedRadio : {false, true})
    {
        SCOPED_TRACE(simulatedRadio ? "with the simulated radio" : "on another stack");
        auto setup = norvik::sim::SimulatedUnitsSetup::start(simulatedRadio);
        ASSERT_NE(setup, nullptr);
        const auto running = backends::current();
        // Both checks flip with the flag: for false the marker still runs and the cast below gives
        // null; for true the marker is gone and the cast succeeds.
        EXPECT_EQ(running == marker, !simulatedRadio);
        EXPECT_EQ(std::dynamic_pointer_cast<backends::SimulatedBackend>(running) != nullptr, simulatedRadio);
        // Destroying the setup restores the earlier stack, so the next round starts from the
        // marker again.
        setup.reset();
        EXPECT_EQ(backends::current(), marker) << "the stack before it is back";
    }
    backends::replace(previous);
}
