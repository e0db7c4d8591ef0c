#pragma once

#include <string>

#include "history/result_history.h"

namespace tessaron {

// The texts of the results history table, drawn by draw_history_table
// (panels.h, history_panel.cpp), which the score chart shares.

// "Single-core" for an entry of type "single", "Multi-core" for any other,
// as the table's "SC" and "MC" have it.
std::string run_kind(const HistoryEntry& entry);

// The entry's date as "2026-12-15 23:50:21".
std::string readable_date(const HistoryEntry& entry);

// What a row's tooltip says: everything the narrow table leaves out, one
// line each, in the order date, processor, type, score, time, threads.
std::string history_row_tooltip(const HistoryEntry& entry);

} // namespace tessaron
