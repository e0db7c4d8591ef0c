/*
 * Finds which kinds of ARM core the processors have and ranks them by speed. arm_processor_cores
 * takes the cores from the register files, or from the parsed cpuinfo blocks when those give none,
 * then adds each core's capacity; arm_core_kinds groups the result by id and sorts it.
 * arm_kinds_differ_in_speed relies on that sorting, so it must be given the list as arm_core_kinds
 * returns it.
 */
#include "platform/linux/arm_cores.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace tessaron::linux_sources {
namespace fs = std::filesystem;

namespace {

// "0x41" as /proc/cpuinfo shows the implementer and part, "0x00000000410fd083"
// as midr_el1 shows the whole register: hexadecimal, always with its "0x".
std::optional<std::uint64_t> parse_hex(std::string_view text)
{
    text = trim(text);
    if (text.size() < 3 || text.substr(0, 2) != "0x")
        return std::nullopt;
    text.remove_prefix(2);
    std::uint64_t value = 0;
    // from_chars takes no "0x" in base 16, hence the prefix removed above. Anything left unread,
    // or a value beyond 64 bits, makes the whole text invalid.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<ArmProcessorCore> cores_from_midr(const fs::path& root)
{
    std::vector<ArmProcessorCore> found;
    for (const auto& [number, cpu] : numbered_entries(below(root, "sys/devices/system/cpu"), "cpu"))
        if (const auto id = parse_midr(read_value(cpu / "regs" / "identification" / "midr_el1")))
            found.push_back({number, *id, 0});
    return found;
}

std::vector<ArmProcessorCore> cores_from_cpuinfo(const std::vector<CpuinfoBlock>& cpuinfo)
{
    std::vector<ArmProcessorCore> found;
    for (const CpuinfoBlock& block : cpuinfo) {
        const auto implementer = block.find("CPU implementer");
        const auto part = block.find("CPU part");
        if (implementer == block.end() || part == block.end())
            continue;
        const auto implementer_code = parse_hex(implementer->second);
        const auto part_code = parse_hex(part->second);
        // These are the widths that parse_midr masks out, 8 and 12 bits, so ids from both sources
        // compare equal for the same core.
        if (!implementer_code || !part_code || *implementer_code > 0xff || *part_code > 0xfff)
            continue;
        // Blocks without a processor number are taken to follow the last one.
        std::uint64_t cpu = found.empty() ? 0 : found.back().cpu + 1;
        if (const auto processor = block.find("processor"); processor != block.end())
            cpu = parse_unsigned(processor->second).value_or(cpu);
        found.push_back(
            {cpu, {static_cast<std::uint32_t>(*implementer_code), static_cast<std::uint32_t>(*part_code)}, 0});
    }
    return found;
}

} // namespace

std::optional<ArmCoreId> parse_midr(std::string_view text)
{
    const auto value = parse_hex(text);
    if (!value)
        return std::nullopt;
    // For 0x414fd0b1 the implementer is 0x41 and the part 0xd0b: the shift by 4 drops the lowest
    // digit and the mask keeps the next three.
    return ArmCoreId{static_cast<std::uint32_t>(*value >> 24) & 0xff, static_cast<std::uint32_t>(*value >> 4) & 0xfff};
}

std::vector<ArmProcessorCore> arm_processor_cores(const fs::path& root, const std::vector<CpuinfoBlock>& cpuinfo)
{
    std::vector<ArmProcessorCore> found = cores_from_midr(root);
    if (found.empty())
        found = cores_from_cpuinfo(cpuinfo);
    const fs::path cpus = below(root, "sys/devices/system/cpu");
    for (ArmProcessorCore& core : found)
        core.capacity =
            parse_unsigned(read_value(cpus / ("cpu" + std::to_string(core.cpu)) / "cpu_capacity")).value_or(0);
    return found;
}

std::vector<ArmCoreKind> arm_core_kinds(const fs::path& root, const std::vector<CpuinfoBlock>& cpuinfo)
{
    std::vector<ArmCoreKind> kinds;
    for (const ArmProcessorCore& core : arm_processor_cores(root, cpuinfo)) {
        auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const ArmCoreKind& k) { return k.id == core.id; });
        if (kind == kinds.end()) {
            kinds.push_back({core.id, 0, core.cpu, 0});
            // push_back may move the elements, so the iterator is taken afresh.
            kind = kinds.end() - 1;
        }
        ++kind->count;
        kind->first_cpu = std::min(kind->first_cpu, core.cpu);
        kind->capacity = std::max(kind->capacity, core.capacity);
    }
    // Stable, so that kinds of equal capacity, such as all 0, stay in the order found.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const ArmCoreKind& a, const ArmCoreKind& b) { return a.capacity > b.capacity; });
    return kinds;
}

bool arm_kinds_differ_in_speed(const std::vector<ArmCoreKind>& kinds)
{
    // Sorted fastest first, the two ends differ if any two kinds do; a first capacity of 0 means
    // that none was shown.
    return kinds.size() >= 2 && kinds.front().capacity != 0 && kinds.front().capacity != kinds.back().capacity;
}

} // namespace tessaron::linux_sources
