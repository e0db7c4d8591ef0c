#include "ui/history_panel.h"

#include <cfloat>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "history/shown_text.h"
#include "ui/panels.h"
#include "ui/theme.h"

namespace tessaron {

namespace {

bool is_single(const HistoryEntry& entry) { return entry.type == "single"; }

// Removes spaces at the end; tabs and other characters stay.
std::string without_trailing_blanks(std::string text)
{
    // For "CPU  " the last other character is at index 2, so erasing starts at 3. When the text is
    // empty or all spaces, the search returns npos, and adding 1 wraps to 0, which erases
    // everything.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The current window holds the pointer, and within it the rectangle does.
bool hovering(ImVec2 min, ImVec2 max)
{
    // The clip test is off because inside a table the clip rectangle covers the current column,
    // while a row spans them all. The window test then keeps rows scrolled out of view from
    // answering to a pointer outside the table.
    return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(min, max, false);
}

} // namespace

std::string run_kind(const HistoryEntry& entry) { return is_single(entry) ? "Single-core" : "Multi-core"; }

std::string readable_date(const HistoryEntry& entry)
{
    std::string date = entry.date;
    if (date.size() > 10 && date[10] == 'T')
        date[10] = ' ';
    return shown_text(date);
}

std::string history_row_tooltip(const HistoryEntry& entry)
{
    char time[64];
    std::snprintf(time, sizeof time, "%.2f s", entry.time_seconds);
    return "Date: " + readable_date(entry) + "\nProcessor: " + shown_text(without_trailing_blanks(entry.cpu)) +
           "\nType: " + run_kind(entry) + "\nScore: " + std::to_string(entry.score) + "\nTime: " + time +
           "\nThreads: " + std::to_string(entry.threads);
}

void draw_history_table(AppState& state)
{
    section_header("RESULTS HISTORY", accent_orange);
    ImGui::Spacing();

    // A change that could not be saved stays on screen and is saved with the
    // next one; say why until then.
    if (!state.history.last_error().empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, wrong_red);
        ImGui::TextWrapped("Not saved yet: %s", state.history.last_error().c_str());
        ImGui::PopStyleColor();
    }

    // Until the next start: the runs of a file kept aside are out of sight.
    for (const KeptAside& kept : state.history.kept_aside()) {
        ImGui::PushStyleColor(ImGuiCol_Text, accent_orange);
        ImGui::TextWrapped("%s", describe_kept_aside(kept, false).c_str());
        ImGui::PopStyleColor();
    }
    // Held by another program for now: neither empty nor damaged.
    if (state.history.file_in_use()) {
        ImGui::PushStyleColor(ImGuiCol_Text, accent_orange);
        ImGui::TextWrapped("%s; its runs show once it can be read", state.history.load_problem().c_str());
        ImGui::PopStyleColor();
    }

    const std::vector<HistoryEntry>& entries = state.history.entries();
    if (entries.empty()) {
        if (!state.history.file_in_use())
            ImGui::TextColored(dim_grey, "No results yet");
        return;
    }

    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("##history", 5, flags, ImVec2(0.0f, 200.0f), 0.0f))
        return;
    ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 30.0f);
    ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, 50.0f);
    ImGui::TableSetupColumn("Score", ImGuiTableColumnFlags_WidthFixed, 60.0f);
    ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthFixed, 60.0f);
    ImGui::TableSetupColumn("Date", ImGuiTableColumnFlags_WidthStretch, 0.0f);
    ImGui::TableHeadersRow();

    // A press only notes the row: the list must not change while it is drawn.
    int delete_index = -1;
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        const HistoryEntry& entry = entries[static_cast<std::size_t>(i)];
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const float row_top = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().CellPadding.y;
        ImGui::Text("%d", i + 1);
        ImGui::TableSetColumnIndex(1);
        if (is_single(entry))
            ImGui::TextColored(accent_teal, "SC");
        else
            ImGui::TextColored(accent_orange, "MC");
        ImGui::TableSetColumnIndex(2);
        ImGui::Text("%d", entry.score);
        ImGui::TableSetColumnIndex(3);
        ImGui::Text("%.1fs", entry.time_seconds);
        ImGui::TableSetColumnIndex(4);
        // At the column widths of a 96-DPI screen the date fills its cell and
        // would push the delete button out of sight: then the date is cut
        // short and the button stands at the cell's right edge, so every row
        // keeps a visible, clickable "X".
        const std::string day = shown_text(entry.date.substr(0, 10));
        const float button_w = ImGui::CalcTextSize("X").x + ImGui::GetStyle().FramePadding.x * 2.0f;
        const float cell_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        const float date_right = cell_right - button_w - ImGui::GetStyle().ItemSpacing.x;
        const bool crowded = ImGui::GetCursorScreenPos().x + ImGui::CalcTextSize(day.c_str()).x > date_right;
        if (crowded)
            ImGui::PushClipRect(ImVec2(-FLT_MAX, -FLT_MAX), ImVec2(date_right, FLT_MAX), true);
        ImGui::Text("%s", day.c_str());
        if (crowded)
            ImGui::PopClipRect();
        ImGui::SameLine();
        if (crowded)
            ImGui::SetCursorScreenPos(ImVec2(cell_right - button_w, ImGui::GetCursorScreenPos().y));
        char label[32];
        std::snprintf(label, sizeof label, "X##del%d", i);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.4f, 0.1f, 0.1f, 1.0f));
        if (ImGui::SmallButton(label))
            delete_index = i;
        ImGui::PopStyleColor(1);

        // The columns are too narrow for the whole run: the row tells it on hover.
        const float row_bottom = ImGui::GetItemRectMax().y + ImGui::GetStyle().CellPadding.y;
        const ImVec2 window = ImGui::GetWindowPos();
        if (hovering(ImVec2(window.x, row_top), ImVec2(window.x + ImGui::GetWindowWidth(), row_bottom)))
            ImGui::SetTooltip("%s", history_row_tooltip(entry).c_str());
    }
    ImGui::EndTable();

    if (delete_index >= 0)
        state.history.remove_at(delete_index);
}

} // namespace tessaron
