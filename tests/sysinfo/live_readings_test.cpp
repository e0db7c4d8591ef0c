/*
 * Reads the host's clock and temperature once each and checks any value given against wide limits;
 * a machine that offers no reading passes too.
 */
#include "sysinfo/live_readings.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessaron {
namespace {

TEST(LiveReadings, ThisMachineGivesPlausibleValuesOrNone)
{
    if (const std::optional<double> clock = read_cpu_clock_mhz()) {
        EXPECT_GT(*clock, 100.0);
        EXPECT_LT(*clock, 10000.0);
    }
    if (const std::optional<double> temperature = read_cpu_temperature_c()) {
        EXPECT_GT(*temperature, -40.0);
        EXPECT_LT(*temperature, 150.0);
    }
}

} // namespace
} // namespace tessaron
