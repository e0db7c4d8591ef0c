// libFuzzer target for the parsers of the files that describe a Linux machine
// (built and run by tools/fuzz-machine-facts.sh). Those files differ on every
// distribution, kernel, container runtime and board, so each parser must
// take any text without crashing, and a few must keep their promises: a
// processor list is sorted and bounded, a CPU limit is above zero.
//
// The first byte of an input picks the parser; the rest is the file's text.
// Parsers of two files take them split at the first zero byte.

#include "platform/linux/cgroup.h"
#include "sysinfo/linux/arm_processor.h"
#include "sysinfo/linux/machine_sources.h"
#include "platform/linux/proc_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

using namespace tessaron;

// A root where nothing exists, for the functions that read below one.
const std::filesystem::path nowhere = "/nonexistent/tessaron-fuzz";

std::pair<std::string_view, std::string_view> two_files(std::string_view text)
{
    const auto zero = text.find('\0');
    if (zero == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, zero), text.substr(zero + 1)};
}

void check(bool promise)
{
    if (!promise)
        std::abort();
}

void check_limit(const std::optional<double>& limit)
{
    if (limit)
        check(*limit > 0.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 12) {
    case 0: {
        const auto blocks = linux_sources::parse_cpuinfo(text);
        linux_sources::cpuinfo_field(blocks, "model name");
        linux_sources::arm_core_kinds(nowhere, blocks);
        linux_sources::arm_board_name(nowhere, blocks);
        break;
    }
    case 1: {
        const auto cpus = linux_sources::parse_cpu_list(text);
        check(std::is_sorted(cpus.begin(), cpus.end()) && cpus.size() <= (1u << 16));
        break;
    }
    case 2:
        linux_sources::parse_cache_size(text);
        break;
    case 3:
        linux_sources::parse_meminfo_total_mb(text);
        break;
    case 4:
        linux_sources::parse_os_release(text);
        break;
    case 5:
        linux_sources::board_model(text);
        break;
    case 6:
        linux_sources::parse_midr(text);
        break;
    case 7:
        linux_cgroup::parse_membership(text);
        break;
    case 8:
        for (const auto& mount : linux_cgroup::parse_cgroup_mounts(text))
            linux_cgroup::cgroup_folder(mount, "/a/b");
        break;
    case 9:
        check_limit(linux_cgroup::parse_cpu_max(text));
        break;
    case 10: {
        const auto [quota, period] = two_files(text);
        check_limit(linux_cgroup::parse_cfs_limit(quota, period));
        break;
    }
    case 11: {
        const auto [membership, mountinfo] = two_files(text);
        check_limit(linux_cgroup::cpu_limit(nowhere, membership, mountinfo));
        break;
    }
    }
    return 0;
}
