/*
 * Turns the packed records of GetLogicalProcessorInformationEx into counts, cache sizes and masks,
 * and those into a list of cores with their threads. One function fetches the raw bytes, the next
 * walks them once and settles the totals after the walk, and the last works from the resulting
 * topology alone. They share no state: the caller hands the result of each to the next.
 */
#include "platform/windows/processor_records.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <set>

namespace tessaron {
namespace {

using Record = SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX;

// Records are packed one after the other with sizes of their own, so a field
// is copied out rather than read in place.
template <typename T>
T field_at(std::span<const std::uint8_t> record, std::size_t offset)
{
    T value{};
    // A field that would reach past the record's end stays zero, so a short record reads as zero
    // counts and masks. Copying also asks for no alignment.
    if (offset + sizeof value <= record.size())
        std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

constexpr std::size_t union_offset = offsetof(Record, Processor);

// A core or a package: its group masks.
std::vector<ProcessorTopology::Core> group_masks_of(std::span<const std::uint8_t> record)
{
    constexpr std::size_t count_at = union_offset + offsetof(PROCESSOR_RELATIONSHIP, GroupCount);
    constexpr std::size_t masks_at = union_offset + offsetof(PROCESSOR_RELATIONSHIP, GroupMask);
    const auto count = field_at<WORD>(record, count_at);
    std::vector<ProcessorTopology::Core> masks;
    // The count alone is not relied on: a mask must also end within the record. On 64-bit Windows
    // the masks start at byte 32 and take 16 bytes each, so a 48-byte record yields one mask even
    // if its count says two.
    for (std::size_t i = 0; i < count && masks_at + (i + 1) * sizeof(GROUP_AFFINITY) <= record.size(); ++i) {
        const auto affinity = field_at<GROUP_AFFINITY>(record, masks_at + i * sizeof(GROUP_AFFINITY));
        masks.push_back({affinity.Group, static_cast<std::uint64_t>(affinity.Mask)});
    }
    return masks;
}

} // namespace

ProcessorTopology read_processor_records(std::span<const std::uint8_t> buffer)
{
    ProcessorTopology topology;
    std::multiset<BYTE> classes;
    std::int32_t threads_of_cores = 0;
    constexpr std::size_t header = union_offset;
    while (buffer.size() >= header) {
        const auto size = field_at<DWORD>(buffer, offsetof(Record, Size));
        // A size of zero would repeat the same record for ever, and one beyond the remaining bytes
        // would break first() and subspan(). What was read before the break is kept.
        if (size < header || size > buffer.size())
            break;
        const std::span<const std::uint8_t> record = buffer.first(size);
        buffer = buffer.subspan(size);

        switch (field_at<LOGICAL_PROCESSOR_RELATIONSHIP>(record, offsetof(Record, Relationship))) {
        case RelationProcessorCore: {
            ++topology.physical_cores;
            // The efficiency class follows the flags; older headers call it reserved.
            const auto efficiency_class =
                field_at<BYTE>(record, union_offset + offsetof(PROCESSOR_RELATIONSHIP, Flags) + 1);
            classes.insert(efficiency_class);
            // A core with masks in several groups adds one entry per mask, while physical_cores
            // and classes grow by one per record.
            for (ProcessorTopology::Core mask : group_masks_of(record)) {
                mask.efficiency_class = efficiency_class;
                topology.cores.push_back(mask);
                threads_of_cores += std::popcount(mask.mask);
            }
            break;
        }
        case RelationProcessorPackage:
            ++topology.packages;
            break;
        case RelationCache: {
            const std::size_t cache = union_offset;
            const auto level = field_at<BYTE>(record, cache + offsetof(CACHE_RELATIONSHIP, Level));
            const auto type = field_at<PROCESSOR_CACHE_TYPE>(record, cache + offsetof(CACHE_RELATIONSHIP, Type));
            const auto bytes = field_at<DWORD>(record, cache + offsetof(CACHE_RELATIONSHIP, CacheSize));
            // A level 1 instruction cache matches no branch and is dropped.
            if (level == 1 && type == CacheData)
                topology.l1_data_cache = bytes;
            else if (level == 2)
                topology.l2_cache = bytes;
            else if (level == 3)
                topology.l3_cache = bytes;
            break;
        }
        case RelationGroup: {
            const std::size_t group = union_offset;
            const auto active = field_at<WORD>(record, group + offsetof(GROUP_RELATIONSHIP, ActiveGroupCount));
            const std::size_t infos_at = group + offsetof(GROUP_RELATIONSHIP, GroupInfo);
            // A mask's position is its group number, so a further group record has to start from
            // an empty list.
            topology.group_masks.clear();
            for (std::size_t i = 0; i < active && infos_at + (i + 1) * sizeof(PROCESSOR_GROUP_INFO) <= record.size();
                 ++i) {
                const auto info = field_at<PROCESSOR_GROUP_INFO>(record, infos_at + i * sizeof(PROCESSOR_GROUP_INFO));
                topology.group_masks.push_back(static_cast<std::uint64_t>(info.ActiveProcessorMask));
            }
            break;
        }
        default:
            break;
        }
    }

    topology.logical_threads = threads_of_cores;
    // Group masks take precedence; the sum over the cores stands only when no group record gave a
    // mask.
    if (!topology.group_masks.empty()) {
        std::int32_t active = 0;
        for (const std::uint64_t mask : topology.group_masks)
            active += std::popcount(mask);
        topology.logical_threads = active;
    }
    // The multiset is sorted, so its two ends are the lowest and highest class. Classes 0, 0, 0,
    // 0, 1, 1 give 2 performance cores and 6 - 2 = 4 efficiency cores.
    if (!classes.empty() && *classes.begin() != *classes.rbegin()) {
        topology.performance_cores = static_cast<std::int32_t>(classes.count(*classes.rbegin()));
        topology.efficiency_cores = topology.physical_cores - topology.performance_cores;
    }
    return topology;
}

CoreMap core_map_of(const ProcessorTopology& topology)
{
    CoreMap map;
    const bool hybrid = topology.performance_cores > 0 && topology.efficiency_cores > 0;
    std::uint8_t highest = 0;
    for (const ProcessorTopology::Core& core : topology.cores)
        highest = std::max(highest, core.efficiency_class);
    for (const ProcessorTopology::Core& core : topology.cores) {
        PhysicalCore physical;
        if (hybrid)
            physical.kind = core.efficiency_class == highest ? CoreKind::performance : CoreKind::efficiency;
        for (std::uint32_t bit = 0; bit < 64; ++bit)
            if (core.mask & (std::uint64_t{1} << bit))
                physical.threads.push_back({core.group, bit});
        // An entry whose mask has no bits would become a core without threads, so it is left out.
        if (!physical.threads.empty())
            map.cores.push_back(std::move(physical));
    }
    return map;
}

std::vector<std::uint8_t> query_processor_records()
{
    DWORD length = 0;
    // Without a buffer this call only reports the length needed; if that stays 0, the loop is
    // skipped and the result is empty.
    GetLogicalProcessorInformationEx(RelationAll, nullptr, &length);
    // Processors can come online between the two calls: ask again with the new length.
    for (int attempt = 0; attempt < 4 && length > 0; ++attempt) {
        std::vector<std::uint8_t> buffer(length);
        if (GetLogicalProcessorInformationEx(RelationAll, reinterpret_cast<Record*>(buffer.data()), &length)) {
            // On success length is the number of bytes written, so any unused tail is cut off
            // before the records are walked.
            buffer.resize(length);
            return buffer;
        }
        // When the buffer was too short, the call has already put the new length in place for the
        // next attempt. Any other error would only repeat.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    return {};
}

} // namespace tessaron
