// Machines far larger than the one the tests run on, as Windows describes
// them: GetLogicalProcessorInformationEx records built here, read by the same
// code that reads the real ones, and the run's workers spread over their
// processor groups.

#include "platform/processors.h"
#include "platform/windows/processor_records.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace tessaron {
namespace {

// The mask of a full group: a Windows processor group holds at most 64 processors, one bit for
// each.
constexpr std::uint64_t all_64 = ~std::uint64_t{0};

// Builds a buffer in the layout that GetLogicalProcessorInformationEx fills: records of differing
// length, one straight after another. Each public adder prepares a record's body and hands it to
// add(), which puts the header before it. The adders return the object itself, so calls can be
// chained, and records stay in the order of the calls.
class Records {
public:
    // A core of the given processors in one group; threads > 1 marks it SMT.
    Records& core(WORD group, std::uint64_t mask, BYTE efficiency_class = 0)
    {
        // The flag follows from the mask: 3 has two bits set and is marked SMT, while a single bit
        // such as 1 << 16 gives no flag.
        return processor(RelationProcessorCore, {{group, mask}}, std::popcount(mask) > 1 ? LTP_PC_SMT : 0,
                         efficiency_class);
    }
    // Takes a list because one package can reach over several groups; it is still one record and
    // so one package.
    Records& package(const std::vector<std::pair<WORD, std::uint64_t>>& masks)
    {
        return processor(RelationProcessorPackage, masks, 0, 0);
    }
    // The mask names the processors that share the cache, all in the one given group.
    Records& cache(BYTE level, PROCESSOR_CACHE_TYPE type, DWORD bytes, WORD group, std::uint64_t mask)
    {
        CACHE_RELATIONSHIP cache{};
        cache.Level = level;
        cache.Type = type;
        cache.CacheSize = bytes;
        cache.LineSize = 64;
        cache.GroupMask.Group = group;
        cache.GroupMask.Mask = mask;
        return add(RelationCache, &cache, sizeof cache);
    }
    // Describes a node's processors in one group only; a node over several groups is added once
    // for each of them, with the same number.
    Records& numa_node(DWORD node, WORD group, std::uint64_t mask)
    {
        NUMA_NODE_RELATIONSHIP numa{};
        numa.NodeNumber = node;
        numa.GroupMask.Group = group;
        numa.GroupMask.Mask = mask;
        return add(RelationNumaNode, &numa, sizeof numa);
    }
    Records& groups(const std::vector<std::uint64_t>& masks)
    {
        // GROUP_RELATIONSHIP ends in an array declared with a single element, so the body is sized
        // from that array's offset plus the real number of groups. sizeof the structure would be
        // right for one group only.
        std::vector<std::uint8_t> body(offsetof(GROUP_RELATIONSHIP, GroupInfo) +
                                       masks.size() * sizeof(PROCESSOR_GROUP_INFO));
        const WORD count = static_cast<WORD>(masks.size());
        std::memcpy(body.data() + offsetof(GROUP_RELATIONSHIP, MaximumGroupCount), &count, sizeof count);
        std::memcpy(body.data() + offsetof(GROUP_RELATIONSHIP, ActiveGroupCount), &count, sizeof count);
        for (std::size_t i = 0; i < masks.size(); ++i) {
            PROCESSOR_GROUP_INFO info{};
            info.MaximumProcessorCount = 64;
            // Counted from the mask, so that the two agree: 0xFFFF gives 16 active processors out
            // of a maximum of 64.
            info.ActiveProcessorCount = static_cast<BYTE>(std::popcount(masks[i]));
            info.ActiveProcessorMask = masks[i];
            // Copied by offset, as body is a plain byte array and not a GROUP_RELATIONSHIP object.
            std::memcpy(body.data() + offsetof(GROUP_RELATIONSHIP, GroupInfo) + i * sizeof info, &info, sizeof info);
        }
        return add(RelationGroup, body.data(), body.size());
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    // Cores and packages share the PROCESSOR_RELATIONSHIP layout and differ only in the kind
    // written to the header. There is one GROUP_AFFINITY for each group that the core or package
    // reaches.
    Records& processor(LOGICAL_PROCESSOR_RELATIONSHIP kind, const std::vector<std::pair<WORD, std::uint64_t>>& masks,
                       BYTE flags, BYTE efficiency_class)
    {
        std::vector<std::uint8_t> body(offsetof(PROCESSOR_RELATIONSHIP, GroupMask) +
                                       masks.size() * sizeof(GROUP_AFFINITY));
        body[offsetof(PROCESSOR_RELATIONSHIP, Flags)] = flags;
        // The efficiency class is the byte straight after Flags.
        body[offsetof(PROCESSOR_RELATIONSHIP, Flags) + 1] = efficiency_class;
        const WORD count = static_cast<WORD>(masks.size());
        // The reader learns from this count how many affinities follow, so it must equal the
        // number copied below.
        std::memcpy(body.data() + offsetof(PROCESSOR_RELATIONSHIP, GroupCount), &count, sizeof count);
        for (std::size_t i = 0; i < masks.size(); ++i) {
            GROUP_AFFINITY affinity{};
            affinity.Group = masks[i].first;
            affinity.Mask = masks[i].second;
            std::memcpy(body.data() + offsetof(PROCESSOR_RELATIONSHIP, GroupMask) + i * sizeof affinity, &affinity,
                        sizeof affinity);
        }
        return add(kind, body.data(), body.size());
    }
    Records& add(LOGICAL_PROCESSOR_RELATIONSHIP kind, const void* body, std::size_t size)
    {
        const std::size_t header = offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor);
        // Rounded up to a multiple of 8 so that the next record starts aligned. On 64-bit Windows
        // a core's body is 40 bytes, which with the 8 of the header makes 48 and needs no padding;
        // a total of 49 would become 56.
        const DWORD total = static_cast<DWORD>((header + size + 7) / 8 * 8);
        const std::size_t at = bytes_.size();
        // Growing the vector may move its bytes, so the record is found by its offset and data()
        // is asked for again afterwards. The padding is left zero.
        bytes_.resize(at + total, 0);
        std::memcpy(bytes_.data() + at, &kind, sizeof kind);
        // The size covers header, body and padding, as it is the distance from this record to the
        // next.
        std::memcpy(bytes_.data() + at + offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Size), &total, sizeof total);
        std::memcpy(bytes_.data() + at + header, body, size);
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
};

// Cores of two threads each over the given groups' processors, in order.
void smt_cores(Records& records, WORD group, int cores, int first_bit = 0, BYTE efficiency_class = 0)
{
    // Core c gets bits first_bit + 2c and the one above: with first_bit 0, core 0 has mask 0x3 and
    // core 7 has 0xC000. first_bit + 2 * cores must not pass 64, so 32 cores from bit 0 fill a
    // group.
    for (int c = 0; c < cores; ++c)
        records.core(group, std::uint64_t{3} << (first_bit + 2 * c), efficiency_class);
}

// A desktop: one group of 16 threads.
Records desktop()
{
    Records records;
    records.package({{0, 0xFFFF}});
    smt_cores(records, 0, 8);
    // Each core has its own L1 and L2 caches, shared by its two threads. The instruction cache
    // differs in size from the data cache, so the expected 48 KB for L1 data shows that the two
    // kinds are kept apart.
    for (int c = 0; c < 8; ++c) {
        records.cache(1, CacheData, 48 * 1024, 0, std::uint64_t{3} << (2 * c));
        records.cache(1, CacheInstruction, 32 * 1024, 0, std::uint64_t{3} << (2 * c));
        records.cache(2, CacheUnified, 1280 * 1024, 0, std::uint64_t{3} << (2 * c));
    }
    // One L3 cache for all 16 threads, unlike the caches of the single cores above.
    records.cache(3, CacheUnified, 32 * 1024 * 1024, 0, 0xFFFF);
    records.numa_node(0, 0, 0xFFFF);
    records.groups({0xFFFF});
    return records;
}

// A workstation of 64 cores and 128 threads: one package over two groups of 64.
Records workstation()
{
    Records records;
    // One record with two affinities, which must be counted as one package and not as one for each
    // group.
    records.package({{0, all_64}, {1, all_64}});
    smt_cores(records, 0, 32);
    smt_cores(records, 1, 32);
    // The only caches recorded lie in group 1, so the expected sizes are found only if the reading
    // is not confined to the first group. No L1 record is given, and the table expects 0 for it.
    records.cache(2, CacheUnified, 1024 * 1024, 1, 3);
    records.cache(3, CacheUnified, 32 * 1024 * 1024, 1, 0xFFFF);
    records.numa_node(0, 0, all_64);
    records.groups({all_64, all_64});
    return records;
}

// Two sockets of 96 cores with SMT: each socket a NUMA node of 192 threads,
// which Windows cuts into three groups of 64.
Records dual_socket_server()
{
    Records records;
    for (WORD socket = 0; socket < 2; ++socket) {
        // Socket 0 takes groups 0 to 2 and socket 1 groups 3 to 5.
        const WORD first = static_cast<WORD>(3 * socket);
        records.package(
            {{first, all_64}, {static_cast<WORD>(first + 1), all_64}, {static_cast<WORD>(first + 2), all_64}});
        // Three groups of 32 cores make the socket's 96. The node number is the socket's, so it is
        // repeated for its three groups.
        for (WORD g = first; g < first + 3; ++g) {
            smt_cores(records, g, 32);
            records.numa_node(socket, g, all_64);
        }
    }
    records.groups(std::vector<std::uint64_t>(6, all_64));
    return records;
}

// A hybrid desktop: 8 performance cores with SMT (class 1) and 16 efficiency
// cores without (class 0), 32 threads in one group.
Records hybrid()
{
    Records records;
    records.package({{0, 0xFFFFFFFF}});
    // The performance cores take bits 0 to 15, two for each core.
    smt_cores(records, 0, 8, 0, 1);
    // The efficiency cores follow on bits 16 to 31, one for each core, so they are not marked SMT:
    // 16 threads and 16 more make 32.
    for (int c = 0; c < 16; ++c)
        records.core(0, std::uint64_t{1} << (16 + c), 0);
    // Two sizes of L1 data cache in one machine, 48 KB at the first performance core and 32 KB at
    // the last efficiency core; the table below expects 32 KB to be reported.
    records.cache(1, CacheData, 48 * 1024, 0, 3);
    records.cache(1, CacheData, 32 * 1024, 0, std::uint64_t{1} << 31);
    // Shared by the four efficiency cores on bits 28 to 31.
    records.cache(2, CacheUnified, 4 * 1024 * 1024, 0, 0xF0000000);
    records.cache(3, CacheUnified, 36 * 1024 * 1024, 0, 0xFFFFFFFF);
    records.groups({0xFFFFFFFF});
    return records;
}

// Lists the processors of the whole machine by group and then by bit, as the affinity of a process
// that may run anywhere. Bits not set in a group's mask are left out.
std::vector<LogicalProcessor> processors_of(const ProcessorTopology& topology)
{
    std::vector<LogicalProcessor> processors;
    for (std::size_t g = 0; g < topology.group_masks.size(); ++g)
        for (std::uint32_t bit = 0; bit < 64; ++bit)
            if (topology.group_masks[g] & (std::uint64_t{1} << bit))
                processors.push_back({static_cast<std::uint16_t>(g), bit});
    return processors;
}

TEST(ProcessorRecords, MachinesOfEverySizeCountedAcrossTheirGroups)
{
    // The counts of performance and efficiency cores stay 0 where the cores are all of one class.
    // Cache sizes are 0 for machines built without a record of that cache.
    const struct {
        const char* name;
        Records records;
        std::int32_t packages, cores, threads, performance, efficiency;
        std::uint64_t l1, l2, l3;
        std::vector<std::int32_t> shares; // of a multi-core run's workers, per group
    } cases[] = {
        {"one group of 16", desktop(), 1, 8, 16, 0, 0, 48 * 1024, 1280 * 1024, 32 << 20, {16}},
        {"64 cores, 128 threads, two groups", workstation(), 1, 64, 128, 0, 0, 0, 1 << 20, 32 << 20, {64, 64}},
        {"2 x 96 cores with SMT, six groups",
         dual_socket_server(),
         2,
         192,
         384,
         0,
         0,
         0,
         0,
         0,
         {64, 64, 64, 64, 64, 64}},
        {"8 performance + 16 efficiency cores", hybrid(), 1, 24, 32, 8, 16, 32 * 1024, 4 << 20, 36 << 20, {32}},
    };
    for (const auto& c : cases) {
        // Goes from the raw bytes to the counts, so the builder and the reader must agree on the
        // layout for any row to pass.
        const ProcessorTopology topology = read_processor_records(c.records.bytes());
        EXPECT_EQ(topology.packages, c.packages) << c.name;
        EXPECT_EQ(topology.physical_cores, c.cores) << c.name;
        EXPECT_EQ(topology.logical_threads, c.threads) << c.name;
        EXPECT_EQ(topology.performance_cores, c.performance) << c.name;
        EXPECT_EQ(topology.efficiency_cores, c.efficiency) << c.name;
        EXPECT_EQ(topology.l1_data_cache, c.l1) << c.name;
        EXPECT_EQ(topology.l2_cache, c.l2) << c.name;
        EXPECT_EQ(topology.l3_cache, c.l3) << c.name;
        EXPECT_EQ(topology.cores.size(), static_cast<std::size_t>(c.cores)) << c.name;

        // With all processors allowed and no CPU limit given, nothing may reduce the count, hence
        // ThreadLimit::none below.
        const UsableProcessors usable = make_usable_processors(c.threads, processors_of(topology), std::nullopt);
        EXPECT_EQ(usable.count, c.threads) << c.name;
        EXPECT_EQ(usable.limit, ThreadLimit::none) << c.name;
        const auto placement = worker_placement(usable, usable.count);
        // Each worker has a list of processors and is counted under the group of the first one; an
        // empty list would break front().
        std::vector<std::int32_t> per_group(topology.group_masks.size(), 0);
        for (const auto& processors : placement)
            ++per_group[processors.front().group];
        // For a machine of one group the share in the table serves only to choose this branch; its
        // number is not compared. With several groups the workers must be spread as listed, such
        // as 64 and 64 for the workstation.
        if (c.shares.size() == 1)
            EXPECT_TRUE(placement.empty()) << c.name; // one group: nothing to spread
        else
            EXPECT_EQ(per_group, c.shares) << c.name;
    }
}

// "P0+1 E16 -1:0+1": each core's kind (P, E, or - for one kind) and its
// processors, with their group where it is not the first.
std::string describe(const CoreMap& map)
{
    // Writes the map as one line of text, so that a failed comparison shows the whole machine at
    // once.
    std::string text;
    for (const PhysicalCore& core : map.cores) {
        if (!text.empty())
            text += ' ';
        text += core.kind == CoreKind::performance ? 'P' : core.kind == CoreKind::efficiency ? 'E' : '-';
        // The group is taken from the first thread and written once for the core; a core without
        // threads gets only its letter.
        if (!core.threads.empty() && core.threads.front().group != 0)
            text += std::to_string(core.threads.front().group) + ":";
        for (std::size_t i = 0; i < core.threads.size(); ++i)
            text += (i == 0 ? "" : "+") + std::to_string(core.threads[i].number);
    }
    return text;
}

// n cores of two threads each in a group, from bit 0 ("-0+1 -2+3 ...").
std::string smt_pairs(char kind, int group, int cores)
{
    // Must produce the same form as describe(), as the two texts are compared. For kind '-', group
    // 1 and two cores it gives "-1:0+1 -1:2+3".
    std::string text;
    for (int c = 0; c < cores; ++c)
        text += (c == 0 ? "" : " ") + std::string(1, kind) + (group != 0 ? std::to_string(group) + ":" : "") +
                std::to_string(2 * c) + "+" + std::to_string(2 * c + 1);
    return text;
}

TEST(ProcessorRecords, EachCoreWithItsThreadsAndItsKind)
{
    // Each entry starts with a space, so the text can follow the performance cores directly. The
    // numbers 16 to 31 are the bits that hybrid() gives to its efficiency cores.
    std::string efficiency;
    for (int c = 16; c < 32; ++c)
        efficiency += " E" + std::to_string(c);
    // In the last row both cores are of class 1, yet they are expected as '-': a class means
    // something only next to a different one, not by its value.
    const struct {
        const char* name;
        Records records;
        std::string map;
    } cases[] = {
        {"one group of 16", desktop(), smt_pairs('-', 0, 8)},
        {"64 cores, 128 threads, two groups", workstation(), smt_pairs('-', 0, 32) + " " + smt_pairs('-', 1, 32)},
        // The cores of the higher class are the performance cores.
        {"8 performance + 16 efficiency cores", hybrid(), smt_pairs('P', 0, 8) + efficiency},
        {"one class only", Records().core(0, 1, 1).core(0, 2, 1).groups({3}), "-0 -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(core_map_of(read_processor_records(c.records.bytes()))), c.map) << c.name;
}

TEST(ProcessorRecords, HalfAMachineByAffinityAndAFractionByAJobsLimit)
{
    const ProcessorTopology server = read_processor_records(dual_socket_server().bytes());
    std::vector<LogicalProcessor> first_socket;
    // Groups 0 to 2 are the first socket, 3 x 64 = 192 processors.
    for (const LogicalProcessor& processor : processors_of(server))
        if (processor.group < 3)
            first_socket.push_back(processor);
    // The machine is still given as 384 threads; the shorter list is what makes affinity the
    // limit.
    const UsableProcessors half = make_usable_processors(384, first_socket, std::nullopt);
    EXPECT_EQ(half.count, 192);
    EXPECT_EQ(half.limit, ThreadLimit::affinity);
    const auto placement = worker_placement(half, half.count);
    // Stops the test here if the placement is empty or short, as the loop below would pass without
    // checking anything on an empty one.
    ASSERT_EQ(placement.size(), 192u);
    for (const auto& processors : placement)
        EXPECT_LT(processors.front().group, 3);

    // A job capped at a quarter of the machine's cycles.
    const UsableProcessors capped = make_usable_processors(384, processors_of(server), 0.25 * 384);
    // A quarter of 384 is 96 processors' worth of time. The affinity still takes in the whole
    // machine, so the limit reported is the CPU limit.
    EXPECT_EQ(capped.count, 96);
    EXPECT_EQ(capped.limit, ThreadLimit::cpu_limit);
    std::vector<std::int32_t> per_group(6, 0);
    for (const auto& processors : worker_placement(capped, capped.count))
        ++per_group[processors.front().group];
    // The 96 workers are shared evenly, 16 to each of the six groups. Filling the groups in turn
    // would give 64 and 32 and leave four empty.
    EXPECT_EQ(per_group, (std::vector<std::int32_t>{16, 16, 16, 16, 16, 16}));
}

TEST(ProcessorRecords, ACutOrDamagedBufferEndsTheReadingCleanly)
{
    const std::vector<std::uint8_t> whole = workstation().bytes();
    // The cuts leave nothing at all, a part of the first header, half of the buffer, and all but
    // the last byte.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, whole.size() / 2, whole.size() - 1}) {
        const ProcessorTopology topology = read_processor_records(std::span<const std::uint8_t>(whole.data(), cut));
        // Only an upper bound, as the number of whole core records before the cut depends on where
        // it falls; the uncut buffer has 64.
        EXPECT_LE(topology.physical_cores, 64) << cut;
    }
    std::vector<std::uint8_t> damaged = whole;
    const DWORD zero = 0;
    // A size of 0 in the first record would keep a reader that steps by it on the same record for
    // ever.
    std::memcpy(damaged.data() + offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Size), &zero, sizeof zero);
    // The first record is the package and the cores come after it, so 0 cores shows that the
    // reading stopped there.
    EXPECT_EQ(read_processor_records(damaged).physical_cores, 0);
}

// Under Wine the machine has one group; the records the system gives agree
// with its own count.
TEST(ProcessorRecords, ThisMachine)
{
    // Uses the system's own records instead of built ones, so the checks can only be ones that
    // hold on whatever machine runs them.
    const ProcessorTopology topology = read_processor_records(query_processor_records());
    EXPECT_GE(topology.physical_cores, 1);
    // ALL_PROCESSOR_GROUPS is needed for a machine of more than 64 threads, where one group's
    // count would be too low.
    EXPECT_EQ(topology.logical_threads, static_cast<std::int32_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    EXPECT_FALSE(topology.group_masks.empty());
}

} // namespace
} // namespace tessaron
