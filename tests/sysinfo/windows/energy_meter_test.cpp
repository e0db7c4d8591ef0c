// The Energy Meter Interface of the machine the tests run on: under Wine
// there is none, and the program says so.

#include "sysinfo/energy_accumulator.h"
#include "sysinfo/energy_meter.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tessaron {
namespace {

// Opens the machine's own energy meter and accepts one of three outcomes: no counters at all under
// Wine, a meter unavailable for one of two known reasons, or counters that can be read twice in a
// row.
bool running_under_wine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WindowsEnergyMeter, WhatThisMachineOffers)
{
    EnergyAccumulator accumulator(EnergyMeter::open());
    const EnergyMeter& meter = accumulator.meter();
    if (running_under_wine()) {
        EXPECT_TRUE(meter.counters().empty());
        EXPECT_EQ(meter.unavailable(), windows_no_energy_meter);
        EXPECT_EQ(accumulator.read(), std::nullopt);
        return;
    }
    if (!meter.unavailable().empty()) {
        EXPECT_TRUE(meter.unavailable() == windows_no_energy_meter ||
                    meter.unavailable() == windows_energy_meter_denied)
            << meter.unavailable();
        return;
    }
    for (const EnergyCounter& counter : meter.counters())
        EXPECT_EQ(counter.source, "Energy Meter Interface") << counter.name;
    // This reading has to succeed before the wait; the package energy is looked at in the later
    // one.
    ASSERT_TRUE(accumulator.read());
    Sleep(200);
    const auto later = accumulator.read();
    ASSERT_TRUE(later && later->package_joules);
    // Just the sign is checked, because the energy used in 200 ms depends on the machine.
    EXPECT_GE(*later->package_joules, 0.0);
}

} // namespace
} // namespace tessaron
