/*
 * Runs the Linux probes against small directory trees that stand in for the root of a file system,
 * so that the expected answers do not depend on the machine running the tests. A test hands such a
 * root to a probe, which fills a SystemInfo or returns a string or list, and compares the outcome
 * with values known beforehand. Roots that do not exist check the empty answers, or shut out one
 * source while another is tested. The last test alone asks the running machine and prints what it
 * found.
 */
#include "sysinfo/linux/machine_sources.h"
#include "sysinfo/system_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace tessaron {
namespace {

namespace fs = std::filesystem;

// The build has to define TESSARON_FIXTURES_DIR as a string. The names "does-not-exist" and
// "missing" must stay unused below this directory, since tests count on finding nothing there.
const fs::path fixtures = fs::path(TESSARON_FIXTURES_DIR) / "sysinfo";

TEST(CpuBrand, LeadingBlanksGoTrailingBlanksStay)
{
    // With no tree there is no cpuinfo to fall back on, so the result comes from the cpuid string
    // alone. That is why three blanks come back unchanged here, while the next test sees them
    // replaced by a model name.
    const fs::path nowhere = fixtures / "does-not-exist";
    const struct {
        const char* cpuid;
        const char* brand;
    } cases[] = {
        {"       Example CPU @ 2.40GHz", "Example CPU @ 2.40GHz"},
        {"Example CPU  ", "Example CPU  "},
        {"  Example CPU  ", "Example CPU  "},
        {"\tExample CPU", "\tExample CPU"}, // only the blank counts
        {"", ""},
        {"   ", "   "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linux_sources::cpu_brand(c.cpuid, nowhere), c.brand) << '"' << c.cpuid << '"';
}

// A cpuid string that is empty or all blanks gives way to cpuinfo, whose trailing blanks are kept
// too. Any other cpuid string wins, even where the tree has a model name.
TEST(CpuBrand, ModelNameOfCpuinfoWhenCpuidGivesNothing)
{
    EXPECT_EQ(linux_sources::cpu_brand("", fixtures / "desktop"), "Example Processor 8600 @ 3.60GHz");
    EXPECT_EQ(linux_sources::cpu_brand("   ", fixtures / "nocpufreq"), "Virtual CPU 2.0  ");
    EXPECT_EQ(linux_sources::cpu_brand("Brand From Cpuid", fixtures / "desktop"), "Brand From Cpuid");
}

TEST(ProbeSystemInfo, TypicalDesktop)
{
    const SystemInfo info = linux_sources::probe_system_info(fixtures / "desktop", {});
    EXPECT_EQ(info.cpu_name, "Example Processor 8600 @ 3.60GHz");
    EXPECT_EQ(info.physical_cores, 2);
    EXPECT_EQ(info.logical_threads, 4);
    EXPECT_DOUBLE_EQ(info.clock_ghz, 3.6); // base frequency, not the 4.7 GHz maximum
    EXPECT_EQ(info.l1_cache, "48 KB");     // the data cache, not the instruction cache listed after it
    EXPECT_EQ(info.l2_cache, "1 MB");
    EXPECT_EQ(info.l3_cache, "24 MB");
    EXPECT_EQ(info.total_ram_mb, 32000u);
    EXPECT_EQ(info.os_name, "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-13-amd64)");
    EXPECT_EQ(info.computer_name, "desk-01");
    EXPECT_EQ(info.gpu_name, "");
    EXPECT_EQ(info.vram_mb, 0u);
}

TEST(ProbeSystemInfo, NoCpufreqUnifiedLevelOneCacheNoTopology)
{
    const SystemInfo info = linux_sources::probe_system_info(fixtures / "nocpufreq", {});
    EXPECT_EQ(info.cpu_name, "Virtual CPU 2.0  ");
    EXPECT_EQ(info.physical_cores, 2); // distinct (physical id, core id) of cpuinfo
    EXPECT_EQ(info.logical_threads, 4);
    // Without cpufreq the clock comes from a figure in megahertz, scaled to gigahertz: 2095.997
    // becomes about 2.096.
    EXPECT_DOUBLE_EQ(info.clock_ghz, 2095.997 * 0.001);
    EXPECT_EQ(info.l1_cache, "N/A");    // a unified level-1 cache does not count
    EXPECT_EQ(info.l2_cache, "512 KB"); // index10 comes after index2
    EXPECT_EQ(info.l3_cache, "16 MB");
    EXPECT_EQ(info.total_ram_mb, 2000u);
    EXPECT_EQ(info.os_name, "Example Linux 3.1 (Stable) (Kernel 5.10.0-test)");
    EXPECT_EQ(info.computer_name, "");
}

TEST(ProbeSystemInfo, EmptyRootLeavesEveryFieldEmpty)
{
    const fs::path root = fs::path(testing::TempDir()) / "sysinfo-empty-root";
    // The directory may remain from an earlier run, which create_directories accepts.
    fs::create_directories(root);
    // A root that exists but is empty and one that is absent must give the same answers, and
    // neither may throw.
    for (const fs::path& r : {root, root / "missing"}) {
        const SystemInfo info = linux_sources::probe_system_info(r, {});
        EXPECT_EQ(info.cpu_name, "");
        EXPECT_EQ(info.physical_cores, 0);
        EXPECT_EQ(info.logical_threads, 0);
        EXPECT_EQ(info.clock_ghz, 0.0);
        EXPECT_EQ(info.l1_cache, "N/A");
        EXPECT_EQ(info.l2_cache, "N/A");
        EXPECT_EQ(info.l3_cache, "N/A");
        EXPECT_EQ(info.total_ram_mb, 0u);
        EXPECT_EQ(info.os_name, "");
        EXPECT_EQ(info.computer_name, "");
        EXPECT_EQ(linux_sources::os_name(r, ""), "");
        EXPECT_EQ(linux_sources::cpu_brand("", r), "");
    }
}

TEST(ProbeSystemInfo, PackagesAndCoresOfTwoKinds)
{
    const struct {
        const char* fixture;
        // Performance and efficiency stay 0 when the cores are all of one kind, and the row then
        // has no bracket. For hybrid-x86, 8 performance cores with 2 threads and 16 efficiency
        // cores with 1 make 24 cores and 8 * 2 + 16 = 32 threads.
        std::int32_t cores, threads, packages, performance, efficiency;
        const char* row; // the window's Cores row
    } cases[] = {
        {"desktop", 2, 4, 1, 0, 0, "2C / 4T"},
        // cpu_core and cpu_atom list the two kinds' processors; the 16
        // processors of the 8 performance cores share cores in pairs.
        {"hybrid-x86", 24, 32, 1, 8, 16, "24C (8P + 16E) / 32T"},
        {"two-sockets", 8, 8, 2, 0, 0, "8C / 8T"},
        // The kinds with the higher capacity are the performance cores.
        {"big-little", 8, 8, 1, 4, 4, "8C (4P + 4E) / 8T"},
        // One kind of core: nothing to tell apart.
        {"raspberry-pi-5", 4, 4, 1, 0, 0, "4C / 4T"},
    };
    for (const auto& c : cases) {
        const SystemInfo info = linux_sources::probe_system_info(fixtures / c.fixture, {});
        EXPECT_EQ(info.physical_cores, c.cores) << c.fixture;
        EXPECT_EQ(info.logical_threads, c.threads) << c.fixture;
        EXPECT_EQ(info.packages, c.packages) << c.fixture;
        EXPECT_EQ(info.performance_cores, c.performance) << c.fixture;
        EXPECT_EQ(info.efficiency_cores, c.efficiency) << c.fixture;
        EXPECT_EQ(cores_text(info), c.row) << c.fixture;
    }
}

TEST(ProcessorCores, EachProcessorsCoreInPackageAndCoreOrder)
{
    using Cores = std::vector<std::int32_t>;
    // Pairs of processors share the performance cores (core ids 0, 4, 8, ...).
    Cores hybrid;
    // Processors 0 to 15 give cores 0 to 7, and 16 to 31 then give 8 to 23. Cores are counted
    // without gaps, so core id 4, shared by the second pair, becomes 1.
    for (int cpu = 0; cpu < 16; ++cpu)
        hybrid.push_back(cpu / 2);
    for (int cpu = 16; cpu < 32; ++cpu)
        hybrid.push_back(cpu - 8);
    EXPECT_EQ(linux_sources::processor_cores(fixtures / "hybrid-x86"), hybrid);
    // The numbers run on from one package to the next; starting again at 0 would make cores of
    // different sockets look like one.
    EXPECT_EQ(linux_sources::processor_cores(fixtures / "two-sockets"), (Cores{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(linux_sources::processor_cores(fixtures / "does-not-exist"), Cores{});
}

TEST(OsName, KernelReleaseGivenByTheCallerWins)
{
    // The desktop tree has a release of its own, 6.1.0-13-amd64, which the caller's replaces.
    EXPECT_EQ(linux_sources::os_name(fixtures / "desktop", "6.9.9-live"),
              "Debian GNU/Linux 12 (bookworm) (Kernel 6.9.9-live)");
    // Without a distribution name the kernel part stands alone, with no blank before it.
    EXPECT_EQ(linux_sources::os_name(fixtures / "missing", "6.9.9-live"), "(Kernel 6.9.9-live)");
}

TEST(ProbeGraphicsAdapter, MostDedicatedMemoryFirstOnTieNeverSoftware)
{
    // No DRM cards can be found below this root, so the choice is among the listed adapters alone.
    const fs::path nowhere = fixtures / "missing";
    constexpr std::uint64_t gib = 1ull << 30;
    constexpr std::uint64_t mib = 1ull << 20;
    const struct {
        // Order matters: of two adapters with equal memory the earlier wins. Software renderers
        // are passed over by name, even in mixed or capital letters and with more memory than the
        // real adapter, and one with 0 bytes is not chosen either.
        std::vector<GraphicsAdapter> adapters;
        const char* name;
        // Whole units of 1048576 bytes, rounded down: 3 * mib / 2 is 1572864 bytes, which gives 1.
        std::uint64_t vram_mb;
    } cases[] = {
        {{{"Big GPU", 8 * gib}, {"Small GPU", 128 * mib}}, "Big GPU", 8192},
        {{{"Small GPU", 128 * mib}, {"Big GPU", 8 * gib}}, "Big GPU", 8192},
        {{{"First", 2 * gib}, {"Second", 2 * gib}}, "First", 2048},
        {{{"llvmpipe (LLVM 15.0.6, 256 bits)", 16 * gib}, {"Real GPU", 1 * gib}}, "Real GPU", 1024},
        {{{"Mesa SoftPipe", 4 * gib}, {"Real GPU", 1 * gib}}, "Real GPU", 1024},
        {{{"Real GPU", 3 * mib / 2}}, "Real GPU", 1},
        {{{"llvmpipe (LLVM 15.0.6, 256 bits)", 8 * gib}}, "", 0},
        {{{"Microsoft Basic SWRAST", 8 * gib}}, "", 0},
        {{{"Adapter without memory", 0}}, "", 0},
        {{}, "", 0},
    };
    for (const auto& c : cases) {
        // Each case needs a new object: a probe that finds nothing suitable leaves the fields
        // alone, so the previous case's adapter would still be there.
        SystemInfo info;
        linux_sources::probe_graphics_adapter(info, c.adapters, nowhere);
        EXPECT_EQ(info.gpu_name, c.name);
        EXPECT_EQ(info.vram_mb, c.vram_mb);
    }
}

TEST(ProbeGraphicsAdapter, NothingSuitableLeavesTheFieldsAsTheyWere)
{
    SystemInfo info;
    info.gpu_name = "kept";
    info.vram_mb = 7;
    // 1ull << 33 is 8 GiB, so this adapter is turned down for its name and not for lack of memory.
    linux_sources::probe_graphics_adapter(info, {{"llvmpipe", 1ull << 33}}, fixtures / "missing");
    EXPECT_EQ(info.gpu_name, "kept");
    EXPECT_EQ(info.vram_mb, 7u);
}

TEST(ProbeGraphicsAdapter, DrmCardsComeBeforeTheCallersAdapters)
{
    const fs::path desktop = fixtures / "desktop";
    const auto cards = linux_sources::drm_adapters(desktop);
    ASSERT_EQ(cards.size(), 2u); // connectors and render nodes are not cards
    EXPECT_EQ(cards[0].name, "i915 (8086:4680)");
    // A card without dedicated memory is still listed; it loses out later, when an adapter is
    // chosen.
    EXPECT_EQ(cards[0].dedicated_bytes, 0u);
    EXPECT_EQ(cards[1].name, "amdgpu (1002:73BF)");
    EXPECT_EQ(cards[1].dedicated_bytes, 17163091968u);

    SystemInfo info;
    // The sizes are equal, so the tie goes to the card that comes first: 17163091968 / 1048576 =
    // 16368.
    linux_sources::probe_graphics_adapter(info, {{"OpenGL renderer", 17163091968u}}, desktop);
    EXPECT_EQ(info.gpu_name, "amdgpu (1002:73BF)");
    EXPECT_EQ(info.vram_mb, 16368u);

    // One byte more lets the caller's adapter win, so sizes are compared in bytes. In whole
    // megabytes both are 16368, and the tie would go to the card again.
    linux_sources::probe_graphics_adapter(info, {{"OpenGL renderer", 17163091969u}}, desktop);
    EXPECT_EQ(info.gpu_name, "OpenGL renderer");
}

// This machine's answers change from host to host; only their forms are checked.
TEST(ProbeSystemInfo, ThisMachine)
{
    SystemInfo info = probe_system_info();
    probe_graphics_adapter(info);
    std::cout << "cpu_name       \"" << info.cpu_name << "\"\n"
              << "physical_cores " << info.physical_cores << "\n"
              << "logical_threads " << info.logical_threads << "\n"
              << "clock_ghz      " << info.clock_ghz << "\n"
              << "caches         " << info.l1_cache << " / " << info.l2_cache << " / " << info.l3_cache << "\n"
              << "gpu            \"" << info.gpu_name << "\" " << info.vram_mb << " MB\n"
              << "total_ram_mb   " << info.total_ram_mb << "\n"
              << "os_name        \"" << info.os_name << "\"\n"
              << "computer_name  \"" << info.computer_name << "\"\n";
    for (const std::string& cache : {info.l1_cache, info.l2_cache, info.l3_cache}) {
        const auto blank = cache.find(' ');
        // The first character that is no digit must be the blank, and a digit must come before it.
        // "48 KB" passes with both positions at 2; "1.5 MB" fails, its point at 1 and its blank at
        // 3.
        const bool sized = blank != std::string::npos && blank > 0 && cache.find_first_not_of("0123456789") == blank &&
                           (cache.substr(blank) == " KB" || cache.substr(blank) == " MB");
        EXPECT_TRUE(cache == "N/A" || sized) << cache;
    }
    EXPECT_GT(info.logical_threads, 0);
    EXPECT_NE(info.os_name.find("(Kernel "), std::string::npos);
    EXPECT_FALSE(info.cpu_name.empty());
}

} // namespace
} // namespace tessaron
