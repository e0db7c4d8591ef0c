/*
 * Builds the display name of an ARM processor from core ids, the device tree and parsed cpuinfo.
 * arm_processor_name drives the rest: it takes the cores' text from the table through
 * arm_core_name, or from the kernel's model name, and puts the result of arm_board_name in front
 * when there is one. The tables are constant and nothing is cached, so a call with a non-empty
 * kinds reads the device tree again. A missing source yields an empty string, which lets the next
 * one take its turn.
 */
#include "sysinfo/linux/arm_processor.h"

#include <algorithm>
#include <cstdio>

namespace tessaron::linux_sources {
namespace fs = std::filesystem;

namespace {

struct Implementer {
    std::uint32_t code;
    const char* name;
};

// The implementer codes of MIDR_EL1 as the architecture assigns them.
constexpr Implementer implementers[] = {
    {0x41, "ARM"}, {0x42, "Broadcom"}, {0x43, "Cavium"},  {0x46, "Fujitsu"}, {0x48, "HiSilicon"}, {0x4e, "NVIDIA"},
    {0x50, "APM"}, {0x51, "Qualcomm"}, {0x53, "Samsung"}, {0x61, "Apple"},   {0x6d, "Microsoft"}, {0xc0, "Ampere"},
};

// A row added here changes two things: the name arm_core_name gives and, through
// is_known_arm_core, whether arm_processor_name prefers the kernel's model name.
struct Core {
    ArmCoreId id;
    const char* name;
};

// The cores met in single-board computers, phones' chips in laptops, cloud
// servers and Apple machines running Linux.
constexpr Core cores[] = {
    {{0x41, 0xd01}, "ARM Cortex-A32"},
    {{0x41, 0xd02}, "ARM Cortex-A34"},
    {{0x41, 0xd03}, "ARM Cortex-A53"},
    {{0x41, 0xd04}, "ARM Cortex-A35"},
    {{0x41, 0xd05}, "ARM Cortex-A55"},
    {{0x41, 0xd06}, "ARM Cortex-A65"},
    {{0x41, 0xd07}, "ARM Cortex-A57"},
    {{0x41, 0xd08}, "ARM Cortex-A72"},
    {{0x41, 0xd09}, "ARM Cortex-A73"},
    {{0x41, 0xd0a}, "ARM Cortex-A75"},
    {{0x41, 0xd0b}, "ARM Cortex-A76"},
    {{0x41, 0xd0c}, "ARM Neoverse-N1"},
    {{0x41, 0xd0d}, "ARM Cortex-A77"},
    {{0x41, 0xd0e}, "ARM Cortex-A76AE"},
    {{0x41, 0xd40}, "ARM Neoverse-V1"},
    {{0x41, 0xd41}, "ARM Cortex-A78"},
    {{0x41, 0xd42}, "ARM Cortex-A78AE"},
    {{0x41, 0xd43}, "ARM Cortex-A65AE"},
    {{0x41, 0xd44}, "ARM Cortex-X1"},
    {{0x41, 0xd46}, "ARM Cortex-A510"},
    {{0x41, 0xd47}, "ARM Cortex-A710"},
    {{0x41, 0xd48}, "ARM Cortex-X2"},
    {{0x41, 0xd49}, "ARM Neoverse-N2"},
    {{0x41, 0xd4a}, "ARM Neoverse-E1"},
    {{0x41, 0xd4b}, "ARM Cortex-A78C"},
    {{0x41, 0xd4c}, "ARM Cortex-X1C"},
    {{0x41, 0xd4d}, "ARM Cortex-A715"},
    {{0x41, 0xd4e}, "ARM Cortex-X3"},
    {{0x41, 0xd4f}, "ARM Neoverse-V2"},
    {{0x41, 0xd80}, "ARM Cortex-A520"},
    {{0x41, 0xd81}, "ARM Cortex-A720"},
    {{0x41, 0xd82}, "ARM Cortex-X4"},
    {{0x41, 0xd84}, "ARM Neoverse-V3"},
    {{0x41, 0xd85}, "ARM Cortex-X925"},
    {{0x41, 0xd87}, "ARM Cortex-A725"},
    {{0x41, 0xd8e}, "ARM Neoverse-N3"},
    {{0x42, 0x516}, "Broadcom Vulcan"},
    {{0x43, 0x0a1}, "Cavium ThunderX"},
    {{0x43, 0x0af}, "Cavium ThunderX2"},
    {{0x46, 0x001}, "Fujitsu A64FX"},
    {{0x48, 0xd01}, "HiSilicon TaiShan v110"},
    {{0x4e, 0x003}, "NVIDIA Denver 2"},
    {{0x4e, 0x004}, "NVIDIA Carmel"},
    {{0x50, 0x000}, "APM X-Gene"},
    {{0x51, 0x001}, "Qualcomm Oryon"},
    {{0x51, 0x800}, "Qualcomm Kryo 2XX Gold"},
    {{0x51, 0x801}, "Qualcomm Kryo 2XX Silver"},
    {{0x51, 0x802}, "Qualcomm Kryo 3XX Gold"},
    {{0x51, 0x803}, "Qualcomm Kryo 3XX Silver"},
    {{0x51, 0x804}, "Qualcomm Kryo 4XX Gold"},
    {{0x51, 0x805}, "Qualcomm Kryo 4XX Silver"},
    {{0x51, 0xc00}, "Qualcomm Falkor"},
    {{0x61, 0x022}, "Apple M1 Icestorm"},
    {{0x61, 0x023}, "Apple M1 Firestorm"},
    {{0x61, 0x024}, "Apple M1 Pro Icestorm"},
    {{0x61, 0x025}, "Apple M1 Pro Firestorm"},
    {{0x61, 0x028}, "Apple M1 Max Icestorm"},
    {{0x61, 0x029}, "Apple M1 Max Firestorm"},
    {{0x61, 0x032}, "Apple M2 Blizzard"},
    {{0x61, 0x033}, "Apple M2 Avalanche"},
    {{0x61, 0x034}, "Apple M2 Pro Blizzard"},
    {{0x61, 0x035}, "Apple M2 Pro Avalanche"},
    {{0x61, 0x038}, "Apple M2 Max Blizzard"},
    {{0x61, 0x039}, "Apple M2 Max Avalanche"},
    {{0xc0, 0xac3}, "AmpereOne"},
    {{0xc0, 0xac4}, "AmpereOne AC04"},
};

// Both halves of the id must match, as implementers reuse part numbers: 0xd01 is a Cortex-A32
// under 0x41 and a TaiShan v110 under 0x48. nullptr marks an unlisted core.
const char* table_name(ArmCoreId id)
{
    for (const Core& core : cores)
        if (core.id == id)
            return core.name;
    return nullptr;
}

// digits is a least width, not a limit: hex(0x1, 3) gives "0x001", and a wider value keeps its
// digits. With the widths 2 and 3 used here, the longest text has ten characters and fits the
// buffer.
std::string hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
    return text;
}

// "Raspberry Pi 4 Model B Rev 1.1" names the board; its revision is no fact
// about the processor.
std::string without_revision(std::string name)
{
    const auto at = name.rfind(" Rev ");
    // " Rev " is 5 characters long, so a space found from at + 5 on means that more than the
    // revision follows: "Board Rev 2 Plus" stays whole.
    if (at != std::string::npos && name.find(' ', at + 5) == std::string::npos)
        name.resize(at);
    return name;
}

} // namespace

bool is_known_arm_core(ArmCoreId id) { return table_name(id) != nullptr; }

std::string arm_core_name(ArmCoreId id)
{
    // Falls back in steps, so the result is never empty: {0x41, 0xfff} is not in the table but its
    // implementer is, which gives "ARM part 0xfff".
    if (const char* name = table_name(id))
        return name;
    const std::string part = "part " + hex(id.part, 3);
    for (const Implementer& implementer : implementers)
        if (implementer.code == id.implementer)
            return std::string(implementer.name) + " " + part;
    return "implementer " + hex(id.implementer, 2) + " " + part;
}

std::string board_model(std::string_view device_tree_text)
{
    // Without a zero byte find gives npos and the whole text is kept. Trimming has to come before
    // without_revision, which does not cut a revision followed by a space.
    return without_revision(std::string(trim(device_tree_text.substr(0, device_tree_text.find('\0')))));
}

std::string arm_board_name(const fs::path& root, const std::vector<CpuinfoBlock>& cpuinfo)
{
    std::string name = board_model(read_file(below(root, "proc/device-tree/model")).value_or(std::string()));
    if (name.empty())
        name = board_model(read_file(below(root, "sys/firmware/devicetree/base/model")).value_or(std::string()));
    // "Model" goes before "Hardware", as the loop stops at the first name that is not empty. Both
    // are skipped when the device tree gave one.
    for (const char* key : {"Model", "Hardware"}) {
        if (!name.empty())
            break;
        if (const std::string* value = cpuinfo_field(cpuinfo, key))
            name = std::string(trim(*value));
    }
    // Needed for the cpuinfo values, which do not pass through board_model.
    return without_revision(std::move(name));
}

std::string arm_processor_name(const std::vector<ArmCoreKind>& kinds, const fs::path& root,
                               const std::vector<CpuinfoBlock>& cpuinfo)
{
    // Without this, a board would be printed with empty parentheses after it.
    if (kinds.empty())
        return {};
    std::string cores;
    const bool all_known =
        std::all_of(kinds.begin(), kinds.end(), [](const ArmCoreKind& kind) { return is_known_arm_core(kind.id); });
    const std::string* model_name = cpuinfo_field(cpuinfo, "model name");
    // One unlisted kind is enough for the model name to replace the text of all kinds, counts
    // included. If it is missing or blank, the branches below still print the numbers of unlisted
    // parts.
    if (!all_known && model_name && !trim(*model_name).empty()) {
        cores = trim(*model_name);
    } else if (kinds.size() == 1) {
        cores = arm_core_name(kinds.front().id);
    } else {
        for (const ArmCoreKind& kind : kinds) {
            if (!cores.empty())
                cores += " + ";
            cores += std::to_string(kind.count) + "x " + arm_core_name(kind.id);
        }
    }
    const std::string board = arm_board_name(root, cpuinfo);
    return board.empty() ? cores : board + " (" + cores + ")";
}

} // namespace tessaron::linux_sources
