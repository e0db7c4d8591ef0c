#pragma once

// The processor's energy counters, as the operating system offers them
// without any driver of ours: linux/ reads the kernel's powercap zones and
// hardware monitors, windows/ asks the devices of the Energy Meter Interface.
// An EnergyMeter says which counters the machine has, or why there is none,
// and reads the ones that count; EnergyAccumulator (energy_accumulator.h)
// turns those raw readings into joules across the counters' wraps.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron {

// What a counter measures. Only the packages are summed into the figure; the
// platform (the firmware's whole-platform domain) is reported apart; cores,
// memory and the rest are parts of a package, never added to it.
enum class EnergyDomain { package, platform, cores, memory, other };

// "package", "platform", "cores", "memory", "other".
std::string_view domain_text(EnergyDomain domain);

// Whether a counter gives the energy used so far, or only the power now (some
// hardware monitors), which EnergyAccumulator integrates over its readings.
enum class CounterKind { energy, power };

struct EnergyCounter {
    EnergyDomain domain = EnergyDomain::package;
    // Where it was found: "powercap", "hwmon", "Energy Meter Interface", "synthetic".
    std::string source;
    // Its own name there: "package-0", "psys", "Esocket0", "RAPL_Package0_PKG".
    std::string name;
    CounterKind kind = CounterKind::energy;
    // Joules after which an energy counter starts again from zero; 0 for one
    // that does not wrap in practice.
    double wrap_joules = 0.0;
};

// Why a machine gives no energy figure, in the words the programs show.
inline constexpr std::string_view no_energy_counter = "no energy counter on this machine";
inline constexpr std::string_view energy_counters_root_only =
    "the energy counters are readable by root only: see the README";
inline constexpr std::string_view windows_no_energy_meter = "Windows offers no energy meter here";
inline constexpr std::string_view windows_energy_meter_denied =
    "Windows refuses this program its energy meter: see the README";

class EnergyMeter {
public:
    // The values of counters(), in their order: joules for an energy counter
    // (raw, as it wraps), watts for a power one; none when a read failed.
    using Reader = std::function<std::optional<std::vector<double>>()>;

    // This machine's counters: on Linux its powercap packages, else its
    // processor monitors' energy counters, else their power inputs; on
    // Windows the package channels of its energy meters.
    static EnergyMeter open();

    // A counter of the given power, its energy the steady clock's seconds
    // times the watts: the test builds' stand-in (see test_energy_meter.h).
    static EnergyMeter synthetic(double watts);

    // None: why.
    explicit EnergyMeter(std::string unavailable);
    // counters read through reader; sub_domains only listed. unavailable says
    // why there is no package counter among them, where there is none.
    EnergyMeter(std::vector<EnergyCounter> counters, std::vector<EnergyCounter> sub_domains, Reader reader,
                std::string unavailable = {});

    // The counters read: the packages, to be summed, and the platform domain,
    // reported apart.
    const std::vector<EnergyCounter>& counters() const { return counters_; }
    // The parts of the packages this machine shows too (cores, memory,
    // graphics, per-core channels): never read, never added.
    const std::vector<EnergyCounter>& sub_domains() const { return sub_domains_; }
    // Why there is no package figure; empty when there is one.
    const std::string& unavailable() const { return unavailable_; }

    // The source of the domain's counters ("powercap"); empty when none is read.
    std::string source_of(EnergyDomain domain) const;

    // The counters' values now.
    std::optional<std::vector<double>> read() const;

private:
    std::vector<EnergyCounter> counters_;
    std::vector<EnergyCounter> sub_domains_;
    Reader reader_;
    std::string unavailable_;
};

} // namespace tessaron
