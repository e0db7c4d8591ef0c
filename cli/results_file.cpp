/*
 * Reads a results file for comparison and turns it into a list of runs, or into a problem text
 * that says why it cannot be used. The path goes from opening the file and reading it within a
 * size limit, to finding where the JSON starts and ends, to parsing it, and then to one of two
 * converters. A document with a machine object is taken as the runner's output, and other objects
 * go to the history's reader. Failures found on the way, including exceptions from parsing and
 * conversion, come back as the problem text.
 */
#include "cli/results_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/results_json.h"
#include "history/history_format.h"
#include "platform/file_system.h"

namespace tessaron {
namespace {

using json = nlohmann::json;

// Results files nest four levels deep; a file that nests far deeper is no
// results file, and building it as a document would cost memory in proportion.
constexpr int max_depth = 64;

// Where the first JSON value of text ends when it is an object or an array,
// as the history's loader reads it: whatever follows is not looked at.
struct FirstValue {
    std::size_t end = std::string_view::npos; // npos: not a complete object or array
    bool too_deep = false;
};

// Finds the end by counting brackets outside strings, without building anything. For {"a":"}"}
// followed by other text, the brace inside the string is skipped and end is 9. Both bracket kinds
// count alike, so a mismatched pair such as [} passes here and is left for the parser to reject.
FirstValue first_value(std::string_view text)
{
    FirstValue value;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // The 65th open bracket stops the scan, before the parser has seen the text.
            if (++depth > max_depth) {
                value.too_deep = true;
                return value;
            }
        } else if (c == '}' || c == ']') {
            if (--depth <= 0) {
                // A closing bracket with nothing open takes the depth to -1, which is no complete
                // value, so end stays npos.
                value.end = depth == 0 ? i + 1 : std::string_view::npos;
                return value;
            }
        } else if (depth == 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return value; // a top-level scalar
        }
    }
    // The text ran out with a bracket or string still open, as in a file that was cut off; end is
    // npos.
    return value;
}

// A missing member and one of another type both read as empty text, so members read this way can
// never make a file fail.
std::string text_member(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers saturate, fractions are dropped toward zero: the history's rules.
std::optional<std::int32_t> integer_of(const json& value)
{
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Text such as "12" and booleans are not numbers in JSON and give no value.
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    // NaN fails both comparisons below and would reach the cast, where the conversion is
    // undefined.
    if (std::isnan(number)) {
        return std::nullopt;
    }
    // The range is tested before the cast because converting a double that does not fit is
    // undefined. 3e9 becomes 2147483647, and -7.9 becomes -7.
    return number <= low    ? std::numeric_limits<std::int32_t>::min()
           : number >= high ? std::numeric_limits<std::int32_t>::max()
                            : static_cast<std::int32_t>(number);
}

std::string describe(std::int32_t width, std::int32_t height, std::int32_t spp, std::optional<std::int32_t> depth)
{
    std::string text = std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(spp) + " spp";
    if (depth) {
        text += ", depth " + std::to_string(*depth);
    }
    return text;
}

// The user's label wins, then the computer name from the file, then the file's path, so a run has
// a name to show even when the file gives none.
std::string machine_name(const ResultsFileArgument& argument, const std::string& computer_name)
{
    if (!argument.label.empty()) {
        return argument.label;
    }
    return computer_name.empty() ? argument.file : computer_name;
}

// A history records only standard runs whose image it checked, but of the
// workload it keeps the size and the samples, not the depth.
ResultsFile from_history(const std::vector<HistoryEntry>& entries, const ResultsFileArgument& argument,
                         const BenchmarkConfig& standard)
{
    ResultsFile file;
    for (const HistoryEntry& entry : entries) {
        ComparedRun run;
        run.machine = machine_name(argument, {});
        run.file = argument.file;
        run.cpu = entry.cpu;
        run.type = entry.type;
        run.score = entry.score;
        run.time_seconds = entry.time_seconds;
        run.threads = entry.threads;
        run.date = entry.date;
        run.verified = true;
        run.standard = entry.resolution_w == standard.width && entry.resolution_h == standard.height &&
                       entry.samples == standard.samples_per_pixel;
        // Without a depth this text differs from the one made for a runner's run of the same size
        // and samples, which does name its depth.
        run.workload = describe(entry.resolution_w, entry.resolution_h, entry.samples, std::nullopt);
        file.runs.push_back(std::move(run));
    }
    return file;
}

// Stops at the first run that breaks a rule and returns with the runs read so far still in the
// list; the caller clears them. The caller must also have checked that the machine member exists,
// since at() throws otherwise.
ResultsFile from_runner_json(const json& document, const ResultsFileArgument& argument, const BenchmarkConfig& standard)
{
    ResultsFile file;
    const json& machine = document.at(results_key::machine);
    const auto runs = document.find(results_key::runs);
    if (runs == document.end() || !runs->is_array()) {
        file.problem = "it has no \"runs\" list";
        return file;
    }
    // The thread limit and the version belong to the whole document and are copied into each of
    // its runs.
    const std::optional<std::string> limit = read_thread_limit(machine);
    std::optional<std::string> version;
    if (const auto it = document.find(results_key::version); it != document.end() && it->is_string()) {
        version = it->get<std::string>();
    }
    const auto said_standard = document.find(results_key::standard_workload);
    // A document that says nothing counts as standard here, and one whose member is not a boolean
    // does not. This is just the first condition: each run's own size and depth must match as
    // well.
    const bool document_standard =
        said_standard == document.end() || (said_standard->is_boolean() && said_standard->get<bool>());

    for (std::size_t i = 0; i < runs->size(); ++i) {
        const json& item = (*runs)[i];
        const std::string where = "its run " + std::to_string(i + 1);
        if (!item.is_object()) {
            file.problem = where + " is not an object";
            return file;
        }
        ComparedRun run;
        run.machine = machine_name(argument, text_member(machine, results_key::computer_name));
        run.file = argument.file;
        run.cpu = text_member(machine, results_key::cpu_name);
        run.thread_limit = limit;
        run.version = version;
        const auto type = item.find(results_key::type);
        if (type == item.end() || !type->is_string()) {
            file.problem = where + " has no \"type\" text";
            return file;
        }
        run.type = type->get<std::string>();
        // Pairs each required key with the field it fills, so score and threads share one check
        // and one message. The value passes through integer_of, so a fraction is cut and a huge
        // number saturates instead of failing the file.
        for (const auto& [key, field] : {std::pair<const char*, std::int32_t*>{results_key::score, &run.score},
                                         std::pair<const char*, std::int32_t*>{results_key::threads, &run.threads}}) {
            const auto it = item.find(key);
            const std::optional<std::int32_t> value = it == item.end() ? std::nullopt : integer_of(*it);
            if (!value) {
                file.problem = where + " has no \"" + key + "\" number";
                return file;
            }
            *field = *value;
        }
        const auto time = item.find(results_key::time_seconds);
        // Type, score, threads and time are required of a run. The members read after this, such
        // as date and verified, may be absent without making the file fail.
        if (time == item.end() || !time->is_number()) {
            file.problem = where + " has no \"time_seconds\" number";
            return file;
        }
        run.time_seconds = time->get<double>();
        run.date = text_member(item, results_key::date);
        run.points_per_watt = read_points_per_watt(item);
        if (const auto it = item.find(results_key::verified); it != item.end()) {
            run.verified = read_verified(*it);
        }
        ConditionsRead conditions = read_conditions(item);
        run.disturbed = conditions.disturbed;
        run.disturbed_reasons = std::move(conditions.reasons);
        std::optional<std::int32_t> size[4];
        const char* size_keys[4] = {results_key::width, results_key::height, results_key::spp, results_key::depth};
        for (int k = 0; k < 4; ++k) {
            if (const auto it = item.find(size_keys[k]); it != item.end()) {
                size[k] = integer_of(*it);
            }
        }
        // The depth is optional in the text, but without width, height or samples there is no
        // workload to name.
        if (size[0] && size[1] && size[2]) {
            run.workload = describe(*size[0], *size[1], *size[2], size[3]);
        } else {
            run.workload = "-";
        }
        // Comparing an empty optional with a number gives false, so a run that lacks any of the
        // four values is not standard, even where its workload text could be written.
        run.standard = document_standard && size[0] == standard.width && size[1] == standard.height &&
                       size[2] == standard.samples_per_pixel && size[3] == standard.max_depth;
        file.runs.push_back(std::move(run));
    }
    return file;
}

} // namespace

ResultsFileArgument parse_results_file_argument(const std::string& argument)
{
    // Splits at the last equals sign, so a=b.json=Desk means the file a=b.json with the label
    // Desk. A path that contains an equals sign and has no label needs one more at its end; the
    // empty label then counts as none.
    const std::size_t equals = argument.rfind('=');
    if (equals == std::string::npos) {
        return {argument, {}};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

ResultsFile read_results_text(const std::string& text, const ResultsFileArgument& argument,
                              const BenchmarkConfig& standard)
{
    ResultsFile file;
    // A log that holds the runner's output after other lines (a container's
    // log, a batch job's output file) mixes in its progress lines from
    // standard error, which come first: the output starts on a line of its own.
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && text[start] != '{' && text[start] != '[') {
        // With "step 1" on the first line and the brace on the second, the line break is at 6 and
        // start becomes 7. If no line begins with a brace, start stays put and the parser reports
        // the text as it is.
        if (const std::size_t line = text.find("\n{"); line != std::string::npos) {
            start = line + 1;
        }
    }
    // Blank text has no first character; starting at 0 keeps substr in range and lets the parser
    // refuse it.
    if (start == std::string::npos) {
        start = 0;
    }
    const std::string_view rest = std::string_view(text).substr(start);
    const FirstValue first = first_value(rest);
    if (first.too_deep) {
        file.problem = "it nests deeper than " + std::to_string(max_depth) + " levels, which no results file does";
        return file;
    }
    // An incomplete value is passed on whole, so that the parser can say where it breaks.
    const std::string_view value_text = first.end == std::string_view::npos ? rest : rest.substr(0, first.end);
    json document;
    try {
        document = json::parse(value_text);
    } catch (const json::parse_error& e) {
        // The parser counts bytes from the start of the value, so start is added to give the
        // position in the whole text.
        file.problem = "it is not JSON (at byte " + std::to_string(start + e.byte) + ")";
        return file;
    } catch (const std::exception&) {
        // Some failures are not parse errors, for example a number too large for a double, and
        // carry no byte position.
        file.problem = "it is not JSON";
        return file;
    }
    if (!document.is_object()) {
        file.problem = "it holds neither a runner's JSON output nor a history";
        return file;
    }
    try {
        const auto machine = document.find(results_key::machine);
        // A stability test's report has a machine object too, so it is told apart by its start
        // date before the runs are read.
        if (machine != document.end() && machine->is_object()) {
            if (document.contains(results_key::start_date)) {
                file.problem = "it is a stability test's report, which holds no score";
                return file;
            }
            // A file is compared whole or not at all: none of its runs when one is wrong.
            ResultsFile runner = from_runner_json(document, argument, standard);
            if (!runner.problem.empty()) {
                runner.runs.clear();
            }
            return runner;
        }
        // The history's own reader, with its rules for every member.
        std::istringstream in{std::string(value_text)};
        const std::optional<std::vector<HistoryEntry>> entries = read_history_json(in);
        if (!entries) {
            file.problem = document.contains(results_key::runs)
                               ? "it holds no history that can be read: a run that is not an object, or a member of "
                                 "the wrong type"
                               : "it holds neither a runner's JSON output nor a history";
            return file;
        }
        return from_history(*entries, argument, standard);
    } catch (const std::exception& e) {
        file.problem = std::string("it cannot be read: ") + e.what();
        return file;
    }
}

ResultsFile read_results_file(const ResultsFileArgument& argument, const BenchmarkConfig& standard)
{
    ResultsFile result;
    const file_system::RegularFile file = file_system::open_regular_file(argument.file);
    if (!file.stream) {
        result.problem = file.reason;
        return result;
    }
    // Checking the size first also bounds the reserve below.
    if (file.size > max_results_file_bytes) {
        result.problem = "it holds " + std::to_string(file.size) + " bytes, more than the " +
                         std::to_string(max_results_file_bytes >> 20) + " MiB that a results file may";
        return result;
    }
    // Read to the end, never past the limit: the file may have grown since it was opened.
    std::string text;
    text.reserve(static_cast<std::size_t>(file.size));
    char buffer[1 << 16];
    for (;;) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.stream.get());
        text.append(buffer, read);
        // Checked after each block, so the text exceeds the limit by at most one buffer, 65536
        // bytes, before reading stops.
        if (text.size() > max_results_file_bytes) {
            result.problem = "it grew beyond the " + std::to_string(max_results_file_bytes >> 20) +
                             " MiB that a results file may while it was read";
            return result;
        }
        // A short read means either the end of the file or an error; ferror after the loop tells
        // which.
        if (read < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(file.stream.get())) {
        result.problem = std::strerror(errno);
        return result;
    }
    // Caught here, because the parser would call an empty file invalid JSON, which says less.
    if (text.empty()) {
        result.problem = "it is empty";
        return result;
    }
    return read_results_text(text, argument, standard);
}

} // namespace tessaron
