/*
 * Turns the small text files of proc and sysfs into values, lists and blocks. Reading is kept
 * apart from parsing: the readers join paths below a root and hand the text to parsers that work
 * on text alone. Failure is told by an empty result, be it an empty optional, string, list or null
 * pointer, so callers can't tell a missing file from an empty one in read_value.
 */
#include "platform/linux/proc_files.h"

#include "platform/text_file.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <system_error>

namespace tessaron::linux_sources {
namespace fs = std::filesystem;

fs::path below(const fs::path& root, std::string_view relative) { return root / fs::path(relative).relative_path(); }

std::optional<std::string> read_file(const fs::path& file) { return read_text_file(file); }

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string read_value(const fs::path& file)
{
    const auto text = read_file(file);
    if (!text)
        return {};
    const std::string_view view(*text);
    return std::string(trim(view.substr(0, view.find('\n'))));
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text)
{
    text = trim(text);
    std::uint64_t value = 0;
    // Only the start has to be a number: "512 KB" gives 512. A minus sign or a value beyond 64
    // bits gives none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

std::optional<double> parse_double(std::string_view text)
{
    text = trim(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

std::vector<std::pair<std::uint64_t, fs::path>> numbered_entries(const fs::path& directory, std::string_view prefix)
{
    std::vector<std::pair<std::uint64_t, fs::path>> found;
    std::error_code error;
    // The error code overloads keep a missing or unreadable folder from throwing; the loop then
    // ends with what was found so far.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The bare prefix is left out too, as it has no number.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        // Keeps out neighbours such as cpufreq beside cpu0, and also names like cpu0x, which
        // parse_unsigned alone would take as 0.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (const auto number = parse_unsigned(digits))
            found.emplace_back(*number, it->path());
    }
    // Pairs compare by number first, so cpu10 comes after cpu9, unlike in an order by name.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<CpuinfoBlock> read_cpuinfo(const fs::path& root)
{
    const auto text = read_file(below(root, "proc/cpuinfo"));
    return text ? parse_cpuinfo(*text) : std::vector<CpuinfoBlock>();
}

std::vector<CpuinfoBlock> parse_cpuinfo(std::string_view text)
{
    std::vector<CpuinfoBlock> blocks;
    std::istringstream lines{std::string(text)};
    std::string line;
    bool in_block = false;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            // A line without a colon, usually the blank one between processors, ends the block.
            // The next line with a colon starts a new one, so several blank lines in a row make no
            // empty blocks.
            in_block = false;
            continue;
        }
        if (!in_block) {
            blocks.emplace_back();
            in_block = true;
        }
        // Only the one space after the colon and a trailing carriage return are removed; other
        // blanks stay part of the value. The key is trimmed fully, because tabs pad it. When a key
        // comes twice in a block, emplace keeps the first value.
        std::string_view value = std::string_view(line).substr(colon + 1);
        if (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        if (!value.empty() && value.back() == '\r')
            value.remove_suffix(1);
        blocks.back().emplace(std::string(trim(std::string_view(line).substr(0, colon))), std::string(value));
    }
    return blocks;
}

std::vector<std::uint64_t> parse_cpu_list(std::string_view text)
{
    // Far beyond the largest machines, and small enough that a damaged list
    // costs no memory.
    constexpr std::uint64_t most = 1 << 16;
    std::vector<std::uint64_t> cpus;
    text = trim(text);
    if (text.empty())
        return cpus;
    for (;;) {
        const std::string_view item = text.substr(0, text.find(','));
        const auto dash = item.find('-');
        const auto first = parse_unsigned(item.substr(0, dash));
        // A single number is a range of one: "5" has 5 as both first and last.
        const auto last = dash == std::string_view::npos ? first : parse_unsigned(item.substr(dash + 1));
        // Checked before anything is added, so a huge range costs no memory. The span is tested on
        // its own first, which keeps the sum after it from wrapping round.
        if (!first || !last || *last < *first || *last - *first >= most || cpus.size() + (*last - *first) >= most)
            return {};
        // Counted, not compared with last: a last of 2^64 - 1 would never be passed.
        for (std::uint64_t offset = 0; offset <= *last - *first; ++offset)
            cpus.push_back(*first + offset);
        // The item reaches the end of the text only when no comma follows. After a trailing comma,
        // as in "0-3,", an empty item is left, which fails to parse and voids the whole list.
        if (item.size() == text.size())
            break;
        text.remove_prefix(item.size() + 1);
    }
    // Ranges may overlap or come out of order: "4-6,0-4" gives 0 to 6 with 4 once.
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

// The blocks are searched in order until one has the key. The pointer leads into blocks, so it
// holds only while they live unchanged.
const std::string* cpuinfo_field(const std::vector<CpuinfoBlock>& blocks, std::string_view key)
{
    for (const auto& block : blocks)
        if (const auto it = block.find(key); it != block.end())
            return &it->second;
    return nullptr;
}

} // namespace tessaron::linux_sources
