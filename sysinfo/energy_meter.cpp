/*
 * Holds a list of counters beside the function that reads them, and passes a reading on only when
 * it fits that list. A meter without counters or without a reader gives none.
 */
#include "sysinfo/energy_meter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace tessaron {

std::string_view domain_text(EnergyDomain domain)
{
    switch (domain) {
    case EnergyDomain::package:
        return "package";
    case EnergyDomain::platform:
        return "platform";
    case EnergyDomain::cores:
        return "cores";
    case EnergyDomain::memory:
        return "memory";
    case EnergyDomain::other:
        break;
    }
    return "other";
}

EnergyMeter::EnergyMeter(std::string unavailable) : unavailable_(std::move(unavailable)) {}

EnergyMeter::EnergyMeter(std::vector<EnergyCounter> counters, std::vector<EnergyCounter> sub_domains, Reader reader,
                         std::string unavailable)
    : counters_(std::move(counters)),
      sub_domains_(std::move(sub_domains)),
      reader_(std::move(reader)),
      unavailable_(std::move(unavailable))
{}

EnergyMeter EnergyMeter::synthetic(double watts)
{
    EnergyCounter counter;
    counter.source = "synthetic";
    counter.name = "test counter";
    // The counter keeps its defaults: a package energy counter that does not wrap. At 50 W, two
    // readings 2 s apart differ by 100 J.
    return EnergyMeter({counter}, {}, [watts]() -> std::optional<std::vector<double>> {
        const std::chrono::duration<double> since = std::chrono::steady_clock::now().time_since_epoch();
        return std::vector<double>{watts * since.count()};
    });
}

std::string EnergyMeter::source_of(EnergyDomain domain) const
{
    // The first match speaks for the whole domain; sub_domains_ is not searched.
    for (const EnergyCounter& counter : counters_)
        if (counter.domain == domain)
            return counter.source;
    return {};
}

std::optional<std::vector<double>> EnergyMeter::read() const
{
    if (counters_.empty() || !reader_)
        return std::nullopt;
    std::optional<std::vector<double>> values = reader_();
    // EnergyAccumulator pairs values with counters by index without checking the size, and an
    // infinite value would stay in its totals for good, so one bad value rejects the whole
    // reading.
    if (values && (values->size() != counters_.size() ||
                   !std::all_of(values->begin(), values->end(), [](double value) { return std::isfinite(value); })))
        return std::nullopt;
    return values;
}

} // namespace tessaron
