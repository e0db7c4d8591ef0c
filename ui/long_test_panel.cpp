/*
 * Offers the longer tests through one set of controls, driven by a table with a row for each kind:
 * its texts, its modes and lengths, and the functions that start it, tell whether it has something
 * to show and draw its findings. The controls pick a row by the kind chosen in state.long_test,
 * while the findings come from the first row whose test has something to show, so the two can
 * differ. Cancelling reaches past the table to the series, the profile and the engine.
 */
#include "ui/long_test_panel.h"

#include <algorithm>
#include <iterator>

#include "ui/endurance_panel.h"
#include "ui/panels.h"
#include "ui/profile_panel.h"
#include "ui/render_preview.h"
#include "ui/stability_panel.h"
#include "ui/theme.h"

namespace tessaron {
namespace {

// The rows must stand in the order of LongTestKind's values, because draw_long_test_controls uses
// the kind as an index here. Their order also decides which findings win when more than one row
// has some.
constexpr LongTestKindRow kinds[] = {
    {LongTestKind::stability, "Stability test", "  Stability Test  ",
     "Renders the image again and again and checks every tile as it is\n"
     "rendered, each worker bound to one logical processor, so that a\n"
     "wrong tile names the processor that computed it. Nothing is\n"
     "recorded as a score; the log goes beside history.json.",
     stability_mode_names, stability_duration_names, start_stability_test,
     [](const AppState& state) { return state.engine.stability_run(); }, draw_stability_findings, preview_share},
    {LongTestKind::endurance, "Endurance series", "  Endurance Series  ",
     "Renders the standard image pass after pass for the length chosen,\n"
     "its course drawn as it goes: whether the machine keeps its pace\n"
     "once it is warm. The median pass is recorded as the score, every\n"
     "pass goes as CSV beside history.json.",
     series_mode_names, series_length_names, start_endurance_series,
     [](const AppState& state) { return state.endurance.series.has_value(); }, draw_series_course,
     preview_share_with_course},
    {LongTestKind::profile, "Processor profile", "  Processor Profile  ",
     "Renders the profile's image at 1, 2, 4, ... threads up to all of\n"
     "them, each worker bound to its processor, one per core first (all\n"
     "threads unbound, as the multi-core run): how the multi-core score\n"
     "is built, the gain of SMT and each kind of core's scores. Every\n"
     "image is verified; nothing is recorded, the steps go as CSV beside\n"
     "history.json.",
     profile_mode_names, profile_length_names, start_profile,
     [](const AppState& state) { return state.profile.profile.has_value(); }, draw_profile_findings,
     preview_share_with_course},
};

static_assert(std::size(kinds) == long_test_kind_count, "a row for every kind");

// A combo of a list of names; the index stays within it.
void choose(const char* id, int& index, std::span<const char* const> names, float width)
{
    // Written back to the caller's index, so a stored choice is put right too: in a list of three,
    // 5 becomes 2. The list must not be empty.
    index = std::clamp(index, 0, static_cast<int>(names.size()) - 1);
    ImGui::SetNextItemWidth(width);
    ImGui::Combo(id, &index, names.data(), static_cast<int>(names.size()));
}

// Cancels whatever runs: a series or a profile stops after no other pass, a
// run-both sequence after no multi-core run.
void cancel_runs(AppState& state)
{
    // The series and the profile are told first, so that neither starts another pass once the
    // engine has stopped.
    if (endurance_series_going(state))
        state.endurance.series->cancel(state.engine);
    if (profile_going(state))
        state.profile.profile->cancel(state.engine);
    state.engine.cancel();
    state.run_both_active = false;
}

} // namespace

std::span<const LongTestKindRow> long_test_kinds() { return kinds; }

const LongTestKindRow* shown_long_test(const AppState& state)
{
    // A stability run in the engine comes before a series, and a series before a profile.
    for (const LongTestKindRow& row : kinds) {
        if (row.shown(state))
            return &row;
    }
    return nullptr;
}

void draw_long_test_findings(AppState& state)
{
    if (const LongTestKindRow* row = shown_long_test(state))
        row->draw_findings(state);
}

const char* cancel_label(const AppState& state)
{
    // The request alone is not enough: the text changes only while a run is also still going. Dear
    // ImGui takes the button's identity from "###cancel", so it stays the same button when its
    // text changes.
    return state.engine.cancel_requested.load() && state.engine.running.load()
               ? "  finishing the tiles in progress  ###cancel"
               : "  Cancel  ###cancel";
}

bool draw_long_test_controls(AppState& state, bool running, bool disabled)
{
    ImGui::Spacing();
    ImGui::BeginDisabled(disabled);
    const float w = ImGui::GetContentRegionAvail().x;
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const char* names[std::size(kinds)];
    for (std::size_t i = 0; i < std::size(kinds); ++i)
        names[i] = kinds[i].name;
    // The enum's value serves as the combo's index; the row picked in this frame already decides
    // the two lists below.
    int kind = static_cast<int>(state.long_test.kind);
    choose("##kind", kind, names, w);
    state.long_test.kind = kinds[kind].kind;
    const LongTestKindRow& row = kinds[kind];
    // The two widths and the gap fill the row: with 408 and a gap of 8 they are 220 and 180.
    choose("##mode", state.long_test.mode_of(row.kind), row.modes, (w - gap) * 0.55f);
    ImGui::SameLine();
    choose("##length", state.long_test.length_of(row.kind), row.lengths, (w - gap) * 0.45f);
    ImGui::EndDisabled();
    // The cancel button stands outside the disabled block above, so it can be pressed while the
    // choices are locked.
    if (running) {
        // Once pressed, until the tiles in progress are done: a tile of a
        // slow machine can take a while.
        ImGui::BeginDisabled(state.engine.cancel_requested.load());
        if (ImGui::Button(cancel_label(state), ImVec2(w, 30.0f)))
            cancel_runs(state);
        ImGui::EndDisabled();
        return false;
    }
    ImGui::BeginDisabled(disabled);
    // The teal of the start buttons, darkened: a test, not a single run.
    ImGui::PushStyleColor(ImGuiCol_Button, long_test_button);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.1f, 0.4f, 0.36f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.1f, 0.5f, 0.44f, 1.0f));
    // The test starts only on a press, and a start that is refused returns false as if nothing was
    // pressed.
    const bool started = ImGui::Button(row.button, ImVec2(w, 30.0f)) && row.start(state);
    ImGui::PopStyleColor(3);
    // Asks about the item drawn last, so it has to follow the button. The flag lets the tooltip
    // explain the test while its button is disabled.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", row.tooltip);
    ImGui::EndDisabled();
    return started;
}

} // namespace tessaron
