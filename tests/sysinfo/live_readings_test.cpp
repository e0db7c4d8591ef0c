#include "sysinfo/live_readings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace tessaron {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(TESSARON_FIXTURES_DIR) / "sysinfo" / "live";

TEST(LiveReadings, ClockAndTemperatureFromWhatTheMachineOffers)
{
    struct Case {
        const char* tree;
        std::optional<double> clock_mhz;
        std::optional<double> temperature_c;
    };
    const Case cases[] = {
        // Current-frequency files of two processors win over /proc/cpuinfo.
        {"cpufreq", 3000.0, std::nullopt},
        {"cpuinfo", 2100.0, std::nullopt},
        // The package sensor of the processor's monitor, not its hotter core,
        // nor other chips, nor a thermal zone.
        {"hwmon", std::nullopt, 61.0},
        // A processor monitor without labels: its hottest sensor.
        {"hwmon_unlabelled", std::nullopt, 57.25},
        // No processor monitor: the processor's thermal zone, not the board's.
        {"thermal", std::nullopt, 48.0},
        {"empty", std::nullopt, std::nullopt},
        {"no-such-tree", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        EXPECT_EQ(read_cpu_clock_mhz(fixtures / c.tree), c.clock_mhz);
        EXPECT_EQ(read_cpu_temperature_c(fixtures / c.tree), c.temperature_c);
    }
}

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
