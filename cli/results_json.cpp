/*
 * Turns a run's results into JSON values, and reads some of those values back out of a parsed
 * document. The writers put null where there is nothing to tell, so the key stays in place. The
 * readers check presence and type before they convert, and answer none instead of throwing when
 * something else stands there. No state is shared, so the functions may be called in any order.
 */
#include "cli/results_json.h"

#include <cmath>

namespace tessaron {

// Presence alone decides: a stored 0.0 is written as 0.0, not as null.
nlohmann::json optional_number(const std::optional<double>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json verified_value(const ImageCheck& check)
{
    // Unknown has to be caught first, because the comparison below would turn it into false, which
    // stands for a wrong image.
    if (check.outcome == Verification::unknown) {
        return nullptr;
    }
    return check.outcome == Verification::verified;
}

std::optional<bool> read_verified(const nlohmann::json& value)
{
    return value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
}

nlohmann::json kind_share_value(const std::optional<KindShare>& share)
{
    if (!share) {
        return nullptr;
    }
    return {{results_key::performance_tiles, share->performance},
            {results_key::efficiency_tiles, share->efficiency},
            {results_key::other_tiles, share->other},
            {results_key::description, describe_kind_share(*share)}};
}

nlohmann::json thread_limit_value(const std::string& limit)
{
    return limit.empty() ? nlohmann::json(nullptr) : nlohmann::json(limit);
}

std::optional<std::string> read_thread_limit(const nlohmann::json& machine)
{
    // find gives end() for a value that is no object too, so a malformed machine also ends in
    // nullopt here.
    const auto it = machine.find(results_key::thread_limit);
    if (it == machine.end()) {
        return std::nullopt;
    }
    // A null was written for an empty limit, so it is an answer, "none", while a missing key or
    // another type gives nullopt.
    if (it->is_null()) {
        return "none";
    }
    return it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

nlohmann::json energy_value(const PassEnergyResult& energy)
{
    // energy_unavailable_value asks the same variant for its other alternative, so a result with
    // figures gives an object here and null there.
    const auto* figures = std::get_if<PassEnergy>(&energy);
    if (figures == nullptr) {
        return nullptr;
    }
    return {
        {results_key::joules, figures->joules},
        {results_key::average_watts, figures->average_watts},
        {results_key::points_per_watt, figures->points_per_watt},
        {results_key::domain, std::string(domain_text(figures->domain))},
        {results_key::source, figures->source},
    };
}

nlohmann::json energy_unavailable_value(const PassEnergyResult& energy)
{
    const auto* none = std::get_if<EnergyUnavailable>(&energy);
    return none != nullptr ? nlohmann::json(none->reason) : nlohmann::json(nullptr);
}

std::optional<double> read_points_per_watt(const nlohmann::json& run)
{
    const auto energy = run.find(results_key::energy);
    if (energy == run.end() || !energy->is_object()) {
        return std::nullopt;
    }
    const auto figure = energy->find(results_key::points_per_watt);
    if (figure == energy->end() || !figure->is_number()) {
        return std::nullopt;
    }
    // Integers pass is_number as well: 12 is read as 12.0, while 0 and -3 give none.
    const double value = figure->get<double>();
    return std::isfinite(value) && value > 0.0 ? std::optional<double>(value) : std::nullopt;
}

namespace {

nlohmann::json text_or_null(const std::string& text)
{
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

} // namespace

// Each empty text becomes null, but empty reasons and notes stay empty arrays. The test on
// disturbed asks whether it was decided, so a decided false is written as false and only an
// undecided one as null.
nlohmann::json conditions_value(const PassConditions& conditions)
{
    return {
        {results_key::cpu_share, optional_number(conditions.cpu_share)},
        {results_key::cpu_share_unknown, text_or_null(conditions.cpu_share_unknown)},
        {results_key::others_share, optional_number(conditions.others_share)},
        {results_key::others_share_unknown, text_or_null(conditions.others_share_unknown)},
        {results_key::steal_share, optional_number(conditions.steal_share)},
        {results_key::steal_share_unknown, text_or_null(conditions.steal_share_unknown)},
        {results_key::disturbed,
         conditions.disturbed ? nlohmann::json(*conditions.disturbed) : nlohmann::json(nullptr)},
        {results_key::undecided, text_or_null(conditions.undecided)},
        {results_key::reasons, conditions.reasons},
        {results_key::notes, conditions.notes},
    };
}

ConditionsRead read_conditions(const nlohmann::json& run)
{
    ConditionsRead read;
    const auto conditions = run.find(results_key::conditions);
    if (conditions == run.end() || !conditions->is_object())
        return read;
    // The two members are read independently: a null or mistyped disturbed leaves that field none,
    // and the reasons are still collected.
    if (const auto disturbed = conditions->find(results_key::disturbed);
        disturbed != conditions->end() && disturbed->is_boolean())
        read.disturbed = disturbed->get<bool>();
    if (const auto reasons = conditions->find(results_key::reasons);
        reasons != conditions->end() && reasons->is_array()) {
        // An entry that is not a string is skipped alone: ["a", 5, "b"] gives "a" and "b".
        for (const nlohmann::json& reason : *reasons) {
            if (reason.is_string())
                read.reasons.push_back(reason.get<std::string>());
        }
    }
    return read;
}

// Changes machine in place, replacing these three members if they are already there. The power
// source is tested by its kind, the other two by whether their description is empty.
void add_machine_conditions(nlohmann::json& machine, const MachineConditions& conditions)
{
    machine[results_key::power_source] = conditions.power.kind == PowerSourceKind::unknown
                                             ? nlohmann::json(nullptr)
                                             : nlohmann::json(describe_power_source(conditions.power));
    machine[results_key::power_plan] = text_or_null(describe_power_plan(conditions.plan));
    machine[results_key::virtual_machine] = text_or_null(describe_virtual_machine(conditions.virtual_machine));
}

void print_document(std::ostream& out, const nlohmann::json& document)
{
    // With the default strict handler, dump would throw on invalid UTF-8. The false leaves valid
    // non-ASCII characters unescaped.
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace tessaron
