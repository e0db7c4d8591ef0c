#include "cli/results_json.h"

namespace tessaron {

nlohmann::json optional_number(const std::optional<double>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json verified_value(const ImageCheck& check)
{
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
    const auto it = machine.find(results_key::thread_limit);
    if (it == machine.end()) {
        return std::nullopt;
    }
    if (it->is_null()) {
        return "none";
    }
    return it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

void print_document(std::ostream& out, const nlohmann::json& document)
{
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace tessaron
