#include "platform/processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>

#include "platform/windows/processor_records.h"

namespace tessaron {
namespace {

// The active processors of every group; from the group count alone when the
// records are missing.
std::vector<std::uint64_t> active_group_masks()
{
    std::vector<std::uint64_t> masks = read_processor_records(query_processor_records()).group_masks;
    if (masks.empty()) {
        const WORD groups = GetActiveProcessorGroupCount();
        for (WORD group = 0; group < groups; ++group) {
            const DWORD count = std::min<DWORD>(GetActiveProcessorCount(group), 64);
            masks.push_back(count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1);
        }
    }
    return masks;
}

// The processors of a job that the process belongs to, one mask per group;
// empty when no job restricts them.
std::vector<std::uint64_t> job_group_masks(std::size_t groups)
{
    BOOL in_job = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || !in_job)
        return {};
    std::vector<GROUP_AFFINITY> affinities(std::max<std::size_t>(groups, 1));
    DWORD length = 0;
    if (!QueryInformationJobObject(nullptr, JobObjectGroupInformationEx, affinities.data(),
                                   static_cast<DWORD>(affinities.size() * sizeof(GROUP_AFFINITY)), &length))
        return {};
    std::vector<std::uint64_t> masks(groups, 0);
    for (std::size_t i = 0; i < length / sizeof(GROUP_AFFINITY); ++i)
        if (affinities[i].Group < groups)
            masks[affinities[i].Group] |= static_cast<std::uint64_t>(affinities[i].Mask);
    return masks;
}

// A job's hard cap on processor time, in processors' worth.
std::optional<double> job_cpu_limit(std::int32_t machine_threads)
{
    BOOL in_job = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || !in_job)
        return std::nullopt;
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate, nullptr))
        return std::nullopt;
    if (!(rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE))
        return std::nullopt;
    // Rates are cycles per 10000 of the whole machine's; the minimum and
    // maximum form keeps its maximum in the upper half of the same word.
    constexpr DWORD min_max_rate = 0x10;
    DWORD cycles = 0;
    if (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP)
        cycles = rate.CpuRate;
    else if (rate.ControlFlags & min_max_rate)
        cycles = rate.CpuRate >> 16;
    if (cycles == 0 || cycles >= 10000)
        return std::nullopt;
    return static_cast<double>(cycles) / 10000.0 * machine_threads;
}

} // namespace

UsableProcessors usable_processors()
{
    std::vector<std::uint64_t> permitted = active_group_masks();
    const auto machine_threads = static_cast<std::int32_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));

    const std::vector<std::uint64_t> job = job_group_masks(permitted.size());
    if (!job.empty())
        for (std::size_t g = 0; g < permitted.size(); ++g)
            permitted[g] &= job[g];

    // A process confined to one group with a narrower mask than the group's
    // was given an affinity (start /affinity, a launcher, a scheduler). One
    // whose threads span groups reports no mask, and is not confined. On a
    // machine of one group that group is the process's, also where the
    // system will not name it (Wine has no GetProcessGroupAffinity).
    USHORT groups[1] = {};
    USHORT group_count = 1;
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    const bool one_group =
        GetProcessGroupAffinity(GetCurrentProcess(), &group_count, groups) ? group_count == 1 : permitted.size() == 1;
    if (one_group && GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0 &&
        groups[0] < permitted.size() && (permitted[groups[0]] & ~static_cast<std::uint64_t>(process_mask)) != 0) {
        for (std::size_t g = 0; g < permitted.size(); ++g)
            permitted[g] = g == groups[0] ? permitted[g] & static_cast<std::uint64_t>(process_mask) : 0;
    }

    std::vector<LogicalProcessor> processors;
    for (std::size_t g = 0; g < permitted.size(); ++g)
        for (std::uint32_t bit = 0; bit < 64; ++bit)
            if (permitted[g] & (std::uint64_t{1} << bit))
                processors.push_back({static_cast<std::uint16_t>(g), bit});
    return make_usable_processors(machine_threads, std::move(processors), job_cpu_limit(machine_threads));
}

std::uint32_t processor_number(const LogicalProcessor& processor)
{
    std::uint32_t before = 0;
    for (WORD group = 0; group < processor.group; ++group)
        before += GetActiveProcessorCount(group);
    return before + processor.number;
}

const char* cpu_limit_holder() { return "job"; }

CoreMap core_map() { return core_map_of(read_processor_records(query_processor_records())); }

std::optional<LogicalProcessor> current_processor()
{
    PROCESSOR_NUMBER number{};
    GetCurrentProcessorNumberEx(&number);
    return LogicalProcessor{number.Group, number.Number};
}

std::vector<LogicalProcessor> current_thread_processors()
{
    GROUP_AFFINITY affinity{};
    if (!GetThreadGroupAffinity(GetCurrentThread(), &affinity))
        return {};
    std::vector<LogicalProcessor> processors;
    for (std::uint32_t bit = 0; bit < 64; ++bit)
        if (static_cast<std::uint64_t>(affinity.Mask) & (std::uint64_t{1} << bit))
            processors.push_back({affinity.Group, bit});
    return processors;
}

bool bind_current_thread(std::span<const LogicalProcessor> processors)
{
    if (processors.empty())
        return false;
    GROUP_AFFINITY affinity{};
    affinity.Group = processors.front().group;
    for (const LogicalProcessor& processor : processors) {
        if (processor.group != affinity.Group || processor.number >= 64)
            return false;
        affinity.Mask |= KAFFINITY{1} << processor.number;
    }
    return SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr) != 0;
}

} // namespace tessaron
