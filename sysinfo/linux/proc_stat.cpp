/*
 * Turns the kernel's per-processor statistics into busy, idle and steal times in nanoseconds.
 * read_proc_stat reads the file below a root and hands its text to parse_proc_stat, which takes it
 * apart line by line with fields and whole_number and then sorts the accounts by processor.
 * Nothing is kept between calls: the figures are running counts, and only the difference of two
 * readings tells a use over time.
 */
#include "sysinfo/linux/proc_stat.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/linux/proc_files.h"

namespace tessaron::linux_sources {
namespace {

// The fields of a line, separated by blanks.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t\r", at);
        if (begin == std::string_view::npos)
            break;
        // The last field may have no blank after it; npos is then cut to the line's size, which
        // also ends the loop.
        const std::size_t end = std::min(line.find_first_of(" \t\r", begin), line.size());
        found.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return found;
}

// The whole text must be a number: from_chars alone would take the 12 of "12x". An empty text, a
// minus sign and a value beyond 64 bits give none as well.
std::optional<std::uint64_t> whole_number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || text.empty() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

ProcessorAccounts parse_proc_stat(std::string_view text, std::uint64_t ticks_per_second)
{
    // Without this, the divisions in ns would divide by zero.
    if (ticks_per_second == 0)
        ticks_per_second = 100;
    // Ticks to nanoseconds without a product that could overflow sooner than
    // the counts themselves: whole seconds and the ticks left over apart.
    const auto ns = [ticks_per_second](std::uint64_t ticks) {
        // At 100 ticks per second, 250 ticks are 2 whole seconds and 50 ticks left over:
        // 2,000,000,000 + 500,000,000 ns.
        return ticks / ticks_per_second * 1'000'000'000 + ticks % ticks_per_second * 1'000'000'000 / ticks_per_second;
    };
    ProcessorAccounts accounts;
    bool every_steal = true;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        const std::vector<std::string_view> parts = fields(line);
        // Five parts are the name and the four first counts. A name of just "cpu" is the total
        // line, which would count every processor a second time.
        if (parts.size() < 5 || parts[0].size() <= 3 || parts[0].substr(0, 3) != "cpu")
            continue;
        const auto number = whole_number(parts[0].substr(3));
        // The bound keeps the cast to 32 bits below from folding a large number onto another
        // processor.
        if (!number || *number > 0xFFFFFFFFu)
            continue;
        std::uint64_t counts[8] = {};
        bool readable = true;
        // Counts the line lacks stay 0; the guest times after the eighth are not read.
        for (std::size_t i = 1; i < parts.size() && i <= 8; ++i) {
            const auto count = whole_number(parts[i]);
            readable = readable && count.has_value();
            counts[i - 1] = count.value_or(0);
        }
        if (!readable)
            continue;
        const auto processor = LogicalProcessor{0, static_cast<std::uint32_t>(*number)};
        // One accepted line without the eighth count makes steal unknown for the whole reading,
        // though its own steal stays at 0.
        every_steal = every_steal && parts.size() >= 9;
        const auto& [user, nice, system, idle, iowait, irq, softirq, steal] = counts;
        accounts.processors.push_back(
            {processor, ns(user) + ns(nice) + ns(system) + ns(irq) + ns(softirq), ns(idle) + ns(iowait), ns(steal)});
    }
    // In order, the first line of a processor listed twice kept.
    std::stable_sort(accounts.processors.begin(), accounts.processors.end(),
                     [](const ProcessorAccount& a, const ProcessorAccount& b) { return a.processor < b.processor; });
    // unique drops only equal neighbours, so it relies on the sort above.
    const auto repeated =
        std::unique(accounts.processors.begin(), accounts.processors.end(),
                    [](const ProcessorAccount& a, const ProcessorAccount& b) { return a.processor == b.processor; });
    accounts.processors.erase(repeated, accounts.processors.end());
    // every_steal starts out true, so a text without processors has to be ruled out here.
    accounts.steal_known = every_steal && !accounts.processors.empty();
    return accounts;
}

std::optional<ProcessorAccounts> read_proc_stat(const std::filesystem::path& root, std::uint64_t ticks_per_second)
{
    const std::optional<std::string> text = read_file(below(root, "proc/stat"));
    if (!text)
        return std::nullopt;
    ProcessorAccounts accounts = parse_proc_stat(*text, ticks_per_second);
    if (accounts.processors.empty())
        return std::nullopt;
    return accounts;
}

} // namespace tessaron::linux_sources
