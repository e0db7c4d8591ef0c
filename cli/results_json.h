#pragma once

// The runner's JSON documents, spelled once: the keys and the forms of the
// values that the writers (run_json.cpp, stability_run.cpp,
// history_listing.cpp) put and that compare's reader (results_file.cpp)
// looks for, so that neither can drift from the other.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/image_check.h"
#include "bench/kind_share.h"
#include "sysinfo/pass_energy.h"
#include "runs/run_conditions.h"
#include "sysinfo/machine_conditions.h"

namespace tessaron::results_key {

// The document of a run (--json).
inline constexpr char version[] = "version";
inline constexpr char machine[] = "machine";
inline constexpr char runs[] = "runs";
inline constexpr char standard_workload[] = "standard_workload";
inline constexpr char series_csv[] = "series_csv";

// The machine, in every document of the runner.
inline constexpr char cpu_name[] = "cpu_name";
inline constexpr char physical_cores[] = "physical_cores";
inline constexpr char logical_threads[] = "logical_threads";
inline constexpr char clock_ghz[] = "clock_ghz";
inline constexpr char l1_cache[] = "l1_cache";
inline constexpr char l2_cache[] = "l2_cache";
inline constexpr char l3_cache[] = "l3_cache";
inline constexpr char gpu_name[] = "gpu_name";
inline constexpr char vram_mb[] = "vram_mb";
inline constexpr char total_ram_mb[] = "total_ram_mb";
inline constexpr char os_name[] = "os_name";
inline constexpr char computer_name[] = "computer_name";
inline constexpr char packages[] = "packages";
inline constexpr char performance_cores[] = "performance_cores";
inline constexpr char efficiency_cores[] = "efficiency_cores";
inline constexpr char usable_threads[] = "usable_threads";
inline constexpr char thread_limit[] = "thread_limit";
// The machine's conditions at the run's start, in a run's document.
inline constexpr char power_source[] = "power_source";
inline constexpr char power_plan[] = "power_plan";
inline constexpr char virtual_machine[] = "virtual_machine";

// One mode's run, and each of its passes.
inline constexpr char type[] = "type";
inline constexpr char score[] = "score";
inline constexpr char time_seconds[] = "time_seconds";
inline constexpr char threads[] = "threads";
inline constexpr char load_balance[] = "load_balance";
inline constexpr char date[] = "date";
inline constexpr char width[] = "width";
inline constexpr char height[] = "height";
inline constexpr char spp[] = "spp";
inline constexpr char depth[] = "depth";
inline constexpr char image_sha256[] = "image_sha256";
inline constexpr char verified[] = "verified";
inline constexpr char wrong_tiles[] = "wrong_tiles";
inline constexpr char recorded[] = "recorded";
inline constexpr char passes[] = "passes";
inline constexpr char summary[] = "summary";
inline constexpr char clock_mhz[] = "clock_mhz";
inline constexpr char max_temperature_c[] = "max_temperature_c";
inline constexpr char idle_watts[] = "idle_watts";

// A run's and a pass's energy: an object of these, or null and the reason.
inline constexpr char energy[] = "energy";
inline constexpr char energy_unavailable[] = "energy_unavailable";
inline constexpr char joules[] = "joules";
inline constexpr char average_watts[] = "average_watts";
inline constexpr char points_per_watt[] = "points_per_watt";
inline constexpr char domain[] = "domain";
inline constexpr char source[] = "source";
inline constexpr char lowest_clock_mhz[] = "lowest_clock_mhz";

// Whether a pass's (or a run's reported pass's) processors were its own.
inline constexpr char conditions[] = "conditions";
inline constexpr char cpu_share[] = "cpu_share";
inline constexpr char cpu_share_unknown[] = "cpu_share_unknown";
inline constexpr char others_share[] = "others_share";
inline constexpr char others_share_unknown[] = "others_share_unknown";
inline constexpr char steal_share[] = "steal_share";
inline constexpr char steal_share_unknown[] = "steal_share_unknown";
inline constexpr char disturbed[] = "disturbed";
inline constexpr char undecided[] = "undecided";
inline constexpr char reasons[] = "reasons";
inline constexpr char notes[] = "notes";

// A series' summary.
inline constexpr char verified_passes[] = "verified_passes";
inline constexpr char disturbed_passes[] = "disturbed_passes";
inline constexpr char median[] = "median";
inline constexpr char min[] = "min";
inline constexpr char max[] = "max";
inline constexpr char mean[] = "mean";
inline constexpr char rsd_percent[] = "rsd_percent";
inline constexpr char drift_percent[] = "drift_percent";
inline constexpr char falling[] = "falling";
inline constexpr char sustained_percent[] = "sustained_percent";
inline constexpr char verdict[] = "verdict";

// The document of a stability test (--stability --json).
inline constexpr char start_date[] = "start_date";
inline constexpr char mode[] = "mode";
inline constexpr char duration_seconds[] = "duration_seconds";
inline constexpr char elapsed_seconds[] = "elapsed_seconds";
inline constexpr char interrupted[] = "interrupted";
inline constexpr char workload[] = "workload";
inline constexpr char round_seconds[] = "round_seconds";
inline constexpr char tiles[] = "tiles";
inline constexpr char errors_total[] = "errors_total";
inline constexpr char processors[] = "processors";
inline constexpr char errors[] = "errors";
inline constexpr char samples[] = "samples";
inline constexpr char log[] = "log";
inline constexpr char logical_processor[] = "logical_processor";
inline constexpr char group[] = "group";
inline constexpr char core[] = "core";
inline constexpr char first_error_seconds[] = "first_error_seconds";
inline constexpr char seconds_per_tile[] = "seconds_per_tile";
inline constexpr char bound[] = "bound";
inline constexpr char tile[] = "tile";
inline constexpr char pass[] = "pass";
inline constexpr char round[] = "round";
inline constexpr char worker[] = "worker";
inline constexpr char seconds[] = "seconds";
inline constexpr char temperature_c[] = "temperature_c";
inline constexpr char package_watts[] = "package_watts";

// The listing of the history (--history --json).
inline constexpr char path[] = "path";

// Where a run's tiles ran on a processor of two kinds of core (each pass's,
// and each run's and profile step's from its pass).
inline constexpr char kind_share[] = "kind_share";
inline constexpr char performance_tiles[] = "performance_tiles";
inline constexpr char efficiency_tiles[] = "efficiency_tiles";
inline constexpr char other_tiles[] = "other_tiles";
inline constexpr char description[] = "description";

// The document of a profile (--profile --json), beside version and machine.
inline constexpr char profile[] = "profile";
inline constexpr char work_ratio[] = "work_ratio";
inline constexpr char limit[] = "limit";
inline constexpr char steps[] = "steps";
inline constexpr char label[] = "label";
inline constexpr char placement[] = "placement";
inline constexpr char spread_percent[] = "spread_percent";
inline constexpr char speed_up[] = "speed_up";
inline constexpr char efficiency[] = "efficiency";
inline constexpr char busy_seconds[] = "busy_seconds";
inline constexpr char busy_speed_up[] = "busy_speed_up";
inline constexpr char busy_efficiency[] = "busy_efficiency";
inline constexpr char thread_counts[] = "thread_counts";
inline constexpr char smt[] = "smt";
inline constexpr char one_per_core[] = "one_per_core";
inline constexpr char all_threads[] = "all_threads";
inline constexpr char gain_percent[] = "gain_percent";
inline constexpr char kinds[] = "kinds";
inline constexpr char kind[] = "kind";
inline constexpr char one_thread_score[] = "one_thread_score";
inline constexpr char all_threads_score[] = "all_threads_score";
inline constexpr char csv[] = "csv";

} // namespace tessaron::results_key

namespace tessaron {

// The forms of values.

// A reading or a figure that may be missing: its number, or null.
nlohmann::json optional_number(const std::optional<double>& value);

// An image check: true verified, false wrong, null when no known image says.
nlohmann::json verified_value(const ImageCheck& check);
// The same read back: none for null or anything but a boolean.
std::optional<bool> read_verified(const nlohmann::json& value);

// Where a run's tiles ran: {"performance_tiles": n, "efficiency_tiles": n,
// "other_tiles": n, "description": "ran on performance cores"}, or null on
// a processor of one kind.
nlohmann::json kind_share_value(const std::optional<KindShare>& share);

// What limits a run's workers: its name, or null for nothing.
nlohmann::json thread_limit_value(const std::string& limit);
// The same read back: "none" for null, the name for a text, none when the
// machine does not say.
std::optional<std::string> read_thread_limit(const nlohmann::json& machine);

// The energy of a run or a pass: {"joules", "average_watts",
// "points_per_watt", "domain", "source"}, or null where there is none.
nlohmann::json energy_value(const PassEnergyResult& energy);
// Why there is none: its text, or null where there is one.
nlohmann::json energy_unavailable_value(const PassEnergyResult& energy);
// A run's points per watt read back from its object: none where its energy
// is null, missing, or holds no finite number above zero.
std::optional<double> read_points_per_watt(const nlohmann::json& run);
// A pass's conditions: each figure, or null with why beside it (its key
// and "_unknown"); disturbed, or null when it cannot be told, with why
// (undecided); the reasons and the notes on the run's own making.
nlohmann::json conditions_value(const PassConditions& conditions);

// The same read back from a run, as far as compare needs it: whether it was
// disturbed (none where the file does not say or could not tell) and why.
struct ConditionsRead {
    std::optional<bool> disturbed;
    std::vector<std::string> reasons;
};
ConditionsRead read_conditions(const nlohmann::json& run);

// The machine's conditions as members of its object: each a text, null
// where not known (the power source, the plan) or for no virtual machine.
void add_machine_conditions(nlohmann::json& machine, const MachineConditions& conditions);

// Writes document, indented by two, on a line of its own. Probed texts and
// texts from files are not guaranteed UTF-8: a stray byte is replaced, never
// costs the output.
void print_document(std::ostream& out, const nlohmann::json& document);

} // namespace tessaron
