/*
 * Finds the processor's energy counters in sysfs and wraps them in an EnergyMeter that reads them
 * on demand. find_energy_counters asks powercap_offer first and turns to hwmon_offer only if that
 * has no readable package; both answer with an Offer. energy_meter then keeps the chosen files and
 * the reader in a closure, so the directories are searched once and later readings go straight to
 * those files. File contents come through the FileReader, while directories are listed directly
 * below root. Refused reads are remembered, to tell a lack of permission from a lack of counters.
 */
#include "sysinfo/linux/energy_counters.h"

#include "platform/linux/proc_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <map>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

namespace tessaron {

namespace linux_sources {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(),
                       [text](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// An empty text is no number. parse_powercap_zone_name relies on this to refuse a name with an
// empty part, such as "intel-rapl:0:".
bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A value read once: the counter is usable, unreadable by this user, or not there.
enum class Trial { readable, denied, missing };

// Reads the file once to learn whether it can be sampled later. A file that opens but holds no
// number is treated like a missing one.
Trial try_counter(const FileReader& reader, const fs::path& file)
{
    const FileValue value = reader(file);
    if (value.denied)
        return Trial::denied;
    return value.text && parse_unsigned(*value.text) ? Trial::readable : Trial::missing;
}

// What one source offers of the packages.
struct Offer {
    std::vector<LinuxEnergyCounter> packages;
    std::vector<LinuxEnergyCounter> platform;
    std::vector<EnergyCounter> sub_domains;
    // Set when a counter that would have been read was refused, even if others were readable;
    // find_energy_counters uses it to choose the message when no package is found.
    bool denied = false;
};

// The powercap zones, the plain intel-rapl type before the others (its
// packages are the MSR's, the same ones the others show again).
Offer powercap_offer(const fs::path& root, const FileReader& reader)
{
    struct Zone {
        PowercapZoneName parsed;
        fs::path directory;
    };
    std::vector<Zone> zones;
    std::error_code error;
    const fs::path powercap = below(root, "sys/class/powercap");
    for (fs::directory_iterator it(powercap, error), end; !error && it != end; it.increment(error))
        if (auto parsed = parse_powercap_zone_name(it->path().filename().string()))
            zones.push_back({std::move(*parsed), it->path()});
    // Places are compared as lists, so 0 comes before 0:0 and 0:1, and those before 1. The loop
    // below needs a top zone ahead of its parts, because the top zone is what marks them as
    // repeated.
    std::sort(zones.begin(), zones.end(), [](const Zone& a, const Zone& b) {
        return std::tuple(a.parsed.type != "intel-rapl", a.parsed.type, a.parsed.place) <
               std::tuple(b.parsed.type != "intel-rapl", b.parsed.type, b.parsed.place);
    });

    Offer offer;
    // Top zones counted, by name; the top zones of each type that were
    // another type's again, whose parts are listed already.
    std::set<std::string> top_names;
    std::set<std::pair<std::string, std::uint32_t>> repeated;
    for (const Zone& zone : zones) {
        const std::size_t depth = zone.parsed.place.size();
        const std::string name = reader(zone.directory / "name").text.value_or(std::string());
        const std::pair<std::string, std::uint32_t> top{zone.parsed.type, zone.parsed.place.front()};
        // If intel-rapl:0 and intel-rapl-mmio:0 are both named package-0, the second fails the
        // insert, and its type and number go into repeated, which drops it and its parts. Adding
        // up both would count the same energy twice. Zones without a name are not taken for
        // repeats of each other.
        if (depth == 1 && !name.empty() && !top_names.insert(name).second)
            repeated.insert(top);
        if (repeated.count(top) != 0)
            continue;

        LinuxEnergyCounter found;
        found.counter.domain = powercap_domain(name, depth);
        found.counter.source = "powercap";
        found.counter.name = name;
        found.file = zone.directory / "energy_uj";
        // Parts, and top zones of no known domain, are listed by name only: their files are not
        // tried, so a refusal there does not set denied.
        if (depth > 1 || found.counter.domain == EnergyDomain::other) {
            offer.sub_domains.push_back(found.counter);
            continue;
        }
        const Trial trial = try_counter(reader, found.file);
        offer.denied = offer.denied || trial == Trial::denied;
        if (trial != Trial::readable)
            continue;
        const auto range = parse_unsigned(reader(zone.directory / "max_energy_range_uj").text.value_or(std::string()));
        // The file counts microjoules: a range of 262143328850 becomes 262143.32885 J. A range
        // that is missing or unreadable gives 0.
        found.counter.wrap_joules = static_cast<double>(range.value_or(0)) * 1e-6;
        // EnergyDomain::other has left the loop above, so the last branch is for top zones named
        // core or dram.
        if (found.counter.domain == EnergyDomain::package)
            offer.packages.push_back(std::move(found));
        else if (found.counter.domain == EnergyDomain::platform)
            offer.platform.push_back(std::move(found));
        else
            offer.sub_domains.push_back(found.counter);
    }
    return offer;
}

// The numbers N of a chip's files <kind>N<suffix>, in order.
std::vector<std::uint64_t> channel_numbers(const fs::path& chip, std::string_view kind, std::string_view suffix)
{
    std::set<std::uint64_t> numbers;
    std::error_code error;
    for (fs::directory_iterator it(chip, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The length test leaves room for at least one digit and keeps kind and suffix from
        // overlapping. "energy12_input" has 14 characters, and 14 - 6 - 6 leaves the two of "12".
        if (name.size() <= kind.size() + suffix.size() || name.compare(0, kind.size(), kind) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string_view digits =
            std::string_view(name).substr(kind.size(), name.size() - kind.size() - suffix.size());
        if (all_digits(digits))
            if (const auto number = parse_unsigned(digits))
                numbers.insert(*number);
    }
    return {numbers.begin(), numbers.end()};
}

// The processor monitors' channels of one kind: energyN_input, or the power
// inputs (powerN_average before powerN_input of the same channel).
Offer hwmon_offer(const fs::path& root, const FileReader& reader, CounterKind kind)
{
    Offer offer;
    for (const auto& [number, chip] : numbered_entries(below(root, "sys/class/hwmon"), "hwmon")) {
        const std::string chip_name = reader(chip / "name").text.value_or(std::string());
        if (!is_processor_energy_monitor(chip_name))
            continue;
        std::vector<std::pair<std::uint64_t, fs::path>> channels;
        const std::string stem = kind == CounterKind::energy ? "energy" : "power";
        // A set, so that a power channel with both an input and an average file is taken once.
        std::set<std::uint64_t> numbers;
        for (const std::uint64_t n : channel_numbers(chip, stem, "_input"))
            numbers.insert(n);
        if (kind == CounterKind::power)
            for (const std::uint64_t n : channel_numbers(chip, stem, "_average"))
                numbers.insert(n);
        for (const std::uint64_t n : numbers) {
            const std::string prefix = stem + std::to_string(n);
            fs::path file = chip / (prefix + "_input");
            // Whatever is not missing selects the average, so one that is refused counts as denied
            // below instead of giving way to the input.
            if (kind == CounterKind::power && try_counter(reader, chip / (prefix + "_average")) != Trial::missing)
                file = chip / (prefix + "_average");
            channels.emplace_back(n, file);
        }
        // A second pass, because hwmon_domain has to know whether the chip has a single channel,
        // which is settled once the list is complete.
        for (const auto& [n, file] : channels) {
            const std::string prefix = stem + std::to_string(n);
            const std::string label = reader(chip / (prefix + "_label")).text.value_or(std::string());
            LinuxEnergyCounter found;
            found.counter.domain = hwmon_domain(label, channels.size() == 1);
            found.counter.source = "hwmon";
            found.counter.name = chip_name + " " + (label.empty() ? prefix : label);
            found.counter.kind = kind;
            found.file = file;
            if (found.counter.domain != EnergyDomain::package) {
                offer.sub_domains.push_back(found.counter);
                continue;
            }
            const Trial trial = try_counter(reader, found.file);
            offer.denied = offer.denied || trial == Trial::denied;
            if (trial == Trial::readable)
                offer.packages.push_back(std::move(found));
        }
    }
    return offer;
}

// A label's runs of letters, lower case: "SVI2_P_Core" gives svi, p, core.
std::vector<std::string> label_words(std::string_view label)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : label) {
        // Digits end a word here, unlike in words_of of the Energy Meter Interface: "Esocket0"
        // gives esocket, which hwmon_domain matches whatever the number.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::vector<EnergyCounter> counters_of(const std::vector<LinuxEnergyCounter>& found)
{
    std::vector<EnergyCounter> counters;
    for (const LinuxEnergyCounter& f : found)
        counters.push_back(f.counter);
    return counters;
}

} // namespace

FileValue read_file_value(const fs::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is read at once, before another call can change it. A file that does not exist gives
    // no text and is not denied.
    if (descriptor < 0)
        return {std::nullopt, errno == EACCES || errno == EPERM};
    char buffer[256];
    ssize_t size = 0;
    // A signal can interrupt the read before data arrives; that is no failure, so it is tried
    // again.
    do
        size = ::read(descriptor, buffer, sizeof buffer);
    while (size < 0 && errno == EINTR);
    // sysfs may refuse at the read rather than at the open.
    const bool denied = size < 0 && (errno == EACCES || errno == EPERM);
    ::close(descriptor);
    // The refusal was worked out before close, which may set errno itself.
    if (size < 0)
        return {std::nullopt, denied};
    // One read is enough for the short values of sysfs, and what follows the first line is
    // dropped. An empty file gives an empty text, not a failure.
    const std::string_view text(buffer, static_cast<std::size_t>(size));
    return {std::string(trim(text.substr(0, text.find('\n')))), false};
}

LinuxEnergyCounters find_energy_counters(const fs::path& root, const FileReader& reader)
{
    LinuxEnergyCounters found;
    const Offer powercap = powercap_offer(root, reader);
    found.counters = powercap.platform;
    bool denied = powercap.denied;
    // A copy, since the powercap offer is still needed below for its parts if the monitors have no
    // package either.
    Offer packages = powercap;
    if (packages.packages.empty()) {
        // The first kind with a readable package ends the search, so the monitors' packages are
        // not a mix of energy and power.
        for (const CounterKind kind : {CounterKind::energy, CounterKind::power}) {
            Offer monitors = hwmon_offer(root, reader, kind);
            denied = denied || monitors.denied;
            if (!monitors.packages.empty()) {
                packages = std::move(monitors);
                break;
            }
        }
    }
    found.counters.insert(found.counters.begin(), packages.packages.begin(), packages.packages.end());
    found.sub_domains = packages.packages.empty() ? powercap.sub_domains : packages.sub_domains;
    // A platform counter may have been found all the same; energy_meter then hands it on together
    // with this message.
    if (packages.packages.empty())
        found.unavailable = denied ? energy_counters_root_only : no_energy_counter;
    return found;
}

EnergyMeter energy_meter(LinuxEnergyCounters found, FileReader reader)
{
    if (found.counters.empty())
        return EnergyMeter(std::move(found.unavailable));
    // Copied before the files move into the closure below, which empties found.counters. The
    // values come back in this same order, one for each counter.
    std::vector<EnergyCounter> counters = counters_of(found.counters);
    auto read = [files = std::move(found.counters),
                 reader = std::move(reader)]() -> std::optional<std::vector<double>> {
        std::vector<double> values;
        values.reserve(files.size());
        for (const LinuxEnergyCounter& file : files) {
            const auto raw = parse_unsigned(reader(file.file).text.value_or(std::string()));
            // One unreadable counter fails the whole reading: a shorter list would no longer line
            // up with the counters, and a 0 would look like a counter that went back.
            if (!raw)
                return std::nullopt;
            values.push_back(static_cast<double>(*raw) * file.scale);
        }
        return values;
    };
    return EnergyMeter(std::move(counters), std::move(found.sub_domains), std::move(read),
                       std::move(found.unavailable));
}

std::optional<PowercapZoneName> parse_powercap_zone_name(std::string_view directory)
{
    const auto colon = directory.find(':');
    // The type must not be empty and a number must follow, so the plain "intel-rapl" directory is
    // no zone.
    if (colon == 0 || colon == std::string_view::npos)
        return std::nullopt;
    PowercapZoneName zone;
    zone.type = std::string(directory.substr(0, colon));
    std::string_view rest = directory.substr(colon + 1);
    while (true) {
        // "intel-rapl:0:1" goes round twice and gives the type intel-rapl and the place {0, 1},
        // whose length is the zone's depth. from_chars refuses numbers beyond 32 bits. A returned
        // place has at least one number, which place.front() in powercap_offer needs.
        const std::string_view part = rest.substr(0, rest.find(':'));
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (!all_digits(part) || error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        zone.place.push_back(number);
        if (part.size() == rest.size())
            return zone;
        rest.remove_prefix(part.size() + 1);
    }
}

EnergyDomain powercap_domain(std::string_view name, std::size_t depth)
{
    const std::string text = lower(name);
    if (depth == 1) {
        // A match of 8 characters means that text is at least that long, so substr(8) does not
        // throw; "package-" alone fails all_digits. Below the top level such a name falls through
        // to other.
        if (text.compare(0, 8, "package-") == 0 && all_digits(std::string_view(text).substr(8)))
            return EnergyDomain::package;
        if (text == "psys")
            return EnergyDomain::platform;
    }
    if (text == "core")
        return EnergyDomain::cores;
    if (text == "dram")
        return EnergyDomain::memory;
    return EnergyDomain::other;
}

bool is_processor_energy_monitor(std::string_view chip)
{
    // Looks for these words inside the name, so "cpu" admits a chip that merely contains it;
    // without energy or power files such a chip adds nothing.
    return contains_any(lower(chip), {"amd_energy", "zenpower", "fam15h_power", "smpro", "altra", "xgene", "cpu"});
}

EnergyDomain hwmon_domain(std::string_view label, bool only_channel)
{
    const std::vector<std::string> words = label_words(label);
    const auto has = [&words](std::initializer_list<std::string_view> names) {
        return std::any_of(words.begin(), words.end(), [names](const std::string& word) {
            return std::find(names.begin(), names.end(), word) != names.end();
        });
    };
    // Narrower words are tried before those for the whole processor: the label "CPU IO" has both
    // io and cpu and must not become a package.
    if (has({"core", "cores", "ecore", "pp0"}))
        return EnergyDomain::cores;
    if (has({"dram", "dimm", "ddr", "mem", "memory"}))
        return EnergyDomain::memory;
    if (has({"soc", "io", "gfx", "gpu", "uncore", "pp1"}))
        return EnergyDomain::other;
    if (has({"socket", "esocket", "package", "pkg", "cpu"}))
        return EnergyDomain::package;
    // A channel with a missing or unrecognised label stands for the package if the chip has no
    // other; among several it is just listed as a part.
    return only_channel ? EnergyDomain::package : EnergyDomain::other;
}

} // namespace linux_sources

EnergyMeter EnergyMeter::open()
{
    // The search and the later readings use the same reader, so a counter found readable here is
    // sampled in the same way.
    return linux_sources::energy_meter(linux_sources::find_energy_counters("/", linux_sources::read_file_value),
                                       linux_sources::read_file_value);
}

} // namespace tessaron
