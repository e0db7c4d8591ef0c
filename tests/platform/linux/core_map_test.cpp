// The cores of Linux machines as sysfs shows them, read from fixture trees of
// /proc and /sys: which processors share a core and of which kind each core
// is. They run on every Linux build: the reading is the same whatever
// processor runs it.

#include "platform/linux/arm_cores.h"
#include "platform/linux/core_map.h"
#include "platform/linux/proc_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using linux_sources::ArmCoreId;

const fs::path fixtures = fs::path(TESSARON_FIXTURES_DIR) / "sysinfo";

// "P0+1 E16": each core's kind (P, E, or - for one kind) and its processors.
std::string describe(const CoreMap& map)
{
    std::string text;
    for (const PhysicalCore& core : map.cores) {
        if (!text.empty())
            text += ' ';
        text += core.kind == CoreKind::performance ? 'P' : core.kind == CoreKind::efficiency ? 'E' : '-';
        for (std::size_t i = 0; i < core.threads.size(); ++i)
            text += (i == 0 ? "" : "+") + std::to_string(core.threads[i].number);
    }
    return text;
}

// A root holding the given files (paths from the root, contents).
fs::path make_tree(const std::string& name, const std::map<std::string, std::string>& files)
{
    const fs::path root = fs::path(testing::TempDir()) / ("core-map-" + name);
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [path, contents] : files) {
        const fs::path file = root / fs::path(path).relative_path();
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }
    return root;
}

TEST(CoreMap, TheMachinesOfTheFixtures)
{
    const struct {
        const char* fixture;
        const char* map;
    } cases[] = {
        // Siblings numbered apart, n and n + cores, as on most desktops.
        {"desktop", "-0+2 -1+3"},
        // cpu_core and cpu_atom: 8 performance cores of two threads, 16
        // efficiency cores of one.
        {"hybrid-x86", "P0+1 P2+3 P4+5 P6+7 P8+9 P10+11 P12+13 P14+15 E16 E17 E18 E19 E20 E21 E22 E23 E24 E25 E26 E27 "
                       "E28 E29 E30 E31"},
        {"two-sockets", "-0 -1 -2 -3 -4 -5 -6 -7"},
        // The little cores come first, in cluster 0; the big ones, of the
        // higher capacity, in clusters 1 and 2 whose core numbers start again.
        {"big-little", "E0 E1 E2 E3 P4 P5 P6 P7"},
        {"raspberry-pi-5", "-0 -1 -2 -3"},
        // The parts from /proc/cpuinfo, no capacities: one kind.
        {"neoverse-n1", "-0 -1 -2 -3"},
        {"does-not-exist", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(linux_sources::read_core_map(fixtures / c.fixture)), c.map) << c.fixture;
}

// Which ARM cores are the fast ones only their capacities tell: kinds of
// equal or unknown capacity are one kind, whatever their parts; of three
// kinds, only those of the highest capacity are performance cores.
TEST(CoreMap, ArmKindsByTheirCapacities)
{
    const auto core = [](int cpu, const char* midr, const char* capacity) {
        const std::string folder = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/";
        std::map<std::string, std::string> files = {
            {folder + "regs/identification/midr_el1", midr},
            {folder + "topology/core_id", std::to_string(cpu)},
            {folder + "topology/physical_package_id", "0"},
        };
        if (*capacity != '\0')
            files[folder + "cpu_capacity"] = capacity;
        return files;
    };
    const auto machine = [&](const std::vector<std::map<std::string, std::string>>& cores) {
        std::map<std::string, std::string> files;
        for (const auto& c : cores)
            files.insert(c.begin(), c.end());
        return files;
    };
    constexpr char a510[] = "0x00000000410fd460", a710[] = "0x00000000410fd470", x2[] = "0x00000000410fd480";
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        const char* map;
    } cases[] = {
        {"no-capacity", machine({core(0, a510, ""), core(1, a710, ""), core(2, x2, "")}), "-0 -1 -2"},
        {"equal-capacity", machine({core(0, a510, "1024"), core(1, a710, "1024")}), "-0 -1"},
        {"three-kinds",
         machine({core(0, a510, "400"), core(1, a710, "800"), core(2, a710, "800"), core(3, x2, "1024")}),
         "E0 E1 E2 P3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(linux_sources::read_core_map(make_tree(c.name, c.files))), c.map) << c.name;
}

// A hybrid x86-64 processor needs both lists; one alone tells nothing apart.
TEST(CoreMap, OneListOfAKindAloneIsOneKind)
{
    const fs::path root = make_tree("one-list", {
                                                    {"sys/devices/cpu_core/cpus", "0-1\n"},
                                                    {"sys/devices/system/cpu/cpu0/topology/core_id", "0"},
                                                    {"sys/devices/system/cpu/cpu1/topology/core_id", "1"},
                                                });
    EXPECT_EQ(describe(linux_sources::read_core_map(root)), "-0 -1");
}

TEST(ProcFiles, ProcessorListsAsTheKernelWritesThemAndDamaged)
{
    using List = std::vector<std::uint64_t>;
    EXPECT_EQ(linux_sources::parse_cpu_list("0-3,8,10-11\n"), (List{0, 1, 2, 3, 8, 10, 11}));
    EXPECT_EQ(linux_sources::parse_cpu_list("5"), (List{5}));
    EXPECT_EQ(linux_sources::parse_cpu_list("3,1-2,2"), (List{1, 2, 3}));
    // The largest number a list can hold ends its range like any other.
    EXPECT_EQ(linux_sources::parse_cpu_list("18446744073709551614-18446744073709551615"),
              (List{18446744073709551614u, 18446744073709551615u}));
    EXPECT_EQ(linux_sources::parse_cpu_list("18446744073709551615"), (List{18446744073709551615u}));
    for (const char* damaged : {"", "\n", "3-1", "1-", "-4", "a-b", "1,,2", "0-99999999", "0-70000"})
        EXPECT_EQ(linux_sources::parse_cpu_list(damaged), List{}) << '"' << damaged << '"';
}

TEST(ArmProcessor, TheKindsOfCoreWithTheirCounts)
{
    const auto cpuinfo = linux_sources::read_cpuinfo(fixtures / "big-little");
    const auto kinds = linux_sources::arm_core_kinds(fixtures / "big-little", cpuinfo);
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].id, (ArmCoreId{0x41, 0xd0b}));
    EXPECT_EQ(kinds[0].count, 4);
    EXPECT_EQ(kinds[0].first_cpu, 4u);
    EXPECT_EQ(kinds[1].id, (ArmCoreId{0x41, 0xd05}));
    EXPECT_EQ(kinds[1].count, 4);
    EXPECT_EQ(kinds[1].first_cpu, 0u);

    // x86-64 machines tell no implementer or part.
    const fs::path desktop = fixtures / "desktop";
    EXPECT_TRUE(linux_sources::arm_core_kinds(desktop, linux_sources::read_cpuinfo(desktop)).empty());
}

TEST(ArmProcessor, MidrAsTheKernelShowsIt)
{
    EXPECT_EQ(linux_sources::parse_midr("0x00000000410fd083\n"), (ArmCoreId{0x41, 0xd08}));
    EXPECT_EQ(linux_sources::parse_midr("0x00000000414fd0b1"), (ArmCoreId{0x41, 0xd0b}));
    EXPECT_EQ(linux_sources::parse_midr("0x00000000611f0221"), (ArmCoreId{0x61, 0x022}));
    for (const char* bad : {"", "0x", "410fd083", "0x410fd08g", "0x10000000000000000"})
        EXPECT_FALSE(linux_sources::parse_midr(bad).has_value()) << bad;
}

} // namespace
} // namespace tessaron
