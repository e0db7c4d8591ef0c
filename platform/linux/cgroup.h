#pragma once

// A process's CPU limit as Linux control groups set it: cgroup v2's cpu.max
// and cgroup v1's cpu.cfs_quota_us over cpu.cfs_period_us, found through
// /proc/self/cgroup and the mount table. Containers (Docker's --cpus,
// Kubernetes' CPU limits) and systemd's CPUQuota set them. The texts are
// parsed by pure functions and the files read below a root directory, so
// that tests can hand in texts and fixture trees.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::linux_cgroup {

// One line of /proc/self/cgroup, "4:cpu,cpuacct:/user.slice" (v1) or "0::/init.scope" (v2).
struct Membership {
    std::uint32_t hierarchy = 0;
    std::vector<std::string> controllers; // empty for v2
    std::string path;
};
std::vector<Membership> parse_membership(std::string_view proc_self_cgroup);

// A mounted cgroup file system, from /proc/self/mountinfo.
struct CgroupMount {
    bool v2 = false;
    std::string root;                 // the cgroup that the mount shows at its mount point
    std::string mount_point;          // escapes such as \040 undone
    std::vector<std::string> options; // the super options, which name a v1 mount's controllers
};
std::vector<CgroupMount> parse_cgroup_mounts(std::string_view mountinfo);

// Processors' worth of time: "150000 100000" gives 1.5; "max 100000" none.
std::optional<double> parse_cpu_max(std::string_view text);
// The same from v1's quota and period; a quota of -1 is none.
std::optional<double> parse_cfs_limit(std::string_view quota, std::string_view period);

// The folder of the process's cgroup below a mount, or none when the mount
// does not show it. Inside a container the mount's root is often the
// container's own cgroup, which /proc/self/cgroup names in full.
std::optional<std::string> cgroup_folder(const CgroupMount& mount, const std::string& path);

// The tightest CPU limit from the process's cgroup up to the top of every
// hierarchy that has the cpu controller (v1 and v2 side by side included),
// reading the limit files below root; none when nothing limits it.
std::optional<double> cpu_limit(const std::filesystem::path& root, std::string_view proc_self_cgroup,
                                std::string_view mountinfo);

// The same from root/proc/self/cgroup and root/proc/self/mountinfo.
std::optional<double> read_cpu_limit(const std::filesystem::path& root);

} // namespace tessaron::linux_cgroup
