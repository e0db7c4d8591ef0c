/*
 * Works out how much processor time the control groups allow this process, in processors, such as
 * 1.5. read_cpu_limit loads the process's memberships and mount table; cpu_limit pairs each cgroup
 * mount with the membership that governs CPU time there, turns its path into a folder below the
 * mount and climbs from it to the mount's top. The smallest limit met on the way wins. Malformed
 * lines and files that cannot be read are passed over, and no result means that no limit was
 * found.
 */
#include "platform/linux/cgroup.h"
#include "platform/text_file.h"

#include <algorithm>
#include <charconv>

namespace tessaron::linux_cgroup {
namespace fs = std::filesystem;
namespace {

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Keeps empty parts: "a,,b" gives three, and an empty text gives one empty part, so callers that
// want none must check or filter.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines = split(text, '\n');
    // A text ending in a new line splits into one empty part too many; blank lines further up are
    // kept.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Fields separated by runs of blanks.
std::vector<std::string_view> words_of(std::string_view line)
{
    std::vector<std::string_view> words;
    for (const std::string_view part : split(line, ' '))
        if (!part.empty())
            words.push_back(part);
    return words;
}

std::optional<std::int64_t> parse_integer(std::string_view text)
{
    text = trim(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters or a number too large for 64 bits give nothing. A minus sign is
    // accepted, so callers check the range themselves.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The kernel writes blanks, tabs, new lines and backslashes in mount table
// paths as three octal digits after a backslash.
std::string unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                // "\040" becomes 0 * 64 + 4 * 8 + 0 = 32, a blank.
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Appending an absolute path with / would discard root, so the leading slash is taken off first.
fs::path below(const fs::path& root, std::string_view absolute) { return root / fs::path(absolute).relative_path(); }

// The limit set on one cgroup folder, if any.
std::optional<double> folder_limit(const fs::path& folder, bool v2)
{
    if (v2) {
        const std::optional<std::string> text = read_text_file(folder / "cpu.max");
        return text ? parse_cpu_max(*text) : std::nullopt;
    }
    const std::optional<std::string> quota = read_text_file(folder / "cpu.cfs_quota_us");
    const std::optional<std::string> period = read_text_file(folder / "cpu.cfs_period_us");
    return quota && period ? parse_cfs_limit(*quota, *period) : std::nullopt;
}

bool has_option(const CgroupMount& mount, std::string_view option)
{
    return std::find(mount.options.begin(), mount.options.end(), option) != mount.options.end();
}

} // namespace

std::vector<Membership> parse_membership(std::string_view proc_self_cgroup)
{
    std::vector<Membership> memberships;
    for (const std::string_view line : lines_of(proc_self_cgroup)) {
        const auto first = line.find(':');
        // Only the first two colons separate fields; the path is all that follows the second and
        // may hold colons itself.
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::optional<std::int64_t> hierarchy = parse_integer(line.substr(0, first));
        if (!hierarchy || *hierarchy < 0 || *hierarchy > UINT32_MAX)
            continue;
        Membership membership;
        membership.hierarchy = static_cast<std::uint32_t>(*hierarchy);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        // The cgroup v2 line looks like "0::/path". Splitting its empty field would add a
        // controller with an empty name, and cpu_limit knows v2 by its empty list.
        if (!controllers.empty())
            for (const std::string_view controller : split(controllers, ','))
                membership.controllers.emplace_back(controller);
        membership.path = std::string(line.substr(second + 1));
        memberships.push_back(std::move(membership));
    }
    return memberships;
}

std::vector<CgroupMount> parse_cgroup_mounts(std::string_view mountinfo)
{
    std::vector<CgroupMount> mounts;
    for (const std::string_view line : lines_of(mountinfo)) {
        const std::vector<std::string_view> words = words_of(line);
        // ID, parent, device, root, mount point, options, optional fields, "-", type, source, super options.
        const auto dash = std::find(words.begin() + std::min<std::size_t>(words.size(), 6), words.end(), "-");
        // The search starts after the six fixed fields, so a "-" among them is not taken for the
        // separator; the distance check makes sure that a type follows it.
        if (words.size() < 6 || dash == words.end() || words.end() - dash < 2)
            continue;
        const std::string_view type = *(dash + 1);
        if (type != "cgroup" && type != "cgroup2")
            continue;
        CgroupMount mount;
        mount.v2 = type == "cgroup2";
        mount.root = unescape(words[3]);
        mount.mount_point = unescape(words[4]);
        if (words.end() - dash >= 4)
            for (const std::string_view option : split(*(dash + 3), ','))
                mount.options.emplace_back(option);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::optional<double> parse_cpu_max(std::string_view text)
{
    const std::vector<std::string_view> words = words_of(trim(text.substr(0, text.find('\n'))));
    if (words.empty() || words[0] == "max")
        return std::nullopt;
    const std::optional<std::int64_t> quota = parse_integer(words[0]);
    // The period is 100000 microseconds when the file gives none.
    const std::optional<std::int64_t> period = words.size() > 1 ? parse_integer(words[1]) : 100000;
    // Both must be positive for the division to mean anything: "150000 100000" gives 1.5
    // processors, "50000" alone 0.5.
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> parse_cfs_limit(std::string_view quota_text, std::string_view period_text)
{
    const std::optional<std::int64_t> quota = parse_integer(quota_text);
    const std::optional<std::int64_t> period = parse_integer(period_text);
    // cgroup v1 shows a quota of -1 where no limit is set, which ends here as no result.
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<std::string> cgroup_folder(const CgroupMount& mount, const std::string& path)
{
    // With the mount root "/docker/ab", the path "/docker/ab/job" becomes "/job" and "/docker/ab"
    // itself "/". The character after the prefix must be a slash, or "/docker/abc" would pass for
    // a folder inside it.
    std::string relative;
    if (mount.root == "/")
        relative = path;
    else if (path == mount.root)
        relative = "/";
    else if (path.size() > mount.root.size() && path.compare(0, mount.root.size(), mount.root) == 0 &&
             path[mount.root.size()] == '/')
        relative = path.substr(mount.root.size());
    else
        return std::nullopt;
    // A cgroup outside the caller's namespace shows as "/../.."; never leave the mount.
    for (const std::string_view part : split(relative, '/'))
        if (part == ".." || part == ".")
            return std::nullopt;
    return relative;
}

std::optional<double> cpu_limit(const fs::path& root, std::string_view proc_self_cgroup, std::string_view mountinfo)
{
    const std::vector<Membership> memberships = parse_membership(proc_self_cgroup);
    std::optional<double> tightest;
    for (const CgroupMount& mount : parse_cgroup_mounts(mountinfo)) {
        const auto member = std::find_if(memberships.begin(), memberships.end(), [&](const Membership& m) {
            if (mount.v2)
                return m.hierarchy == 0 && m.controllers.empty();
            return std::find(m.controllers.begin(), m.controllers.end(), "cpu") != m.controllers.end();
        });
        // v1 mounts of other controllers have the type cgroup too; their options tell them apart,
        // so one without "cpu" is skipped even when a membership was found.
        if (member == memberships.end() || (!mount.v2 && !has_option(mount, "cpu")))
            continue;
        // A mount that does not show the process's own cgroup shows, at its
        // top, the closest one that can be seen: inside a container, the
        // container's.
        std::string folder = cgroup_folder(mount, member->path).value_or("/");
        // A limit on a parent binds its children as well, so "/a/b", "/a" and "/" are read in
        // turn. With 2.0 on "/a" and 0.5 on "/a/b" the result is 0.5.
        for (;;) {
            const fs::path directory = below(root, mount.mount_point) / fs::path(folder).relative_path();
            if (const std::optional<double> limit = folder_limit(directory, mount.v2))
                tightest = tightest ? std::min(*tightest, *limit) : *limit;
            const auto slash = folder.find_last_of('/');
            if (folder.empty() || folder == "/" || slash == std::string::npos)
                break;
            // Cutting "/a" at its slash would leave an empty name; keeping one character gives
            // "/", so the top is still read before the loop ends.
            folder.resize(slash == 0 ? 1 : slash);
        }
    }
    return tightest;
}

std::optional<double> read_cpu_limit(const fs::path& root)
{
    const std::optional<std::string> membership = read_text_file(below(root, "/proc/self/cgroup"));
    const std::optional<std::string> mountinfo = read_text_file(below(root, "/proc/self/mountinfo"));
    if (!membership || !mountinfo)
        return std::nullopt;
    return cpu_limit(root, *membership, *mountinfo);
}

} // namespace tessaron::linux_cgroup
