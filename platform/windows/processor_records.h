#pragma once

// The machine's processors as Windows describes them in
// GetLogicalProcessorInformationEx(RelationAll) records: packages, cores (of
// one or more efficiency classes), caches and processor groups, across every
// group. The records are read by a pure function, so that tests can hand in
// buffers of machines far larger than the one they run on.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/processors.h"

namespace tessaron {

struct ProcessorTopology {
    std::int32_t packages = 0;
    std::int32_t physical_cores = 0;
    std::int32_t logical_threads = 0;
    // Where cores are of more than one efficiency class: the cores of the
    // highest class count as performance cores, the others as efficiency
    // cores. Both 0 on processors of one kind.
    std::int32_t performance_cores = 0;
    std::int32_t efficiency_cores = 0;
    // Bytes of one cache of each level, the last one listed; level 1 is the
    // data cache. 0 when none is listed.
    std::uint64_t l1_data_cache = 0;
    std::uint64_t l2_cache = 0;
    std::uint64_t l3_cache = 0;
    // The active processors of each group, one bit each.
    std::vector<std::uint64_t> group_masks;
    // Each core's processors: its group and their bits, and its efficiency
    // class (higher is faster), in the order listed.
    struct Core {
        std::uint16_t group = 0;
        std::uint64_t mask = 0;
        std::uint8_t efficiency_class = 0;
    };
    std::vector<Core> cores;
};

// Reads a buffer of variable-sized records; a record that does not fit in
// what is left of the buffer ends the reading.
ProcessorTopology read_processor_records(std::span<const std::uint8_t> buffer);

// The cores of the records in the order listed, each with its processors;
// where the cores are of more than one efficiency class, those of the
// highest class are the performance cores, the others the efficiency cores.
CoreMap core_map_of(const ProcessorTopology& topology);

// This machine's records; empty when the system gives none.
std::vector<std::uint8_t> query_processor_records();

} // namespace tessaron
