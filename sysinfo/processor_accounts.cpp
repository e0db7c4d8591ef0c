/*
 * Works out how the processors' time between two readings divides among this process, other
 * programs and steal. processor_use matches the running counts of both readings by processor, sums
 * their differences over the permitted ones and splits the sum into shares. The Windows functions
 * each fill a single account from counts of 100 ns, and parse_processor_instance reads a processor
 * from a text of group and number.
 */
#include "sysinfo/processor_accounts.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace tessaron {

std::optional<ProcessorUse> processor_use(const ProcessorAccounts& before, const ProcessorAccounts& after,
                                          std::span<const LogicalProcessor> permitted)
{
    // By processor, whatever order the readings came in; a processor listed
    // twice counts once.
    const auto index = [](const ProcessorAccounts& accounts) {
        // The map points into the accounts it was given, so both readings must outlive it. emplace
        // keeps the first entry of a processor.
        std::map<LogicalProcessor, const ProcessorAccount*> found;
        for (const ProcessorAccount& account : accounts.processors)
            found.emplace(account.processor, &account);
        return found;
    };
    const auto first = index(before);
    const auto last = index(after);
    std::vector<LogicalProcessor> wanted(permitted.begin(), permitted.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    ProcessorUse use;
    std::uint64_t busy = 0;
    std::uint64_t idle = 0;
    std::uint64_t steal = 0;
    for (const LogicalProcessor& processor : wanted) {
        const auto a = first.find(processor);
        const auto b = last.find(processor);
        // The counts are unsigned, so one that went backwards would wrap to a huge difference. A
        // single such count leaves out the whole processor, which keeps the three sums over the
        // same set.
        if (a == first.end() || b == last.end() || b->second->busy_ns < a->second->busy_ns ||
            b->second->idle_ns < a->second->idle_ns || b->second->steal_ns < a->second->steal_ns) {
            ++use.left_out;
            continue;
        }
        busy += b->second->busy_ns - a->second->busy_ns;
        idle += b->second->idle_ns - a->second->idle_ns;
        steal += b->second->steal_ns - a->second->steal_ns;
        ++use.counted;
    }
    // This is time summed over processors, not elapsed time: four of them over 2 s give about 8 s,
    // which is also what use.seconds reports.
    const double total = static_cast<double>(busy) + static_cast<double>(idle) + static_cast<double>(steal);
    if (use.counted == 0 || total <= 0.0)
        return std::nullopt;

    // The system's accounts move in clock ticks, the process's time finer:
    // over a short interval the process may seem to have used more than the
    // processors' busy time.
    const std::int64_t own_ns = std::max<std::int64_t>(after.process_ns - before.process_ns, 0);
    // With busy 600, idle 300, steal 100 and 200 of the process's own, the total is 1000 and the
    // shares are 0.2 own, 0.4 others and 0.1 steal.
    const double own = std::min(static_cast<double>(own_ns), static_cast<double>(busy));
    use.own_share = own / total;
    use.others_share = (static_cast<double>(busy) - own) / total;
    if (before.steal_known && after.steal_known)
        use.steal_share = static_cast<double>(steal) / total;
    use.seconds = total * 1e-9;
    return use;
}

ProcessorAccount windows_processor_times(LogicalProcessor processor, std::uint64_t idle, std::uint64_t kernel,
                                         std::uint64_t user)
{
    ProcessorAccount account;
    account.processor = processor;
    // The kernel time includes the idle time, which is taken out here: idle 70, kernel 100 and
    // user 20 give 50 units busy, or 5000 ns. Where idle exceeds kernel the difference counts as 0
    // instead of wrapping.
    account.busy_ns = ((kernel > idle ? kernel - idle : 0) + user) * 100;
    account.idle_ns = idle * 100;
    return account;
}

ProcessorAccount windows_processor_counters(LogicalProcessor processor, std::uint64_t user, std::uint64_t privileged,
                                            std::uint64_t idle)
{
    ProcessorAccount account;
    account.processor = processor;
    // Privileged time is taken without idle time in it, so nothing is subtracted, unlike in
    // windows_processor_times.
    account.busy_ns = (user + privileged) * 100;
    account.idle_ns = idle * 100;
    return account;
}

std::optional<LogicalProcessor> parse_processor_instance(std::string_view name)
{
    const auto comma = name.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    // The type of value sets the range, so a number too large for its field is refused. "0,3"
    // gives group 0 and number 3; "0,_Total" gives none.
    const auto number_of = [](std::string_view digits, auto& value) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc() && !digits.empty() && end == digits.data() + digits.size();
    };
    LogicalProcessor processor;
    if (!number_of(name.substr(0, comma), processor.group) || !number_of(name.substr(comma + 1), processor.number))
        return std::nullopt;
    return processor;
}

} // namespace tessaron
