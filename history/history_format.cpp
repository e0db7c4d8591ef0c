#include "history/history_format.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace tessaron {
namespace {

using json = nlohmann::json;

// A member value of a run as the parser reported it, converted only once the
// run object is complete: with duplicate keys the last one counts.
struct RawValue {
    // Missing and other must stay apart: a missing member leaves the entry's default, while other
    // (null, binary, an object or an array) makes the run invalid.
    enum class Kind { missing, string, integer, unsigned_integer, floating, boolean, other };
    Kind kind = Kind::missing;
    std::string text;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double floating = 0.0;
    bool boolean = false;
};

RawValue raw_of(RawValue::Kind kind)
{
    RawValue raw;
    raw.kind = kind;
    return raw;
}

// The position of a name here is its index in run_, and finish_run uses those indexes as literals,
// so a changed order or a new name must be matched there.
constexpr std::array<std::string_view, 9> run_keys = {
    "date", "cpu", "type", "score", "time_seconds", "threads", "resolution_w", "resolution_h", "samples",
};

int run_key_index(std::string_view key)
{
    for (std::size_t i = 0; i < run_keys.size(); ++i)
        if (run_keys[i] == key)
            return static_cast<int>(i);
    return -1;
}

// Out-of-range numbers saturate rather than wrap.
std::int32_t clamp_to_int32(double value)
{
    // A double holds both limits exactly, so no rounding shifts the comparisons: 3e9 gives
    // 2147483647 and -2.7 gives -2.
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // The negated comparison also catches NaN, which compares false with everything and so ends at
    // the low limit; casting NaN or an out-of-range double would be undefined.
    if (!(value > low))
        return std::numeric_limits<std::int32_t>::min();
    if (!(value < high))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value); // drops the fraction toward zero
}

// Like the two readers below, false means a wrong type only; a missing member succeeds and leaves
// field as the caller initialised it.
bool read_text(const RawValue& raw, std::string& field)
{
    if (raw.kind == RawValue::Kind::missing)
        return true;
    if (raw.kind != RawValue::Kind::string)
        return false;
    field = raw.text;
    return true;
}

bool read_integer(const RawValue& raw, std::int32_t& field)
{
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    switch (raw.kind) {
    case RawValue::Kind::missing:
        return true;
    case RawValue::Kind::integer:
        field = raw.integer < low ? low : raw.integer > high ? high : static_cast<std::int32_t>(raw.integer);
        return true;
    case RawValue::Kind::unsigned_integer:
        field = raw.unsigned_integer > static_cast<std::uint64_t>(high)
                    ? high
                    : static_cast<std::int32_t>(raw.unsigned_integer);
        return true;
    case RawValue::Kind::floating:
        field = clamp_to_int32(raw.floating);
        return true;
    case RawValue::Kind::boolean:
        field = raw.boolean ? 1 : 0;
        return true;
    default:
        return false;
    }
}

bool read_seconds(const RawValue& raw, double& field)
{
    switch (raw.kind) {
    case RawValue::Kind::missing:
        return true;
    case RawValue::Kind::integer:
        field = static_cast<double>(raw.integer);
        return true;
    case RawValue::Kind::unsigned_integer:
        field = static_cast<double>(raw.unsigned_integer);
        return true;
    case RawValue::Kind::floating:
        field = raw.floating;
        return true;
    default:
        return false;
    }
}

// Walks the parser's events without building a document: memory stays in
// proportion to the runs, and nesting depth costs one counter, not the stack.
// Depth 0 is the top-level value, 1 the members of the top-level object,
// 2 the elements of "runs", 3 the members of one run.
class HistoryReader {
public:
    bool null() { return scalar(raw_of(RawValue::Kind::other)); }
    bool boolean(bool value)
    {
        RawValue raw = raw_of(RawValue::Kind::boolean);
        raw.boolean = value;
        return scalar(std::move(raw));
    }
    bool number_integer(json::number_integer_t value)
    {
        RawValue raw = raw_of(RawValue::Kind::integer);
        raw.integer = value;
        return scalar(std::move(raw));
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        RawValue raw = raw_of(RawValue::Kind::unsigned_integer);
        raw.unsigned_integer = value;
        return scalar(std::move(raw));
    }
    bool number_float(json::number_float_t value, const std::string&)
    {
        RawValue raw = raw_of(RawValue::Kind::floating);
        raw.floating = value;
        return scalar(std::move(raw));
    }
    bool string(std::string& value)
    {
        RawValue raw = raw_of(RawValue::Kind::string);
        raw.text = std::move(value);
        return scalar(std::move(raw));
    }
    bool binary(json::binary_t&) { return scalar(raw_of(RawValue::Kind::other)); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name)
    {
        // Depth alone does not tell where a key belongs: in {"x": [{"cpu": 1}]} the key cpu also
        // arrives at depth 3, but inside a skipped value.
        if (skipping())
            return true;
        if (depth_ == 1)
            top_key_is_runs_ = name == "runs";
        else if (depth_ == 3)
            run_key_ = run_key_index(name);
        return true;
    }

    // Returning false ends the parse, so read_runs gives no value.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // The runs read so far of the last "runs" array, whole and of the right types.
    std::size_t complete_runs() const { return runs_.size(); }

    // The runs of the last "runs" array, once the parse has succeeded.
    std::optional<std::vector<HistoryEntry>> result()
    {
        if (!has_runs_ || runs_invalid_)
            return std::nullopt;
        return std::move(runs_);
    }

private:
    bool skipping() const { return skip_from_ >= 0; }

    // Called before depth_ is raised, so skip_from_ is the depth to which close must return for
    // the skip to end. For an array inside a run, skip_from_ is 3, depth_ goes to 4 and the
    // closing bracket brings it back to 3.
    void skip_nested() { skip_from_ = depth_; }

    // A later "runs" member replaces an earlier one, as it would in a document.
    void restart_runs(bool is_array)
    {
        // A value that is not an array clears has_runs_ as well, so {"runs": [], "runs": 5} ends
        // as no history.
        has_runs_ = is_array;
        runs_invalid_ = false;
        runs_.clear();
    }

    bool scalar(RawValue raw)
    {
        if (skipping())
            return true;
        if (depth_ == 1 && top_key_is_runs_)
            restart_runs(false);
        else if (depth_ == 2)
            runs_invalid_ = true; // a run that is not an object
        else if (depth_ == 3 && run_key_ >= 0)
            run_[static_cast<std::size_t>(run_key_)] = std::move(raw);
        return true;
    }

    bool open(bool is_object)
    {
        if (!skipping()) {
            if (depth_ == 0) {
                if (!is_object)
                    skip_nested();
            } else if (depth_ == 1) {
                if (top_key_is_runs_)
                    restart_runs(!is_object);
                if (!top_key_is_runs_ || is_object)
                    skip_nested();
            } else if (depth_ == 2) {
                // Cleared for each run, or a member absent from this one would take the value of
                // the run before.
                if (is_object)
                    run_ = {};
                else {
                    runs_invalid_ = true;
                    skip_nested();
                }
            } else {
                // A known member holding an object or array is marked, so that finish_run rejects
                // the run; an unknown one is passed over and does no harm.
                if (run_key_ >= 0)
                    run_[static_cast<std::size_t>(run_key_)] = raw_of(RawValue::Kind::other);
                skip_nested();
            }
        }
        ++depth_;
        return true;
    }

    bool close()
    {
        --depth_;
        // Returns before the test for depth 2: an array among the runs also closes at that depth
        // and must not be taken for a finished run.
        if (skipping()) {
            if (depth_ == skip_from_)
                skip_from_ = -1;
            return true;
        }
        if (depth_ == 2)
            finish_run();
        return true;
    }

    void finish_run()
    {
        HistoryEntry entry;
        const bool ok = read_text(run_[0], entry.date) && read_text(run_[1], entry.cpu) &&
                        read_text(run_[2], entry.type) && read_integer(run_[3], entry.score) &&
                        read_seconds(run_[4], entry.time_seconds) && read_integer(run_[5], entry.threads) &&
                        read_integer(run_[6], entry.resolution_w) && read_integer(run_[7], entry.resolution_h) &&
                        read_integer(run_[8], entry.samples);
        // The first member of a wrong type ends the chain above; the run is then left out and
        // result gives no value, unless a later "runs" member starts over.
        if (ok)
            runs_.push_back(std::move(entry));
        else
            runs_invalid_ = true;
    }

    std::int64_t depth_ = 0;
    // -1 when nothing is skipped; 0 is a real depth, used for a top-level array.
    std::int64_t skip_from_ = -1;
    bool top_key_is_runs_ = false;
    int run_key_ = -1;
    std::array<RawValue, run_keys.size()> run_;
    bool has_runs_ = false;
    bool runs_invalid_ = false;
    std::vector<HistoryEntry> runs_;
};

template <typename Input>
HistoryText read_runs(Input& in)
{
    HistoryText text;
    HistoryReader reader;
    try {
        // Not strict: text after the first complete value is ignored.
        if (json::sax_parse(in, &reader, json::input_format_t::json, false, false))
            text.runs = reader.result();
    } catch (const std::exception&) {
        text.runs.reset();
    }
    if (!text.runs)
        text.complete_runs = reader.complete_runs();
    else
        text.complete_runs = text.runs->size();
    return text;
}

} // namespace

std::optional<std::vector<HistoryEntry>> read_history_json(std::istream& in) { return read_runs(in).runs; }

std::optional<std::vector<HistoryEntry>> read_history_json(std::FILE* in) { return read_runs(in).runs; }

HistoryText read_history_text(std::FILE* in) { return read_runs(in); }

std::string write_history_json(const std::vector<HistoryEntry>& entries)
{
    json document;
    // Set even without entries: an empty list is then written as an empty array, which
    // read_history_json accepts, whereas a null or absent "runs" would be refused.
    document["runs"] = json::array();
    for (const HistoryEntry& entry : entries) {
        json run;
        run["date"] = entry.date;
        run["cpu"] = entry.cpu;
        run["type"] = entry.type;
        run["score"] = entry.score;
        // JSON has no infinity; a time read as an overflowing number would
        // otherwise come out as null, which no later load accepts.
        run["time_seconds"] = std::isfinite(entry.time_seconds) ? entry.time_seconds : 0.0;
        run["threads"] = entry.threads;
        run["resolution_w"] = entry.resolution_w;
        run["resolution_h"] = entry.resolution_h;
        run["samples"] = entry.samples;
        document["runs"].push_back(std::move(run));
    }
    // Invalid UTF-8 in a text becomes U+FFFD instead of an error that would
    // leave the run unsaved.
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

} // namespace tessaron
