// libFuzzer target for the history loader (built and run by tools/fuzz-history.sh).
// Besides not crashing, the loader must agree with a straightforward reading
// through a parsed document with key look-ups, and whatever it loads must
// come back unchanged from the writer.

#include "history/history_format.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace {

using json = nlohmann::json;
using tessaron::HistoryEntry;

// Clamps a JSON number or boolean into 32 bits: 1e12 gives 2147483647, -7.9 gives -7, true gives
// 1. A string, null, array or object returns false and leaves the field untouched.
bool read_integer(const json& value, std::int32_t& field)
{
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // Unsigned is asked before signed because is_number_integer also holds for unsigned values.
    // Read as a signed 64-bit number, 18446744073709551615 would turn into -1 instead of clamping
    // to the upper limit.
    if (value.is_boolean())
        field = value.get<bool>() ? 1 : 0;
    else if (value.is_number_unsigned())
        field = value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)
                    ? high
                    : static_cast<std::int32_t>(value.get<std::uint64_t>());
    else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        field = v < low ? low : v > high ? high : static_cast<std::int32_t>(v);
    } else if (value.is_number_float()) {
        const double v = value.get<double>();
        // The limits are compared first because casting a double outside the range of int32 is
        // undefined behaviour. What remains is cut toward zero, so -0.5 becomes 0.
        field = v <= low ? low : v >= high ? high : static_cast<std::int32_t>(v);
    } else
        return false;
    return true;
}

std::optional<std::vector<HistoryEntry>> reference_load(const std::string& text)
{
    // Reading with >> takes one JSON value and leaves the rest of the stream alone, so trailing
    // text is accepted here as it must be by the loader. A parse of the whole string would reject
    // it.
    std::istringstream in(text);
    json document;
    try {
        in >> document;
    } catch (const json::exception&) {
        return std::nullopt;
    }
    if (!document.is_object() || !document.contains("runs") || !document["runs"].is_array())
        return std::nullopt;
    std::vector<HistoryEntry> entries;
    for (const json& run : document["runs"]) {
        if (!run.is_object())
            return std::nullopt;
        HistoryEntry entry;
        // An absent key keeps the default of HistoryEntry, while a present key of the wrong type
        // rejects the whole document, not just this run.
        for (auto [key, field] : {std::pair{"date", &entry.date}, {"cpu", &entry.cpu}, {"type", &entry.type}}) {
            if (const auto it = run.find(key); it != run.end()) {
                if (!it->is_string())
                    return std::nullopt;
                *field = it->get<std::string>();
            }
        }
        for (auto [key, field] : {std::pair{"score", &entry.score},
                                  {"threads", &entry.threads},
                                  {"resolution_w", &entry.resolution_w},
                                  {"resolution_h", &entry.resolution_h},
                                  {"samples", &entry.samples}}) {
            if (const auto it = run.find(key); it != run.end() && !read_integer(*it, *field))
                return std::nullopt;
        }
        // Unlike the integer fields, the time takes no boolean: is_number is false for true and
        // false, so such a document is rejected.
        if (const auto it = run.find("time_seconds"); it != run.end()) {
            if (!it->is_number())
                return std::nullopt;
            entry.time_seconds = it->get<double>();
        }
        entries.push_back(entry);
    }
    return entries;
}

// Times are compared exactly, with no tolerance, since a save has to give back the same double.
// Order counts too.
bool same(const std::vector<HistoryEntry>& a, const std::vector<HistoryEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const HistoryEntry& x = a[i];
        const HistoryEntry& y = b[i];
        if (x.date != y.date || x.cpu != y.cpu || x.type != y.type || x.score != y.score ||
            x.time_seconds != y.time_seconds || x.threads != y.threads || x.resolution_w != y.resolution_w ||
            x.resolution_h != y.resolution_h || x.samples != y.samples)
            return false;
    }
    return true;
}

// Aborting makes libFuzzer report the input as a crash and keep it; a plain return would let the
// run go on unnoticed.
void fail(const char* what)
{
    std::fprintf(stderr, "history loader: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built with its size because the input has no terminator and may hold zero bytes.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const auto loaded = tessaron::read_history_json(in);

    const auto expected = reference_load(text);
    if (loaded.has_value() != expected.has_value())
        fail("accepts what the document reading rejects, or the other way round");
    if (loaded && !same(*loaded, *expected))
        fail("reads other values than the document reading");

    // Only accepted input gets here. The writer's text goes through the loader again and must give
    // equal entries, so values the loader clamped have to be stable after one pass.
    if (loaded) {
        std::istringstream written(tessaron::write_history_json(*loaded));
        const auto reloaded = tessaron::read_history_json(written);
        if (!reloaded || !same(*loaded, *reloaded))
            fail("what it loaded does not survive a save");
    }
    return 0;
}
