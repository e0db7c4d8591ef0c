// Compiled as the shipped programs are, in the same program as
// test_energy_meter_test.cpp, which is compiled as the test builds' code.

#include "sysinfo/test_energy_meter.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#ifdef TESSARON_SMALL_STANDARD_WORKLOAD
#error "compiled as the shipped programs are"
#endif

namespace tessaron {
namespace {

TEST(TestEnergyMeter, TheShippedProgramsReadNothingOfIt)
{
    const testing_support::EnvironmentVariable watts("TESSARON_TEST_ENERGY_WATTS", "50");
    const EnergyMeter meter = open_run_energy_meter();
    EXPECT_EQ(meter.source_of(EnergyDomain::package), EnergyMeter::open().source_of(EnergyDomain::package));
    EXPECT_EQ(meter.unavailable(), EnergyMeter::open().unavailable());
}

} // namespace
} // namespace tessaron
