/*
 * Checks how the CPU limit of a process is worked out from cgroup files, for v1, v2 and
 * containers. The reader takes a root folder, so each case writes its own small /proc and /sys
 * tree and has it read from there. The membership file says which cgroup the process is in, the
 * mount table says where that cgroup's folder is, and the limit files in it and in its parents
 * give quota and period. The later tests feed the parsing steps directly with damaged or unusual
 * text. An empty optional stands for no limit throughout.
 */
#include "platform/linux/cgroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace tessaron {
namespace {

namespace fs = std::filesystem;

// A root holding the given files (paths from the root, contents).
fs::path make_tree(const std::string& name, const std::map<std::string, std::string>& files)
{
    const fs::path root = fs::path(testing::TempDir()) / ("cgroup-" + name);
    // Trees stay behind after a run; a limit file left from an earlier one would otherwise count
    // in a case that has none.
    fs::remove_all(root);
    for (const auto& [path, contents] : files) {
        // The keys may start with a slash, and joining an absolute path to root would replace root
        // and point at the machine's real /sys or /proc.
        const fs::path file = root / fs::path(path).relative_path();
        fs::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(file, std::ios::binary) << contents;
    }
    return root;
}

// A host of cgroup v2 only, the process in /user.slice/job.scope.
constexpr char v2_membership[] = "0::/user.slice/job.scope\n";
// The cgroup2 mount shows the hierarchy from its top, so /user.slice/job.scope is found at
// /sys/fs/cgroup/user.slice/job.scope. The ext4 line must be passed over.
constexpr char v2_mounts[] = "24 30 0:22 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 "
                             "rw,nsdelegate,memory_recursiveprot\n"
                             "30 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n";

// This machine's kind: v1 controllers with a v2 hierarchy beside them that
// has no cpu controller.
constexpr char mixed_membership[] = "9:name=systemd:/\n3:cpuset:/\n1:cpu:/batch/job7\n0::/\n";
// Only the cpu mount matters for the limit: /batch/job7 from the cpu line of the membership is
// read at /sys/fs/cgroup/cpu/batch/job7.
constexpr char mixed_mounts[] = "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                                "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
                                "34 31 0:31 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
                                "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// Inside a container: the mounts show the container's own cgroup at their
// top, and /proc/self/cgroup names it in full.
constexpr char container_membership[] = "4:cpu,cpuacct:/libpod_parent/libpod-c2cc\n0::/libpod_parent/libpod-c2cc\n";
// The mount's root equals the membership path, so the limit files lie directly in the mount point;
// appending the full path again would lead to a folder that does not exist.
constexpr char container_mounts[] =
    "91 83 0:48 / /sys/fs/cgroup rw,nosuid - tmpfs tmpfs rw,mode=755\n"
    "92 91 0:29 /libpod_parent/libpod-c2cc /sys/fs/cgroup/cpu,cpuacct ro,nosuid,nodev,noexec,relatime - cgroup "
    "cgroup rw,cpu,cpuacct\n";

// The limit is quota divided by period, in processors, and the smallest one from the process's
// cgroup up to the mount's top applies. A parent of 200000/100000 gives 2.0 under a leaf without a
// limit, while a leaf of 50000/100000 keeps its own 0.5.
TEST(CgroupCpuLimit, TheTightestLimitOnTheWayUp)
{
    const struct {
        const char* name;
        std::string membership;
        std::string mounts;
        std::map<std::string, std::string> files;
        std::optional<double> limit;
    } cases[] = {
        {"v2 max",
         v2_membership,
         v2_mounts,
         {{"/sys/fs/cgroup/user.slice/job.scope/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 four",
         v2_membership,
         v2_mounts,
         {{"/sys/fs/cgroup/user.slice/job.scope/cpu.max", "400000 100000\n"}},
         4.0},
        {"v2 one and a half",
         v2_membership,
         v2_mounts,
         {{"/sys/fs/cgroup/user.slice/job.scope/cpu.max", "150000 100000\n"}},
         1.5},
        {"v2 tighter on the parent",
         v2_membership,
         v2_mounts,
         {{"/sys/fs/cgroup/user.slice/job.scope/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "200000 100000\n"}},
         2.0},
        {"v2 tighter on the leaf",
         v2_membership,
         v2_mounts,
         {{"/sys/fs/cgroup/user.slice/job.scope/cpu.max", "50000 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "200000 100000\n"}},
         0.5},
        {"v2 without the cpu controller", v2_membership, v2_mounts, {}, std::nullopt},
        {"v1 quota -1",
         mixed_membership,
         mixed_mounts,
         {{"/sys/fs/cgroup/cpu/batch/job7/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu/batch/job7/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"v1 two, beside a v2 hierarchy without cpu.max",
         mixed_membership,
         mixed_mounts,
         {{"/sys/fs/cgroup/cpu/batch/job7/cpu.cfs_quota_us", "200000\n"},
          {"/sys/fs/cgroup/cpu/batch/job7/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu/batch/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu/batch/cpu.cfs_period_us", "100000\n"}},
         2.0},
        {"container: mount root is the container's cgroup",
         container_membership,
         container_mounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         1.0},
        {"container without a limit",
         container_membership,
         container_mounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A copy, since the cases are const and the two /proc files have to be added to the tree.
        auto files = c.files;
        files["/proc/self/cgroup"] = c.membership;
        files["/proc/self/mountinfo"] = c.mounts;
        // Trees are numbered rather than named after the case, because the case names hold spaces
        // and colons.
        const fs::path root = make_tree(std::to_string(n++), files);
        EXPECT_EQ(linux_cgroup::read_cpu_limit(root), c.limit) << c.name;
    }
    // With no root folder at all there is nothing to read, which counts as no limit and not as an
    // error.
    EXPECT_EQ(linux_cgroup::read_cpu_limit(fs::path(testing::TempDir()) / "cgroup-nothing-here"), std::nullopt);
}

TEST(CgroupCpuLimit, LimitFilesAsTheKernelWritesThemAndDamaged)
{
    EXPECT_EQ(linux_cgroup::parse_cpu_max("150000 100000\n"), 1.5);
    EXPECT_EQ(linux_cgroup::parse_cpu_max("max 100000\n"), std::nullopt);
    EXPECT_EQ(linux_cgroup::parse_cpu_max("max\n"), std::nullopt);
    EXPECT_EQ(linux_cgroup::parse_cpu_max("200000"), 2.0); // the default period
    // A damaged file must never turn into a limit: a period of 0 would divide by zero, and "1e5"
    // must not be read as a quota of 1.
    for (const char* damaged : {"", "\n", "-1 100000", "abc 100000", "100000 0", "100000 x", "1e5 100000"})
        EXPECT_EQ(linux_cgroup::parse_cpu_max(damaged), std::nullopt) << '"' << damaged << '"';

    EXPECT_EQ(linux_cgroup::parse_cfs_limit("300000\n", "100000\n"), 3.0);
    // In v1 a quota of -1 is how the kernel writes "no limit", so it must not come out as -0.00001
    // processors.
    EXPECT_EQ(linux_cgroup::parse_cfs_limit("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(linux_cgroup::parse_cfs_limit("100000", "0"), std::nullopt);
    EXPECT_EQ(linux_cgroup::parse_cfs_limit("", ""), std::nullopt);
}

TEST(CgroupCpuLimit, MountTableWithEscapesOptionalFieldsAndNoise)
{
    // The first line has an escaped space (\040) in its mount point and two optional fields before
    // the dash, the last line has none, so fields after the dash cannot be found by a fixed
    // position. The second line is no mount and the third no cgroup; both are dropped.
    const std::string table = "35 24 0:30 / /sys/fs/cgroup/cpu\\040set rw shared:5 master:1 - cgroup cgroup rw,cpu\n"
                              "not a mount line\n"
                              "36 24 0:31 / /mnt - ext4 /dev/sda rw\n"
                              "37 24 0:32 /a /b rw - cgroup2 none rw\n";
    const auto mounts = linux_cgroup::parse_cgroup_mounts(table);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mount_point, "/sys/fs/cgroup/cpu set");
    EXPECT_FALSE(mounts[0].v2);
    // The cpu entry comes from the options at the end of the line; those before the dash hold only
    // rw, and would not tell which controller is mounted.
    EXPECT_EQ(mounts[0].options, (std::vector<std::string>{"rw", "cpu"}));
    EXPECT_TRUE(mounts[1].v2);
    EXPECT_EQ(mounts[1].root, "/a");

    const linux_cgroup::CgroupMount at_root{true, "/", "/sys/fs/cgroup", {}};
    const linux_cgroup::CgroupMount container{true, "/pod/c1", "/sys/fs/cgroup", {}};
    EXPECT_EQ(linux_cgroup::cgroup_folder(at_root, "/user.slice"), "/user.slice");
    // The mount's root is cut off the front of the cgroup's path: /pod/c1 itself becomes the top,
    // /pod/c1/sub becomes /sub.
    EXPECT_EQ(linux_cgroup::cgroup_folder(container, "/pod/c1"), "/");
    EXPECT_EQ(linux_cgroup::cgroup_folder(container, "/pod/c1/sub"), "/sub");
    // Only whole path components match: /pod/c10 starts with the same characters as /pod/c1 but is
    // a neighbour that this mount does not show.
    EXPECT_EQ(linux_cgroup::cgroup_folder(container, "/pod/c10"), std::nullopt);
    // A path that climbs with .. would leave the mount, so it has no folder there.
    EXPECT_EQ(linux_cgroup::cgroup_folder(at_root, "/../../elsewhere"), std::nullopt);
}

} // namespace
} // namespace tessaron
