#pragma once

// The meter a run reads: this machine's, or in the test builds a synthetic one.

#include "sysinfo/energy_meter.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace tessaron {

// The watts of TESSARON_TEST_ENERGY_WATTS's text: a finite number above zero.
inline std::optional<double> parse_test_energy_watts(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    char* end = nullptr;
    const double watts = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(watts) || watts <= 0.0)
        return std::nullopt;
    return watts;
}

// The two kinds of build get functions of their own names, so that a program
// that links code of both kinds keeps each one's (an inline function defined
// twice differently would be one of them, chosen by the linker).
#ifdef TESSARON_SMALL_STANDARD_WORKLOAD
inline namespace test_build_meter {
#else
inline namespace shipped_meter {
#endif

// Test builds only (those of TESSARON_SMALL_STANDARD_WORKLOAD): the
// environment variable TESSARON_TEST_ENERGY_WATTS=W gives the run a synthetic
// counter of W watts, its energy derived from the steady clock, so that tests
// can follow power figures through the programs without a helper process
// racing with short passes. The shipped programs read nothing of it.
inline EnergyMeter open_run_energy_meter()
{
#ifdef TESSARON_SMALL_STANDARD_WORKLOAD
    if (const std::optional<double> watts = parse_test_energy_watts(std::getenv("TESSARON_TEST_ENERGY_WATTS")))
        return EnergyMeter::synthetic(*watts);
#endif
    return EnergyMeter::open();
}

} // namespace test_build_meter, shipped_meter

} // namespace tessaron
