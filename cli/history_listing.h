#pragma once

// The stored runs as the runner lists them (--history).

#include <filesystem>
#include <ostream>
#include <vector>

#include "history/result_history.h"

namespace tessaron {

// The stored runs as a table, newest first, or a line saying there are none;
// then the files kept aside beside the history, whose runs are not shown.
void print_history(std::ostream& out, const ResultHistory& history,
                   const std::vector<std::filesystem::path>& kept_aside = {});

// {"path": "...", "runs": [...]}: the file's path and its runs as stored,
// oldest first, with the members of the file.
void print_history_json(std::ostream& out, const ResultHistory& history);

} // namespace tessaron
