#include "sysinfo/linux/live_readings.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessaron::linux_sources {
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
        EXPECT_EQ(cpu_clock_mhz(fixtures / c.tree), c.clock_mhz);
        EXPECT_EQ(cpu_temperature_c(fixtures / c.tree), c.temperature_c);
    }
}

} // namespace
} // namespace tessaron::linux_sources
