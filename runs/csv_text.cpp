/*
 * Builds CSV text: each field is quoted on its own merits, then joined into a line.
 */
#include "runs/csv_text.h"

#include "bench/benchmark_result.h"

namespace tessaron {
namespace {

std::string csv_field(const std::string& text)
{
    // Text with none of these four goes out unchanged; a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

} // namespace

std::string csv_line(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i > 0 ? "," : "") + csv_field(fields[i]);
    }
    return line + "\r\n";
}

std::string optional_field(const std::optional<double>& value, int decimals)
{
    return value ? fixed(*value, decimals) : std::string();
}

// Absence is tested first, so *flag is read only when it holds a value.
std::string optional_flag(const std::optional<bool>& flag) { return !flag ? "" : *flag ? "true" : "false"; }

} // namespace tessaron
