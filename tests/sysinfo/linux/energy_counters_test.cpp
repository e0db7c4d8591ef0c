/*
 * Checks how energy counters are found below a root and how their readings become joules and
 * watts. A test describes a machine as a map from path to contents, make_tree writes it to disk,
 * and find_energy_counters searches it for what is counted, what is only a sub-domain, and the
 * reason when nothing can be used. That result goes on to energy_meter, and in one test from there
 * to an EnergyAccumulator. The search and the meter both take the function that reads a file,
 * which lets a test refuse chosen files. A tree has to be complete before the search, while the
 * values in it may change between readings.
 */
#include "sysinfo/energy_accumulator.h"
#include "sysinfo/linux/energy_counters.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tessaron::linux_sources {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// A root holding the given files (paths from the root, contents).
fs::path make_tree(const std::string& name, const Files& files)
{
    const fs::path root = fs::path(testing::TempDir()) / ("energy-" + name);
    // Several cases use the same name one after another, so the old tree must go first, or a zone
    // of the previous case would be found in the next one.
    fs::remove_all(root);
    // Created even when there are no files, so the case of an empty root searches a directory that
    // exists.
    fs::create_directories(root);
    for (const auto& [path, contents] : files) {
        // Appending an absolute path to root would replace root altogether. Taking the relative
        // part keeps a path with a leading slash inside the test's tree.
        const fs::path file = root / fs::path(path).relative_path();
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }
    return root;
}

// Replaces the contents of a file in a tree already made. Unlike make_tree it creates no folders,
// so the file's folder must exist.
void write_file(const fs::path& file, const std::string& contents) { std::ofstream(file) << contents; }

// A powercap zone: its name, energy and range in µJ.
void add_zone(Files& files, const std::string& zone, const std::string& name, const std::string& energy_uj,
              const std::string& range_uj = "262143328850")
{
    const std::string folder = "sys/class/powercap/" + zone + "/";
    // Assigning by key means that adding a zone a second time replaces its values, which the test
    // of ranges uses to give package-0 another range.
    files[folder + "name"] = name + "\n";
    files[folder + "energy_uj"] = energy_uj + "\n";
    files[folder + "max_energy_range_uj"] = range_uj + "\n";
}

// "package powercap package-0", with " (power)" for a power input.
std::vector<std::string> described(const std::vector<EnergyCounter>& counters)
{
    // Turns counters into one line each, so that a whole search result can be compared with a list
    // of strings, its order included, and a mismatch is readable.
    std::vector<std::string> lines;
    for (const EnergyCounter& c : counters)
        lines.push_back(std::string(domain_text(c.domain)) + " " + c.source + " " + c.name +
                        (c.kind == CounterKind::power ? " (power)" : ""));
    return lines;
}

// Drops the file that belongs to each found counter and leaves the text to the overload above.
std::vector<std::string> described(const std::vector<LinuxEnergyCounter>& found)
{
    std::vector<EnergyCounter> counters;
    for (const LinuxEnergyCounter& f : found)
        counters.push_back(f.counter);
    return described(counters);
}

// The parts carry the number of their package and one of their own, as in intel-rapl:0:1. They are
// expected as sub-domains, because adding them to package-0 would count their energy twice.
Files one_package_with_parts()
{
    Files files;
    add_zone(files, "intel-rapl:0", "package-0", "1000000");
    add_zone(files, "intel-rapl:0:0", "core", "400000");
    add_zone(files, "intel-rapl:0:1", "uncore", "10000");
    add_zone(files, "intel-rapl:0:2", "dram", "90000");
    return files;
}

Files two_packages_and_psys()
{
    // The psys zone stands at the top level beside the packages, so its depth does not tell it
    // apart, only its name. The two core zones share a name and differ only in the package number
    // before their own.
    Files files;
    add_zone(files, "intel-rapl:0", "package-0", "5000000");
    add_zone(files, "intel-rapl:0:0", "core", "2000000");
    add_zone(files, "intel-rapl:1", "package-1", "7000000");
    add_zone(files, "intel-rapl:1:0", "core", "3000000");
    add_zone(files, "intel-rapl:2", "psys", "9000000");
    return files;
}

// A laptop showing its package through the MSR and through MMIO.
Files package_seen_twice()
{
    // The second view of the package differs by 100 µJ, as two readings of a running counter
    // would. Equal energy therefore cannot be what shows that both are the same package, and
    // counting both would double it.
    Files files;
    add_zone(files, "intel-rapl:0", "package-0", "1000000");
    add_zone(files, "intel-rapl:0:0", "core", "500000");
    add_zone(files, "intel-rapl-mmio:0", "package-0", "1000100");
    add_zone(files, "intel-rapl-mmio:0:0", "core", "500100");
    return files;
}

// An out-of-tree AMD energy driver: a counter per socket and per core.
Files amd_energy_monitor()
{
    Files files;
    const std::string chip = "sys/class/hwmon/hwmon2/";
    files[chip + "name"] = "amd_energy\n";
    // The cores come before the sockets, so the domain has to come from the label and not from the
    // channel's position.
    const char* labels[] = {"Ecore000", "Ecore001", "Esocket0", "Esocket1"};
    // Channels are numbered from 1 and the labels from 0: at i = 2 the files are energy3_input
    // with 3000000 and energy3_label with Esocket0.
    for (int i = 0; i < 4; ++i) {
        files[chip + "energy" + std::to_string(i + 1) + "_input"] = std::to_string(1000000 * (i + 1)) + "\n";
        files[chip + "energy" + std::to_string(i + 1) + "_label"] = std::string(labels[i]) + "\n";
    }
    // A graphics card's power beside it is not the processor's.
    files["sys/class/hwmon/hwmon0/name"] = "amdgpu\n";
    files["sys/class/hwmon/hwmon0/power1_average"] = "30000000\n";
    return files;
}

// A board whose processor monitor offers only power, averaged and instant.
Files power_only_monitor()
{
    // The values are in microwatts. Channel 1 gives 41 W instant and 40 W averaged, different on
    // purpose so that the reading shows which file was used. Channel 2 has only an instant value.
    Files files;
    const std::string chip = "sys/class/hwmon/hwmon1/";
    files[chip + "name"] = "xgene_hwmon\n";
    files[chip + "power1_input"] = "41000000\n";
    files[chip + "power1_average"] = "40000000\n";
    files[chip + "power1_label"] = "CPU power\n";
    files[chip + "power2_input"] = "9000000\n";
    files[chip + "power2_label"] = "IO power\n";
    return files;
}

TEST(EnergyCounters, WhatEachMachineOffersAndWhatIsCounted)
{
    // Joins the two machines into one tree. Their paths lie in different class folders, so no file
    // of one replaces a file of the other.
    Files powercap_and_monitor = one_package_with_parts();
    for (const auto& [path, contents] : amd_energy_monitor())
        powercap_and_monitor[path] = contents;
    // With no label file, the channel is expected to go by the stem of its file name, power1, and
    // to count as the package because it is the monitor's only one.
    Files unlabelled_single = {{"sys/class/hwmon/hwmon0/name", "fam15h_power\n"},
                               {"sys/class/hwmon/hwmon0/power1_input", "65000000\n"}};
    // The lists must match in order as well as in content. The last field stays empty when
    // something can be counted and otherwise holds the reason, so a case with counters also checks
    // that no reason is given.
    const struct {
        const char* name;
        Files files;
        std::vector<std::string> counters;
        std::vector<std::string> sub_domains;
        std::string unavailable;
    } cases[] = {
        {"one package",
         one_package_with_parts(),
         {"package powercap package-0"},
         {"cores powercap core", "other powercap uncore", "memory powercap dram"},
         ""},
        {"two packages and the platform",
         two_packages_and_psys(),
         {"package powercap package-0", "package powercap package-1", "platform powercap psys"},
         {"cores powercap core", "cores powercap core"},
         ""},
        {"one package through two interfaces",
         package_seen_twice(),
         {"package powercap package-0"},
         {"cores powercap core"},
         ""},
        {"a socket and core monitor",
         amd_energy_monitor(),
         {"package hwmon amd_energy Esocket0", "package hwmon amd_energy Esocket1"},
         {"cores hwmon amd_energy Ecore000", "cores hwmon amd_energy Ecore001"},
         ""},
        // Powercap and a monitor of the same processor: powercap alone.
        {"powercap and a monitor",
         powercap_and_monitor,
         {"package powercap package-0"},
         {"cores powercap core", "other powercap uncore", "memory powercap dram"},
         ""},
        {"a power-only monitor",
         power_only_monitor(),
         {"package hwmon xgene_hwmon CPU power (power)"},
         {"other hwmon xgene_hwmon IO power (power)"},
         ""},
        {"a monitor's only channel, unlabelled",
         unlabelled_single,
         {"package hwmon fam15h_power power1 (power)"},
         {},
         ""},
        {"neither",
         {{"sys/class/hwmon/hwmon0/name", "acpitz\n"}, {"sys/class/hwmon/hwmon0/temp1_input", "40000\n"}},
         {},
         {},
         std::string(no_energy_counter)},
        {"an empty root", {}, {}, {}, std::string(no_energy_counter)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = make_tree("offers", c.files);
        const LinuxEnergyCounters found = find_energy_counters(root, read_file_value);
        EXPECT_EQ(described(found.counters), c.counters);
        EXPECT_EQ(described(found.sub_domains), c.sub_domains);
        EXPECT_EQ(found.unavailable, c.unavailable);
    }
}

// Covers what the text lines of the previous test leave out: the scale of the range, the file
// chosen for each counter and the unit of a power reading.
TEST(EnergyCounters, RangesScalesAndTheAverageBeforeTheInstantPower)
{
    Files files = one_package_with_parts();
    add_zone(files, "intel-rapl:0", "package-0", "1000000", "65532610987");
    LinuxEnergyCounters found = find_energy_counters(make_tree("ranges", files), read_file_value);
    // Stops the test here if the count is wrong, since the next lines index the first element.
    ASSERT_EQ(found.counters.size(), 1u);
    // The range file is in microjoules, so 65532610987 becomes 65532.610987 J. This is the amount
    // to add when the counter wraps.
    EXPECT_DOUBLE_EQ(found.counters[0].counter.wrap_joules, 65532.610987);
    EXPECT_EQ(found.counters[0].file.filename(), "energy_uj");

    found = find_energy_counters(make_tree("ranges", power_only_monitor()), read_file_value);
    ASSERT_EQ(found.counters.size(), 1u);
    EXPECT_EQ(found.counters[0].file.filename(), "power1_average");
    // The file holds 40000000 µW, which the meter must return as 40 W. A result of 41 would mean
    // that the instant input had been read.
    const std::optional<std::vector<double>> watts = energy_meter(found, read_file_value).read();
    ASSERT_TRUE(watts && watts->size() == 1);
    EXPECT_NEAR(watts->front(), 40.0, 1e-9);
}

// Two packages summed, their cores not added, the platform apart, across a
// wrap of one package between two readings: read from real files.
TEST(EnergyCounters, PackagesSummedAcrossAWrapPlatformApart)
{
    const fs::path root = make_tree("summed", two_packages_and_psys());
    const fs::path zones = root / "sys/class/powercap";
    // The accumulator gets this variable as its clock. The lambda holds a reference to it, so it
    // is declared first and outlives the accumulator, and moving it forward is all the time that
    // passes.
    auto now = std::chrono::steady_clock::time_point{};
    EnergyAccumulator accumulator(energy_meter(find_energy_counters(root, read_file_value), read_file_value),
                                  [&now] { return now; });
    // The first reading only sets the starting point. The packages already stand at 5 J and 7 J,
    // yet the total must be 0.
    const std::optional<EnergyReading> first = accumulator.read();
    ASSERT_TRUE(first && first->package_joules && first->platform_joules);
    EXPECT_EQ(*first->package_joules, 0.0);

    write_file(zones / "intel-rapl:0/energy_uj", "8000000\n");      // +3 J
    write_file(zones / "intel-rapl:1/energy_uj", "262142328850\n"); // +262135.32885 J
    write_file(zones / "intel-rapl:0:0/energy_uj", "2900000\n");    // a core: not added
    write_file(zones / "intel-rapl:2/energy_uj", "9500000\n");      // +0.5 J
    now += std::chrono::seconds(1);
    // This reading leaves package-1 at 262142.32885 J, 1 J below the top of its range, so that the
    // next, lower value can only be explained by a wrap.
    ASSERT_TRUE(accumulator.read());
    write_file(zones / "intel-rapl:1/energy_uj", "1000000\n"); // wrapped: +1 J to the top, +1 J after
    now += std::chrono::seconds(1);
    const std::optional<EnergyReading> last = accumulator.read();
    ASSERT_TRUE(last && last->package_joules && last->platform_joules);
    // The first interval adds 3 J and 262135.32885 J. The second adds 2 J from package-1 and
    // nothing from package-0, which did not move. The 0.9 J of the core zone would exceed the
    // tolerance by far if it were added.
    EXPECT_NEAR(*last->package_joules, 3.0 + 262135.32885 + 2.0, 1e-6);
    EXPECT_NEAR(*last->platform_joules, 0.5, 1e-9);
}

// Since the kernels that closed the RAPL side channel, energy_uj is root's.
TEST(EnergyCounters, AnUnreadableCounterGivesTheRootOnlyReason)
{
    const fs::path root = make_tree("denied", two_packages_and_psys());
    // Refuses only the energy files, with no value and the flag set, and reads the others as
    // usual. The zones and their names are still found, so the result must be the reason about
    // access and not the one for a machine without counters.
    const FileReader refusing = [](const fs::path& file) {
        return file.filename() == "energy_uj" ? FileValue{std::nullopt, true} : read_file_value(file);
    };
    const LinuxEnergyCounters found = find_energy_counters(root, refusing);
    EXPECT_TRUE(found.counters.empty());
    EXPECT_EQ(found.unavailable, energy_counters_root_only);
    // A meter made from a search without counters passes the reason on, and its reading is empty
    // rather than zero, which would look like a measurement.
    const EnergyMeter meter = energy_meter(found, refusing);
    EXPECT_EQ(meter.unavailable(), energy_counters_root_only);
    EXPECT_EQ(meter.read(), std::nullopt);

    // The same from the file system itself: files of mode 0400 that this
    // process, as another user than their owner, may not open.
    for (const char* zone : {"intel-rapl:0", "intel-rapl:0:0", "intel-rapl:1", "intel-rapl:1:0", "intel-rapl:2"})
        ASSERT_EQ(chmod((root / "sys/class/powercap" / zone / "energy_uj").c_str(), geteuid() == 0 ? 0400 : 0000), 0);
    // Run as root, the test leaves the files readable by their owner alone and searches as another
    // user. Otherwise the process may own the files itself, which is why the mode is then 0000,
    // closed to the owner too. The search runs inside the callback because that is where the other
    // user's rights apply.
    const std::optional<bool> root_only = testing_support::as_ordinary_user(root, [&root] {
        const LinuxEnergyCounters as_user = find_energy_counters(root, read_file_value);
        return as_user.counters.empty() && as_user.unavailable == energy_counters_root_only;
    });
    // A machine that offers no such user fails the test here instead of passing without having
    // checked anything.
    ASSERT_TRUE(root_only.has_value()) << "no ordinary user to run as";
    EXPECT_TRUE(*root_only);
}

TEST(EnergyCounters, NamesOfZonesAndChannels)
{
    // A zone name is a type followed by one or more numbers, each after a colon. Refused are a
    // missing number, a colon at the end, a sign, an empty type, and 99999999999, which is above
    // the 4294967295 that 32 bits can hold.
    const struct {
        const char* directory;
        std::optional<std::string> type;
        std::vector<std::uint32_t> place;
    } zones[] = {
        {"intel-rapl:0", "intel-rapl", {0}},
        {"intel-rapl-mmio:0:1", "intel-rapl-mmio", {0, 1}},
        {"intel-rapl", std::nullopt, {}},
        {"intel-rapl:", std::nullopt, {}},
        {"intel-rapl:0:", std::nullopt, {}},
        {"intel-rapl:+1", std::nullopt, {}},
        {":0", std::nullopt, {}},
        {"dtpm:99999999999", std::nullopt, {}},
    };
    for (const auto& z : zones) {
        const auto parsed = parse_powercap_zone_name(z.directory);
        EXPECT_EQ(parsed ? std::optional(parsed->type) : std::nullopt, z.type) << z.directory;
        // A refused name is compared as an empty place, so each row checks both parts without
        // reading from an empty result.
        EXPECT_EQ(parsed ? parsed->place : std::vector<std::uint32_t>{}, z.place) << z.directory;
    }

    // The second field tells whether the channel is its monitor's only one. A label that names a
    // part wins over it, as SVI2_P_Core does. It decides only where the label says nothing useful:
    // "VRM" or no label means the package for a single channel, and no label among several means
    // other.
    const struct {
        const char* label;
        bool only;
        EnergyDomain domain;
    } labels[] = {
        {"Esocket0", false, EnergyDomain::package},
        {"Ecore127", false, EnergyDomain::cores},
        {"SVI2_P_Core", true, EnergyDomain::cores},
        {"SVI2_P_SoC", false, EnergyDomain::other},
        {"CPU power", false, EnergyDomain::package},
        {"IO power", false, EnergyDomain::other},
        {"DIMM VRD power", false, EnergyDomain::memory},
        {"", true, EnergyDomain::package},
        {"", false, EnergyDomain::other},
        {"VRM", true, EnergyDomain::package},
    };
    for (const auto& l : labels)
        EXPECT_EQ(hwmon_domain(l.label, l.only), l.domain) << l.label;
}

} // namespace
} // namespace tessaron::linux_sources
