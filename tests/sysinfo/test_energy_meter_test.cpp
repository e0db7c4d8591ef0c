// The test builds' synthetic counter. This file is compiled as the test
// builds' code is (TESSARON_SMALL_STANDARD_WORKLOAD);
// test_energy_meter_shipped_test.cpp, in the same program, as the shipped
// programs are.

#include "sysinfo/test_energy_meter.h"
#include "sysinfo/energy_accumulator.h"
#include "sysinfo/pass_energy.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#ifndef TESSARON_SMALL_STANDARD_WORKLOAD
#error "compiled as the test builds' code"
#endif

namespace tessaron {
namespace {

using namespace std::chrono_literals;

TEST(TestEnergyMeter, TheWattsOfTheVariable)
{
    const struct {
        const char* text;
        std::optional<double> watts;
    } cases[] = {
        {"42.5", 42.5},        {"170", 170.0},        {nullptr, std::nullopt},
        {"", std::nullopt},    {"0", std::nullopt},   {"-3", std::nullopt},
        {"12W", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_test_energy_watts(c.text), c.watts) << (c.text != nullptr ? c.text : "(unset)");
}

// The energy between two readings is the watts times the steady clock's
// time between them, whatever else runs: bounded by the times taken just
// around each reading.
TEST(TestEnergyMeter, ASyntheticCounterOfFixedPower)
{
    const testing_support::EnvironmentVariable watts("TESSARON_TEST_ENERGY_WATTS", "50");
    EnergyAccumulator accumulator(open_run_energy_meter());
    ASSERT_EQ(accumulator.meter().counters().size(), 1u);
    EXPECT_EQ(accumulator.meter().source_of(EnergyDomain::package), "synthetic");

    using clock = std::chrono::steady_clock;
    const clock::time_point before_start = clock::now();
    const auto start = accumulator.read();
    const clock::time_point after_start = clock::now();
    std::this_thread::sleep_for(20ms);
    const clock::time_point before_end = clock::now();
    const auto end = accumulator.read();
    const clock::time_point after_end = clock::now();
    ASSERT_TRUE(start && end);

    const double seconds = std::chrono::duration<double>(end->time - start->time).count();
    const auto result = pass_energy(accumulator.meter(), start, end, seconds, 1000.0);
    const PassEnergy& energy = std::get<PassEnergy>(result);
    EXPECT_GE(energy.joules, 50.0 * std::chrono::duration<double>(before_end - after_start).count());
    EXPECT_LE(energy.joules, 50.0 * std::chrono::duration<double>(after_end - before_start).count());
    EXPECT_EQ(energy.source, "synthetic");
}

TEST(TestEnergyMeter, UnsetTheMachinesOwn)
{
    const testing_support::EnvironmentVariable unset("TESSARON_TEST_ENERGY_WATTS", nullptr);
    const EnergyMeter meter = open_run_energy_meter();
    EXPECT_EQ(meter.source_of(EnergyDomain::package), EnergyMeter::open().source_of(EnergyDomain::package));
    EXPECT_EQ(meter.unavailable(), EnergyMeter::open().unavailable());
}

} // namespace
} // namespace tessaron
