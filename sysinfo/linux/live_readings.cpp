/*
 * Averages the processors' clocks and finds the hottest processor temperature. Both go through
 * their sources in a fixed order and ask the next one only when the one before gave no number at
 * all. A single file that yields no number is passed over, and when nothing is left the answer is
 * no value instead of zero. Nothing is kept between calls, so each call walks the directories
 * anew.
 */
#include "sysinfo/live_readings.h"
#include "sysinfo/linux/live_readings.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/linux/proc_files.h"

namespace tessaron {

namespace linux_sources {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text)
{
    // std::tolower is defined only for values of unsigned char and EOF, so the lambda takes an
    // unsigned char; a negative char from a non-ASCII name would be undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&text](std::string_view word) { return text.find(word) != std::string::npos; });
}

// Millidegrees in a sysfs temperature file.
std::optional<double> read_millidegrees(const fs::path& file)
{
    const std::optional<double> value = parse_double(read_value(file));
    if (!value)
        return std::nullopt;
    return *value / 1000.0;
}

void keep_hottest(std::optional<double>& hottest, std::optional<double> reading)
{
    // A missing reading changes nothing, and the first one is taken whatever its value, so
    // temperatures below zero count too.
    if (reading && (!hottest || *reading > *hottest))
        hottest = reading;
}

// Hardware monitor chips that measure the processor.
bool is_processor_monitor(const std::string& name)
{
    return contains_any(lower(name), {"coretemp", "k10temp", "k8temp", "zenpower", "cpu", "soc_thermal"});
}

// The package-level sensors of such a chip: Intel's "Package id 0", AMD's Tctl and Tdie.
bool is_package_sensor(const std::string& label) { return contains_any(lower(label), {"package", "tctl", "tdie"}); }

// The stems "temp<N>" of a chip's temp<N>_input files.
std::vector<std::string> temperature_stems(const fs::path& chip)
{
    constexpr std::string_view suffix = "_input";
    std::vector<std::string> stems;
    std::error_code error;
    // An error ends the walk without throwing: a directory that can't be opened gives no stems,
    // and one that fails midway keeps those found so far.
    for (fs::directory_iterator it(chip, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // At least one character must stand between the 4 of "temp" and the 6 of "_input".
        // "temp1_input" has 11 and passes; "temp_input" has 10 and is dropped here, because the
        // digit test below would accept its empty number.
        if (name.size() <= 4 + suffix.size() || name.compare(0, 4, "temp") != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string stem = name.substr(0, name.size() - suffix.size());
        if (std::all_of(stem.begin() + 4, stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
            stems.push_back(stem);
    }
    return stems;
}

std::optional<double> hwmon_temperature(const fs::path& root)
{
    // Both maxima are gathered in one pass over the chips, since it is known only at the end
    // whether a package sensor gave a reading.
    std::optional<double> package;
    std::optional<double> any;
    for (const auto& [number, chip] : numbered_entries(below(root, "sys/class/hwmon"), "hwmon")) {
        if (!is_processor_monitor(read_value(chip / "name")))
            continue;
        for (const std::string& stem : temperature_stems(chip)) {
            const std::optional<double> reading = read_millidegrees(chip / (stem + "_input"));
            keep_hottest(any, reading);
            if (is_package_sensor(read_value(chip / (stem + "_label"))))
                keep_hottest(package, reading);
        }
    }
    // The package wins even over a hotter sensor: with 61 degrees at the package and 64 at a core,
    // the answer is 61.
    return package ? package : any;
}

std::optional<double> thermal_zone_temperature(const fs::path& root)
{
    std::optional<double> hottest;
    for (const auto& [number, zone] : numbered_entries(below(root, "sys/class/thermal"), "thermal_zone")) {
        if (contains_any(lower(read_value(zone / "type")), {"cpu", "x86_pkg", "pkg_temp", "soc"}))
            keep_hottest(hottest, read_millidegrees(zone / "temp"));
    }
    return hottest;
}

} // namespace

std::optional<double> cpu_clock_mhz(const fs::path& root)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& [number, cpu] : numbered_entries(below(root, "sys/devices/system/cpu"), "cpu")) {
        // Values are in kHz, and processors without one stay out of the average: 3000000, 1000000
        // and an unreadable file make 2000 MHz.
        if (const std::optional<double> khz = parse_double(read_value(cpu / "cpufreq" / "scaling_cur_freq"))) {
            sum += *khz / 1000.0;
            ++count;
        }
    }
    // The two sources are never mixed: one readable frequency file is enough to leave
    // /proc/cpuinfo aside.
    if (count == 0) {
        for (const CpuinfoBlock& block : read_cpuinfo(root)) {
            const auto it = block.find("cpu MHz");
            if (it == block.end())
                continue;
            if (const std::optional<double> mhz = parse_double(it->second)) {
                sum += *mhz;
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

std::optional<double> cpu_temperature_c(const fs::path& root)
{
    if (const std::optional<double> monitored = hwmon_temperature(root))
        return monitored;
    return thermal_zone_temperature(root);
}

} // namespace linux_sources

std::optional<double> read_cpu_clock_mhz() { return linux_sources::cpu_clock_mhz("/"); }

std::optional<double> read_cpu_temperature_c() { return linux_sources::cpu_temperature_c("/"); }

} // namespace tessaron
