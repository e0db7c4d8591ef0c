// The 64-bit ARM machine facts, read from fixture trees of /proc and /sys as
// the kernel lays them out on single-board computers and servers. They run on
// every build: the parsing is the same whatever processor runs it.

#include "sysinfo/linux/arm_processor.h"
#include "sysinfo/linux/machine_sources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tessaron {
namespace {

namespace fs = std::filesystem;
using linux_sources::ArmCoreId;

// The fixture directory comes in as a macro that must expand to a string, so this compiles only
// where the build defines it.
const fs::path fixtures = fs::path(TESSARON_FIXTURES_DIR) / "sysinfo";

// Runs the whole probe and the name lookup against each fixture tree. Both take the tree as their
// root, so the expected values describe the recorded machine and not the one running the test.
TEST(ProbeSystemInfo, ArmMachines)
{
    // What a tree does not describe still has a fixed expected value: a clock of 0.0 and "N/A" for
    // a cache. These are part of what the probe must return, not gaps in the table.
    const struct {
        const char* fixture;
        const char* cpu_name;
        std::int32_t cores;
        std::int32_t threads;
        double clock_ghz;
        const char* l1;
        const char* l2;
        const char* l3;
        std::uint64_t ram_mb;
    } cases[] = {
        {"raspberry-pi-4", "Raspberry Pi 4 Model B (ARM Cortex-A72)", 4, 4, 1.5, "32 KB", "1 MB", "N/A", 3793},
        {"raspberry-pi-5", "Raspberry Pi 5 Model B (ARM Cortex-A76)", 4, 4, 2.4, "64 KB", "512 KB", "2 MB", 8051},
        // No device tree, no cpufreq, no level-3 cache described; the cores
        // from /proc/cpuinfo alone.
        {"neoverse-n1", "ARM Neoverse-N1", 4, 4, 0.0, "64 KB", "1 MB", "N/A", 15989},
        {"neoverse-v1", "ARM Neoverse-V1", 8, 8, 0.0, "64 KB", "1 MB", "32 MB", 15570},
        // The fast cores first, their clock and their caches (cpu4's, not
        // cpu0's); the cluster tells apart cores whose numbers repeat.
        {"big-little", "Radxa ROCK 5B (4x ARM Cortex-A76 + 4x ARM Cortex-A55)", 8, 8, 2.4, "64 KB", "512 KB", "3 MB",
         15728},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const SystemInfo info = linux_sources::probe_system_info(fixtures / c.fixture, {});
        EXPECT_EQ(info.cpu_name, c.cpu_name);
        // The name is asked for a second time through cpu_brand, so that it and the full probe
        // cannot come to disagree about the same tree.
        EXPECT_EQ(linux_sources::cpu_brand("", fixtures / c.fixture), c.cpu_name);
        EXPECT_EQ(info.physical_cores, c.cores);
        EXPECT_EQ(info.logical_threads, c.threads);
        // This comparison allows a few units in the last place, so a clock scaled to GHz need not
        // match the decimal literal bit for bit.
        EXPECT_DOUBLE_EQ(info.clock_ghz, c.clock_ghz);
        EXPECT_EQ(info.l1_cache, c.l1);
        EXPECT_EQ(info.l2_cache, c.l2);
        EXPECT_EQ(info.l3_cache, c.l3);
        EXPECT_EQ(info.total_ram_mb, c.ram_mb);
        // Only the distribution and the start of the kernel part are compared, because the rest of
        // the text is left free to differ between fixtures. The full name is printed when the
        // search fails.
        EXPECT_NE(info.os_name.find("Debian GNU/Linux 12 (bookworm) (Kernel "), std::string::npos) << info.os_name;
    }
}

// A pair of implementer and part found in the table gives its full name. Otherwise the name is
// built from the numbers: 0x51 with 0x00a gives "Qualcomm part 0x00a", the part padded to three
// hex digits, and an implementer that is not known either is written as a number too.
TEST(ArmProcessor, CoreNamesFromTheTableElseTheNumbers)
{
    const struct {
        ArmCoreId id;
        const char* name;
    } cases[] = {
        {{0x41, 0xd03}, "ARM Cortex-A53"},
        {{0x41, 0xd05}, "ARM Cortex-A55"},
        {{0x41, 0xd08}, "ARM Cortex-A72"},
        {{0x41, 0xd0b}, "ARM Cortex-A76"},
        {{0x41, 0xd41}, "ARM Cortex-A78"},
        {{0x41, 0xd44}, "ARM Cortex-X1"},
        {{0x41, 0xd0c}, "ARM Neoverse-N1"},
        {{0x41, 0xd49}, "ARM Neoverse-N2"},
        {{0x41, 0xd40}, "ARM Neoverse-V1"},
        {{0x41, 0xd4f}, "ARM Neoverse-V2"},
        {{0xc0, 0xac3}, "AmpereOne"},
        {{0x61, 0x023}, "Apple M1 Firestorm"},
        {{0x41, 0xfff}, "ARM part 0xfff"},
        {{0x51, 0x00a}, "Qualcomm part 0x00a"},
        {{0x12, 0x345}, "implementer 0x12 part 0x345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linux_sources::arm_core_name(c.id), c.name);
}

// Gives each test an empty tree of its own, in which it writes only the files it is about. The
// directory carries the test's name, so two different tests of this class do not write into each
// other's tree.
class ArmTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(testing::TempDir()) /
               (std::string("arm-tree-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was stopped before TearDown may have left files here, and a leftover model or
        // cpuinfo file would be taken as a source of the name.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Replaces the file if it exists, since opening for output truncates it. The temporary stream
    // closes at the end of its statement, so the text is in the file before the next call of
    // name().
    void write(const std::string& relative, const std::string& text) const
    {
        const fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // Looks the name up afresh on each call. The tests rely on this when they change the tree
    // between two expectations.
    std::string name() const { return linux_sources::cpu_brand("", root); }

    fs::path root;
};

// Bits 31 to 24 of the register hold the implementer and bits 15 to 4 the part, so 0x410fd034
// gives 0x41 and 0xd03. No cpuinfo is written, and two equal cores give one name without a count.
TEST_F(ArmTree, MidrAloneIsEnough)
{
    write("sys/devices/system/cpu/cpu0/regs/identification/midr_el1", "0x00000000410fd034\n");
    write("sys/devices/system/cpu/cpu1/regs/identification/midr_el1", "0x00000000410fd034\n");
    EXPECT_EQ(name(), "ARM Cortex-A53");
}

// Each step adds a source that must win over those already there: Hardware, then Model in cpuinfo,
// then the model below /sys/firmware, then the one below /proc/device-tree. The ending "Rev 1.3"
// is dropped, while "(1.2)" stays as part of the name.
TEST_F(ArmTree, TheBoardFromTheFirstSourceThatNamesIt)
{
    write("proc/cpuinfo", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd03\n\n"
                          "Hardware\t: Allwinner sun50i Family\n");
    EXPECT_EQ(name(), "Allwinner sun50i Family (ARM Cortex-A53)");
    write("proc/cpuinfo", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd03\n\n"
                          "Hardware\t: BCM2835\nModel\t\t: Raspberry Pi 3 Model B Plus Rev 1.3\n");
    EXPECT_EQ(name(), "Raspberry Pi 3 Model B Plus (ARM Cortex-A53)");
    // The length is given so that the closing NUL, which device tree strings carry, reaches the
    // file: 22 characters and the NUL make 23. Without it the string would end before the NUL.
    write("sys/firmware/devicetree/base/model", std::string("Pine64 PinePhone (1.2)\0", 23));
    EXPECT_EQ(name(), "Pine64 PinePhone (1.2) (ARM Cortex-A53)");
    write("proc/device-tree/model", std::string("Raspberry Pi 3 Model A Plus Rev 1.0\0", 36));
    EXPECT_EQ(name(), "Raspberry Pi 3 Model A Plus (ARM Cortex-A53)");
}

TEST_F(ArmTree, ModelNameStandsForCoresTheTableDoesNotKnow)
{
    write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Example Core 9\nCPU implementer\t: 0x41\n"
                          "CPU part\t: 0xfff\n\nprocessor\t: 1\nmodel name\t: Example Core 9\n"
                          "CPU implementer\t: 0x41\nCPU part\t: 0xfff\n");
    EXPECT_EQ(name(), "Example Core 9");
    // The same unknown part without a model name falls back to the numbers.
    write("proc/cpuinfo", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xfff\n");
    EXPECT_EQ(name(), "ARM part 0xfff");
    // A known core keeps its table name whatever the kernel calls it.
    write("proc/cpuinfo", "processor\t: 0\nmodel name\t: ARMv8 Processor rev 3 (v8l)\nCPU implementer\t: 0x41\n"
                          "CPU part\t: 0xd08\n");
    EXPECT_EQ(name(), "ARM Cortex-A72");
}

// The parts read from the registers are 0xd46, 0xd47 twice and 0xd48. With no capacity to rank
// them, the kinds stay in the order in which their first processor appears.
TEST_F(ArmTree, KindsWithoutCapacityKeepTheOrderOfTheirFirstProcessor)
{
    write("sys/devices/system/cpu/cpu0/regs/identification/midr_el1", "0x00000000410fd460\n");
    write("sys/devices/system/cpu/cpu1/regs/identification/midr_el1", "0x00000000410fd470\n");
    write("sys/devices/system/cpu/cpu2/regs/identification/midr_el1", "0x00000000410fd470\n");
    write("sys/devices/system/cpu/cpu3/regs/identification/midr_el1", "0x00000000410fd480\n");
    EXPECT_EQ(name(), "1x ARM Cortex-A510 + 2x ARM Cortex-A710 + 1x ARM Cortex-X2");
    // Capacity now puts the largest kind first: 1024, then 800, then the kind that has none. cpu2
    // gets no file, yet still counts with cpu1, so one processor's capacity is enough to place its
    // kind.
    write("sys/devices/system/cpu/cpu3/cpu_capacity", "1024\n");
    write("sys/devices/system/cpu/cpu1/cpu_capacity", "800\n");
    EXPECT_EQ(name(), "1x ARM Cortex-X2 + 2x ARM Cortex-A710 + 1x ARM Cortex-A510");
}

} // namespace
} // namespace tessaron
