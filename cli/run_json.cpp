/*
 * Builds the runner's JSON documents in memory and prints each in one piece at the end. For a
 * run's document, every pass becomes an object in its run's array, every run an object in the
 * list, and the list is then joined with the machine and the facts that hold for the whole
 * invocation. The forms of optional values come from the shared helpers, so that the reader of
 * results files understands them. The library sorts an object's members by key, so the order of
 * the pairs in the code does not show in the output.
 */
#include "cli/run_json.h"

#include <utility>

#include "cli/results_json.h"

namespace tessaron {

nlohmann::json machine_json(const SystemInfo& info, const UsableProcessors& usable)
{
    // An empty name becomes null through thread_limit_value, which read_thread_limit later turns
    // back into "none".
    const std::string limit = thread_limit_name(usable.limit);
    return {
        {results_key::cpu_name, info.cpu_name},
        {results_key::physical_cores, info.physical_cores},
        {results_key::logical_threads, info.logical_threads},
        {results_key::clock_ghz, info.clock_ghz},
        {results_key::l1_cache, info.l1_cache},
        {results_key::l2_cache, info.l2_cache},
        {results_key::l3_cache, info.l3_cache},
        {results_key::gpu_name, info.gpu_name},
        {results_key::vram_mb, info.vram_mb},
        {results_key::total_ram_mb, info.total_ram_mb},
        {results_key::os_name, info.os_name},
        {results_key::computer_name, info.computer_name},
        {results_key::packages, info.packages},
        {results_key::performance_cores, info.performance_cores},
        {results_key::efficiency_cores, info.efficiency_cores},
        {results_key::usable_threads, usable.count},
        {results_key::thread_limit, thread_limit_value(limit)},
    };
}

// Writes one document for all runs. Each run appears at two levels: its own members describe the
// pass that reported() picks, while the passes array holds every pass and the summary holds the
// figures over the series.
void print_json(std::ostream& out, const std::string& version, const SystemInfo& info, const UsableProcessors& usable,
                const std::vector<RunReport>& runs, bool standard_workload, const std::string& series_csv)
{
    // Made an array explicitly, since a default json value is null: without runs the document then
    // says [] and not null. The same holds for passes below.
    nlohmann::json list = nlohmann::json::array();
    for (const RunReport& run : runs) {
        // Score, time, check, energy and conditions of the run are all taken from this one pass,
        // so that they belong together. Mixing in values of another pass would pair, say, a score
        // with the wrong energy.
        const PassReport& reported = run.reported();
        nlohmann::json passes = nlohmann::json::array();
        for (const PassReport& pass : run.passes) {
            passes.push_back({
                {results_key::score, pass.result.score},
                {results_key::time_seconds, pass.result.time_seconds},
                {results_key::verified, verified_value(pass.check)},
                {results_key::load_balance, pass.result.load_balance},
                {results_key::clock_mhz, optional_number(pass.clock_mhz)},
                {results_key::max_temperature_c, optional_number(pass.max_temperature_c)},
                {results_key::kind_share, kind_share_value(pass.kind_share)},
                {results_key::energy, energy_value(pass.energy)},
                {results_key::energy_unavailable, energy_unavailable_value(pass.energy)},
                {results_key::idle_watts, optional_number(pass.idle_watts)},
                {results_key::lowest_clock_mhz, optional_number(pass.lowest_clock_mhz)},
                {results_key::conditions, conditions_value(pass.conditions)},
            });
        }
        const SeriesSummary& s = run.summary;
        // Size, samples and depth come from the run's config, and idle_watts from the run itself,
        // not from the reported pass. The passes key is used twice: beside the score it holds the
        // array, inside summary the count s.passes. Sustained percent and verdict come from one
        // optional, so they are either both given or both null. The array is moved in, so passes
        // must not be used after this.
        list.push_back({
            {results_key::type, reported.result.type},
            {results_key::score, reported.result.score},
            {results_key::time_seconds, reported.result.time_seconds},
            {results_key::threads, reported.result.threads},
            {results_key::load_balance, reported.result.load_balance},
            {results_key::date, reported.result.date},
            {results_key::width, run.config.width},
            {results_key::height, run.config.height},
            {results_key::spp, run.config.samples_per_pixel},
            {results_key::depth, run.config.max_depth},
            {results_key::image_sha256, reported.image_sha256},
            {results_key::verified, verified_value(reported.check)},
            {results_key::wrong_tiles, reported.check.wrong_tiles},
            {results_key::recorded, run.recorded},
            {results_key::kind_share, kind_share_value(reported.kind_share)},
            {results_key::energy, energy_value(reported.energy)},
            {results_key::energy_unavailable, energy_unavailable_value(reported.energy)},
            {results_key::idle_watts, optional_number(run.idle_watts())},
            {results_key::conditions, conditions_value(reported.conditions)},
            {results_key::passes, std::move(passes)},
            {results_key::summary,
             {
                 {results_key::passes, s.passes},
                 {results_key::verified_passes, run.verified_passes},
                 {results_key::disturbed_passes, run.disturbed_passes},
                 {results_key::median, s.median},
                 {results_key::min, s.min},
                 {results_key::max, s.max},
                 {results_key::mean, s.mean},
                 {results_key::rsd_percent, s.rsd_percent},
                 {results_key::drift_percent, s.drift_percent},
                 {results_key::falling, s.falling},
                 {results_key::sustained_percent,
                  run.sustained ? nlohmann::json(run.sustained->percent) : nlohmann::json(nullptr)},
                 {results_key::verdict, run.sustained ? nlohmann::json(series_verdict_name(run.sustained->verdict))
                                                      : nlohmann::json(nullptr)},
             }},
        });
    }
    nlohmann::json machine = machine_json(info, usable);
    // The document has one machine, so the first run's conditions stand for all. The check keeps
    // front() off an empty vector; without runs, the three condition keys are missing altogether
    // instead of null.
    if (!runs.empty())
        add_machine_conditions(machine, runs.front().machine_conditions);
    // list and machine are moved from here and must not be read afterwards. standard_workload is a
    // single flag for all runs, and an empty series_csv becomes null.
    const nlohmann::json document = {
        {results_key::version, version},
        {results_key::machine, std::move(machine)},
        {results_key::runs, std::move(list)},
        {results_key::standard_workload, standard_workload},
        {results_key::series_csv, series_csv.empty() ? nlohmann::json(nullptr) : nlohmann::json(series_csv)},
    };
    print_document(out, document);
}

void print_verification_json(std::ostream& out, const ImageCheck& check)
{
    // Uses the same two keys as a run, at the top level and without version or machine. An image
    // that could not be judged gives null for verified, with wrong_tiles still written as the
    // check holds it.
    const nlohmann::json document = {{results_key::verified, verified_value(check)},
                                     {results_key::wrong_tiles, check.wrong_tiles}};
    print_document(out, document);
}

} // namespace tessaron
