#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessaron {

// One line of CSV as RFC 4180 has it, for spreadsheets and scripts: fields
// separated by commas, a field that holds a comma, a quote or a line end
// quoted with its quotes doubled, the line ended by CR LF.
std::string csv_line(const std::vector<std::string>& fields);

// A figure with its decimals, or an empty field where it is not known.
std::string optional_field(const std::optional<double>& value, int decimals);

// "true", "false", or an empty field where it is not known.
std::string optional_flag(const std::optional<bool>& flag);

} // namespace tessaron
