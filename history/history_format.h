#pragma once

// The text of history.json: what the store writes and how it reads it back.

#include "history/result_history.h"

#include <cstdio>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tessaron {

// The runs of the first JSON value in the stream; whatever follows it is not
// looked at. No value when the text is no history: not JSON, a run that is not
// an object, a member of the wrong type, or no "runs" array at all (a file
// that would be lost if it were written over).
std::optional<std::vector<HistoryEntry>> read_history_json(std::istream& in);
std::optional<std::vector<HistoryEntry>> read_history_json(std::FILE* in);

// The same, and for a text that is no history, how many of its runs were
// complete and readable before the damage: what a truncated file or a stray
// byte hides.
struct HistoryText {
    std::optional<std::vector<HistoryEntry>> runs;
    std::size_t complete_runs = 0;
};
HistoryText read_history_text(std::FILE* in);

// Pretty-printed with an indent of two, members in key order, no final line end.
std::string write_history_json(const std::vector<HistoryEntry>& entries);

} // namespace tessaron
