#pragma once

// The runner's processor profile (--profile): its steps stepped between
// sleeps with a progress line on stderr, then its table as text, or one JSON
// document.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/benchmark_engine.h"
#include "platform/processors.h"
#include "runs/profile.h"
#include "runs/readings_sampler.h"
#include "sysinfo/system_info.h"

namespace tessaron {

// Runs profile on engine, stepping it between sleeps, with its progress line
// on stderr ("profile, step 3 of 7: 4 threads  ..."): every pass timed by the
// engine and its image checked outside the timed interval, the clock and
// temperature from sampler. image keeps the last pass's framebuffer. Empty
// when a stop request (or an engine that ended a pass without its result)
// cut it short.
std::optional<ProfileReport> run_profile(BenchmarkEngine& engine, ReadingsSampler& sampler, Profile& profile,
                                         bool terminal, std::vector<std::uint8_t>& image);

// The machine, the workload, the steps' table (threads, score, speed-up and
// efficiency by the clock and by busy time, load balance, spread, image,
// label and placement), the SMT gain, each kind's scores, where the unbound
// steps ran, what the all-threads step is, and csv_path where the steps
// were written, when not empty.
void print_profile(std::ostream& out, const SystemInfo& info, const UsableProcessors& usable,
                   const ProfileReport& report, const std::string& csv_path = {});

// The same as one JSON document: {"version", "machine", "profile": {...}, "csv"}.
void print_profile_json(std::ostream& out, const std::string& version, const SystemInfo& info,
                        const UsableProcessors& usable, const ProfileReport& report, const std::string& csv_path = {});

} // namespace tessaron
