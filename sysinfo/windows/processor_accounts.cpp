/*
 * Reads how long each processor has been busy and idle, from the performance counters or, failing
 * those, from the processor times the kernel reports for one group. read_processor_accounts tries
 * the two in that order, adds this process's own time and sorts the result. The counter query is
 * opened once per process and shared by all callers, so its reads go through a mutex. Both sources
 * hand their raw figures to the windows_ functions, which build the accounts.
 */
#include "sysinfo/processor_accounts.h"

#include <windows.h>

#include <pdh.h>
#include <pdhmsg.h>
#include <winternl.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/processor_time.h"

namespace tessaron {
namespace {

// Replaces whatever is not ASCII by '?'. The names wanted are digits and a comma, so they come
// through unchanged; a null text gives an empty string.
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; text != nullptr && *text != L'\0'; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// The three counters of every processor of every group, kept open: opening
// the query costs far more than reading it.
class ProcessorCounters {
public:
    // A failure at any step leaves query_ null, which read takes as having no counters and the
    // destructor as nothing to close.
    ProcessorCounters()
    {
        if (PdhOpenQueryW(nullptr, 0, &query_) != ERROR_SUCCESS) {
            query_ = nullptr;
            return;
        }
        // The order fixes the index used in counters_ and in Figures::times: 0 user, 1 privileged,
        // 2 idle. PdhAddEnglishCounterW accepts these names whatever the system's language.
        const wchar_t* const paths[3] = {L"\\Processor Information(*)\\% User Time",
                                         L"\\Processor Information(*)\\% Privileged Time",
                                         L"\\Processor Information(*)\\% Idle Time"};
        for (int i = 0; i < 3; ++i) {
            if (PdhAddEnglishCounterW(query_, paths[i], 0, &counters_[i]) != ERROR_SUCCESS) {
                // Closing the query also frees the counters already added to it.
                PdhCloseQuery(query_);
                query_ = nullptr;
                return;
            }
        }
    }
    ~ProcessorCounters()
    {
        if (query_ != nullptr)
            PdhCloseQuery(query_);
    }
    ProcessorCounters(const ProcessorCounters&) = delete;
    ProcessorCounters& operator=(const ProcessorCounters&) = delete;

    // A single collection samples all three counters, so the times of a processor belong together.
    // The raw values are taken because they are running totals, which two readings can be
    // subtracted from; formatted values would be percentages.
    std::optional<std::vector<ProcessorAccount>> read()
    {
        if (query_ == nullptr || PdhCollectQueryData(query_) != ERROR_SUCCESS)
            return std::nullopt;
        // By instance: user, privileged and idle time.
        struct Figures {
            LogicalProcessor processor;
            std::uint64_t times[3] = {};
        };
        std::vector<Figures> figures;
        for (int i = 0; i < 3; ++i) {
            DWORD size = 0;
            DWORD count = 0;
            // With no buffer, the call must answer PDH_MORE_DATA and set size to the bytes needed.
            // Any other answer, success included, ends the read with none.
            if (PdhGetRawCounterArrayW(counters_[i], &size, &count, nullptr) != static_cast<PDH_STATUS>(PDH_MORE_DATA))
                return std::nullopt;
            // The size covers the instance names as well as the items, and szName points into this
            // same buffer, so it has to outlive the loop below.
            std::vector<std::uint8_t> buffer(size);
            auto* items = reinterpret_cast<PDH_RAW_COUNTER_ITEM_W*>(buffer.data());
            if (PdhGetRawCounterArrayW(counters_[i], &size, &count, items) != ERROR_SUCCESS)
                return std::nullopt;
            for (DWORD j = 0; j < count; ++j) {
                // Totals such as "0,_Total" give no processor and are skipped; otherwise a sum
                // would stand among the processors.
                const std::optional<LogicalProcessor> processor = parse_processor_instance(narrow(items[j].szName));
                if (!processor || items[j].RawValue.CStatus != PDH_CSTATUS_VALID_DATA ||
                    items[j].RawValue.FirstValue < 0)
                    continue;
                // Matched by processor and not by position, so the three arrays need not list
                // their instances in the same order.
                auto it = std::find_if(figures.begin(), figures.end(),
                                       [&](const Figures& entry) { return entry.processor == *processor; });
                if (it == figures.end())
                    it = figures.insert(figures.end(), Figures{*processor});
                it->times[i] = static_cast<std::uint64_t>(items[j].RawValue.FirstValue);
            }
        }
        std::vector<ProcessorAccount> accounts;
        for (const Figures& entry : figures)
            accounts.push_back(
                windows_processor_counters(entry.processor, entry.times[0], entry.times[1], entry.times[2]));
        if (accounts.empty())
            return std::nullopt;
        return accounts;
    }

private:
    PDH_HQUERY query_ = nullptr;
    PDH_HCOUNTER counters_[3] = {};
};

// The caller's processor group's times, where the system has no such
// counters: enough on a machine of one group.
std::optional<std::vector<ProcessorAccount>> group_processor_times()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    std::vector<SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION> times(std::max<DWORD>(system.dwNumberOfProcessors, 1));
    ULONG length = 0;
    // An NTSTATUS below zero is a failure. On success length holds the bytes written, and the loop
    // below stops at the smaller of that and the buffer: room for 16 entries with 8 written gives
    // 8 accounts.
    if (NtQuerySystemInformation(SystemProcessorPerformanceInformation, times.data(),
                                 static_cast<ULONG>(times.size() * sizeof times[0]), &length) < 0)
        return std::nullopt;
    GROUP_AFFINITY affinity{};
    // The index of an entry is the processor's number within its group, so the group has to be
    // added to name the processor. Group 0 is assumed if the call fails.
    const WORD group = GetThreadGroupAffinity(GetCurrentThread(), &affinity) ? affinity.Group : 0;
    std::vector<ProcessorAccount> accounts;
    for (std::size_t i = 0; i < std::min<std::size_t>(times.size(), length / sizeof times[0]); ++i)
        accounts.push_back(windows_processor_times({group, static_cast<std::uint32_t>(i)},
                                                   static_cast<std::uint64_t>(times[i].IdleTime.QuadPart),
                                                   static_cast<std::uint64_t>(times[i].KernelTime.QuadPart),
                                                   static_cast<std::uint64_t>(times[i].UserTime.QuadPart)));
    if (accounts.empty())
        return std::nullopt;
    return accounts;
}

} // namespace

std::optional<ProcessorAccounts> read_processor_accounts()
{
    // The lock covers the read alone, because the query and its counters are shared state. The
    // fallback and the sorting work on the caller's own data.
    static std::mutex mutex;
    static ProcessorCounters counters;
    std::optional<std::vector<ProcessorAccount>> processors;
    {
        const std::lock_guard lock(mutex);
        processors = counters.read();
    }
    if (!processors)
        processors = group_processor_times();
    // Without the process's own time, its work would count as other programs'.
    const std::optional<std::int64_t> own = process_processor_time_ns();
    if (!processors || !own)
        return std::nullopt;
    // Gives the processor order that ProcessorAccounts promises, however the source listed them.
    std::sort(processors->begin(), processors->end(),
              [](const ProcessorAccount& a, const ProcessorAccount& b) { return a.processor < b.processor; });
    ProcessorAccounts accounts;
    accounts.processors = std::move(*processors);
    accounts.process_ns = *own;
    return accounts;
}

} // namespace tessaron
